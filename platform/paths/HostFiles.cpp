/*
 * Reads and writes whole host files with POSIX calls, retrying when a call is interrupted (EINTR).
 * ReplaceHostFileDurably chains the rest: it writes a ".new" sibling through WriteHostFileDurably,
 * renames it over the target, then flushes the folder through SyncFolderOf so the rename itself
 * reaches the disk.
 */
#include "platform/paths/HostFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace platform::paths {

HostRead ReadHostFile(const std::string& host_path, std::string& bytes, std::size_t most_bytes) {
  bytes.clear();
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR counts as missing: a file where a folder should stand means the target cannot exist.
    return errno == ENOENT || errno == ENOTDIR ? HostRead::kMissing : HostRead::kFailed;
  }
  char buffer[4096];
  bool failed = false;
  while (bytes.size() < most_bytes) {
    // Capping each read keeps bytes within most_bytes. For example, a cap of 5000 gives reads of
    // 4096 and then 904.
    const std::size_t want = std::min(sizeof buffer, most_bytes - bytes.size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      failed = true;
    }
    // A result of zero is end of file, so a short file ends the loop before the cap.
    if (n <= 0) {
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return failed ? HostRead::kFailed : HostRead::kRead;
}

bool WriteHostFileDurably(const std::string& host_path, std::string_view bytes) {
  const int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  std::size_t written = 0;
  bool failed = false;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A zero-byte write with bytes still left counts as a failure instead of looping forever.
    if (n <= 0) {
      failed = true;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // fsync runs even after a failed write, and close always runs, so the descriptor is released on
  // every path.
  failed = failed || ::fsync(fd) != 0;
  return ::close(fd) == 0 && !failed;
}

void SyncFolderOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  // A path with no slash lies in the working directory, hence ".".
  const std::string folder = slash == std::string::npos ? "." : host_path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool ReplaceHostFileDurably(const std::string& host_path, std::string_view bytes) {
  const std::string beside = host_path + ".new";
  if (!WriteHostFileDurably(beside, bytes) || std::rename(beside.c_str(), host_path.c_str()) != 0) {
    // The remove runs after either failure; a failed rename leaves the target's old contents in
    // place.
    std::remove(beside.c_str());
    return false;
  }
  SyncFolderOf(host_path);
  return true;
}

}  // namespace platform::paths
