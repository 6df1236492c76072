#pragma once

#include <QWidget>
#include <cstdint>

#include "platform/ui/ObservationFace.h"
#include "platform/ui/Snapshot.h"

namespace platform::qt {

// Does what the window system asks of a presenter besides drawing: beeps,
// the wait cursor and pointer placements. Events are kept by the window
// system in sequence and read here since the last one played, so each is
// played once however many snapshots pass in between.
class EventPlayer {
 public:
  explicit EventPlayer(const ui::ObservationFace& observe) : observe_(observe) {}
  EventPlayer(const EventPlayer&) = delete;
  EventPlayer& operator=(const EventPlayer&) = delete;

  // Takes newest as played: what happened before the presenter came is
  // not played again.
  void SkipTo(std::uint64_t newest);
  // Plays the events since the last one played, up to the snapshot's
  // newest, and shows the wait cursor as the snapshot has it. Screen is the
  // instrument layout's full-screen window (pointer positions are on it),
  // null on a desktop.
  void Follow(const ui::Snapshot& snapshot, const QWidget* screen);
  // Gives the cursor back to Qt at the presenter's end.
  void RestoreCursor();

  std::uint64_t BeepsPlayed() const { return beeps_played_; }
  bool WaitCursorShown() const { return wait_cursor_; }

 private:
  void Play(std::uint64_t newest, const QWidget* screen);

  const ui::ObservationFace& observe_;
  std::uint64_t last_event_ = 0;
  std::uint64_t beeps_played_ = 0;
  bool wait_cursor_ = false;
};

}  // namespace platform::qt
