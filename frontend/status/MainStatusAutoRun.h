#pragma once
// The service AutoRun sequences (Utilities > AutoRun): unattended rounds of
// the bay configuration, of running a program on every block, of
// incubating every block or of changing, saving and running a program in
// the advanced editor, driven by timer 8 of the frame window, one step a
// second, pressing the buttons of whatever dialog is active as a user
// would. While a sequence runs the command debounce always accepts; a link
// time-out ends it.

#include <cstdint>

namespace calvex {

inline constexpr std::uint64_t kAutoRunTimer = 8;
inline constexpr std::uint32_t kAutoRunPeriodMs = 1000;
// A sequence starts with three idle seconds.
inline constexpr int kAutoRunFirstStep = -3;

enum class AutoRunMode : int {
  kOff = 0,
  kBayConfig = 1,
  kProgramAllBlocks = 2,
  kIncubateAllBlocks = 3,
  kPauseResume = 4,
  kFileSaveAndRun = 5,
};

// Off stops the frame's timer 8; any other mode starts it at the first step.
void SetAutoRunMode(AutoRunMode mode);
AutoRunMode CurrentAutoRunMode();
// The step counter (kAutoRunFirstStep up to the sequence's last step).
int AutoRunStepCounter();

// One tick of the frame's timer 8: the step of the running sequence.
void AutoRunStep();

}  // namespace calvex
