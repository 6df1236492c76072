#pragma once
// Test support for dialogs shown through the Qt presenter offscreen: waiting
// for a window to be shown, the presenter for a layout, and the check that
// a window lies on the screen with every shown control inside it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shell/DialogTesting.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/qt/PresenterOptions.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TestDriver.h"

namespace calvex::testing {

// The top-level window the presenter shows with this caption, once it shows
// it; other than not_this (for two windows with one caption).
inline platform::ui::WindowHandle WaitShown(platform::qt::OffscreenHarness& screen,
                                            std::string_view caption,
                                            platform::ui::WindowHandle not_this = {}) {
  platform::ui::WindowHandle shown_window;
  const bool shown = screen.PumpUntil([&] {
    for (const platform::ui::WindowSnapshot& window : screen.Shown().windows) {
      if (window.parent || window.handle == not_this || window.caption != caption ||
          !screen.IsShown(window.handle)) {
        continue;
      }
      shown_window = window.handle;
      return true;
    }
    return false;
  });
  EXPECT_TRUE(shown) << caption;
  return shown_window;
}

// Every shown control of the dialog lies within the dialog's rectangle.
inline void ExpectControlsInside(const platform::ui::Snapshot& snapshot,
                                 platform::ui::WindowHandle dialog, std::string_view label = {}) {
  const platform::ui::WindowSnapshot* frame = snapshot.Find(dialog);
  ASSERT_NE(frame, nullptr) << label;
  const platform::ui::Rect outer = frame->screen_rect;
  int controls = 0;
  for (const platform::ui::WindowSnapshot* control : snapshot.ChildrenOf(dialog)) {
    if (!control->shown) {
      continue;
    }
    ++controls;
    const platform::ui::Rect inner = control->screen_rect;
    EXPECT_GE(inner.left, outer.left)
        << label << " " << control->caption << " " << control->control_id;
    EXPECT_GE(inner.top, outer.top)
        << label << " " << control->caption << " " << control->control_id;
    EXPECT_LE(inner.right, outer.right)
        << label << " " << control->caption << " " << control->control_id;
    EXPECT_LE(inner.bottom, outer.bottom)
        << label << " " << control->caption << " " << control->control_id;
  }
  EXPECT_GT(controls, 0) << label;
}

// The window lies wholly on the screen: nothing of it is out of reach.
inline void ExpectOnScreen(const platform::ui::Snapshot& snapshot, platform::ui::WindowHandle window,
                           const platform::ui::Rect& screen, std::string_view label = {}) {
  const platform::ui::WindowSnapshot* shown = snapshot.Find(window);
  ASSERT_NE(shown, nullptr) << label;
  const platform::ui::Rect rect = shown->screen_rect;
  EXPECT_TRUE(rect.left >= screen.left && rect.top >= screen.top && rect.right <= screen.right &&
              rect.bottom <= screen.bottom)
      << label << " at " << rect.left << "," << rect.top << " to " << rect.right << ","
      << rect.bottom;
}

// Names a test of each layout after it (INSTANTIATE_TEST_SUITE_P).
inline std::string LayoutName(const ::testing::TestParamInfo<ScreenLayout>& layout) {
  return layout.param.name;
}

// The presenter's options for the layout.
inline platform::qt::PresenterOptions PresenterFor(const ScreenLayout& layout) {
  platform::qt::PresenterOptions options;
  options.layout = platform::qt::LayoutFor(layout.using_desktop_pc);
  return options;
}

// As the user sees the window: the presenter shows it wholly on the screen,
// and every shown control of it wholly inside it. The rectangles are the
// widgets' own, so the caption and menu bar the presenter adds count, and
// a combo box is one field high rather than as tall as its dropped list.
inline void ExpectShownWhole(const platform::qt::OffscreenHarness& screen,
                             platform::ui::WindowHandle window, const platform::ui::Rect& on,
                             std::string_view label = {}) {
  const auto inside = [](const platform::ui::Rect& inner, const platform::ui::Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  };
  const auto text = [](const platform::ui::Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " to " +
           std::to_string(r.right) + "," + std::to_string(r.bottom);
  };
  const std::optional<platform::ui::Rect> frame = screen.ShownRect(window);
  ASSERT_TRUE(frame.has_value()) << label;
  EXPECT_TRUE(inside(*frame, on)) << label << " at " << text(*frame) << " on " << text(on);
  int controls = 0;
  for (const platform::ui::WindowSnapshot* control : screen.Shown().ChildrenOf(window)) {
    const std::optional<platform::ui::Rect> shown = screen.ShownRect(control->handle);
    if (!control->shown || !shown) {
      continue;
    }
    ++controls;
    EXPECT_TRUE(inside(*shown, *frame))
        << label << ": \"" << control->caption << "\" " << control->control_id << " at "
        << text(*shown) << " in " << text(*frame);
  }
  EXPECT_GT(controls, 0) << label;
}

// Saves the window as the presenter shows it to path; the picture must be
// written and not blank.
inline void SaveScreenshot(platform::qt::OffscreenHarness& screen,
                           platform::ui::WindowHandle window, const std::string& path) {
  const platform::qt::ScreenshotResult saved = screen.Screenshot(window, path);
  EXPECT_TRUE(saved.saved) << path;
  EXPECT_FALSE(saved.blank) << path;
}

// Once the GUI thread has settled and the presenter shows what it left:
// the window as the user sees it in the layout (ExpectShownWhole on the
// window system's screen), saved as <directory>/<name>_<layout>.png.
inline void CheckShownWhole(platform::qt::OffscreenHarness& screen,
                            platform::ui::TestDriver& driver, platform::ui::WindowHandle window,
                            const ScreenLayout& layout, const std::string& directory,
                            const std::string& name) {
  EXPECT_TRUE(driver.WaitIdle()) << name;
  screen.PumpUntil([] { return true; });
  const std::string label = name + " (" + layout.name + ")";
  ExpectShownWhole(screen, window, driver.System().Screen(), label);
  SaveScreenshot(screen, window, directory + "/" + name + "_" + layout.name + ".png");
}

// A window a screen test opens over the main window, and the button that
// leaves it (0: it stays open, for the last).
struct ScreenCase {
  const char* caption;
  const char* picture;
  std::function<void(platform::ui::WindowHandle owner)> open;
  std::int32_t leave;
};

// Opens each case in turn on one GUI thread over a main window placed for
// the layout, on an 800 by 600 screen, and checks each with CheckShownWhole
// once it shows; the clock moves on meanwhile, for the windows' own waits.
inline void CheckEachShownWhole(const std::vector<ScreenCase>& cases, const ScreenLayout& layout,
                                const std::string& directory) {
  platform::ui::TestDriver driver;
  platform::qt::OffscreenHarness screen(driver.System(), PresenterFor(layout));
  driver.System().SetScreen({0, 0, 800, 600});
  driver.Start([&cases, &layout] {
    const platform::ui::WindowHandle main = OpenTestMainWindow("Calvex");
    PlaceTestMainWindow(main, layout);
    for (const ScreenCase& c : cases) {
      c.open(main);
    }
  });
  for (const ScreenCase& c : cases) {
    platform::ui::WindowHandle window;
    ASSERT_TRUE(screen.PumpUntil([&] {
      driver.Clock().AdvanceToNextDeadline();
      const platform::ui::WindowSnapshot* shown = screen.Shown().FindTopLevel(c.caption);
      window = shown != nullptr && screen.IsShown(shown->handle) ? shown->handle
                                                                 : platform::ui::WindowHandle();
      return static_cast<bool>(window);
    })) << c.caption;
    CheckShownWhole(screen, driver, window, layout, directory, c.picture);
    if (c.leave != 0) {
      ASSERT_TRUE(screen.Click(driver.ControlOf(window, c.leave))) << c.caption;
    }
  }
}

}  // namespace calvex::testing
