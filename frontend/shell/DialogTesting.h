#pragma once
// Test support: the main window that dialogs under test belong to.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "platform/ui/Messages.h"
#include "platform/ui/Types.h"

namespace calvex {

// Makes, on the calling thread (the test's GUI thread), a plain top-level
// window and sets things up around it as start-up does around the frame:
// recorded as the main window, the navigation records filled and the
// keypad filter installed.
platform::ui::WindowHandle OpenTestMainWindow(const std::string& caption = "Main");

// Where the program shows its windows: on the instrument's own screen, or
// on a desktop PC ("UsingDeskTopPC 1").
struct ScreenLayout {
  const char* name;  // for pictures and messages
  int using_desktop_pc;
};
inline constexpr ScreenLayout kInstrumentLayout{"instrument", 0};
// How a test names its layout in its messages.
inline void PrintTo(const ScreenLayout& layout, std::ostream* out) {
  *out << layout.name;
}
inline constexpr ScreenLayout kDesktopLayout{"desktop", 1};

// On the test's GUI thread, after OpenTestMainWindow: puts the main window
// where start-up puts the frame in the layout (the screen's corner on the
// instrument, out of sight at 1000, 1000 on a desktop PC) and opens a
// stand-in of the main status window where the program puts that (over the
// frame, or centred on a desktop PC's screen), recorded as the main status
// window.
void PlaceTestMainWindow(platform::ui::WindowHandle main, const ScreenLayout& layout);

// Makes, on the calling thread (the test's GUI thread), a hidden window that
// stands in for a higher window's menu: the command with this id, posted to
// it, runs on_command there as choosing the entry would.
platform::ui::WindowHandle OpenTestMenuStandIn(
    std::int32_t command, std::function<void(const platform::ui::Message&)> on_command);

}  // namespace calvex
