#include "frontend/programs/BasicMode.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "frontend/shell/NumericFields.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/paths/DrivePaths.h"

namespace calvex {

// The shipped template (resources/TEMPLATE.TXT), built in.
extern const char kShippedTemplateText[];
extern const std::size_t kShippedTemplateSize;

namespace {

// The basic reader looks at no more lines, nor longer ones.
constexpr std::size_t kBasicReadLineLimit = 253;
constexpr int kBasicReadLines = 99;
// The fit test's longest line, its CR included.
constexpr std::size_t kFitLineLimit = 139;
// How much of a file the basic reader takes: 99 lines of 253 characters
// and their line ends fit well within it.
constexpr long kBasicReadBytes = 32000;

std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos = text.find_first_not_of(separators, pos);
    if (pos == std::string_view::npos) {
      break;
    }
    const std::size_t end = std::min(text.find_first_of(separators, pos), text.size());
    words.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

// A word in exactly the upper or the lower form given.
bool IsWord(std::string_view word, std::string_view upper, std::string_view lower) {
  return word == upper || word == lower;
}

// A number of the line, or nothing when the decimal reader refuses it.
bool ReadNumber(std::string_view token, int places, float& value) {
  value = 0.0f;
  return token.find('\0') == std::string_view::npos &&
         ReadDecimal(token, places, &value) == kEditAccepted;
}

// A whole number from min to max inclusive.
bool ReadWholeIn(std::string_view token, int min, int max, int& value) {
  float number = 0.0f;
  if (!ReadNumber(token, 0, number) || number < static_cast<float>(min) ||
      number > static_cast<float>(max)) {
    return false;
  }
  value = static_cast<int>(number);
  return true;
}

// A step time: 0 (without end) to 5999 seconds.
bool ReadStepTime(std::string_view token, bool messages, const char* too_long, int& seconds) {
  float number = 0.0f;
  if (!ReadNumber(token, 0, number) || number < 0.0f) {
    return false;
  }
  if (number > static_cast<float>(kBasicLongestTime)) {
    if (messages) {
      PlainMessage(too_long);
    }
    return false;
  }
  seconds = static_cast<int>(number);
  return true;
}

enum class StepWord { kNone, kHold, kGradient, kLid, kLoop, kEnd };

StepWord StepWordOf(std::string_view word) {
  if (IsWord(word, "TEMP", "temp")) {
    return StepWord::kHold;
  }
  if (IsWord(word, "GRAD", "grad")) {
    return StepWord::kGradient;
  }
  if (IsWord(word, "LIDSTEP", "lidstep")) {
    return StepWord::kLid;
  }
  if (IsWord(word, "GOTO", "goto")) {
    return StepWord::kLoop;
  }
  if (IsWord(word, "END", "end")) {
    return StepWord::kEnd;
  }
  return StepWord::kNone;
}

// A text-mode reading of a file head: CR LF becomes LF, and each line is at
// most limit characters (the rest of a longer one is the next line), its
// LF included; a NUL ends a line's text.
std::vector<std::string> TextModeLines(std::string_view text, std::size_t limit, int most) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size() && static_cast<int>(lines.size()) < most; ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    line.push_back(text[i]);
    if (text[i] == '\n' || line.size() >= limit) {
      lines.push_back(line.substr(0, line.find('\0')));
      line.clear();
    }
  }
  if (!line.empty() && static_cast<int>(lines.size()) < most) {
    lines.push_back(line.substr(0, line.find('\0')));
  }
  return lines;
}

std::string WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return std::string(line);
}

// A bare file name: nothing that leads into another folder.
bool IsBareName(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

// The first limit bytes of a file (all of a shorter one).
bool ReadFileHead(const std::string& path, long limit, std::string& text) {
  text.clear();
  std::string whole;
  long size = 0;
  const int read = ReadProgramFile(path, limit, whole, size);
  if (read == kProgramOk) {
    text = std::move(whole);
    return true;
  }
  if (read != kProgramTooBig) {
    return false;
  }
  std::FILE* file = std::fopen(platform::paths::HostPath(path).c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  text.resize(static_cast<std::size_t>(limit));
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  return true;
}

// A lid value: the number at the start of the word, 0 when there is none.
float LidValue(std::string_view word) {
  float value = 0.0f;
  std::from_chars(word.data(), word.data() + word.size(), value);
  return value;
}

bool ReadMethodLine(std::string_view raw, BasicProgram& program) {
  const std::string line = WithoutLineEnd(raw);
  const std::vector<std::string_view> words = SplitAt(line, " \t\r\n\v\f");
  std::string first = words.empty() ? std::string() : std::string(words[0]);
  for (char& c : first) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (first != "METHOD" || words.size() < 2) {
    ItemMessage("Invlid Method", line);
    return false;
  }
  program.control_mode = std::string(words[1].substr(0, kBasicModeWordLimit));
  return true;
}

bool ReadLidLine(std::string_view raw, BasicProgram& program) {
  const std::string line = WithoutLineEnd(raw);
  const std::vector<std::string_view> words = SplitAt(line, " ;\t\r\n");
  if (words.empty()) {
    ItemMessage("Invalid Lid Mode", line);
    return false;
  }
  if (!IsWord(words[0], "LID", "lid") || words.size() < 2) {
    return false;
  }
  static constexpr std::string_view kModes[][2] = {
      {"CONSTANT", "constant"}, {"CALC", "calc"}, {"OFF", "off"}, {"TRACKING", "tracking"}};
  const std::string_view* mode = nullptr;
  for (const auto& forms : kModes) {
    if (IsWord(words[1], forms[0], forms[1])) {
      mode = &forms[0];
    }
  }
  if (mode == nullptr) {
    return false;
  }
  program.lid_mode = std::string(*mode);
  if (*mode == "OFF") {
    return words.size() < 3 || !IsWord(words[2], "TEMP", "temp");
  }
  // "LID CONSTANT;TEMP 100.0;MIN 30.0;": the values are words 3 and 5.
  if (words.size() > 3) {
    program.lid_temp = LidValue(words[3]);
  }
  if (words.size() > 5) {
    program.lid_min = LidValue(words[5]);
  }
  return true;
}

}  // namespace

BasicProgram& TheBasicProgram() {
  static BasicProgram program;
  return program;
}

int BasicStepTokens(std::string_view line, bool store, bool messages, BasicProgram& program,
                    StepTokenFlags& flags) {
  flags = StepTokenFlags{};
  const std::vector<std::string_view> tokens = SplitAt(line, " ,;\n");
  if (tokens.empty()) {
    return 1;
  }
  const StepWord word = StepWordOf(tokens[0]);
  BasicTempStep step;
  BasicLoopStep loop;
  std::size_t arguments = 0;
  switch (word) {
    case StepWord::kNone:
      return 1;
    case StepWord::kLid:
      flags.lid = true;
      return 1;
    case StepWord::kEnd:
      flags.end = true;
      return tokens.size() == 1 ? 0 : 1;
    case StepWord::kHold: {
      arguments = 2;
      float temperature = 0.0f;
      int seconds = 0;
      if (tokens.size() < 3 || !ReadNumber(tokens[1], 1, temperature) || temperature < 0.0f ||
          temperature > 105.0f ||
          !ReadStepTime(tokens[2], messages,
                        "Duration of a Temp Step in Basic Mode Edit cannot exceed 99 minutes and "
                        "59 seconds",
                        seconds)) {
        return 1;
      }
      step = {kBasicHold, temperature, 0.0f, seconds / 60, seconds % 60};
      break;
    }
    case StepWord::kGradient: {
      arguments = 3;
      float lower = 0.0f;
      float upper = 0.0f;
      int seconds = 0;
      if (tokens.size() < 4 || !ReadNumber(tokens[1], 0, lower) || lower < 30.0f ||
          lower > 105.0f || !ReadNumber(tokens[2], 0, upper) || upper < lower || upper < 30.0f ||
          upper > 105.0f || upper > lower + 24.0f ||
          !ReadStepTime(tokens[3], messages,
                        "Duration of a Gradient Step in Basic Mode Edit cannot exceed 99 minutes "
                        "and 59 seconds",
                        seconds)) {
        return 1;
      }
      step = {kBasicGradient, lower, upper, seconds / 60, seconds % 60};
      break;
    }
    case StepWord::kLoop: {
      arguments = 2;
      int target = 0;
      int count = 0;
      if (tokens.size() < 2 || !ReadWholeIn(tokens[1], 1, 9999, target)) {
        return 1;
      }
      flags.loop = true;
      if (tokens.size() < 3 || !ReadWholeIn(tokens[2], 1, 9999, count)) {
        return 1;
      }
      loop = {kBasicLoop, target - 1, count};
      break;
    }
  }
  // An option, or anything else after the last argument, is outside the
  // subset: dropping it silently would lose it when the program is saved.
  if (tokens.size() > arguments + 1) {
    return 1;
  }
  if (!store) {
    return 0;
  }
  if (word == StepWord::kLoop) {
    const int at = program.step_count - 1;
    if (at < 0 || loop.target > at || program.loops[static_cast<std::size_t>(at)].kind != 0) {
      return 1;
    }
    program.loops[static_cast<std::size_t>(at)] = loop;
    ++program.loop_count;
    return 0;
  }
  if (program.step_count >= kBasicSteps) {
    return 1;
  }
  program.steps[static_cast<std::size_t>(program.step_count++)] = step;
  return 0;
}

std::string TemplateDirectory() {
  return TheSettings().UsingDeskTopPC == 1 ? "\\kqr\\main\\" : "\\main\\";
}

int BasicRead(const std::string& file_name, BasicProgram& program) {
  program = BasicProgram{};
  std::string path;
  if (file_name.empty()) {
    platform::paths::SetCurrentDirectory(ProgramRootFolder());
    path = TemplateDirectory() + kTemplateFileName;
  } else if (!IsBareName(file_name)) {
    return 9999;
  } else {
    path = file_name;
  }
  std::string text;
  if (!ReadFileHead(path, kBasicReadBytes, text)) {
    FileErrorMessage(file_name.empty() ? std::string(kTemplateFileName) : file_name);
    return 1;
  }
  const std::vector<std::string> lines = TextModeLines(text, kBasicReadLineLimit, kBasicReadLines);
  if (lines.empty()) {
    ItemMessage("Invlid Method", "");
    return 1;
  }
  if (!ReadMethodLine(lines[0], program) || lines.size() < 2 || !ReadLidLine(lines[1], program)) {
    return 1;
  }
  for (std::size_t i = 2; i < lines.size(); ++i) {
    StepTokenFlags flags;
    if (BasicStepTokens(lines[i], /*store=*/true, /*messages=*/false, program, flags) != 0) {
      return 1;
    }
  }
  return 0;
}

std::string BasicProgramText(const BasicProgram& program) {
  std::string text;
  char line[256];
  const auto add = [&text, &line](int written) {
    if (written > 0) {
      text.append(line, std::min(static_cast<std::size_t>(written), sizeof line - 1));
    }
  };
  add(std::snprintf(line, sizeof line, "METHOD %s\n", program.control_mode.c_str()));
  if (program.lid_mode == "CONSTANT" || program.lid_mode == "TRACKING") {
    add(std::snprintf(line, sizeof line, "LID %s;TEMP %.1f;MIN %.1f;\n", program.lid_mode.c_str(),
                      static_cast<double>(program.lid_temp), static_cast<double>(program.lid_min)));
  } else {
    add(std::snprintf(line, sizeof line, "LID %s;\n", program.lid_mode.c_str()));
  }
  if (program.step_count > 0) {
    for (std::size_t i = 0; i < kBasicSteps; ++i) {
      const BasicTempStep& step = program.steps[i];
      const int seconds = step.minutes * 60 + step.seconds;
      if (step.kind == kBasicHold) {
        add(std::snprintf(line, sizeof line, "TEMP %.1f, %d;\n",
                          static_cast<double>(step.temperature), seconds));
      } else if (step.kind == kBasicGradient) {
        add(std::snprintf(line, sizeof line, "GRAD %.0f, %.0f, %d;\n",
                          static_cast<double>(step.temperature), static_cast<double>(step.upper),
                          seconds));
      }
      if (program.lids[i].action == kBasicLidOpen) {
        text += "LIDSTEP OPEN;\n";
      } else if (program.lids[i].action == kBasicLidClose) {
        text += "LIDSTEP CLOSE;\n";
      }
      if (program.loops[i].kind == kBasicLoop) {
        add(std::snprintf(line, sizeof line, "GOTO %d, %d;\n", program.loops[i].target + 1,
                          program.loops[i].count));
      }
    }
  }
  text += "END\n";
  return text;
}

int BasicWrite(const std::string& path, const BasicProgram& program) {
  // Written as a text file is on the instrument: every LF as CR LF.
  std::string text;
  for (const char c : BasicProgramText(program)) {
    if (c == '\n') {
      text += '\r';
    }
    text += c;
  }
  return ReplaceProgramFile(path, text) == kProgramOk ? 0 : 1;
}

bool BasicFitTestText(std::string_view text) {
  // The first two lines are the METHOD and LID lines.
  std::size_t pos = 0;
  for (int skip = 0; skip < 2; ++skip) {
    const std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
      return true;  // no step line left: nothing beyond the subset
    }
    pos = lf + 1;
  }
  BasicProgram scratch;
  int count = 0;       // lines, END included
  int temp_steps = 0;  // holds and gradients
  int limit = 7;
  bool looped = false;
  for (std::size_t lf = text.find('\n', pos); lf != std::string_view::npos;
       pos = lf + 1, lf = text.find('\n', pos)) {
    std::string line(text.substr(pos, lf - pos));
    if (line.size() > kFitLineLimit) {
      return false;
    }
    // The CR of a CR LF line end goes; a line ended by LF alone is whole.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    line += '\n';
    StepTokenFlags flags;
    const int result = BasicStepTokens(line, /*store=*/false, /*messages=*/true, scratch, flags);
    if (flags.lid) {
      PlainMessage("No Lid Steps allowed in Basic Mode Edit");
      return false;
    }
    if (flags.loop) {
      if (count < 2) {
        PlainMessage("There must be at least two temp steps to use a GoTo in Basic Mode Edit");
        return false;
      }
      if (looped) {
        PlainMessage("Too Many GoTo Steps. Only one GoTo allowed in Basic Mode Edit");
        return false;
      }
      looped = true;
      limit = 8;
    }
    if (result != 0) {
      return false;
    }
    if (flags.loop) {
      // The loop must go back to a temperature step before it, as the
      // editor holds and draws it.
      const std::vector<std::string_view> tokens = SplitAt(line, " ,;\n");
      int target = 0;
      if (!ReadWholeIn(tokens[1], 1, 9999, target) || target > temp_steps) {
        return false;
      }
    } else if (!flags.end) {
      ++temp_steps;
    }
    ++count;
  }
  // Without an END line the count alone would let a seventh step through.
  if (count > limit || temp_steps > kBasicSteps) {
    PlainMessage("Too Many Steps. Six steps( 7 with a GoTo) is the max");
    return false;
  }
  return true;
}

bool BasicFitTest(const std::string& path) {
  std::string text;
  long size = 0;
  const int read = ReadProgramFile(path, kProgramFileTooBig, text, size);
  if (read == kProgramOpenError) {
    PlainMessage("file not found");
    return false;
  }
  if (read == kProgramTooBig) {
    return false;  // far beyond six steps; the advanced editor says why
  }
  return BasicFitTestText(text);
}

std::string_view ShippedTemplateText() {
  return {kShippedTemplateText, kShippedTemplateSize};
}

int InstallTemplate() {
  const std::string path = TemplateDirectory() + kTemplateFileName;
  const std::string host = platform::paths::HostPath(path);
  std::error_code error;
  if (std::filesystem::is_regular_file(host, error)) {
    return 0;
  }
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), error);
  return ReplaceProgramFile(path, ShippedTemplateText()) == kProgramOk ? 0 : 1;
}

}  // namespace calvex
