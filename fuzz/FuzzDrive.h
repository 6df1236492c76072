#pragma once
// A drive of the fuzz process's own, with its data folder, made on first use
// and removed at exit, so that targets that read and write the program's
// data files never touch the user's.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace calvex::fuzzing {

class FuzzDrive {
 public:
  explicit FuzzDrive(const std::string& name)
      : root_(std::filesystem::temp_directory_path() /
              ("calvex-" + name + "-fuzz-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(root_ / "DATFILES");
    ::setenv("CALVEX_DRIVE", root_.c_str(), 1);
  }
  ~FuzzDrive() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FuzzDrive(const FuzzDrive&) = delete;
  FuzzDrive& operator=(const FuzzDrive&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path DataFolder() const { return root_ / "DATFILES"; }

 private:
  std::filesystem::path root_;
};

}  // namespace calvex::fuzzing
