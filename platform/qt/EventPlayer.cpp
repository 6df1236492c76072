/*
 * Plays the window system's beeps and pointer moves once each, and keeps Qt's override cursor in
 * step with the snapshot's wait flag. Follow calls Play only when the snapshot's newest event
 * number passes last_event_, and Play reads the face's events after that mark. SkipTo moves the
 * mark without playing anything. wait_cursor_ records whether this player pushed an override
 * cursor, so each push meets one restore, in Follow or RestoreCursor.
 */
#include "platform/qt/EventPlayer.h"

#include <QApplication>
#include <QCursor>
#include <algorithm>

namespace platform::qt {

void EventPlayer::SkipTo(std::uint64_t newest) {
  last_event_ = newest;
}

void EventPlayer::Follow(const ui::Snapshot& snapshot, const QWidget* screen) {
  if (snapshot.last_event > last_event_) {
    Play(snapshot.last_event, screen);
  }
  if (snapshot.wait_cursor != wait_cursor_) {
    if (snapshot.wait_cursor) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
    wait_cursor_ = snapshot.wait_cursor;
  }
}

void EventPlayer::RestoreCursor() {
  if (wait_cursor_) {
    QApplication::restoreOverrideCursor();
    wait_cursor_ = false;
  }
}

void EventPlayer::Play(std::uint64_t newest, const QWidget* screen) {
  for (const ui::UiEvent& event : observe_.EventsSince(last_event_)) {
    switch (event.kind) {
      case ui::EventKind::kBeep:
        QApplication::beep();
        ++beeps_played_;
        break;
      case ui::EventKind::kWaitCursor:
        // The cursor follows the snapshot's state; nothing to do per event.
        break;
      case ui::EventKind::kPointer: {
        QPoint at(event.point.x, event.point.y);
        if (screen != nullptr) {
          at = screen->mapToGlobal(at);
        }
        QCursor::setPos(at);
        break;
      }
    }
    last_event_ = std::max(last_event_, event.sequence);
  }
  // Ends at newest even when the events read stop short of it, so the same snapshot never triggers
  // Play twice.
  last_event_ = std::max(last_event_, newest);
}

}  // namespace platform::qt
