/*
 * Keeps the command window's history as a list of strings, newest first, and moves it to and from
 * one text file in the data folder. ParseCommandHistory and AddToCommandHistory enforce the same
 * rules: no blank entries, no duplicates, at most 25 entries. Parsing also drops lines the window
 * could not send. CommandHistoryText writes the list back as lines, so text written by it parses
 * to the same list. Load and Save only add the file path and report failure as an empty list or
 * 9999.
 */
#include "frontend/link/CommandHistory.h"

#include <algorithm>

#include "frontend/shell/Folders.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/HostFiles.h"

namespace calvex {

namespace {

// Returned by SaveCommandHistory when the file could not be replaced.
constexpr int kFailed = 9999;
// Far more than 25 entries of 127 characters need; a larger file is read
// only as far as this.
constexpr std::size_t kHistoryFileBytesMax = 64 * 1024;

std::string HistoryFilePath() {
  return DataFolder() + "\\" + kHistoryFileName;
}

bool IsSendable(std::string_view line) {
  if (line.size() > kCommandTextMax) {
    return false;
  }
  // Bytes below 0x20 and 0x7F are control characters. The cast keeps bytes of 0x80 and above from
  // turning negative and counting as control characters.
  return std::none_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool IsBlank(std::string_view line) {
  // An empty line is blank too, since it has no character other than a space.
  return line.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

std::vector<std::string> ParseCommandHistory(std::string_view text) {
  std::vector<std::string> history;
  // Reading stops at the 25th entry even when text remains; a last line without a line feed is
  // still read.
  while (!text.empty() && history.size() < kHistoryEntriesMax) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (IsBlank(line) || !IsSendable(line) ||
        std::find(history.begin(), history.end(), line) != history.end()) {
      continue;
    }
    history.emplace_back(line);
  }
  return history;
}

bool AddToCommandHistory(std::vector<std::string>& history, std::string_view command) {
  // Only blank and duplicate commands are turned away here; unlike parsing, length and control
  // characters are not checked.
  if (IsBlank(command) || std::find(history.begin(), history.end(), command) != history.end()) {
    return false;
  }
  history.emplace(history.begin(), command);
  // The list grows by one at most, so the resize only drops the oldest entry.
  if (history.size() > kHistoryEntriesMax) {
    history.resize(kHistoryEntriesMax);
  }
  return true;
}

std::string CommandHistoryText(const std::vector<std::string>& history) {
  if (history.empty()) {
    return std::string(kDefaultCommand) + "\r\n";
  }
  std::string text;
  for (const std::string& entry : history) {
    text += entry;
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> LoadCommandHistory() {
  std::string text;
  if (platform::paths::ReadHostFile(platform::paths::HostPath(HistoryFilePath()), text,
                                    kHistoryFileBytesMax) != platform::paths::HostRead::kRead) {
    return {};
  }
  return ParseCommandHistory(text);
}

int SaveCommandHistory(const std::vector<std::string>& history) {
  return platform::paths::ReplaceHostFileDurably(platform::paths::HostPath(HistoryFilePath()),
                                                 CommandHistoryText(history))
             ? 0
             : kFailed;
}

}  // namespace calvex
