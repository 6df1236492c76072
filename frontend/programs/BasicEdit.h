#pragma once
// The graphical editor's changes to a basic-mode program: steps added and
// deleted with their lid records and the loop kept in place, the loop
// added, and the tests a value typed on the drawing must pass before it is
// taken into the tables.

#include <optional>
#include <string_view>

#include "frontend/programs/BasicMode.h"

namespace calvex {

// A new hold is 55.0 for 0:30, a new gradient 50 to 65 for 0:30.
inline constexpr float kNewHoldTemp = 55.0f;
inline constexpr float kNewGradientLower = 50.0f;
inline constexpr float kNewGradientUpper = 65.0f;
inline constexpr int kNewStepSeconds = 30;
// The pass count a new loop starts with.
inline constexpr int kNewLoopCount = 25;

// The step after which the program's loop stands, or -1 without a loop.
int BasicLoopEnd(const BasicProgram& program);

// Puts a new step of kind (kBasicHold or kBasicGradient) right after step
// `after` (-1: as the first step). Later steps, their lid records and a
// loop that stands after a later step move one place right; the loop's
// target follows the step it pointed to. Returns the new step's index, or
// -1 when the program already has 6 steps or `after` is not a step.
int BasicInsertStep(BasicProgram& program, int after, int kind);

// Deletes step i. Later steps move one place left; its lid record moves to
// the step before when that has none, else it is dropped; the loop moves
// left when it stood at or after the deleted step, and its target follows
// the step it pointed to (a deleted target passes to the step after it).
// A loop left without a step before its own to go back to is removed.
// Returns false when i is not a step.
bool BasicDeleteStep(BasicProgram& program, int i);

// Removes the loop.
void BasicDeleteLoop(BasicProgram& program);

// Why a loop cannot end after step `end` of the program, or nullptr when
// it can: at least 2 steps, not after the first one, only one loop.
const char* BasicLoopRefusal(const BasicProgram& program, int end);

// Puts the loop after step end, back to target with the new pass count.
// False (nothing changed) unless target lies before end.
bool BasicAddLoop(BasicProgram& program, int end, int target);

// The tests of the values typed on the drawing; each gives the value when
// the text passes, else nothing.
// A hold: at most 1 decimal place, 0 to 105, the text beginning with a digit.
std::optional<float> BasicHoldTemperature(std::string_view text);
// A gradient's temperature: whole degrees beginning with a digit; the
// lower one at least 30, the upper at most 105, the lower below the upper
// by at most 24, the other being what the step holds now.
std::optional<float> BasicGradientLower(std::string_view text, float upper);
std::optional<float> BasicGradientUpper(std::string_view text, float lower);
// Minutes or seconds: a whole number, not negative, so that the step's
// time (with the other part as the step holds it) stays below 6000 s.
std::optional<int> BasicMinutes(std::string_view text, int seconds);
std::optional<int> BasicSeconds(std::string_view text, int minutes);
// The loop's pass count: 1 to 9999.
std::optional<int> BasicPassCount(std::string_view text);

}  // namespace calvex
