/*
 * Tests the placement functions against a window system with a set screen size, comparing each
 * placed window's screen rectangle, given as left, top, right, bottom, with the expected one. Each
 * test registers one window class and creates its windows. Most tests also record a main window
 * with SetMainWindow, and some record a main status window with SetMainStatusWindow. Both handles
 * are shared state, so the tests that set them clear them again at the end.
 */
#include "frontend/shell/WindowPlacement.h"

#include <gtest/gtest.h>

#include <functional>

#include "frontend/shell/KeypadNavigation.h"
#include "platform/ui/TestDriver.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

// Worked numbers: the main window's centre is (420, 290), so a 200 x 100 window centred on it
// starts at (320, 240). Near the bottom, its bottom is 530 - 10 = 520. On the 1024 x 768 desktop
// it starts at ((1024 - 200) / 2, (768 - 100) / 2) = (412, 334). Out of sight, it moves from (10,
// 20) down by 480 + 1000 and/or right by 640 + 1000.
TEST(WindowPlacementTest, PlacesWindowsRelativeToTheMainWindow) {
  struct Case {
    const char* what;
    std::function<int(ui::WindowHandle)> place;
    ui::Rect expected;
  };
  // The main window at (100, 50), 640 x 480; the placed window 200 x 100.
  const Case cases[] = {
      {"cover", CoverMainWindow, {100, 50, 740, 540}},
      {"centre", CentreOnMainWindow, {320, 240, 520, 340}},
      {"centre near the bottom", CentreNearBottomOfMainWindow, {320, 420, 520, 520}},
      {"centre on the desktop", CentreOnDesktop, {412, 334, 612, 434}},
      {"out of sight downwards",
       [](ui::WindowHandle w) { return MoveOutOfSight(w, OutOfSight::kDown); },
       {10, 1500, 210, 1600}},
      {"out of sight to the right",
       [](ui::WindowHandle w) { return MoveOutOfSight(w, OutOfSight::kRight); },
       {1650, 20, 1850, 120}},
      {"out of sight both ways",
       [](ui::WindowHandle w) { return MoveOutOfSight(w, OutOfSight::kDownAndRight); },
       {1650, 1500, 1850, 1600}},
  };
  ui::WindowSystem system;
  ui::ScopedWindowSystem scope(system);
  system.SetScreen({0, 0, 1024, 768});
  system.RegisterClass("PLACED", [&system](const ui::Message& m) { return system.DefaultProc(m); });
  ui::WindowParams main_params;
  main_params.class_name = "PLACED";
  main_params.rect = {100, 50, 740, 530};
  const ui::WindowHandle main = system.CreateWindow(main_params);
  SetMainWindow(main);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::WindowParams params;
    params.class_name = "PLACED";
    params.rect = {10, 20, 210, 120};
    const ui::WindowHandle window = system.CreateWindow(params);
    EXPECT_EQ(c.place(window), 0);
    EXPECT_EQ(system.ScreenRect(window), c.expected);
    system.DestroyWindow(window);
    // The handle is reused after the window is destroyed, so every placement must see that it is
    // gone and answer 9999.
    EXPECT_EQ(c.place(window), 9999) << "a window that is gone";
  }
  // Clears the recorded main window so that later tests start without one.
  SetMainWindow({});
}

// No placement leaves a window hanging off the screen: a dialog wider than
// the instrument's main window at the screen's corner, or one centred on a
// desktop PC's main window far off at (1000, 1000), is moved onto it. With
// the frame out of sight, the main status window the user works in stands
// in for it.
TEST(WindowPlacementTest, PlacedWindowsStayOnTheScreen) {
  // Each case builds its own main window, and optionally a main status window, so no handle
  // carries over from the case before.
  struct Case {
    const char* what;
    ui::Rect main;
    ui::Rect placed;  // its size counts
    std::function<int(ui::WindowHandle)> place;
    ui::Rect expected;
    ui::Rect main_status = {};  // none when empty
  };
  // The instrument's frame fits wholly on the 800 x 600 screen. The desktop frame at (1000, 1000)
  // is out of sight, so its main status window stands in for it when one is open.
  const ui::Rect instrument{0, 0, 510, 475};
  const ui::Rect desktop{1000, 1000, 1510, 1475};
  // Where a desktop PC centres the main status window on an 800 x 600 screen.
  const ui::Rect desktop_status{145, 57, 655, 542};
  // The status window is 510 x 485, so a 300 x 200 window centred on it starts at (145 + 105, 57 +
  // 142) = (250, 199). A window that would leave the screen is pushed back onto it. A 630-wide
  // window centred on the 510-wide frame would start at -60 and goes to 0. Centred on the frame at
  // (1000, 1000), a window ends at the screen's right and bottom edges, giving (500, 400). A
  // window larger than the screen keeps its size at (0, 0).
  const Case cases[] = {
      {"centred on the main status window for a frame out of sight", desktop, {0, 0, 300, 200},
       CentreOnMainWindow, {250, 199, 550, 399}, desktop_status},
      {"covering the main status window for a frame out of sight", desktop, {0, 0, 10, 10},
       CoverMainWindow, {145, 57, 655, 552}, desktop_status},
      {"laid over the main status window, wider, for a frame out of sight", desktop,
       {0, 0, 10, 10}, [](ui::WindowHandle w) { return LayOverMainWindow(w, 30, 10); },
       {145, 57, 685, 552}, desktop_status},
      {"near the main status window's bottom for a frame out of sight", desktop, {0, 0, 300, 100},
       CentreNearBottomOfMainWindow, {250, 432, 550, 532}, desktop_status},
      {"on the main window it sees whole, not on the main status window", instrument,
       {0, 0, 300, 200}, CentreOnMainWindow, {105, 137, 405, 337}, {0, 0, 510, 485}},
      {"wider than the main window, centred", instrument, {0, 0, 630, 439}, CentreOnMainWindow,
       {0, 18, 630, 457}},
      {"centred near the bottom", instrument, {0, 0, 630, 100}, CentreNearBottomOfMainWindow,
       {0, 365, 630, 465}},
      {"centred on a main window off the screen", desktop, {0, 0, 300, 200}, CentreOnMainWindow,
       {500, 400, 800, 600}},
      {"covering a main window off the screen", desktop, {0, 0, 10, 10}, CoverMainWindow,
       {290, 115, 800, 600}},
      {"larger than the screen", instrument, {0, 0, 900, 700}, CentreOnMainWindow,
       {0, 0, 900, 700}},
  };
  ui::WindowSystem system;
  ui::ScopedWindowSystem scope(system);
  system.SetScreen({0, 0, 800, 600});
  system.RegisterClass("PLACED", [&system](const ui::Message& m) { return system.DefaultProc(m); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::WindowParams main_params;
    main_params.class_name = "PLACED";
    main_params.rect = c.main;
    const ui::WindowHandle main = system.CreateWindow(main_params);
    SetMainWindow(main);
    ui::WindowHandle main_status;
    // An empty rectangle means no main status window. The default handle is then passed on, which
    // clears the one left by the previous case.
    if (c.main_status.Width() > 0) {
      main_params.rect = c.main_status;
      main_status = system.CreateWindow(main_params);
    }
    SetMainStatusWindow(main_status);
    ui::WindowParams params;
    params.class_name = "PLACED";
    params.rect = c.placed;
    const ui::WindowHandle window = system.CreateWindow(params);
    EXPECT_EQ(c.place(window), 0);
    EXPECT_EQ(system.ScreenRect(window), c.expected);
    system.DestroyWindow(window);
    system.DestroyWindow(main_status);
    system.DestroyWindow(main);
  }
  // Clears both recorded handles so that no later test finds this test's windows.
  SetMainWindow({});
  SetMainStatusWindow({});
}

// With no main window the 800 x 600 desktop is used: (800 - 200) / 2 = 300 and (600 - 100) / 2 =
// 250.
TEST(WindowPlacementTest, WithoutAMainWindowTheDesktopStandsForIt) {
  ui::WindowSystem system;
  ui::ScopedWindowSystem scope(system);
  system.SetScreen({0, 0, 800, 600});
  system.RegisterClass("PLACED", [&system](const ui::Message& m) { return system.DefaultProc(m); });
  ui::WindowParams params;
  params.class_name = "PLACED";
  params.rect = {0, 0, 200, 100};
  const ui::WindowHandle window = system.CreateWindow(params);
  SetMainWindow({});
  EXPECT_EQ(CentreOnMainWindow(window), 0);
  EXPECT_EQ(system.ScreenRect(window), (ui::Rect{300, 250, 500, 350}));
}

TEST(WindowPlacementTest, ThePointerGoesToAControlsCentreASixthFromItsTop) {
  ui::WindowSystem system;
  ui::ScopedWindowSystem scope(system);
  system.RegisterClass("PLACED", [&system](const ui::Message& m) { return system.DefaultProc(m); });
  ui::WindowParams params;
  params.class_name = "PLACED";
  params.rect = {100, 200, 500, 400};
  const ui::WindowHandle window = system.CreateWindow(params);
  const ui::WindowHandle button =
      system.CreateControl(window, ui::ControlKind::kPushButton, "OK", 1, {40, 30, 100, 54});
  EXPECT_EQ(PutPointerOnControl(button), 0);
  // The button's rectangle is counted from the window's top-left at (100, 200). Its centre is at
  // 100 + 40 + 60 / 2 = 170, and a sixth of its 24-pixel height below its top is 200 + 30 + 4 =
  // 234.
  EXPECT_EQ(system.Pointer(), (ui::Point{170, 234}));
  system.DestroyWindow(window);
  // The control went with its window, so its handle now answers 9999.
  EXPECT_EQ(PutPointerOnControl(button), 9999);
}

}  // namespace
}  // namespace calvex
