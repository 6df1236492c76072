#pragma once

#include <QWidget>

#include "platform/qt/MirrorTable.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Types.h"

namespace platform::qt {

// Keeps Qt's order of the top-level frames, its active window and its
// keyboard focus where the window system has them. Qt would otherwise
// raise and focus on its own as the user clicks; here the window system
// decides, and Qt is told only when the window system's choice moves, so
// that a frame the user is working in is not raised again on every
// snapshot.
class StackingAndFocus {
 public:
  // Follows the snapshot now, after before, once the frames and controls
  // show it. Screen is the instrument layout's full-screen window, null on
  // a desktop.
  void Follow(const ui::Snapshot& before, const ui::Snapshot& now, const MirrorTable& mirrors,
              const QWidget* screen);
  // Forgets a window that is no longer shown, so that what Qt is known to
  // show never names a window without widgets.
  void Forget(ui::WindowHandle window);

 private:
  void Restack(const ui::Snapshot& before, const ui::Snapshot& now, const MirrorTable& mirrors,
               const QWidget* screen);
  void FollowFocus(const ui::Snapshot& now, const MirrorTable& mirrors);

  ui::WindowHandle focus_shown_;
  ui::WindowHandle foreground_shown_;
};

}  // namespace platform::qt
