/*
 * Cuts a step line into the arguments that follow its keyword and the option elements that follow
 * the first semicolon, and splits an element into its word and value. Every piece is a trimmed
 * view copied into a new string.
 */
#include "frontend/programs/StepLineElements.h"

namespace calvex {
namespace {

// Trims blanks, tabs and line ends at both ends. A text made only of these gives an empty view, so
// the length arithmetic never runs on npos.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

StepLineElements SplitStepLine(std::string_view line) {
  StepLineElements parts;
  line = Trimmed(line);
  // With no blank there are no arguments and no elements: "BEEP;" yields two empty lists.
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) {
    return parts;
  }
  std::string_view rest = line.substr(blank + 1);
  const std::size_t end = rest.find(';');
  std::string_view arguments = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  // Each comma adds one argument, even an empty one: "TEMP 95.0," gives "95.0" and "". Without any
  // semicolon the whole rest counts as arguments.
  while (true) {
    const std::size_t comma = arguments.find(',');
    parts.arguments.emplace_back(Trimmed(arguments.substr(0, comma)));
    if (comma == std::string_view::npos) {
      break;
    }
    arguments = arguments.substr(comma + 1);
  }
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view element = Trimmed(rest.substr(0, semicolon));
    if (!element.empty()) {
      parts.elements.emplace_back(element);
    }
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
  }
  return parts;
}

// When there is no blank, substr up to npos keeps the whole element, so "BEEP" gives "BEEP".
std::string ElementWord(std::string_view element) {
  return std::string(element.substr(0, element.find(' ')));
}

std::string ElementValue(std::string_view element) {
  const std::size_t blank = element.find(' ');
  if (blank == std::string_view::npos) {
    return {};
  }
  return std::string(Trimmed(element.substr(blank + 1)));
}

}  // namespace calvex
