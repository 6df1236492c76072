#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/qt/DisplayListPainter.h"
#include "platform/qt/EventPlayer.h"
#include "platform/qt/InputForwarder.h"
#include "platform/qt/MenuBars.h"
#include "platform/qt/MirrorTable.h"
#include "platform/qt/PresenterOptions.h"
#include "platform/qt/StackingAndFocus.h"
#include "platform/qt/TopLevelFrames.h"
#include "platform/ui/InputFace.h"
#include "platform/ui/ObservationFace.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowSystem.h"

namespace platform::qt {

// Shows a window system with Qt widgets and hands what the user does back
// to it. It lives on the thread that runs Qt's event loop (the process's
// main thread) while the window system's procedures run on their own GUI
// thread, so the screen repaints and takes input while that thread is busy.
//
// It only ever looks at the window system through the observation face (a
// snapshot, taken when the version moves, checked every poll_ms) and acts
// on it through the input face: it never calls a window procedure, and
// nothing it does waits for the GUI thread. Qt widgets never change their
// own state: a click or a key is passed on, and what the window system makes
// of it comes back with the next snapshot.
//
// The presenter coordinates: it takes the snapshots and decides which
// windows are made, brought up to date or removed, and leaves the how to
// its parts (top-level frames, controls, menu bars, stacking and focus,
// events, input).
class Presenter final : public QObject {
 public:
  Presenter(ui::WindowSystem& system, PresenterOptions options);
  ~Presenter() override;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Takes a snapshot now when the version moved and brings the widgets up
  // to date; the presenter's timer does the same every poll_ms.
  void Sync();
  // The version of the snapshot the widgets show.
  std::uint64_t ShownVersion() const { return shown_.version; }
  // The snapshot the widgets show.
  const ui::Snapshot& Shown() const { return shown_; }

  // The widget that shows a window: a control's Qt control, a child
  // window's painted widget, or a top-level window's client area. Null
  // when the window is not (or no longer) shown by the presenter.
  QWidget* WidgetOf(ui::WindowHandle window) const;
  // A top-level window's whole widget: its client area with its menu bar
  // (and, in the instrument layout, its caption).
  QWidget* FrameOf(ui::WindowHandle top_level) const;
  // The instrument layout's full-screen window; null on a desktop.
  QWidget* Screen() const { return frames_.Screen(); }
  // The window a widget shows, or an empty handle.
  ui::WindowHandle HandleOf(const QWidget* widget) const;

  // A picture of a top-level window (or of one control) as the user sees
  // it; of the whole screen in the instrument layout when the handle is
  // empty.
  QImage Grab(ui::WindowHandle window = {}) const;
  // Saves Grab as a PNG file; false when there is nothing to grab or the
  // file cannot be written.
  bool SaveScreenshot(ui::WindowHandle top_level, const std::string& path) const;

  // What the presenter did with the window system's events.
  std::uint64_t BeepsPlayed() const { return events_.BeepsPlayed(); }
  bool WaitCursorShown() const { return events_.WaitCursorShown(); }

 private:
  void Apply(const ui::Snapshot& snapshot);
  void Create(const ui::WindowSnapshot& window);
  void Update(Mirror& mirror, const ui::WindowSnapshot& now, bool first);
  void Remove(ui::WindowHandle window);

  ui::InputFace input_;
  ui::ObservationFace observe_;
  PresenterOptions options_;
  DisplayListPainter painter_;
  QTimer timer_;
  ui::Snapshot shown_;
  bool synced_once_ = false;
  bool closing_ = false;
  MirrorTable mirrors_;
  TopLevelFrames frames_;
  MenuBars menus_;
  StackingAndFocus stacking_;
  EventPlayer events_;
  InputForwarder forwarder_;
};

}  // namespace platform::qt
