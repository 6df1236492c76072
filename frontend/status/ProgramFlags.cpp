#include "frontend/status/ProgramFlags.h"

#include <cctype>
#include <fstream>

#include "platform/paths/DrivePaths.h"

namespace calvex {

namespace {

// Collects the flags line by line; each line is already cut to
// kFlagLineChars characters.
class FlagScanner {
 public:
  void Line(std::string_view line) {
    ++lines_;
    if (lines_ == 1) {
      Method(line);
    } else if (lines_ == 2) {
      Lid(line);
    } else if (StartsWith(line, "GRAD")) {
      flags_ |= kFlagGradient;
    } else if (StartsWith(line, "LID")) {
      flags_ |= kFlagLidSteps;
    }
  }
  std::uint32_t Flags() const { return lines_ < 2 ? 0 : flags_; }

 private:
  static bool StartsWith(std::string_view line, std::string_view word) {
    return line.substr(0, word.size()) == word;
  }
  static std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
      text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) {
      text.remove_suffix(1);
    }
    return text;
  }
  static bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
      return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) {
        return false;
      }
    }
    return true;
  }

  // "METHOD CALC": the second blank-separated word.
  void Method(std::string_view line) {
    line = Trimmed(line);
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
      return;
    }
    std::string_view word = Trimmed(line.substr(blank + 1));
    word = word.substr(0, word.find(' '));
    if (SameWord(word, "PROBE")) {
      flags_ |= kFlagProbe;
    } else if (SameWord(word, "CALC")) {
      flags_ |= kFlagCalculated;
    }
  }
  // "LID CONSTANT;TEMP 100.0;...": the text after the first blank up to the
  // first ";". The download reads the mode without regard to case, and so
  // does this.
  void Lid(std::string_view line) {
    const std::size_t blank = line.find(' ');
    std::string_view mode =
        blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
    mode = Trimmed(mode.substr(0, mode.find(';')));
    if (!SameWord(mode, "OFF")) {
      flags_ |= kFlagHeatedLid;
    }
  }

  int lines_ = 0;
  std::uint32_t flags_ = 0;
};

}  // namespace

std::uint32_t ProgramFlagsOfText(std::string_view text) {
  FlagScanner scanner;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    scanner.Line(line.substr(0, kFlagLineChars));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return scanner.Flags();
}

std::uint32_t ProgramFlags(const std::string& drive_path) {
  if (drive_path.empty()) {
    return 0;
  }
  std::ifstream file(platform::paths::HostPath(drive_path), std::ios::binary);
  if (!file) {
    return 0;
  }
  FlagScanner scanner;
  std::string line;
  char c = 0;
  // Reads byte by byte so that a line without an end, however long, never
  // holds more than kFlagLineChars characters.
  bool any = false;
  while (file.get(c)) {
    any = true;
    if (c == '\n') {
      scanner.Line(line);
      line.clear();
      any = false;
    } else if (line.size() < kFlagLineChars) {
      line.push_back(c);
    }
  }
  if (any) {
    scanner.Line(line);
  }
  return scanner.Flags();
}

}  // namespace calvex
