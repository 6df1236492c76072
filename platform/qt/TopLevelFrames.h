#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/qt/DisplayListPainter.h"
#include "platform/qt/MirrorTable.h"
#include "platform/qt/PresenterOptions.h"
#include "platform/ui/Snapshot.h"

namespace platform::qt {

// How a top-level window of the window system reaches the screen in each
// layout. On a desktop each is a Qt window of its own; on the instrument
// one full-screen window holds them all, each drawn at its screen position
// under a caption bar of our own, since there is no window manager to draw
// one. Either way a frame holds the menu bar above a client area of the
// window's size, so that the window system's rectangles stay true inside
// it.
class TopLevelFrames {
 public:
  // In the instrument layout, makes and shows the full-screen window.
  TopLevelFrames(Layout layout, DisplayListPainter& painter);
  ~TopLevelFrames();
  TopLevelFrames(const TopLevelFrames&) = delete;
  TopLevelFrames& operator=(const TopLevelFrames&) = delete;

  // The instrument layout's full-screen window; null on a desktop.
  QWidget* Screen() const { return screen_; }

  // Makes the frame and client area of a top-level window; on_close is
  // what Qt's close of the frame does instead of closing it.
  void Make(Mirror& mirror, const ui::WindowSnapshot& window, std::function<void()> on_close);
  // Shows the window's caption in its title and caption bar.
  void ShowCaption(Mirror& mirror, const ui::WindowSnapshot& now);
  // Places the caption bar, the menu bar and the client area, the frame at
  // the window's position, and shows the client's background, display list
  // and visibility. First is the frame's first update.
  void LayOut(Mirror& mirror, const ui::WindowSnapshot& now, bool first);

 private:
  Layout layout_;
  DisplayListPainter& painter_;
  QPointer<QWidget> screen_;
};

}  // namespace platform::qt
