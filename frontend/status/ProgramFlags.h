#pragma once
// The flag word of a program file, built when a run is prepared: whether
// the program uses the heated lid, its control method, and whether it has
// gradient or power-bonnet lid steps. The run dialog restricts its blocks
// by it and refuses blocks that cannot run the program.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace calvex {

// The LID line's mode is not "OFF".
inline constexpr std::uint32_t kFlagHeatedLid = 1;
// The METHOD line's second word is "PROBE" or "CALC".
inline constexpr std::uint32_t kFlagProbe = 2;
inline constexpr std::uint32_t kFlagCalculated = 4;
// A step line begins with "GRAD" or "LID" (a power-bonnet lid step).
inline constexpr std::uint32_t kFlagGradient = 8;
inline constexpr std::uint32_t kFlagLidSteps = 16;

// Of each line at most this many characters are looked at; the rest of a
// longer line is passed over.
inline constexpr std::size_t kFlagLineChars = 49;

// The flags of a program text: line 1 the METHOD line, line 2 the LID line,
// every later line a step. Lines end at a line feed (a carriage return
// before it is dropped). A text of fewer than two lines gives 0.
std::uint32_t ProgramFlagsOfText(std::string_view text);

// The flags of the program file at the drive path; 0 when it cannot be
// opened. Only the lines needed are read.
std::uint32_t ProgramFlags(const std::string& drive_path);

}  // namespace calvex
