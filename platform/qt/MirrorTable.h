#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/ui/Snapshot.h"
#include "platform/ui/Types.h"

class QLabel;
class QMenuBar;

namespace platform::qt {

// The Qt widgets that show one window of the window system, and the window
// as it was when they were last brought up to date, so that the next
// snapshot can be compared with what is on the screen.
struct Mirror {
  ui::WindowSnapshot state;
  QPointer<QWidget> widget;  // the control, or the client area
  QPointer<QWidget> frame;   // top-level windows only
  QPointer<QMenuBar> menu_bar;
  QPointer<QLabel> caption_bar;
};

// Which widgets show which window. Every part of the presenter that goes
// from a window to its widgets, or from a widget that received an event
// back to its window, asks this table, so there is one answer. Widgets
// carry marks (dynamic properties) because Qt hands an event to the
// innermost widget under the mouse, which may be a part of a Qt control
// (a list's viewport) rather than the control itself.
class MirrorTable {
 public:
  // A window's widgets; null when the presenter does not show it.
  const Mirror* Find(ui::WindowHandle window) const;
  Mirror* Find(ui::WindowHandle window);
  // Keeps a window's widgets and marks its widget as showing it.
  Mirror& Add(ui::WindowHandle window, Mirror mirror);
  void Erase(ui::WindowHandle window);
  // Every window's widgets, for the presenter's end; then forgets them.
  void Clear(const std::function<void(Mirror&)>& last_look);

  // The window a widget shows; an empty handle when it is not marked or
  // its window is no longer shown.
  ui::WindowHandle HandleOf(const QWidget* widget) const;
  // Marks a top-level window's frame, or the instrument screen, which
  // belong to the presenter without showing one window's contents.
  static void MarkFrame(QWidget* widget);
  // Whether a widget is the presenter's: it, or an ancestor within its own
  // Qt window, is marked. A popup (a combo box's list, a menu) is a window
  // of its own and is not.
  static bool IsOurs(const QWidget* widget);

 private:
  std::unordered_map<std::uint64_t, Mirror> mirrors_;
};

}  // namespace platform::qt
