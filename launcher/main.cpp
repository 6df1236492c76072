// KQRStart: the launcher. Shows the logo and, four seconds later, starts the
// main program calvex from the installation's program directory, the drive's
// "C:\KQR\BIN" ($CALVEX_DRIVE/KQR/BIN), or from $CALVEX_PROGRAM_DIR when
// that is set. With the Qt presenter the logo is on the screen; headless the
// same program runs without one and ends on SIGINT or SIGTERM.
//
//   KQRStart [--headless]

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

#include "launcher/KQRStart.h"
#include "platform/ui/WindowSystem.h"

#ifdef CALVEX_WITH_PRESENTER
#include "launcher/LauncherResources.h"
#include "platform/qt/PresenterApp.h"
#include "platform/qt/PresenterOptions.h"
#endif

namespace {

namespace ui = platform::ui;

// Headless: SIGINT and SIGTERM end every loop of the GUI thread (a message
// box, the logo dialog, the main loop), and the launcher with code 0, as
// when the logo is dismissed.
void WatchSignals(sigset_t signals, std::thread::id gui) {
  int signal = 0;
  if (sigwait(&signals, &signal) != 0) {
    return;
  }
  if (!ui::System().PostThreadQuit(gui, kqrstart::kExitNormal)) {
    _exit(kqrstart::kExitNormal);  // nothing made yet: nothing to close
  }
}

int RunHeadless() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread watcher(WatchSignals, signals, std::this_thread::get_id());
  watcher.detach();
  return kqrstart::KQRStartMain();
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    }
  }
#ifdef CALVEX_WITH_PRESENTER
  if (!headless) {
    // The logo is a window of its own, centred on the desktop, whichever
    // screen the main program will use.
    platform::qt::PresenterOptions options;
    options.layout = platform::qt::Layout::kDesktop;
    options.bitmap_lookup = [](const std::string& name) {
      const resources::Bitmap* bitmap = kqrstart::LauncherResources().FindBitmap(name);
      return bitmap != nullptr
                 ? platform::qt::BitmapPixels{bitmap->width, bitmap->height, bitmap->rgba.data()}
                 : platform::qt::BitmapPixels{};
    };
    return platform::qt::RunPresenter(argc, argv, ui::System(), options,
                                      [] { return kqrstart::KQRStartMain(); });
  }
#endif
  (void)headless;
  return RunHeadless();
}
