/*
 * Keeps the debug and communications debug file paths in one mutex-guarded state and writes the
 * debug file line by line. The first WriteDebugEntry of a run removes the old file, and each entry
 * is then appended. RestartDebugFile makes the next entry the first again.
 */
#include "frontend/state/DebugFile.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/paths/DrivePaths.h"

namespace calvex {

namespace {

struct DebugFileState {
  std::mutex mutex;
  std::string path = kDefaultDebugFile;
  std::string comm_path = kDefaultCommDebugFile;
  // Set by the first entry of a run. While it is false, the next entry removes the file before
  // appending.
  bool written_this_run = false;
};

DebugFileState& State() {
  static DebugFileState state;
  return state;
}

// Deletes a drive path's file; a file that is not there is no failure.
int DeleteFile(const std::string& drive_path) {
  const std::string host = platform::paths::HostPath(drive_path);
  // errno is read only when remove failed; ENOENT means there was nothing to delete.
  if (std::remove(host.c_str()) != 0 && errno != ENOENT) {
    return 9999;
  }
  return 0;
}

}  // namespace

const std::string& DebugFilePath() {
  return State().path;
}

void SetDebugFilePath(std::string_view drive_path) {
  DebugFileState& state = State();
  std::lock_guard lock(state.mutex);
  state.path = std::string(drive_path);
}

int WriteDebugEntry(std::string_view text) {
  DebugFileState& state = State();
  std::lock_guard lock(state.mutex);
  const std::string host = platform::paths::HostPath(state.path);
  if (!state.written_this_run) {
    // The result is not checked; a file that is not there leaves nothing to remove.
    std::remove(host.c_str());
    state.written_this_run = true;
  }
  std::FILE* file = std::fopen(host.c_str(), "ab");
  if (file == nullptr) {
    return 9999;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                       std::fwrite("\r\n", 1, 2, file) == 2;
  // fclose flushes the buffered text, so its result counts as much as fwrite's.
  const bool closed = std::fclose(file) == 0;
  return written && closed ? 0 : 9999;
}

int DeleteDebugFile() {
  DebugFileState& state = State();
  std::lock_guard lock(state.mutex);
  return DeleteFile(state.path);
}

void RestartDebugFile() {
  DebugFileState& state = State();
  std::lock_guard lock(state.mutex);
  state.written_this_run = false;
}

const std::string& CommDebugFilePath() {
  return State().comm_path;
}

void SetCommDebugFilePath(std::string_view drive_path) {
  DebugFileState& state = State();
  std::lock_guard lock(state.mutex);
  state.comm_path = std::string(drive_path);
}

int DeleteCommDebugFile() {
  DebugFileState& state = State();
  std::lock_guard lock(state.mutex);
  return DeleteFile(state.comm_path);
}

}  // namespace calvex
