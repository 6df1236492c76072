#pragma once
// Test support: the main window that dialogs under test belong to.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/Messages.h"
#include "platform/ui/Types.h"

namespace calvex {

// Makes, on the calling thread (the test's GUI thread), a plain top-level
// window and sets things up around it as start-up does around the frame:
// recorded as the main window, the navigation records filled and the
// keypad filter installed.
platform::ui::WindowHandle OpenTestMainWindow(const std::string& caption = "Main");

// Makes, on the calling thread (the test's GUI thread), a hidden window that
// stands in for a higher window's menu: the command with this id, posted to
// it, runs on_command there as choosing the entry would.
platform::ui::WindowHandle OpenTestMenuStandIn(
    std::int32_t command, std::function<void(const platform::ui::Message&)> on_command);

}  // namespace calvex
