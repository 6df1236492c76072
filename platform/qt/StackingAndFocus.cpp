/*
 * Keeps Qt's frames in the window system's stacking order, and moves Qt's active window and
 * keyboard focus only when the window system's choice changes between snapshots. Follow runs
 * Restack before FollowFocus. Restack compares the shown top-level order of the two snapshots and
 * raises frames only on a change. Both steps remember the last handle they passed on, in
 * foreground_shown_ and focus_shown_, so an unchanged choice is not handed to Qt again. Forget
 * clears the remembered focus.
 */
#include "platform/qt/StackingAndFocus.h"

#include <QGuiApplication>
#include <algorithm>
#include <vector>

namespace platform::qt {

namespace {

// The shown top-level windows from the farthest to the nearest.
std::vector<const ui::WindowSnapshot*> StackingOrder(const ui::Snapshot& of) {
  // Only top-level windows without a parent that are visible take part.
  std::vector<const ui::WindowSnapshot*> tops;
  for (const ui::WindowSnapshot& window : of.windows) {
    if (!window.parent && window.visible) {
      tops.push_back(&window);
    }
  }
  // Ascending z puts the farthest first; stable_sort keeps windows of equal z in snapshot order.
  std::stable_sort(
      tops.begin(), tops.end(),
      [](const ui::WindowSnapshot* a, const ui::WindowSnapshot* b) { return a->z < b->z; });
  return tops;
}

}  // namespace

void StackingAndFocus::Follow(const ui::Snapshot& before, const ui::Snapshot& now,
                              const MirrorTable& mirrors, const QWidget* screen) {
  Restack(before, now, mirrors, screen);
  FollowFocus(now, mirrors);
}

void StackingAndFocus::Forget(ui::WindowHandle window) {
  if (focus_shown_ == window) {
    focus_shown_ = {};
  }
}

void StackingAndFocus::Restack(const ui::Snapshot& before, const ui::Snapshot& now,
                               const MirrorTable& mirrors, const QWidget* screen) {
  const std::vector<const ui::WindowSnapshot*> order_now = StackingOrder(now);
  const std::vector<const ui::WindowSnapshot*> order_before = StackingOrder(before);
  // A different count alone counts as a change; otherwise handles are compared position by
  // position, so before [A, B] and now [B, A] is a change.
  bool order_changed = order_now.size() != order_before.size();
  for (std::size_t i = 0; !order_changed && i < order_now.size(); ++i) {
    order_changed = order_now[i]->handle != order_before[i]->handle;
  }
  // The offscreen platform has no stacking of its own windows to change.
  const bool stacking = !(screen == nullptr && QGuiApplication::platformName() == "offscreen");
  if (order_changed && stacking) {
    // Each raise puts a frame above its siblings, so raising farthest to nearest leaves the
    // nearest on top.
    for (const ui::WindowSnapshot* window : order_now) {
      if (const Mirror* mirror = mirrors.Find(window->handle); mirror != nullptr && mirror->frame) {
        mirror->frame->raise();
      }
    }
  }
  if (now.foreground != foreground_shown_) {
    // Recorded even when no visible frame is found, so the same foreground is not tried again
    // until it moves.
    foreground_shown_ = now.foreground;
    const Mirror* mirror = mirrors.Find(now.foreground);
    QWidget* frame = mirror != nullptr ? mirror->frame.data() : nullptr;
    if (frame != nullptr && frame->isVisible() && stacking) {
      frame->raise();
      if (frame->isWindow()) {
        frame->activateWindow();
      }
    }
  }
}

void StackingAndFocus::FollowFocus(const ui::Snapshot& now, const MirrorTable& mirrors) {
  const ui::WindowSnapshot* focused = now.Focused();
  const ui::WindowHandle handle = focused != nullptr ? focused->handle : ui::WindowHandle();
  // Two empty handles also match, so losing focus is passed on only once.
  if (handle == focus_shown_) {
    return;
  }
  focus_shown_ = handle;
  const Mirror* mirror = mirrors.Find(handle);
  // Only a widget without a frame takes focus here: a control rather than a top-level window.
  if (mirror != nullptr && mirror->widget && !mirror->frame) {
    mirror->widget->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace platform::qt
