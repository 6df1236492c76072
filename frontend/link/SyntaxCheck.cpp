/*
 * Checks command lines against the command table. A line is upper-cased and its first
 * blank-separated word is looked up, and the row found, or the end marker when none matches, is
 * reported whether or not checking is on. With the CheckSyntax setting on, an unknown word fails.
 * TEMP, GRAD, LID and LIDSTEP then pass as they are; any other word is failed when its argument
 * count falls outside the row's MinArgs and ArgumentPositions. A program text is checked line by
 * line, and its first failing line is shown.
 */
#include "frontend/link/SyntaxCheck.h"

#include <cctype>

#include "frontend/link/CommandTable.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"

namespace calvex {

namespace {

// Words are separated by blanks only: a carriage return belongs to its word,
// as in the unit selection rows "UNIT1\r".
std::string_view NextWord(std::string_view text, std::size_t& pos) {
  // Only the space character separates words, so a tab or a carriage return stays part of its word
  // ("\t5" is one word).
  while (pos < text.size() && text[pos] == ' ') {
    ++pos;
  }
  const std::size_t start = pos;
  while (pos < text.size() && text[pos] != ' ') {
    ++pos;
  }
  return text.substr(start, pos - start);
}

// Blank-separated words of a line, counting no further than five.
int CountWords(std::string_view line) {
  int count = 0;
  std::size_t pos = 0;
  // Counting stops at five, so a line with five or more words counts four arguments. "BSO A B C 1
  // 2 3" therefore passes as four.
  while (count < 5 && !NextWord(line, pos).empty()) {
    ++count;
  }
  return count;
}

int FindRow(std::string_view word) {
  const CommandRow* table = CommandTable();
  const int rows = CommandRowCount();
  // The search is linear and returns the first match, so a name listed on several rows (such as
  // LID) always resolves to its first row.
  for (int i = 0; i < rows; ++i) {
    if (word == table[i].Name) {
      return i;
    }
  }
  return -1;
}

bool IsUncountedWord(std::string_view word) {
  return word == "TEMP" || word == "GRAD" || word == "LID" || word == "LIDSTEP";
}

}  // namespace

std::string UpperCaseLine(std::string_view line) {
  std::string upper(line);
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return upper;
}

int CheckLineSyntax(std::string_view line, SyntaxFinding* finding) {
  const std::string upper = UpperCaseLine(line);
  std::size_t pos = 0;
  const std::string_view word = NextWord(upper, pos);
  // The row is looked up before the setting is read, so the finding is filled even when checking
  // is off.
  const int row = FindRow(word);
  SyntaxFinding found;
  if (row >= 0) {
    found.row = row;
    found.row_class = CommandTable()[row].Class;
  } else {
    // An unknown word is given the index one past the counted rows and the unit-selection class.
    found.row = CommandRowCount();
    found.row_class = kClassUnitSelection;
  }
  if (finding != nullptr) {
    *finding = found;
  }
  if (TheSettings().CheckSyntax == 0) {
    return 0;
  }
  if (row < 0) {
    return kSyntaxError;
  }
  if (IsUncountedWord(word)) {
    return 0;
  }
  const CommandRow& command = CommandTable()[row];
  // One is subtracted for the command word itself.
  const int arguments = CountWords(upper) - 1;
  if (arguments < command.MinArgs || arguments > ArgumentPositions(command)) {
    return kArgumentCountError;
  }
  return 0;
}

int CheckProgramSyntax(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view line = text.substr(start, end - start);
    // Both error codes stop the text here, and either is returned as kSyntaxError.
    if (!line.empty() && CheckLineSyntax(line) != 0) {
      PlainMessage("  Syntax Error !!!\n Illegal command = \"" + UpperCaseLine(line) + "\"");
      return kSyntaxError;
    }
    // When the last line has no line feed, end equals the size, so start goes past it and the loop
    // ends.
    start = end + 1;
  }
  return 0;
}

}  // namespace calvex
