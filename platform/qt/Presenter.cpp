/*
 * Keeps Qt widgets in step with snapshots of the window system. The constructor gives the window
 * system the real screen area, then starts a timer that calls Sync every poll_ms. Sync takes a
 * snapshot only when the observed version has moved, and Apply compares it with the one shown.
 * Apply removes windows that are gone, creates widgets for windows without a mirror and updates
 * added or changed ones. The mirror table maps handles to widgets and frames, and the lookups and
 * Grab read it.
 */
#include "platform/qt/Presenter.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/qt/ControlWidgets.h"
#include "platform/qt/FrameWidget.h"

namespace platform::qt {

Presenter::Presenter(ui::WindowSystem& system, PresenterOptions options)
    : input_(system),
      observe_(system),
      options_(std::move(options)),
      painter_(options_.bitmap_dirs, options_.bitmap_lookup),
      frames_(options_.layout, painter_),
      menus_(input_),
      events_(observe_),
      forwarder_(input_, mirrors_) {
  // Windows are placed and centred on the screen they are shown on, not on
  // the window system's screen of a fixed size: the whole screen on the
  // instrument, the part a desktop leaves to windows on a desktop PC.
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    const QRect area = options_.layout == Layout::kInstrument ? screen->geometry()
                                                              : screen->availableGeometry();
    // ui::Rect is built as left, top, right, bottom, so a 1920x1080 area at 0,0 becomes {0, 0,
    // 1920, 1080}.
    system.SetScreen(ui::Rect{area.left(), area.top(), area.left() + area.width(),
                              area.top() + area.height()});
  }
  connect(&timer_, &QTimer::timeout, this, [this] { Sync(); });
  // A poll_ms of 0 is raised to 1 here, so the timer always has a period of at least 1 ms.
  timer_.start(static_cast<int>(std::max<std::uint32_t>(1, options_.poll_ms)));
  // Windows that already exist show at once, without waiting for the first tick.
  Sync();
}

Presenter::~Presenter() {
  // Set first, so any Sync reached during teardown returns at once.
  closing_ = true;
  timer_.stop();
  forwarder_.Stop();
  events_.RestoreCursor();
  mirrors_.Clear([](Mirror& mirror) {
    if (auto* frame = static_cast<FrameWidget*>(mirror.frame.data()); frame != nullptr) {
      frame->Detach();
      delete frame;
    }
  });
  // The instrument screen goes with frames_, after the frames on it.
}

void Presenter::Sync() {
  // The first call always runs, even when the version equals that of the empty shown_.
  if (closing_ || (synced_once_ && observe_.Version() == shown_.version)) {
    return;
  }
  ui::Snapshot snapshot = observe_.Take();
  if (!synced_once_) {
    // Events logged before the presenter existed are passed over rather than played.
    events_.SkipTo(snapshot.last_event);
  }
  // Apply must run while shown_ still holds the old snapshot, because it diffs against it and
  // hands it to stacking_.
  Apply(snapshot);
  events_.Follow(snapshot, frames_.Screen());
  shown_ = std::move(snapshot);
  synced_once_ = true;
}

void Presenter::Apply(const ui::Snapshot& snapshot) {
  const ui::SnapshotDiff diff = ui::Diff(shown_, snapshot);
  for (const ui::WindowHandle handle : diff.removed) {
    Remove(handle);
  }
  std::unordered_set<std::uint64_t> touched;
  for (const ui::WindowHandle handle : diff.added) {
    touched.insert(handle.value);
  }
  for (const ui::WindowHandle handle : diff.changed) {
    touched.insert(handle.value);
  }
  // Parents come before their children in a snapshot, so a child always
  // finds its parent's widget.
  for (const ui::WindowSnapshot& window : snapshot.windows) {
    Mirror* mirror = mirrors_.Find(window.handle);
    if (mirror == nullptr) {
      // Any window without a mirror is created, not only those in diff.added. A child skipped
      // earlier because its parent had no widget is therefore tried again on a later Apply.
      Create(window);
    } else if (touched.count(window.handle.value) != 0) {
      Update(*mirror, window, false);
    }
  }
  stacking_.Follow(shown_, snapshot, mirrors_, frames_.Screen());
}

void Presenter::Create(const ui::WindowSnapshot& window) {
  Mirror mirror;
  const ui::WindowHandle handle = window.handle;
  if (!window.parent) {
    // The frame's close request goes to the window system, which decides whether the window really
    // goes.
    frames_.Make(mirror, window, [this, handle] { input_.Close(handle); });
  } else {
    const Mirror* parent = mirrors_.Find(window.parent);
    if (parent == nullptr || !parent->widget) {
      // No mirror is added, so the next Apply retries this window.
      return;
    }
    QWidget* widget = MakeControlWidget(window, parent->widget, painter_);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      forwarder_.WatchComboBox(combo, handle);
    }
    mirror.widget = widget;
  }
  Update(mirrors_.Add(handle, std::move(mirror)), window, true);
}

void Presenter::Update(Mirror& mirror, const ui::WindowSnapshot& now, bool first) {
  if (mirror.frame) {
    frames_.ShowCaption(mirror, now);
    // The menu bar is rebuilt only on creation or when the menu differs from the stored state.
    if (first || now.menu != mirror.state.menu) {
      menus_.Build(mirror.menu_bar, mirror.frame, now);
    }
    frames_.LayOut(mirror, now, first);
  } else {
    UpdateControlWidget(mirror.widget, mirror.state, now, first);
  }
  // Stored so that the next Update can compare against what is shown now.
  mirror.state = now;
}

void Presenter::Remove(ui::WindowHandle window) {
  Mirror* mirror = mirrors_.Find(window);
  if (mirror == nullptr) {
    return;
  }
  // For a top-level window the frame is the widget removed.
  QWidget* doomed = mirror->frame ? mirror->frame.data() : mirror->widget.data();
  if (auto* frame = dynamic_cast<FrameWidget*>(doomed)) {
    frame->Detach();
  }
  if (doomed != nullptr) {
    // Later, not now: the widget may be in the middle of handling an event.
    doomed->hide();
    doomed->deleteLater();
  }
  stacking_.Forget(window);
  // Erased last: mirror points into the table and is not valid after this call.
  mirrors_.Erase(window);
}

QWidget* Presenter::WidgetOf(ui::WindowHandle window) const {
  const Mirror* mirror = mirrors_.Find(window);
  return mirror == nullptr ? nullptr : mirror->widget.data();
}

QWidget* Presenter::FrameOf(ui::WindowHandle top_level) const {
  const Mirror* mirror = mirrors_.Find(top_level);
  return mirror == nullptr ? nullptr : mirror->frame.data();
}

ui::WindowHandle Presenter::HandleOf(const QWidget* widget) const {
  return mirrors_.HandleOf(widget);
}

QImage Presenter::Grab(ui::WindowHandle window) const {
  // An empty handle means the instrument screen, which is null on a desktop, so Grab returns a
  // null image there.
  QWidget* widget = window ? FrameOf(window) : frames_.Screen();
  if (widget == nullptr && window) {
    widget = WidgetOf(window);  // a control alone
  }
  if (widget == nullptr) {
    return {};
  }
  return widget->grab().toImage();
}

bool Presenter::SaveScreenshot(ui::WindowHandle top_level, const std::string& path) const {
  const QImage image = Grab(top_level);
  // A null image returns false without writing a file.
  return !image.isNull() && image.save(ToQString(path), "PNG");
}

}  // namespace platform::qt
