#pragma once
// Reading a step line back into the pieces its dialog shows: the
// arguments between the keyword and the first ";", and the option elements
// after it.

#include <string>
#include <string_view>
#include <vector>

namespace calvex {

// A step line cut into its parts: "TEMP 95.0, 120;INC 0.5;BEEP;" gives the
// arguments "95.0" and "120" and the elements "INC 0.5" and "BEEP". Blanks
// around every part are dropped; empty elements are skipped.
struct StepLineElements {
  std::vector<std::string> arguments;
  std::vector<std::string> elements;
};

StepLineElements SplitStepLine(std::string_view line);

// The word of an element ("INC" of "INC 0.5") and the text after it ("0.5").
std::string ElementWord(std::string_view element);
std::string ElementValue(std::string_view element);

}  // namespace calvex
