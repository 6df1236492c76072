#pragma once
// Test support for dialogs shown through the Qt presenter offscreen: waiting
// for a window to be shown, and the check that every shown control lies
// inside its dialog.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/Snapshot.h"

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

// Saves the window as the presenter shows it to path; the picture must be
// written and not blank.
inline void SaveScreenshot(platform::qt::OffscreenHarness& screen,
                           platform::ui::WindowHandle window, const std::string& path) {
  const platform::qt::ScreenshotResult saved = screen.Screenshot(window, path);
  EXPECT_TRUE(saved.saved) << path;
  EXPECT_FALSE(saved.blank) << path;
}

}  // namespace calvex::testing
