#include "frontend/state/ReconfigFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/paths/DrivePaths.h"

namespace calvex {

namespace {

constexpr int kFailed = 9999;
// What the new text is written as before it takes the file's place.
constexpr const char* kNewSuffix = ".new";

// The whole file, or "" when there is none. False when it is there and
// cannot be read.
bool ReadWhole(const std::string& host_path, std::string& text) {
  text.clear();
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT;
  }
  char buffer[4096];
  bool failed = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      failed = true;
    }
    if (n <= 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return !failed;
}

bool WriteWhole(const std::string& host_path, std::string_view text) {
  const int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  std::size_t written = 0;
  bool failed = false;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      failed = true;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  failed = failed || ::fsync(fd) != 0;
  return ::close(fd) == 0 && !failed;
}

// Makes the directory entry of a renamed file durable.
void SyncFolderOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : host_path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::string WithReconfigEntry(std::string_view text) {
  std::string grown(text);
  grown += kReconfigEntry;
  // Back from the end, entry by entry, to the oldest one kept.
  std::size_t start = grown.size();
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
  if (!ReadWhole(host, text)) {
    return kFailed;
  }
  const std::string beside = host + kNewSuffix;
  if (!WriteWhole(beside, WithReconfigEntry(text)) ||
      std::rename(beside.c_str(), host.c_str()) != 0) {
    std::remove(beside.c_str());
    return kFailed;
  }
  SyncFolderOf(host);
  return 0;
}

}  // namespace calvex
