#include "platform/paths/ScopedTempDrive.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/paths/DrivePaths.h"

namespace platform::paths {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// Sets or unsets one environment variable for the test's lifetime.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value)
      : name_(name), previous_(Variable(name)) {
    Put(value);
  }
  ~ScopedVariable() { Put(previous_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Put(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(ScopedTempDriveTest, TheDriveIsAFreshFolderWithTheFoldersAskedFor) {
  ScopedVariable unset("CALVEX_DRIVE", std::nullopt);
  std::string folder;
  {
    ScopedTempDrive drive("scoped", {"C:\\DATFILES", "C:\\KQR\\BIN"});
    ASSERT_TRUE(drive.Valid());
    folder = drive.Folder();
    EXPECT_EQ(fs::path(folder).parent_path(), fs::temp_directory_path());
    EXPECT_EQ(fs::path(folder).filename().string().rfind("calvex-scoped-", 0), 0u) << folder;
    EXPECT_EQ(drive.Root(), folder + "/drive");
    EXPECT_EQ(drive.Beside("COM1"), folder + "/COM1");
    EXPECT_EQ(Variable("CALVEX_DRIVE"), drive.Root());
    EXPECT_EQ(DriveRoot(), drive.Root());
    EXPECT_TRUE(fs::is_directory(drive.Root() + "/DATFILES"));
    EXPECT_TRUE(fs::is_directory(drive.Root() + "/KQR/BIN"));
    EXPECT_EQ(CurrentDirectory(), "C:\\");
    // Nothing else is on a fresh drive.
    std::size_t entries = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(drive.Root())) {
      ++entries;
    }
    EXPECT_EQ(entries, 2u);
    ASSERT_TRUE(SetCurrentDirectory("C:\\KQR\\BIN"));
    std::ofstream(drive.Root() + "/KQR/BIN/calvex.ini") << "Block 1 1\n";
  }
  // Gone with all it held; the variable unset again and the current
  // directory back at the root.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(Variable("CALVEX_DRIVE"), std::nullopt);
  EXPECT_EQ(CurrentDirectory(), "C:\\");
}

// A drive made while another is in force puts that one back, and two
// drives at once never share a folder.
TEST(ScopedTempDriveTest, TheDriveInForceBeforeIsPutBack) {
  ScopedVariable outer_value("CALVEX_DRIVE", "/nowhere/drive_c");
  ScopedTempDrive outer("outer");
  ASSERT_TRUE(outer.Valid());
  {
    ScopedTempDrive inner("inner");
    ASSERT_TRUE(inner.Valid());
    EXPECT_NE(inner.Folder(), outer.Folder());
    EXPECT_EQ(DriveRoot(), inner.Root());
  }
  EXPECT_EQ(DriveRoot(), outer.Root());
  EXPECT_TRUE(fs::is_directory(outer.Root()));
}

// Without a temporary directory to make it in there is no drive, and the
// one in force stays in force.
TEST(ScopedTempDriveTest, ADriveThatCannotBeMadeLeavesTheEnvironmentAlone) {
  ScopedTempDrive scratch("scratch");
  ASSERT_TRUE(scratch.Valid());
  const std::string file = scratch.Beside("not-a-folder");
  std::ofstream(file) << "x";
  {
    ScopedVariable temp("TMPDIR", file);
    ScopedTempDrive drive("refused");
    EXPECT_FALSE(drive.Valid());
    EXPECT_EQ(drive.Root(), "");
    EXPECT_EQ(DriveRoot(), scratch.Root());
  }
  {
    ScopedVariable temp("TMPDIR", scratch.Beside("missing"));
    ScopedTempDrive drive("refused");
    EXPECT_FALSE(drive.Valid());
    EXPECT_EQ(DriveRoot(), scratch.Root());
  }
  EXPECT_FALSE(fs::exists(scratch.Beside("missing")));
}

// A folder that cannot be made on the drive (its name is longer than any
// file system takes): the drive is given up whole, nothing left behind.
TEST(ScopedTempDriveTest, AFolderThatCannotBeMadeGivesTheDriveUp) {
  ScopedTempDrive scratch("scratch");
  ASSERT_TRUE(scratch.Valid());
  const std::string too_long = "C:\\" + std::string(300, 'A');
  {
    ScopedVariable temp("TMPDIR", scratch.Folder());
    ScopedTempDrive drive("refused", {"C:\\KQR", too_long});
    EXPECT_FALSE(drive.Valid());
    EXPECT_EQ(DriveRoot(), scratch.Root());
  }
  std::size_t left = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.Folder())) {
    left += entry.path().filename() == "drive" ? 0u : 1u;
  }
  EXPECT_EQ(left, 0u);
}

}  // namespace
}  // namespace platform::paths
