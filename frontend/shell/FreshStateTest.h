#pragma once
// Test support: a fixture whose tests start, and leave the process, with
// the program's process-wide state at its start-up values.

#include <gtest/gtest.h>

namespace calvex::testing {

// ResetFloor is the reset of the test's own floor, or of the highest floor
// below it that keeps state: ResetShellFloor, ResetStateFloor,
// ResetLinkFloor, ResetLogsFloor, ResetStatusFloor or, for tests of the
// whole program, ResetProgramState. It runs when the fixture is made,
// before the test's own members and set-up, and again when the fixture
// goes, after the test's tear-down and its members (a test driver's GUI
// thread, a drive): a test never sees what an earlier one left, whatever
// order they run in, and nothing of its own outlives it.
template <void (*ResetFloor)()>
class FreshStateTest : public ::testing::Test {
 protected:
  FreshStateTest() { ResetFloor(); }
  ~FreshStateTest() override { ResetFloor(); }
};

}  // namespace calvex::testing
