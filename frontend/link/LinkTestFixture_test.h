#pragma once
// The fixture of the command function tests: a test clock whose sleeps
// move it forward, a window system of the test's own, the link floor's
// state at its start-up values (settings, block table, poll state, no
// engine addressed), and the wire recorder in place of the link.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/link/LinkRequests.h"
#include "frontend/link/LinkReset.h"
#include "frontend/link/WireRecorder.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "platform/clock/Clock.h"
#include "platform/clock/TestClock.h"
#include "platform/ui/WindowSystem.h"

namespace calvex::testing {

// Reset is the reset of the floor of the tests (FreshStateTest.h): tests
// above the link floor put back what their own floors keep too.
template <void (*Reset)() = ResetLinkFloor>
class LinkTest : public FreshStateTest<Reset> {
 protected:
  LinkTest()
      : clock_(platform::TestClock::Sleeps::kAutoAdvance, 1000),
        scoped_clock_(clock_),
        scoped_system_(system_) {}

  // Block n present on unit with the position (0 single, 1 A, 2 B).
  static void AddBlock(int n, int unit, int position) {
    BlockInfo& info = Block(n);
    info.Present = 1;
    info.Unit = static_cast<std::uint8_t>(unit);
    info.Position = static_cast<std::uint8_t>(position);
  }
  // The block's last status register, as the poll would have stored it.
  static void SetRegister(int n, int value) {
    CopyToField(StatusTexts(n).StatusRegisterText, std::to_string(value));
  }

  std::uint64_t Now() const { return clock_.NowMs(); }

  platform::TestClock clock_;
  platform::ScopedClock scoped_clock_;
  platform::ui::WindowSystem system_;
  platform::ui::ScopedWindowSystem scoped_system_;
  WireRecorder wire_;
};

}  // namespace calvex::testing
