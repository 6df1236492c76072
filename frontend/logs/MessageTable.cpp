/*
 * Holds the shared list of condition texts and fills it from the data folder's table file.
 * LoadMessageTable resolves the folder, ReadTableFile reads the host file up to the size limit,
 * ReadMessageTable splits the bytes into texts, and SetMessageTable replaces the list whole.
 * MessageText looks codes up in that list, so after a failed load every code reads as unknown.
 */
#include "frontend/logs/MessageTable.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "frontend/shell/Folders.h"
#include "platform/paths/DrivePaths.h"

namespace calvex {

namespace {

// A function-local static, built on first use; every reader and writer goes through this one
// vector.
std::vector<std::string>& Table() {
  static std::vector<std::string> table;
  return table;
}

// The file's bytes, or nothing when it is missing or too large to be a
// table (only so much is read to find that out).
bool ReadTableFile(const std::string& host_path, std::string& bytes) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) {
    return false;
  }
  // One buffer of exactly the limit is read, so a file that fills it is at least the limit long
  // and is refused without reading further.
  bytes.assign(kMessageTableLimitBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::streamsize got = in.gcount();
  if (got < 0 || static_cast<std::size_t>(got) >= kMessageTableLimitBytes) {
    return false;
  }
  bytes.resize(static_cast<std::size_t>(got));
  return true;
}

}  // namespace

std::vector<std::string> ReadMessageTable(std::string_view bytes) {
  std::vector<std::string> texts;
  // Checked here as well, so bytes passed in directly follow the same size rule as a file.
  if (bytes.size() >= kMessageTableLimitBytes) {
    return texts;
  }
  std::size_t start = 0;
  // The loop ends when find gives npos, so only text ending in a line feed is taken and any tail
  // after the last feed is dropped.
  for (std::size_t feed = bytes.find('\n'); feed != std::string_view::npos;
       feed = bytes.find('\n', start)) {
    std::string_view line = bytes.substr(start, feed - start);
    start = feed + 1;
    // Only one carriage return before the feed is removed.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    line = line.substr(0, kMessageLineChars);
    // An empty line adds no entry, so codes count only lines with text.
    if (!line.empty()) {
      texts.emplace_back(line);
    }
  }
  return texts;
}

std::size_t LoadMessageTable(std::string_view data_folder) {
  std::string folder(data_folder.empty() ? std::string_view(DataFolder()) : data_folder);
  // Trailing slashes of either kind are stripped so the backslash join gives a single separator.
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
    folder.pop_back();
  }
  std::string bytes;
  std::vector<std::string> texts;
  if (!folder.empty() &&
      ReadTableFile(platform::paths::HostPath(folder + "\\" + kMessageTableFile), bytes)) {
    texts = ReadMessageTable(bytes);
  }
  // Replaced even when nothing was read, so an earlier table does not outlive a failed load.
  SetMessageTable(std::move(texts));
  return MessageTable().size();
}

const std::vector<std::string>& MessageTable() {
  return Table();
}

void SetMessageTable(std::vector<std::string> texts) {
  Table() = std::move(texts);
}

std::string MessageText(long long code) {
  const std::vector<std::string>& table = Table();
  char text[80];
  // Negative codes and codes past the last text both get the unknown note; with five texts, code 5
  // does.
  if (code < 0 || static_cast<unsigned long long>(code) >= table.size()) {
    std::snprintf(text, sizeof text, "Unknown Error Code %lld", code);
    return text;
  }
  const std::string& entry = table[static_cast<std::size_t>(code)];
  // A text of 50 characters or more gives a note with its length instead: 100 characters give the
  // note ending in 100.
  if (entry.size() >= kMessageTextLimit) {
    std::snprintf(text, sizeof text, "Error String too long. Max of 50 chars %zu", entry.size());
    return text;
  }
  return entry;
}

}  // namespace calvex
