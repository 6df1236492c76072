#pragma once
// The thermal program text and the line list that the editors and the
// program display keep it in.
//
// A program file is plain 8-bit text, every line ended by CR LF: the METHOD
// line, the LID line, the step lines and END. In the line list (a list box)
// entry 0 is the METHOD line, entry 1 the LID line, and every later entry,
// END included, carries its step number in front as "%d. %s" (entry k is
// step k - 1). The numbers exist only in the list: they are added when a
// file is read and removed when the list is written back.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// The longest entry of the line list.
inline constexpr std::size_t kProgramListLineLimit = 140;
// The characters of a file line that a load keeps; the rest is dropped.
inline constexpr std::size_t kProgramReadLineLimit = 100;
// A program file this long or longer is not opened.
inline constexpr long kProgramFileTooBig = 32000;
// A program file shorter than this is no program: it is deleted on load.
inline constexpr long kProgramFileTooSmall = 8;

// The step line kinds, decided by a line's first word.
enum class ProgramLineKind { kNone, kMethod, kLid, kTemp, kGrad, kGoto, kRamp, kLidStep, kEnd };

// The kind of one program line (without its step number): its first word,
// up to the first blank and at most 20 characters, compared exactly with
// "METHOD", "LID", "TEMP", "GRAD", "GOTO", "RAMP" and "LIDSTEP"; a line
// that starts with "E" is END.
ProgramLineKind LineKindOf(std::string_view line);

// An entry without its step number: everything up to and including the
// first "." and the one character after it is dropped. An entry without a
// "." is given back whole.
std::string StepNumberRemoved(std::string_view entry);

// "%d. %s": a step line as the list keeps it.
std::string NumberedLine(int step, std::string_view line);

// Results of the file operations.
inline constexpr int kProgramOk = 0;
inline constexpr int kProgramOpenError = 1;   // no such file, or not a file
inline constexpr int kProgramTooBig = 2;      // kProgramFileTooBig bytes or more
inline constexpr int kProgramTooSmall = 3;    // fewer than kProgramFileTooSmall bytes
inline constexpr int kProgramWriteError = 4;  // the new file could not be written whole
inline constexpr int kProgramRefused = 9999;  // no path, or nothing to write

// Clears the list and fills it from the program file at the drive path.
// A file that cannot be opened shows the path in a "File Open Error" box; a
// file of kProgramFileTooBig bytes or more shows "File Too Big to Open"; a
// file of fewer than kProgramFileTooSmall bytes leaves the entry "Illegal
// file format error 1" in the list, shows "Illegal File. This will be
// deleted" and is deleted. Returns kProgramOk or the code of the failure.
int LoadProgramFile(const std::string& path, platform::ui::WindowHandle list);

// Clears the list and fills it from a program text: every LF-ended line,
// without the CR before its LF and cut to kProgramReadLineLimit characters,
// becomes an entry, numbered from entry 2 on; empty lines are skipped, and
// text after the last LF (or after a NUL byte) is ignored.
void LoadProgramText(std::string_view text, platform::ui::WindowHandle list);

// The text LoadProgramText reads back into the list as it is: every entry
// followed by CR LF, the step numbers of entries 2 on removed.
std::string ProgramTextOfList(platform::ui::WindowHandle list);

// Writes the list to the program file at the drive path. The text goes to
// a new file beside the old one, which is then renamed over it, so a failed
// write leaves the old program whole. Returns kProgramOk,
// kProgramWriteError, or kProgramRefused for an empty list or path.
int SaveProgramList(platform::ui::WindowHandle list, const std::string& path);

// The control mode named by entry 0 of a line list: 0 for CALC, 1 for
// BLOCK, 2 for PROBE; 9999 when entry 0 is missing, is 31 characters or
// longer, or names none of them.
int ControlModeOfList(platform::ui::WindowHandle list);

// The same for one METHOD line: the word after its first blank run.
int ControlModeOfLine(std::string_view method_line);

// The syntax test a step dialog makes before it accepts its line: the line
// is turned to upper case in place and checked against the instrument's
// command table (while CheckSyntax is on). A failure shows "Syntax Error".
// Returns 0 when the line passes, else the check's code.
int StepLineSyntaxTest(std::string& line);

// Reads a whole file named by a drive path into text, refusing one of
// limit bytes or more. Returns kProgramOk, kProgramOpenError or
// kProgramTooBig; size is set to the file's length when it could be taken.
int ReadProgramFile(const std::string& path, long limit, std::string& text, long& size);

// Replaces the file at the drive path by text: written to a new file in the
// same folder, flushed, and renamed over the old one. Returns kProgramOk or
// kProgramWriteError (the old file is then untouched).
int ReplaceProgramFile(const std::string& path, std::string_view text);

}  // namespace calvex
