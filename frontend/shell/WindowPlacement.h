#pragma once
// Where dialogs go on the screen: every placement is made relative to the
// main window (the frame), whose handle is recorded when it is created.
// While the frame is not wholly on the screen (a desktop PC puts it out of
// sight), the open main status window stands in for it.

#include <cstdint>

#include "platform/ui/Types.h"

namespace calvex {

void SetMainWindow(platform::ui::WindowHandle window);
platform::ui::WindowHandle MainWindow();

// The main window's rectangle on the screen; the desktop when there is no
// main window (yet, or any more).
platform::ui::Rect MainWindowRect();

// Each returns 0, or 9999 when the window does not exist.

// Same left, top and width as the main window, 10 pixels taller.
int CoverMainWindow(platform::ui::WindowHandle window);
// Same left and top as the main window, wider and taller by the extras.
int LayOverMainWindow(platform::ui::WindowHandle window, std::int32_t extra_width,
                      std::int32_t extra_height);
// Centred on the main window, keeping its size.
int CentreOnMainWindow(platform::ui::WindowHandle window);
// Centred on the main status window, keeping its size; on the main window
// when the main status window is not open.
int CentreOverMainStatusWindow(platform::ui::WindowHandle window);
// Centred horizontally on the main window, its bottom edge 10 pixels above
// the main window's bottom.
int CentreNearBottomOfMainWindow(platform::ui::WindowHandle window);
// Centred on the desktop.
int CentreOnDesktop(platform::ui::WindowHandle window);
// Which way a window is moved out of sight.
enum class OutOfSight : std::uint8_t { kDown, kRight, kDownAndRight };

// Moves the window out of sight: down by the main window's height plus
// 1000, and/or right by its width plus 1000.
int MoveOutOfSight(platform::ui::WindowHandle window, OutOfSight way);
// Puts the mouse pointer on a control: its horizontal centre, one sixth of
// its height below its top.
int PutPointerOnControl(platform::ui::WindowHandle control);

}  // namespace calvex
