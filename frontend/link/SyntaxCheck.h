#pragma once
// The syntax check of command lines against the instrument command table:
// one line (the command window, the remote window, the step dialogs) and a
// whole program text before it is downloaded.

#include <string>
#include <string_view>

namespace calvex {

inline constexpr int kSyntaxError = 20;         // a word the table does not know
inline constexpr int kArgumentCountError = 21;  // too few or too many arguments

// What the check found out about a line's command word.
struct SyntaxFinding {
  int row = 0;        // index of the first row named by the word; the end
                      // marker's index when there is none
  int row_class = 9;  // that row's Class; 9 when the word is not known
};

// Checks one line: its first word, in upper case, must name a table row,
// and the number of blank-separated words after it must fit the row's
// arguments (TEMP, GRAD, LID and LIDSTEP lines are not counted). With the
// CheckSyntax setting off every line passes, but the finding is still
// filled. Returns 0, 20 or 21.
int CheckLineSyntax(std::string_view line, SyntaxFinding* finding = nullptr);

// The upper-case copy of a line that the check looks at.
std::string UpperCaseLine(std::string_view line);

// Checks every non-empty line of a text, split at line feeds. At the first
// line that fails, shows "  Syntax Error !!!\n Illegal command = " and the
// line (in upper case) in double quotes, and returns 20; else 0.
int CheckProgramSyntax(std::string_view text);

}  // namespace calvex
