#pragma once
// Test support: the file helpers that tests of file-handling procedures use
// on the drive in force (a platform::paths::ScopedTempDrive of the test's).

#include <optional>
#include <string>
#include <string_view>

namespace calvex {

// The host path of a drive path on the current drive.
std::string HostOf(const std::string& drive_path);
// Writes bytes as the whole file (created or replaced, its folders made).
void WriteDriveFile(const std::string& drive_path, std::string_view bytes);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadDriveFile(const std::string& drive_path);
bool DriveFileExists(const std::string& drive_path);

}  // namespace calvex
