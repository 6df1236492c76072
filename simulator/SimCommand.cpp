/*
 * Turns a received line of text into commands. SplitLine cuts the line at each semicolon outside
 * double quotes and passes each piece to Parse. Parse takes the word before the first blank or tab
 * in upper case, then splits the rest at commas outside quotes into trimmed arguments. Number and
 * Word read those arguments on demand through the shared helpers ParseDecimal and UpperCase, and
 * TrimBlanks strips only spaces and tabs. ParseDecimal accepts only a sign, digits and one dot,
 * and the configuration reader uses the same rule for its values.
 */
#include "simulator/SimCommand.h"

#include <cctype>

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // The cast to unsigned char stops a byte above 0x7F from reaching toupper as a negative value.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return upper;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

std::optional<double> ParseDecimal(std::string_view text) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The limit counts digits and the dot after the sign is gone, so "1234567890123" (13 characters)
  // is refused and the value stays well within the range of a long long.
  if (text.empty() || text.size() > 12) {
    return std::nullopt;
  }
  double value = 0.0;
  double scale = 0.0;  // 0 before the ".", then the weight of the next digit
  bool digits = false;
  for (const char c : text) {
    if (c == '.') {
      // A second dot is refused, so "1.2.3" fails at its second dot.
      if (scale != 0.0) {
        return std::nullopt;
      }
      // For "2.75" the value reaches 2, the dot sets scale to 0.1, then 7 adds 0.7 and 5 adds
      // 0.05, giving 2.75.
      scale = 0.1;
      continue;
    }
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    digits = true;
    const double digit = c - '0';
    if (scale == 0.0) {
      value = value * 10.0 + digit;
    } else {
      value += digit * scale;
      scale /= 10.0;
    }
  }
  // A lone dot or a bare sign has no digit and gives no value, while ".5" reads as 0.5.
  if (!digits) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::vector<SimCommand> SimCommand::SplitLine(std::string_view line) {
  std::vector<SimCommand> commands;
  bool in_quotes = false;
  std::size_t start = 0;
  // The loop runs one step past the end so that the last piece, which has no closing ";", is
  // parsed when i equals the size.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    // Each quote flips the state, so the ";" in PROGRAM "A;B" stays inside its command, and an
    // unmatched quote keeps the rest of the line together.
    if (i < line.size() && line[i] == '"') {
      in_quotes = !in_quotes;
    }
    if (i == line.size() || (line[i] == ';' && !in_quotes)) {
      SimCommand command = Parse(line.substr(start, i - start));
      // Empty or blank pieces give an empty word and are dropped, so ";;  ;" yields no commands.
      if (!command.word.empty()) {
        commands.push_back(std::move(command));
      }
      start = i + 1;
    }
  }
  return commands;
}

SimCommand SimCommand::Parse(std::string_view text) {
  SimCommand command;
  text = TrimBlanks(text);
  // With no blank or tab, substr takes the whole text and the command gets no arguments.
  const std::size_t blank = text.find_first_of(" \t");
  command.word = UpperCase(text.substr(0, blank));
  if (blank == std::string_view::npos) {
    return command;
  }
  std::string_view rest = TrimBlanks(text.substr(blank + 1));
  if (rest.empty()) {
    return command;
  }
  bool in_quotes = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] == '"') {
      in_quotes = !in_quotes;
    }
    if (i == rest.size() || (rest[i] == ',' && !in_quotes)) {
      std::string_view arg = TrimBlanks(rest.substr(start, i - start));
      // Quotes are removed only when the trimmed argument both starts and ends with one, so a
      // single quote at one end stays as written.
      const bool quoted = arg.size() >= 2 && arg.front() == '"' && arg.back() == '"';
      if (quoted) {
        arg = arg.substr(1, arg.size() - 2);
      }
      if (command.args.empty()) {
        command.quoted_first = quoted;
      }
      // Empty arguments are kept, so "X 1,,2" has three arguments and the middle one is empty.
      command.args.emplace_back(arg);
      start = i + 1;
    }
  }
  return command;
}

std::optional<double> SimCommand::Number(std::size_t index) const {
  if (index >= args.size()) {
    return std::nullopt;
  }
  return ParseDecimal(args[index]);
}

// Past the last argument this returns an empty text, which is the same result an empty argument
// gives.
std::string SimCommand::Word(std::size_t index) const {
  if (index >= args.size()) {
    return std::string();
  }
  return UpperCase(args[index]);
}
