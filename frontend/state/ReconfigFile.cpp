/*
 * Appends one entry to the reconfiguration file and trims it. WithReconfigEntry works on text
 * alone, and AppendReconfigEntry reads the file through its host path, passes the text through
 * WithReconfigEntry and replaces the file durably with the result. The trimming therefore happens
 * on every append.
 */
#include "frontend/state/ReconfigFile.h"

#include <string>

#include "platform/paths/DrivePaths.h"
#include "platform/paths/HostFiles.h"

namespace calvex {

namespace {

constexpr int kFailed = 9999;

}  // namespace

std::string WithReconfigEntry(std::string_view text) {
  std::string grown(text);
  grown += kReconfigEntry;
  // Back from the end, entry by entry, to the oldest one kept.
  std::size_t start = grown.size();
  // Each pass moves start to the next entry further back. With 1001 entries after the append, the
  // loop stops at entry 2, so substr drops entry 1 and anything before it.
  for (std::size_t kept = 0; kept < kReconfigEntriesKept; ++kept) {
    const std::size_t found =
        start == 0 ? std::string::npos : grown.rfind(kReconfigEntry, start - 1);
    if (found == std::string::npos) {
      return grown;  // fewer entries than are kept
    }
    start = found;
  }
  return grown.substr(start);
}

int AppendReconfigEntry(std::string_view drive_path) {
  if (drive_path.empty()) {
    return kFailed;
  }
  const std::string host = platform::paths::HostPath(drive_path);
  std::string text;
  if (platform::paths::ReadHostFile(host, text) == platform::paths::HostRead::kFailed) {
    return kFailed;
  }
  return platform::paths::ReplaceHostFileDurably(host, WithReconfigEntry(text)) ? 0 : kFailed;
}

}  // namespace calvex
