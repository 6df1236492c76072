#pragma once
// Whole host files read and written the way the small data files need it:
// reads that tell a missing file from one that could not be read, durable
// writes, and the directory entry of a renamed file made durable, so that a
// file replaced by renaming a new one over it survives a crash or a kill.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace platform::paths {

enum class HostRead { kRead, kMissing, kFailed };

// Reads at most most_bytes of the file into bytes. kMissing (bytes empty)
// when there is no such file or a folder on its way is missing; kFailed
// when it is there but could not be read.
HostRead ReadHostFile(const std::string& host_path, std::string& bytes,
                      std::size_t most_bytes = std::numeric_limits<std::size_t>::max());

// Creates or truncates the file, writes bytes and flushes them to the disk.
// False when any step fails.
bool WriteHostFileDurably(const std::string& host_path, std::string_view bytes);

// Flushes the folder of host_path, so that a rename into it is durable.
void SyncFolderOf(const std::string& host_path);

// Writes bytes durably to host_path + ".new" and renames that over the
// file, then makes the rename durable: a crash leaves the old text or the
// new one, never a part. False (the ".new" file removed) when a step fails.
bool ReplaceHostFileDurably(const std::string& host_path, std::string_view bytes);

}  // namespace platform::paths
