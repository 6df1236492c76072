#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/qt/PresenterOptions.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowSystem.h"

// Runs the Qt presenter around a window system and acts on it through Qt,
// as a user at the screen would: for the front end's gui tests and demos,
// which may not include Qt themselves. This header does not include Qt.
namespace platform::qt {

class Presenter;

// A picture as pixels: 0xAARRGGBB, row by row from the top.
struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(std::int32_t x, std::int32_t y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

struct ScreenshotResult {
  bool saved = false;
  bool blank = true;  // every pixel the same colour (or nothing to grab)
};

// Lives on the process's main thread. Makes the QApplication when there is
// none yet (drawing offscreen unless QT_QPA_PLATFORM says otherwise) and a
// presenter showing the window system; the program's GUI thread is started
// by the caller (a ui::TestDriver in tests, a thread of its own in a demo).
class OffscreenHarness {
 public:
  explicit OffscreenHarness(ui::WindowSystem& system, PresenterOptions options = {});
  ~OffscreenHarness();
  OffscreenHarness(const OffscreenHarness&) = delete;
  OffscreenHarness& operator=(const OffscreenHarness&) = delete;

  // Runs Qt's events and brings the presenter up to date until done()
  // holds; false when it did not within the limit (real time).
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Whether the presenter shows the window now (it has a visible widget).
  bool IsShown(ui::WindowHandle window) const;
  // The snapshot the widgets show.
  const ui::Snapshot& Shown() const;

  // A left press and release through Qt in the middle of the window's
  // widget. False when the presenter does not show the window.
  bool Click(ui::WindowHandle window);
  // A key press and release through Qt (key: ui::key code; character: what
  // it types, 0 for none), given to the widget of window, or of the
  // window system's focus when window is empty.
  bool PressKey(ui::WindowHandle window, std::uint32_t key, char character = 0);
  // Each character as a key press and release.
  bool TypeText(ui::WindowHandle window, std::string_view text);

  // Saves a PNG of a top-level window or of one control (or, in the
  // instrument layout, of the whole screen when the handle is empty),
  // making its folder.
  ScreenshotResult Screenshot(ui::WindowHandle top_level, const std::string& path);
  // The same picture as pixels; empty when there is nothing to grab.
  Picture Grab(ui::WindowHandle window);

  // Where on the screen the presenter shows a window: a top-level window's
  // whole frame (with the caption and menu bar it adds), a control's
  // widget. Nothing when it does not show the window.
  std::optional<ui::Rect> ShownRect(ui::WindowHandle window) const;

  Presenter& View();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::qt
