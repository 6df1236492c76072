/*
 * Turns the entries of a program's line list into the readable lines of a display list.
 * ProgramLineDisplay drops newlines and, from entry 2 on, the step number. It then picks a
 * formatter by LineKindOf. Each formatter skips its keyword's width, reads the values before the
 * first ";" and any option elements through the small parsing helpers, and every result is cut to
 * kDisplayLineLimit characters. RenderProgramLine appends those lines to the display list, and
 * RebuildProgramDisplay clears that list, renders each entry in order and stores each entry's
 * first display index back on the line list.
 */
#include "frontend/programs/ProgramDisplay.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "frontend/programs/ProgramText.h"
#include "frontend/shell/MessageFunctions.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The degree sign of the program's 8-bit character set.
#define DEG "\xB0"

// Seven blanks that start every option line shown under a step line.
constexpr const char* kIndent = "       ";

// Prints into a 512-byte buffer. vsnprintf returns the untruncated length, so the min keeps longer
// output at the 511 characters actually written. Empty output and an encoding error (n < 0) both
// give an empty string.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  char buffer[512];
  va_list arguments;
  va_start(arguments, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (n <= 0) {
    return {};
  }
  return std::string(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// Strips spaces only, not tabs; "  7.9 " gives "7.9", and empty or all-blank text gives an empty
// view.
std::string_view TrimBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    return {};
  }
  const std::size_t end = text.find_last_not_of(' ');
  return text.substr(start, end - start + 1);
}

// Used to remove "\n" from entries, the blanks inside values such as " 120", and " ;" from a GOTO
// count.
std::string WithoutChars(std::string_view text, std::string_view drop) {
  std::string kept;
  for (const char c : text) {
    if (drop.find(c) == std::string_view::npos) {
      kept.push_back(c);
    }
  }
  return kept;
}

// The integer part of a number as written: leading blanks, a sign, digits;
// 0 when there are none. Kept within the range of an int.
long long IntegerPart(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
    // Clamping after every digit keeps any run of digits from overflowing; reading stops at the
    // first non-digit, so "7.9" gives 7 and "120;" gives 120.
    value = std::min<long long>(value * 10 + (text[i] - '0'), INT_MAX);
  }
  return negative ? -value : value;
}

// The value of a decimal number as written (0 when it is none).
double DecimalValue(std::string_view text) {
  // from_chars skips no whitespace and takes no leading "+", hence the trim and the prefix
  // removal. On failure it leaves value untouched, so unreadable text gives 0.0; "-0.5" gives
  // -0.5.
  text = TrimBlanks(text);
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
  }
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Reads a line's semicolon-ended elements one at a time. An element
// without its closing ";" is reported once and taken as the last one, so
// the reading always ends.
class Elements {
 public:
  explicit Elements(std::string_view text) : rest_(text) {}

  bool Next(std::string_view& element) {
    // A remainder of only blanks ends the reading without a report, so "INC 0.5;  " closes
    // cleanly.
    if (TrimBlanks(rest_).empty()) {
      rest_ = {};
      return false;
    }
    const std::size_t semicolon = rest_.find(';');
    if (semicolon == std::string_view::npos) {
      ReportUnended();
      element = rest_;
      rest_ = {};
      return true;
    }
    // The element is returned untrimmed; OptionOf trims it.
    element = rest_.substr(0, semicolon);
    rest_.remove_prefix(semicolon + 1);
    return true;
  }

  // The text up to the first ";" (all of it, reported, when there is none).
  std::string_view Head() {
    std::string_view head;
    const std::size_t semicolon = rest_.find(';');
    if (semicolon == std::string_view::npos) {
      // An empty or all-blank head is taken as is, without a report.
      if (!TrimBlanks(rest_).empty()) {
        ReportUnended();
      }
      head = rest_;
      rest_ = {};
    } else {
      head = rest_.substr(0, semicolon);
      rest_.remove_prefix(semicolon + 1);
    }
    return head;
  }

 private:
  void ReportUnended() {
    // reported_ belongs to one Elements object, so each line shows the message at most once.
    if (!reported_) {
      reported_ = true;
      PlainMessage("Delimeter Not Found: PtDaSlp");
    }
  }

  std::string_view rest_;
  bool reported_ = false;
};

// An option element: its first word, and the text after it.
struct Option {
  std::string_view word;
  std::string_view value;
};

// "RATE 0.5" gives {"RATE", "0.5"}; "BEEP" gives {"BEEP", empty}.
Option OptionOf(std::string_view element) {
  element = TrimBlanks(element);
  const std::size_t blank = element.find(' ');
  if (blank == std::string_view::npos) {
    return {element, {}};
  }
  return {element.substr(0, blank), TrimBlanks(element.substr(blank + 1))};
}

std::string_view After(std::string_view text, std::size_t count) {
  // Skips a keyword such as "TEMP " (count 5); text no longer than that gives an empty view.
  return count >= text.size() ? std::string_view() : text.substr(count);
}

// Zero seconds is shown as a hold without end. Otherwise hh:mm:ss with hours not wrapped: 3725
// gives "for 01:02:05", 64800 gives "for 18:00:00".
std::string TimePart(long long seconds) {
  if (seconds == 0) {
    return "forever";
  }
  return Format("for %02lld:%02lld:%02lld", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

std::string ExtensionLine(long long extension) {
  // Callers pass only non-zero values; a negative one is shown by its magnitude, so -3 gives
  // "Decrease by  3 second(s)".
  if (extension > 0) {
    return Format("%sIncrease by %2lld second(s) every cycle", kIndent, extension);
  }
  return Format("%sDecrease by %2lld second(s) every cycle", kIndent, -extension);
}

std::vector<std::string> MethodDisplay(std::string_view line) {
  // Skips "METHOD ". The word is matched exactly, so any other word, such as "BLOK" or one with
  // trailing blanks, shows the probe mode.
  const std::string_view word = After(line, 7);
  if (word == "CALC") {
    return {"Temperature Control Mode: Calculated"};
  }
  if (word == "BLOCK") {
    return {"Temperature Control Mode: Block"};
  }
  return {"Temperature Control Mode: In Sample Probe"};
}

std::vector<std::string> LidDisplay(std::string_view line) {
  std::string_view rest = After(line, 4);
  const std::size_t semicolon = rest.find(';');
  // The mode is the text up to the first ";", or all the rest when there is none.
  const std::string_view mode = rest.substr(0, semicolon);
  if (mode != "CONSTANT" && mode != "TRACKING") {
    return {"Lid Control Mode: Off"};
  }
  // "TEMP 100.0" follows the mode.
  rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
  // The element after the mode is read by its value's integer part: "TEMP 7.9" shows 7, and a
  // missing TEMP element shows 0.
  const long long temperature = IntegerPart(OptionOf(rest.substr(0, rest.find(';'))).value);
  if (mode == "CONSTANT") {
    return {Format("Lid Control Mode: Constant at %3lld" DEG "C", temperature)};
  }
  return {Format("Lid Control Mode: Tracking at %2lld" DEG "C above", temperature)};
}

std::vector<std::string> HoldDisplay(std::string_view line, int step) {
  // Skips "TEMP ". From the head "95.0, 120", the temperature is kept as written text and the
  // seconds are the integer after the comma with its blanks removed.
  Elements elements(After(line, 5));
  const std::string_view head = elements.Head();
  const std::size_t comma = head.find(',');
  const std::string temperature(head.substr(0, comma));
  const long long seconds = IntegerPart(WithoutChars(
      comma == std::string_view::npos ? std::string_view() : head.substr(comma + 1), " "));

  bool beep = false;
  std::string_view rate;
  bool has_rate = false;
  std::string_view increment;
  double increment_value = 0.0;
  long long extension = 0;
  std::string_view element;
  // BEEP ends the reading, so elements after it are neither shown nor reported. A repeated option
  // keeps its last value, and words such as LIDFORCE are read past.
  while (!beep && elements.Next(element)) {
    const Option option = OptionOf(element);
    if (option.word == "BEEP") {
      beep = true;  // nothing after it is read
    } else if (option.word == "INC") {
      increment = option.value;
      increment_value = DecimalValue(option.value);
    } else if (option.word == "EXT") {
      extension = IntegerPart(option.value);
    } else if (option.word == "RATE") {
      rate = option.value;
      has_rate = true;
    }
  }

  std::vector<std::string> lines;
  // The output order is fixed (rate, increment, extension, beep), whatever order the elements come
  // in.
  lines.push_back(Format("%2d. Incubate at %s" DEG "C %s", step, temperature.c_str(),
                         TimePart(seconds).c_str()));
  if (has_rate) {
    lines.push_back(Format("%sRamp to %s" DEG "C at %s" DEG "C/second", kIndent,
                           temperature.c_str(), std::string(rate).c_str()));
  }
  // The sign comes from the parsed value while the text is shown as written, so "INC 0.0" adds no
  // line.
  if (increment_value > 0.0) {
    lines.push_back(
        Format("%sIncrease by %s" DEG "C every cycle", kIndent, std::string(increment).c_str()));
  } else if (increment_value < 0.0) {
    std::string magnitude(increment);
    // A negative value came from text starting with "-", so "-0.5" is shown as "0.5".
    magnitude.erase(magnitude.find('-'), 1);
    lines.push_back(Format("%sDecrease by %s" DEG "C every cycle", kIndent, magnitude.c_str()));
  }
  if (extension != 0) {
    lines.push_back(ExtensionLine(extension));
  }
  if (beep) {
    lines.push_back(std::string(kIndent) + "Beep on Target");
  }
  return lines;
}

std::vector<std::string> GradientDisplay(std::string_view line, int step) {
  // Skips "GRAD ". From "55, 65, 30" come lower 55, upper 65 and 30 seconds; a missing comma
  // leaves the later values 0.
  Elements elements(After(line, 5));
  const std::string_view head = elements.Head();
  const std::size_t first = head.find(',');
  const std::size_t second =
      first == std::string_view::npos ? std::string_view::npos : head.find(',', first + 1);
  const long long lower = IntegerPart(head.substr(0, first));
  const long long upper =
      first == std::string_view::npos
          ? 0
          : IntegerPart(WithoutChars(head.substr(first + 1, second - first - 1), " "));
  const long long seconds = second == std::string_view::npos
                                ? 0
                                : IntegerPart(WithoutChars(head.substr(second + 1), " "));

  long long extension = 0;
  std::string_view element;
  // Only EXT is shown, but every element is read so that an unended one is still reported.
  while (elements.Next(element)) {
    const Option option = OptionOf(element);
    if (option.word == "EXT") {
      extension = IntegerPart(option.value);
    }
  }
  std::vector<std::string> lines;
  lines.push_back(Format("%2d. Gradient from %3lld" DEG "C to %3lld" DEG "C %s", step, lower, upper,
                         TimePart(seconds).c_str()));
  if (extension != 0) {
    lines.push_back(ExtensionLine(extension));
  }
  return lines;
}

std::vector<std::string> LoopDisplay(std::string_view line, int step) {
  // Skips "GOTO ". From "2, 29;" come target 2 and 29 passes, once the blanks and ";" are dropped.
  // This line is not read through Elements, so a missing ";" is not reported.
  const std::string_view rest = After(line, 5);
  const std::size_t comma = rest.find(',');
  const long long target = IntegerPart(rest.substr(0, comma));
  const long long passes =
      comma == std::string_view::npos ? 0 : IntegerPart(WithoutChars(rest.substr(comma + 1), " ;"));
  return {Format("%2d. Cycle to step %lld for %lld more times", step, target, passes)};
}

std::vector<std::string> LidStepDisplay(std::string_view line, int step) {
  // Skips "LIDSTEP "; the action is the trimmed text before the first ";".
  const std::string_view rest = After(line, 8);
  const std::size_t semicolon = rest.find(';');
  const std::string_view action = TrimBlanks(rest.substr(0, semicolon));
  if (action == "OPEN") {
    return {Format("%2d. Open Lid", step)};
  }
  if (action == "CLOSE" && semicolon != std::string_view::npos) {
    // A closing force may follow: "FORCE 3;".
    const std::string_view more = rest.substr(semicolon + 1);
    // Only the text after the first blank is read, so the word before it is not checked.
    const std::size_t blank = more.find(' ');
    if (blank != std::string_view::npos) {
      const std::string_view number = more.substr(blank + 1);
      const long long k = IntegerPart(number.substr(0, number.find(';')));
      if (k >= 1) {
        // Force setting k is shown as 50 + 10·(k − 1) lbs: 1 gives 50 and 7 gives 110. A setting
        // below 1, or one that cannot be read, falls through to a plain "Close Lid".
        return {Format("%2d. Close Lid to a Force of %lld lbs.", step, 50 + 10 * (k - 1))};
      }
    }
  }
  return {Format("%2d. Close Lid", step)};
}

}  // namespace

std::vector<std::string> ProgramLineDisplay(std::string_view entry, int index) {
  std::string text = WithoutChars(entry, "\n");
  // Entries 0 and 1 are the METHOD and LID lines, which carry no step number.
  if (index >= 2) {
    text = StepNumberRemoved(text);
  }
  // Entry 2 is step 1, so the shown number is the entry index less one.
  const int step = index - 1;
  std::vector<std::string> lines;
  switch (LineKindOf(text)) {
    case ProgramLineKind::kMethod:
      lines = MethodDisplay(text);
      break;
    case ProgramLineKind::kLid:
      lines = LidDisplay(text);
      break;
    case ProgramLineKind::kTemp:
      lines = HoldDisplay(text, step);
      break;
    case ProgramLineKind::kGrad:
      lines = GradientDisplay(text, step);
      break;
    case ProgramLineKind::kGoto:
      lines = LoopDisplay(text, step);
      break;
    case ProgramLineKind::kLidStep:
      lines = LidStepDisplay(text, step);
      break;
    case ProgramLineKind::kEnd:
      lines = {"End"};
      break;
    case ProgramLineKind::kRamp:
    case ProgramLineKind::kNone:
      // Such a line shows nothing; the caller receives an empty vector.
      PlainMessage("Disp Prog Err 1");
      return {};
  }
  for (std::string& line : lines) {
    // Cuts by bytes to at most kDisplayLineLimit characters.
    if (line.size() > kDisplayLineLimit) {
      line.resize(kDisplayLineLimit);
    }
  }
  return lines;
}

std::int32_t RenderProgramLine(ui::WindowHandle display_list, std::string_view entry, int index) {
  ui::WindowSystem& ws = ui::System();
  std::int32_t first = -1;
  for (const std::string& line : ProgramLineDisplay(entry, index)) {
    // Each display line carries the line-list index it came from as its item data.
    const std::int32_t at = ws.AddItem(display_list, line, index);
    if (first < 0) {
      first = at;
    }
  }
  // first stays -1 when nothing was added, and max turns that into 0.
  return std::max(first, 0);
}

void RebuildProgramDisplay(ui::WindowHandle line_list, ui::WindowHandle display_list) {
  ui::WindowSystem& ws = ui::System();
  ws.ClearItems(display_list);
  const std::int32_t count = ws.ItemCount(line_list);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string entry = ws.ItemText(line_list, i);
    // An over-long entry is only warned about; it is still rendered below.
    if (entry.size() >= kDisplayLineLimit) {
      PlainMessage("Disp Prog error");
    }
    // Pairs the lists: an entry with no display lines gets 0.
    ws.SetItemData(line_list, i, RenderProgramLine(display_list, entry, i));
  }
}

}  // namespace calvex
