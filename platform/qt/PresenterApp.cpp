#include "platform/qt/PresenterApp.h"

#include <QApplication>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/qt/Presenter.h"

namespace platform::qt {

int RunPresenter(int& argc, char** argv, ui::WindowSystem& system, const PresenterOptions& options,
                 const std::function<int()>& gui_main,
                 const std::function<void(Presenter&)>& on_start) {
  QApplication app(argc, argv);
  // Windows close when the window system says so, and the program ends
  // when its GUI thread does, not when the last window goes.
  QApplication::setQuitOnLastWindowClosed(false);
  std::atomic<int> result{0};
  std::atomic<bool> finished{false};
  int exit_code = 0;
  {
    Presenter presenter(system, options);
    std::thread gui([&] {
      result = gui_main();
      finished = true;
      // exit, not quit: quit would first ask every window to close.
      QMetaObject::invokeMethod(
          &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    const std::thread::id gui_id = gui.get_id();
    if (on_start) {
      on_start(presenter);
    }
    exit_code = QApplication::exec();
    // The event loop ended first: ask the GUI thread to quit (inside a modal
    // dialog the quit ends the dialog and reaches the outer loop), until it
    // has. Its queue may not exist yet, so the request is repeated.
    while (!finished) {
      system.PostThreadQuit(gui_id, exit_code);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    gui.join();
  }
  return exit_code != 0 ? exit_code : result.load();
}

}  // namespace platform::qt
