/*
 * Builds a throwaway drive. mkdtemp makes a unique folder, and its "drive" subfolder becomes
 * $CALVEX_DRIVE. The requested folders are then made through MakeDirectory, which finds the drive
 * through that variable, so the setenv must come first. Any failure restores the variable (when it
 * was already set) and removes the folder, leaving root_ empty. Valid reads root_, and the
 * destructor undoes only a valid drive.
 */
#include "platform/paths/ScopedTempDrive.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/paths/DrivePaths.h"

namespace platform::paths {

namespace fs = std::filesystem;

ScopedTempDrive::ScopedTempDrive(std::string_view tag,
                                 std::initializer_list<std::string_view> folders) {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) {
    return;
  }
  std::string pattern = (temp / ("calvex-" + std::string(tag) + "-XXXXXX")).string();
  // mkdtemp rewrites the XXXXXX in place, so afterwards pattern holds the new folder's name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return;
  }
  folder_ = pattern;
  const std::string root = folder_ + "/drive";
  if (!fs::create_directory(root, error) || error) {
    RemoveFolder();
    return;
  }
  // The old value is saved before setenv overwrites it, so both failure and destruction can
  // restore it.
  if (const char* previous = std::getenv("CALVEX_DRIVE")) {
    previous_drive_ = previous;
  }
  ::setenv("CALVEX_DRIVE", root.c_str(), 1);
  bool made = true;
  for (const std::string_view folder : folders) {
    // The && stops at the first failed folder and skips the rest.
    made = made && MakeDirectory(folder) == 0;
  }
  if (!made) {
    if (previous_drive_) {
      ::setenv("CALVEX_DRIVE", previous_drive_->c_str(), 1);
    } else {
      ::unsetenv("CALVEX_DRIVE");
    }
    RemoveFolder();
    return;
  }
  // root_ is set last, so Valid is true only once every step has succeeded.
  root_ = root;
  SetCurrentDirectory("C:\\");
}

ScopedTempDrive::~ScopedTempDrive() {
  if (!Valid()) {
    return;
  }
  // While the drive is still there, so that the root can be found: a later
  // drive then starts at its root as this one did.
  SetCurrentDirectory("C:\\");
  if (previous_drive_) {
    ::setenv("CALVEX_DRIVE", previous_drive_->c_str(), 1);
  } else {
    ::unsetenv("CALVEX_DRIVE");
  }
  RemoveFolder();
}

std::string ScopedTempDrive::Beside(std::string_view name) const {
  return folder_ + "/" + std::string(name);
}

void ScopedTempDrive::RemoveFolder() {
  std::error_code error;
  // The error_code keeps a failed removal from throwing. Clearing folder_ leaves Folder() empty
  // afterwards.
  fs::remove_all(folder_, error);
  folder_.clear();
}

}  // namespace platform::paths
