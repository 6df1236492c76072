#pragma once
// Sending a thermal program to a block and running it: the download of a
// program text line by line (the LID line is kept back: it decides the
// block's heated lid and is sent as separate lid commands), and the run of
// a program file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace calvex {

// Between the program lines, after the last, and after the run command.
inline constexpr std::uint32_t kLinePauseMs = 50;
inline constexpr std::uint32_t kAfterProgramMs = 200;
// The METHOD line is sent cut to this many characters.
inline constexpr std::size_t kMethodLineChars = 70;

// The menu entries "Block n Lid On" of the frame window: id 1115 + n - 1.
// The window that holds them is a link service (LinkServices.h).
inline constexpr std::int32_t kLidOnMenuFirst = 1115;

// What the LID line of a program says.
struct LidSettings {
  std::string mode;            // the word after "LID " up to the first ";", in upper case
  std::string temp;            // the text after "TEMP ", "" when absent
  std::string min;             // the text after "MIN "
  std::string force;           // the text after "LIDFORCE "
  std::string angle;           // the text after "LIDANGLE "
  bool has_mechanics = false;  // both LIDFORCE and LIDANGLE are given
  bool IsOff() const { return mode == "OFF"; }
};

// Whether a line is a LID line (first word "LID", in any case).
bool IsLidLine(std::string_view line);
LidSettings ParseLidLine(std::string_view line);
// "HOTLID " + quoted mode + ", " + temp + ", " + min + ";\n".
std::string HotLidText(const LidSettings& lid);
// "LIDFORCE " + force + ";LIDANGLE " + angle + "\n"; force 3 is sent as "0.5".
std::string LidMechanicsText(const LidSettings& lid);

// Downloads a program text to block (the caller holds the link lock and
// has selected the block). program_file names the program: its file name
// up to the first "." is the name the engine stores it under. Returns 0,
// 20 when the text fails the syntax check (nothing is sent then), or the
// first failed send's result.
int DownloadProgram(int block, std::string_view program_file, std::string_view text);

// The program text last downloaded to block (line ends as in the file),
// "" for none since start-up.
const std::string& DownloadedProgramText(int block);
void ForgetDownloadedPrograms();

// Downloads the program file (named relative to the current folder, and
// inside the program root) to block and runs it. 30 when the lid state is
// unknown, or the file is missing, empty, outside the program root or too
// large; 23 for a number that is no block; a failed download's result;
// else the result of the run command.
int StartProgramRun(std::string_view program_file, int block);

// The host path of a program file named relative to the current folder,
// or "" when it would lie outside the program root.
std::string ProgramFileHostPath(std::string_view program_file);

}  // namespace calvex
