#pragma once

#include <QWidget>

#include "platform/qt/DisplayListPainter.h"
#include "platform/ui/Snapshot.h"

namespace platform::qt {

// The Qt control for each kind of the window system's controls, and how
// each shows a control's state. Everything that depends on the kind of a
// control is here, so that a new kind, or a change in how one looks, is one
// place to read. Controls only show: what the user does to them is passed
// on by the input forwarder, and comes back in the next snapshot.

// Makes the widget that shows a child window: a Qt control for the
// standard kinds, a painted widget for owner-drawn buttons, pictures and
// windows of the program's own classes.
QWidget* MakeControlWidget(const ui::WindowSnapshot& window, QWidget* parent,
                           DisplayListPainter& painter);

// Brings a control's widget from before (what it showed) to now: its
// rectangle, enabled state, font, colours, text, check, selection, items
// and visibility. First is the widget's first update, when before is
// empty.
void UpdateControlWidget(QWidget* widget, const ui::WindowSnapshot& before,
                         const ui::WindowSnapshot& now, bool first);

}  // namespace platform::qt
