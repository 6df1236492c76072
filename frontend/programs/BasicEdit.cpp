/*
 * Edits a basic-mode program in place and vets values typed on the drawing. Insert and delete
 * shift the step and lid arrays together and move the single loop record, kept in loops at the
 * index of the step it follows, so its end and target stay on the same steps. BasicLoopEnd finds
 * that record by scanning for the loop kind. BasicLoopRefusal gives the text shown before a loop
 * is added, and BasicAddLoop enforces a target before the end. The value checks return the parsed
 * value or nothing.
 */
#include "frontend/programs/BasicEdit.h"

#include <cctype>
#include <cmath>
#include <cstdint>

#include "frontend/shell/NumericFields.h"

namespace calvex {

namespace {

constexpr float kHottest = 105.0f;
constexpr float kGradientCoolest = 30.0f;
constexpr float kGradientWidest = 24.0f;
constexpr int kLongestPassCount = 9999;

bool BeginsWithDigit(std::string_view text) {
  // Refuses a leading blank, sign or bare point before the parser sees the text, so " 50", "-1"
  // and ".5" fail.
  return !text.empty() && std::isdigit(static_cast<unsigned char>(text.front())) != 0;
}

// A temperature of whole degrees, written with or without ".0" (the field
// shows every temperature with one decimal).
std::optional<float> WholeDegrees(std::string_view text) {
  float value = 0.0f;
  // Parsed to one decimal place, then kept only without a fraction: 54.0 passes, 54.5 fails.
  if (!BeginsWithDigit(text) || ReadDecimal(text, 1, &value) != kEditAccepted ||
      value != std::floor(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> TimePart(std::string_view text) {
  std::int64_t value = 0;
  if (ReadWhole(text, Signedness::kUnsigned, &value) != kEditAccepted || value < 0 ||
      value > kBasicLongestTime) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

}  // namespace

int BasicLoopEnd(const BasicProgram& program) {
  // Scans every slot, not only the used steps, and returns the first loop record.
  for (int i = 0; i < kBasicSteps; ++i) {
    if (program.loops[static_cast<std::size_t>(i)].kind == kBasicLoop) {
      return i;
    }
  }
  return -1;
}

int BasicInsertStep(BasicProgram& program, int after, int kind) {
  // after may be -1 for a new first step; after equal to step_count is refused because no step
  // stands there.
  if (program.step_count >= kBasicSteps || after < -1 || after >= program.step_count) {
    return -1;
  }
  const int at = after + 1;
  // Copies from the top down so each slot is read before it is overwritten; slot step_count is
  // free because step_count is below kBasicSteps.
  for (int i = program.step_count; i > at; --i) {
    program.steps[static_cast<std::size_t>(i)] = program.steps[static_cast<std::size_t>(i - 1)];
    program.lids[static_cast<std::size_t>(i)] = program.lids[static_cast<std::size_t>(i - 1)];
  }
  // The record that was here moved one right with its step; the new step starts without one.
  program.lids[static_cast<std::size_t>(at)] = BasicLidStep{};
  const int end = BasicLoopEnd(program);
  // A loop after a later step moves right; one after step `after` itself stays, leaving the new
  // step outside it. With a loop after step 2 back to 1, inserting after 1 moves it to 3 with
  // target 1.
  if (end >= at) {
    BasicLoopStep loop = program.loops[static_cast<std::size_t>(end)];
    // Inserting as the first step turns a target of 1 into 2.
    if (loop.target >= at) {
      ++loop.target;  // the target stays the step it was
    }
    program.loops[static_cast<std::size_t>(end)] = BasicLoopStep{};
    program.loops[static_cast<std::size_t>(end + 1)] = loop;
  }
  BasicTempStep step;
  // Any kind other than a gradient becomes a hold.
  step.kind = kind == kBasicGradient ? kBasicGradient : kBasicHold;
  step.temperature = step.kind == kBasicGradient ? kNewGradientLower : kNewHoldTemp;
  step.upper = step.kind == kBasicGradient ? kNewGradientUpper : 0.0f;
  step.minutes = 0;
  step.seconds = kNewStepSeconds;
  program.steps[static_cast<std::size_t>(at)] = step;
  ++program.step_count;
  return at;
}

bool BasicDeleteStep(BasicProgram& program, int i) {
  if (i < 0 || i >= program.step_count) {
    return false;
  }
  const BasicLidStep lid = program.lids[static_cast<std::size_t>(i)];
  // Shifts the whole array and clears the last slot so no stale step stays behind the used ones.
  for (int k = i; k + 1 < kBasicSteps; ++k) {
    program.steps[static_cast<std::size_t>(k)] = program.steps[static_cast<std::size_t>(k + 1)];
    program.lids[static_cast<std::size_t>(k)] = program.lids[static_cast<std::size_t>(k + 1)];
  }
  program.steps[kBasicSteps - 1] = BasicTempStep{};
  program.lids[kBasicSteps - 1] = BasicLidStep{};
  --program.step_count;
  // A deleted record moves to the step before only when that one has none; otherwise, or when step
  // 0 was deleted, it is dropped and the count falls.
  if (lid.action != 0) {
    if (i > 0 && program.lids[static_cast<std::size_t>(i - 1)].action == 0) {
      program.lids[static_cast<std::size_t>(i - 1)] = lid;
    } else {
      --program.lid_count;
    }
  }
  const int end = BasicLoopEnd(program);
  // A loop at or after the deleted step moves one left, also when its own step goes: end 2 with
  // step 2 deleted gives end 1.
  if (end >= 0 && end >= i) {
    BasicLoopStep loop = program.loops[static_cast<std::size_t>(end)];
    program.loops[static_cast<std::size_t>(end)] = BasicLoopStep{};
    // A target equal to i is left alone, so it now names the step that followed the deleted one.
    if (loop.target > i) {
      --loop.target;
    }
    const int new_end = end - 1;
    // A loop needs a step before its own to go back to.
    if (new_end >= 0 && loop.target < new_end) {
      program.loops[static_cast<std::size_t>(new_end)] = loop;
    } else {
      // The old slot was already cleared, so only the count is reset. With steps 10, 20, 30 and a
      // loop after 2 back to 1, deleting step 1 leaves end 1 and target 1, and the loop goes.
      program.loop_count = 0;
    }
  }
  return true;
}

void BasicDeleteLoop(BasicProgram& program) {
  program.loops = {};
  program.loop_count = 0;
}

const char* BasicLoopRefusal(const BasicProgram& program, int end) {
  // Checked in this order, so a one-step program gets the step-count text whatever end is.
  if (program.step_count < 2) {
    return "GoTo Error: No GoTo Steps with less than 2 Steps";
  }
  if (end <= 0) {
    return "GoTo Error: GoTo Steps cannot start on first step";
  }
  if (BasicLoopEnd(program) >= 0) {
    return "Too Many GoTo Steps. Only one GoTo allowed in Basic Mode Edit";
  }
  return nullptr;
}

bool BasicAddLoop(BasicProgram& program, int end, int target) {
  // target < end with target >= 0 also refuses an end of 0 or less; end must name a step, and no
  // loop may exist yet.
  if (end >= program.step_count || target < 0 || target >= end || BasicLoopEnd(program) >= 0) {
    return false;
  }
  program.loops[static_cast<std::size_t>(end)] = BasicLoopStep{kBasicLoop, target, kNewLoopCount};
  program.loop_count = 1;
  return true;
}

std::optional<float> BasicHoldTemperature(std::string_view text) {
  float value = 0.0f;
  // ReadDecimal allows one decimal place, so 72.5 passes and 72.55 fails; 105.0 passes, 105.1 does
  // not.
  if (!BeginsWithDigit(text) || ReadDecimal(text, 1, &value) != kEditAccepted || value < 0.0f ||
      value > kHottest) {
    return std::nullopt;
  }
  return value;
}

std::optional<float> BasicGradientLower(std::string_view text, float upper) {
  const std::optional<float> lower = WholeDegrees(text);
  // upper is the step's current upper bound: with upper 54, 30 passes at 24 apart, and with upper
  // 40, 29 fails as under 30.
  if (!lower || *lower < kGradientCoolest || *lower >= upper || upper - *lower > kGradientWidest) {
    return std::nullopt;
  }
  return lower;
}

std::optional<float> BasicGradientUpper(std::string_view text, float lower) {
  const std::optional<float> upper = WholeDegrees(text);
  // With lower 30, 54 passes but 55 fails at 25 apart, and 30 fails as not above the lower.
  if (!upper || *upper > kHottest || lower >= *upper || *upper - lower > kGradientWidest) {
    return std::nullopt;
  }
  return upper;
}

std::optional<int> BasicMinutes(std::string_view text, int seconds) {
  const std::optional<int> minutes = TimePart(text);
  // 99 minutes with 59 seconds passes; 100 minutes with 0 seconds does not.
  if (!minutes || *minutes * 60 + seconds > kBasicLongestTime) {
    return std::nullopt;
  }
  return minutes;
}

std::optional<int> BasicSeconds(std::string_view text, int minutes) {
  const std::optional<int> seconds = TimePart(text);
  // Seconds are not held below 60: 90 with 0 minutes passes, while 60 with 99 minutes goes over.
  if (!seconds || minutes * 60 + *seconds > kBasicLongestTime) {
    return std::nullopt;
  }
  return seconds;
}

std::optional<int> BasicPassCount(std::string_view text) {
  std::int64_t value = 0;
  if (ReadWhole(text, Signedness::kUnsigned, &value) != kEditAccepted || value < 1 ||
      value > kLongestPassCount) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

}  // namespace calvex
