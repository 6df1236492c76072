#pragma once
// The basic-mode program: the fixed tables the graphical editor holds a
// program in, read from and written to program files, and the test that
// decides whether a file fits them. The subset: up to 6 hold or gradient
// steps without options and with times of at most 5999 seconds, at most one
// GOTO placed after at least two temperature steps, and no LIDSTEP or RAMP
// lines.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace calvex {

inline constexpr int kBasicSteps = 6;
// The longest hold or gradient time of a basic-mode step: 99:59.
inline constexpr int kBasicLongestTime = 5999;
// The longest control-mode and lid mode words kept.
inline constexpr std::size_t kBasicModeWordLimit = 9;

// Step kinds of the tables.
inline constexpr int kBasicHold = 1;
inline constexpr int kBasicGradient = 2;
inline constexpr int kBasicLidClose = 2;
inline constexpr int kBasicLidOpen = 3;
inline constexpr int kBasicLoop = 4;

struct BasicTempStep {
  int kind = 0;              // 0 (empty), kBasicHold or kBasicGradient
  float temperature = 0.0f;  // a hold's temperature, a gradient's lower one
  float upper = 0.0f;        // a gradient's upper temperature
  std::int32_t minutes = 0;
  std::int32_t seconds = 0;
  friend bool operator==(const BasicTempStep&, const BasicTempStep&) = default;
};

struct BasicLidStep {
  int action = 0;  // 0, kBasicLidOpen or kBasicLidClose
  friend bool operator==(const BasicLidStep&, const BasicLidStep&) = default;
};

// A loop record sits at the index of the temperature step it follows.
struct BasicLoopStep {
  int kind = 0;    // 0 or kBasicLoop
  int target = 0;  // 0-based index of the first step repeated
  int count = 0;   // additional passes, 1 to 9999
  friend bool operator==(const BasicLoopStep&, const BasicLoopStep&) = default;
};

struct BasicProgram {
  std::string control_mode;  // as written, at most kBasicModeWordLimit characters
  std::string lid_mode;      // "CONSTANT", "TRACKING", "OFF" or "CALC"
  float lid_temp = 0.0f;
  float lid_min = 0.0f;
  std::array<BasicTempStep, kBasicSteps> steps{};
  std::array<BasicLidStep, kBasicSteps> lids{};
  std::array<BasicLoopStep, kBasicSteps> loops{};
  int step_count = 0;
  int lid_count = 0;
  int loop_count = 0;
  friend bool operator==(const BasicProgram&, const BasicProgram&) = default;
};

// The graphical editor's one program.
BasicProgram& TheBasicProgram();

// What the step tokenizer found out about a line besides its result.
struct StepTokenFlags {
  bool lid = false;   // a LIDSTEP line
  bool loop = false;  // a GOTO line (its target read)
  bool end = false;   // the END line
};

// Reads one step line of the basic subset. The line is split at blanks,
// ",", ";" and LF (a CR is no separator). "TEMP t, s" (t 0 to 105 with at
// most one decimal, s 0 to 5999), "GRAD lo, hi, s" (whole degrees 30 to
// 105, hi not below lo and at most lo + 24), "GOTO n, p" (n at least 1, p
// 1 to 9999) and "END" pass, each word all upper or all lower case; a
// LIDSTEP line, any other word, a missing argument or any token after the
// last argument fails. A number the decimal reader refuses counts as 0.
// With messages on, a time above 5999 shows why. With store on, a passing
// hold or gradient is appended to the program's steps and a loop is put at
// the index of the last step (a line that does not fit the tables, or a
// loop whose target is not at or before that step, fails).
// Returns 0 when the line passes, 1 when it fails.
int BasicStepTokens(std::string_view line, bool store, bool messages, BasicProgram& program,
                    StepTokenFlags& flags);

// The template program's name and folder: "\kqr\main\" on a desktop PC
// (UsingDeskTopPC 1), else "\main\", on the current drive.
inline constexpr char kTemplateFileName[] = "TEMPLATE.TXT";
std::string TemplateDirectory();

// Reads a program into the tables, which are cleared first. The file is
// file_name in the current folder (a bare name: one with a folder
// separator or ".." is refused with 9999), or, for an empty name, the
// template in the template directory after the current folder has been
// set to the program root. Lines are read as text (CR LF as LF), at most
// 253 characters and 99 lines: METHOD and the control mode ("Invlid
// Method" with the line when the first word is not METHOD in any case),
// LID and its mode with TEMP and MIN ("Invalid Lid Mode" with the line
// when it holds no word), then step lines until the first that fails.
// A file that cannot be read shows its name in a "File Open Error" box.
// Returns 0 when every line was read, else 1 (9999 for a refused name);
// the tables then hold what was read before the failure.
int BasicRead(const std::string& file_name, BasicProgram& program);

// The text BasicWrite stores, with "\n" line ends.
std::string BasicProgramText(const BasicProgram& program);

// Writes the program to the file at the drive path, every line ended by
// CR LF; the file is replaced only once the whole text is written.
// Returns 0, or 1 when the file could not be written.
int BasicWrite(const std::string& path, const BasicProgram& program);

// Whether the program file at the drive path fits the basic subset. The
// first two lines are skipped; every later LF-ended line goes through the
// step tokenizer. A LIDSTEP line ("No Lid Steps allowed in Basic Mode
// Edit"), a GOTO with fewer than two lines before it ("There must be at
// least two temp steps to use a GoTo in Basic Mode Edit"), a second GOTO
// ("Too Many GoTo Steps. Only one GoTo allowed in Basic Mode Edit") and too
// many lines ("Too Many Steps. Six steps( 7 with a GoTo) is the max") are
// explained; any other failing line is not. A file that cannot be read
// shows "file not found".
bool BasicFitTest(const std::string& path);

// The same test on a program text already in memory.
bool BasicFitTestText(std::string_view text);

// The shipped template program, as the installed file holds it.
std::string_view ShippedTemplateText();

// Writes the shipped template into the template directory when no
// "TEMPLATE.TXT" is there (the directory is created when missing).
// Returns 0 when the template is there afterwards, else 1.
int InstallTemplate();

}  // namespace calvex
