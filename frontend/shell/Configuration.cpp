#include "frontend/shell/Configuration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "frontend/shell/Folders.h"
#include "frontend/shell/MessageFunctions.h"
#include "platform/paths/DrivePaths.h"

namespace calvex {

namespace {

// ---- Reading the keys ----

enum class Kind {
  kNumber,   // "Key n"
  kIndexed,  // "Key index n", index 1 to kLastBlock
  kDelays,   // "FlashDelay a b c"
  kText,     // "Key rest of the line"
};

constexpr int kNoLimitLow = std::numeric_limits<int>::min();
constexpr int kNoLimitHigh = std::numeric_limits<int>::max();
// The web view's address and token are kept to this many characters.
constexpr std::size_t kWebTextLimit = 255;

struct KeyRule {
  std::string_view key;
  Kind kind;
  int Settings::*number = nullptr;
  std::array<int, 9> Settings::*indexed = nullptr;
  std::string Settings::*text = nullptr;
  // The values a kNumber key takes; others leave the setting as it was.
  int low = kNoLimitLow;
  int high = kNoLimitHigh;
  std::size_t text_limit = std::string::npos;
};

constexpr KeyRule Number(std::string_view key, int Settings::*member, int low = kNoLimitLow,
                         int high = kNoLimitHigh) {
  return {key, Kind::kNumber, member, nullptr, nullptr, low, high, std::string::npos};
}
constexpr KeyRule Indexed(std::string_view key, std::array<int, 9> Settings::*member) {
  return {key,     Kind::kIndexed, nullptr,      member,
          nullptr, kNoLimitLow,    kNoLimitHigh, std::string::npos};
}
constexpr KeyRule Text(std::string_view key, std::string Settings::*member,
                       std::size_t limit = std::string::npos) {
  return {key, Kind::kText, nullptr, nullptr, member, kNoLimitLow, kNoLimitHigh, limit};
}

// The keys in the order the reader tests them.
const KeyRule kKeyRules[] = {
    Number("KeyBoard", &Settings::KeyBoard),
    Number("Graph", &Settings::Graph),
    Number("NoCycler", &Settings::NoCycler),
    Number("AllowEntryToGraphs", &Settings::AllowEntryToGraphs),
    Number("CommDevice", &Settings::CommDevice),
    // Any number is kept, the last line's: one that names no COM port
    // opens COM1 (HostComPort).
    Number("HostPort", &Settings::HostPort),
    Number("PowerRecovery", &Settings::PowerRecovery),
    Indexed("Block", &Settings::BlockFitted),
    Number("CheckSyntax", &Settings::CheckSyntax),
    Number("UseSetUnit", &Settings::UseSetUnit),
    // The first selected block indexes the block table.
    Number("SetUnitNum", &Settings::SetUnitNum, 1, kLastBlock),
    Number("MultiplePorts", &Settings::MultiplePorts),
    Indexed("BlockType", &Settings::BlockType),
    Indexed("SetLid", &Settings::SetLid),
    Number("NoAboutStartUp", &Settings::NoAboutStartUp),
    Number("NoGradientDisplay", &Settings::NoGradientDisplay),
    Number("UsingDeskTopPC", &Settings::UsingDeskTopPC),
    Number("StartInRemote", &Settings::StartInRemote),
    Number("ServiceMenus", &Settings::ServiceMenus),
    Number("AllowHTTPUpdates", &Settings::AllowHTTPUpdates),
    Number("SaveLogs", &Settings::SaveLogs),
    Number("SaveDiagnostics", &Settings::SaveDiagnostics),
    Number("RunHistory", &Settings::RunHistory),
    Number("HistoryKeepDays", &Settings::HistoryKeepDays, 0, 36500),
    Number("HistoryKeepRuns", &Settings::HistoryKeepRuns, 0, 100000000),
    Number("WebPort", &Settings::WebPort, 0, 65535),
    Text("WebBind", &Settings::WebBind, kWebTextLimit),
    Text("WebToken", &Settings::WebToken, kWebTextLimit),
    Number("PellamMenus", &Settings::PellamMenus),
    {"FlashDelay", Kind::kDelays},
    Text("SetPassword", &Settings::SetPassword),
    Number("UseDebugPaths", &Settings::UseDebugPaths),
    Number("UseDebugUpdatePath", &Settings::UseDebugUpdatePath),
    Text("SocketIniFile", &Settings::SocketIniFile),
    Text("SocketCfgFile", &Settings::SocketCfgFile),
    Text("UrlDirectory", &Settings::UrlDirectory, kUrlLimit),
    Text("UrlDirOrrin", &Settings::UrlDirOrrin, kUrlLimit),
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The next blank-separated word of line from position at, moving at past it.
std::string_view NextWord(std::string_view line, std::size_t& at) {
  while (at < line.size() && IsBlank(line[at])) {
    ++at;
  }
  const std::size_t start = at;
  while (at < line.size() && !IsBlank(line[at])) {
    ++at;
  }
  return line.substr(start, at - start);
}

// A whole number: an optional sign and decimal digits, nothing else, within
// the range of int.
std::optional<int> WholeNumber(std::string_view word) {
  if (!word.empty() && word.front() == '+') {
    word.remove_prefix(1);
    if (!word.empty() && word.front() == '-') {
      return std::nullopt;
    }
  }
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
    return std::nullopt;
  }
  return value;
}

// The first count numbers after the word, or nothing when one is missing or
// is not a whole number. Words after them are not looked at.
std::optional<std::array<int, 3>> Numbers(std::string_view line, std::size_t at,
                                          std::size_t count) {
  std::array<int, 3> values{};
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<int> value = WholeNumber(NextWord(line, at));
    if (!value) {
      return std::nullopt;
    }
    values[i] = *value;
  }
  return values;
}

void ApplyRule(const KeyRule& rule, std::string_view line, std::size_t after_word,
               Settings& settings) {
  switch (rule.kind) {
    case Kind::kNumber:
      if (const auto values = Numbers(line, after_word, 1);
          values && (*values)[0] >= rule.low && (*values)[0] <= rule.high) {
        settings.*rule.number = (*values)[0];
      }
      return;
    case Kind::kIndexed:
      if (const auto values = Numbers(line, after_word, 2);
          values && (*values)[0] >= 1 && (*values)[0] <= kLastBlock) {
        (settings.*rule.indexed)[static_cast<std::size_t>((*values)[0])] = (*values)[1];
      }
      return;
    case Kind::kDelays:
      // A negative delay would be an endless wait once made unsigned.
      if (const auto values = Numbers(line, after_word, 3);
          values && (*values)[0] >= 0 && (*values)[1] >= 0 && (*values)[2] >= 0) {
        settings.FlashDelay = *values;
      }
      return;
    case Kind::kText:
      // The value starts after the one blank that ends the word; a word
      // alone on its line sets nothing.
      if (after_word < line.size()) {
        settings.*rule.text = std::string(line.substr(after_word + 1, rule.text_limit));
      }
      return;
  }
}

void InterpretLine(std::string_view line, Settings& settings) {
  std::size_t at = 0;
  const std::string_view word = NextWord(line, at);
  for (const KeyRule& rule : kKeyRules) {
    if (word == rule.key) {
      ApplyRule(rule, line, at, settings);
      return;
    }
  }
}

// ---- Files ----

// The whole content of a regular file, or nothing when it cannot be opened
// or read, is no regular file (a pipe would wait for ever), or holds limit
// bytes or more.
std::optional<std::string> ReadWholeFile(const std::string& host_path, std::size_t limit) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return std::nullopt;
  }
  std::optional<std::string> content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uintmax_t>(info.st_size) < limit) {
    std::string text;
    char buffer[8192];
    bool failed = false;
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        failed = true;
        break;
      }
      if (got == 0) {
        break;
      }
      text.append(buffer, static_cast<std::size_t>(got));
      if (text.size() >= limit) {  // grew while being read
        failed = true;
        break;
      }
    }
    if (!failed) {
      content = std::move(text);
    }
  }
  ::close(fd);
  return content;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Writes text to a new file beside host_path, with the old file's
// permissions, and renames it over the old one. On failure the old file
// is untouched and the new one removed.
bool ReplaceFile(std::string host_path, std::string_view text) {
  // Through a symbolic link, the file it names is the one replaced.
  if (char* target = ::realpath(host_path.c_str(), nullptr); target != nullptr) {
    host_path = target;
    std::free(target);
  }
  struct stat old_info {};
  if (::stat(host_path.c_str(), &old_info) != 0) {
    return false;
  }
  std::vector<char> name(host_path.begin(), host_path.end());
  for (const char c : std::string_view(".new-XXXXXX")) {
    name.push_back(c);
  }
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    return false;
  }
  const bool written =
      ::fchmod(fd, old_info.st_mode & 07777) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(name.data(), host_path.c_str()) != 0) {
    ::unlink(name.data());
    return false;
  }
  return true;
}

// Start-up messages: caption of two blanks, information box.
void StartUpMessage(const std::string& text) {
  CaptionMessage("  ", text);
}

}  // namespace

ConfigParse ParseConfigText(std::string_view text, Settings& settings) {
  ConfigParse outcome = ConfigParse::kComplete;
  std::string line;
  for (const char c : text) {
    if (c == '\r') {
      continue;
    }
    if (c == '\n') {
      InterpretLine(line, settings);
      line.clear();
      continue;
    }
    line.push_back(c);
    if (line.size() > kConfigLineLimit) {
      outcome = ConfigParse::kLineTooLong;
      break;
    }
  }
  // Whatever the order of the lines: a USB link has no host port choice.
  if (settings.CommDevice != 0) {
    settings.HostPort = 1;
  }
  return outcome;
}

int LoadConfigFile() {
  std::string directory = platform::paths::CurrentDirectory();
  if (directory.empty() || directory.back() != '\\') {
    directory += '\\';
  }
  const std::string path = directory + ConfigFile;
  const std::optional<std::string> text =
      ReadWholeFile(platform::paths::HostPath(path), kConfigFileLimit);
  if (!text) {
    // Without the drive no file can be read; the file's own message alone
    // would send the user looking for the file, which may well be there.
    if (!platform::paths::DriveRootExists()) {
      StartUpMessage("The folder for drive C: (" + platform::paths::DriveRoot() +
                     ") does not exist. Check the CALVEX_DRIVE setting.");
    }
    StartUpMessage(".ini file not found");
    return 9999;
  }
  SetConfigFilePath(path);
  if (ParseConfigText(*text, TheSettings()) == ConfigParse::kLineTooLong) {
    StartUpMessage(".ini file param too long");
  }
  return 0;
}

int SetUpConfigLine(const std::string& path, const std::string& key, const std::string& new_line) {
  try {
    const std::string host_path = platform::paths::HostPath(path);
    const std::optional<std::string> text =
        ReadWholeFile(host_path, std::numeric_limits<std::size_t>::max());
    if (!text) {
      PlainMessage("File not found: " + path);
      return 9999;
    }
    if (key.empty()) {
      return 9999;
    }
    const std::size_t start = text->find(key);
    if (start == std::string::npos) {
      return 9999;
    }
    // The old line ends at the line end, whichever kind the file uses, so
    // that the next line is never taken with it.
    std::size_t end = text->find_first_of("\r\n", start);
    end = std::min({end, text->size(), start + kConfigOldLineLimit});
    std::string replaced;
    replaced.reserve(text->size() - (end - start) + new_line.size());
    replaced.append(*text, 0, start).append(new_line).append(*text, end);
    if (!ReplaceFile(host_path, replaced)) {
      PlainMessage("Unable to Write " + path + " File.");
      return 9999;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    MemoryErrorMessage(7);
    return 9999;
  }
}

}  // namespace calvex
