#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One command of a line: the command word, turned to upper case, and its
// arguments. Arguments follow the word after a blank and are separated by
// commas; blanks around them and the double quotes of a quoted text are
// removed. "RUN \"PCR\", TEST, ON" is the word "RUN" with "PCR", "TEST" and
// "ON".
struct SimCommand {
  std::string word;
  std::vector<std::string> args;
  bool quoted_first = false;  // the first argument was written in double quotes

  // Cuts a line into its commands at every ";" outside double quotes. Empty
  // commands (";;", a trailing ";") are left out.
  static std::vector<SimCommand> SplitLine(std::string_view line);

  // Reads one command text. An empty or blank text gives an empty word.
  static SimCommand Parse(std::string_view text);

  bool IsQuery() const { return !word.empty() && word.back() == '?'; }

  // The argument at index as a decimal number: an optional sign, digits and
  // at most one ".", nothing else. Anything else gives no value.
  std::optional<double> Number(std::size_t index) const;

  // The argument at index in upper case, or an empty text.
  std::string Word(std::size_t index) const;
};

// Reads a decimal number as the engine accepts it (see SimCommand::Number).
std::optional<double> ParseDecimal(std::string_view text);

// Upper-case copy of an ASCII text.
std::string UpperCase(std::string_view text);

// The text without blanks and tabs at either end.
std::string_view TrimBlanks(std::string_view text);
