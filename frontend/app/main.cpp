// calvex: the main program. With the Qt presenter the window system is
// shown on the screen (one full-screen window on the instrument, ordinary
// windows on a desktop PC, as "calvex.ini" says); headless, the same
// program runs without a screen. Either way SIGINT and SIGTERM end it as
// its own exit does.
//
//   calvex [--headless]

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/app/Startup.h"
#include "frontend/shell/Configuration.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/ProgramPictures.h"
#include "frontend/shell/Settings.h"
#include "frontend/status/MainStatusWindow.h"
#include "platform/paths/DrivePaths.h"
#include "platform/process/Process.h"
#include "platform/ui/WindowSystem.h"

#ifdef CALVEX_WITH_PRESENTER
#include "platform/qt/PresenterApp.h"
#include "platform/qt/PresenterOptions.h"
#endif

namespace {

namespace ui = platform::ui;

// UsingDeskTopPC of the configuration file, read quietly before the
// presenter starts so that it can choose its layout; the start-up reads
// the file again and reports any fault in it.
[[maybe_unused]] int DesktopSettingOfConfigFile() {
  std::string directory = platform::paths::CurrentDirectory();
  if (directory.empty() || directory.back() != '\\') {
    directory += '\\';
  }
  std::FILE* file =
      std::fopen(platform::paths::HostPath(directory + calvex::ConfigFile).c_str(), "rb");
  if (file == nullptr) {
    return 0;
  }
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 &&
         text.size() < calvex::kConfigFileLimit) {
    text.append(buffer, got);
  }
  std::fclose(file);
  calvex::Settings settings;
  calvex::ParseConfigText(text, settings);
  return settings.UsingDeskTopPC;
}

// SIGINT and SIGTERM are blocked in every thread and taken with sigwait by
// a thread of their own, so no signal handler ever interrupts other code,
// and the taker may post to the window system like any other thread. The
// first asks the frame window to end the program, which it does through
// the main status window's exit: logs, diagnostics, links. Before the frame
// exists nothing has been logged or opened that an exit would keep, and
// after it has gone the program is ending anyway: the signal then ends it
// at once, as does a second one should the exit not finish.
// Set once an end signal has come: a program told to end does not start
// itself again, even when the signal came while a restart was under way.
std::atomic<bool> g_end_signal_taken{false};

void WatchSignals(sigset_t signals) {
  int signal = 0;
  if (sigwait(&signals, &signal) != 0) {
    return;
  }
  g_end_signal_taken = true;
  const ui::WindowHandle frame = calvex::FrameWindow();
  if (frame && ui::System().Post(frame, calvex::kEndProgramMessage)) {
    if (sigwait(&signals, &signal) != 0) {
      return;
    }
  }
  _exit(128 + signal);
}

// Before any other thread starts, so that every thread inherits the mask.
void TakeEndSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread watcher(WatchSignals, signals);
  watcher.detach();
}

// The program has ended; after a lost link that the launcher could not
// take over it starts again as it was started, instead of vanishing.
int EndOrRestart(int exit_code, const std::vector<std::string>& arguments) {
  if (!calvex::RestartSelfRequested() || g_end_signal_taken) {
    return exit_code;
  }
  const int error = platform::process::RestartThisProgram(arguments);
  std::fprintf(stderr, "calvex: could not start again after the lost link: %s\n",
               std::strerror(error));
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  // Kept as given: the presenter may take its own options out of argv.
  const std::vector<std::string> arguments(argv, argv + argc);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    }
  }
  TakeEndSignals();
#ifdef CALVEX_WITH_PRESENTER
  if (!headless) {
    // The program's pictures: the logos, the block picture, the page arrows.
    platform::qt::PresenterOptions options = calvex::WithProgramPictures();
    options.layout = platform::qt::LayoutFor(DesktopSettingOfConfigFile());
    const int exit_code = platform::qt::RunPresenter(argc, argv, ui::System(), options, [] {
      return static_cast<int>(calvex::CalvexEntry(calvex::kShowNormal));
    });
    return EndOrRestart(exit_code, arguments);
  }
#endif
  (void)headless;
  // Headless, nobody can answer a message box: each is written to standard
  // error and answered with its first button, so the program goes on.
  calvex::AnswerMessagesUnattended(stderr);
  return EndOrRestart(static_cast<int>(calvex::CalvexEntry(calvex::kShowNormal)), arguments);
}
