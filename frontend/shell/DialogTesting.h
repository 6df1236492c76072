#pragma once
// Test support: the main window that dialogs under test belong to.

#include <string>

#include "platform/ui/Types.h"

namespace calvex {

// Makes, on the calling thread (the test's GUI thread), a plain top-level
// window and sets things up around it as start-up does around the frame:
// recorded as the main window, the navigation records filled and the
// keypad filter installed.
platform::ui::WindowHandle OpenTestMainWindow(const std::string& caption = "Main");

}  // namespace calvex
