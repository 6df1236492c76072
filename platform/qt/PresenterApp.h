#pragma once

#include <functional>

#include "platform/qt/PresenterOptions.h"
#include "platform/ui/WindowSystem.h"

// Runs a program's user interface with the Qt presenter. This header does
// not include Qt: a program's main only needs this call.
namespace platform::qt {

class Presenter;

// Runs Qt's event loop on the calling thread (the process's main thread),
// showing the window system, and gui_main on a new GUI thread, where the
// program makes its windows and runs its message loop. When gui_main
// returns, the event loop ends; when the event loop ends first (on_start
// called QCoreApplication::exit), the GUI thread is asked to quit. Returns
// gui_main's result once both have ended. on_start, when given, runs on the
// calling thread once the presenter exists.
int RunPresenter(int& argc, char** argv, ui::WindowSystem& system, const PresenterOptions& options,
                 const std::function<int()>& gui_main,
                 const std::function<void(Presenter&)>& on_start = {});

}  // namespace platform::qt
