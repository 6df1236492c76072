/*
 * Tests the drive-path mapping against a small drive built straight with std::filesystem inside a
 * ScopedTempDrive, so the code under test never makes its own fixture. Each fixture test starts
 * with CALVEX_DRIVE at that root (spelled with a trailing slash) and the current directory at C:\.
 * Table-driven tests compare drive paths, host paths, listings and error numbers with expected
 * values. The wildcard and default-root tests run without the fixture.
 */
#include "platform/paths/DrivePaths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/paths/ScopedTempDrive.h"

namespace platform::paths {
namespace {

namespace fs = std::filesystem;

// A drive of our own in a temporary directory, made without the code under
// test:
//   KQR/BIN/calvex, KQR/MAIN/a.prg, KQR/MAIN/B.PRG, KQR/MAIN/notes.txt, Main/
class DrivePathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    fs::create_directories(root_ / "KQR" / "BIN");
    fs::create_directories(root_ / "KQR" / "MAIN");
    fs::create_directories(root_ / "Main");
    for (const char* file :
         {"KQR/BIN/calvex", "KQR/MAIN/a.prg", "KQR/MAIN/B.PRG", "KQR/MAIN/notes.txt"}) {
      // The temporary ofstream writes one byte and closes at the end of the statement, so each
      // file exists before any test runs.
      std::ofstream(root_ / file) << "x";
    }
    // The root named with a trailing slash, which must not matter.
    ::setenv("CALVEX_DRIVE", (root_.string() + "/").c_str(), 1);
    ASSERT_TRUE(SetCurrentDirectory("C:\\"));
  }

  // An empty relative path gives the root itself with no trailing slash, the form DriveRoot
  // returns. For example, Host("KQR/MAIN") is root + "/KQR/MAIN".
  std::string Host(const std::string& relative) const {
    return relative.empty() ? root_.string() : root_.string() + "/" + relative;
  }

  // drive_ is declared before root_, so it is built first and root_ can read its Root(); swapping
  // the two would read an empty string.
  ScopedTempDrive drive_{"drive"};
  const fs::path root_{drive_.Root()};
};

TEST_F(DrivePathsTest, DrivePathsMapIntoTheDriveRoot) {
  // C:\KQR is the base for the relative cases. For example, "..\Main" climbs from KQR to the root
  // and then enters Main, and "" yields KQR itself.
  ASSERT_TRUE(SetCurrentDirectory("C:\\KQR"));
  const struct {
    const char* drive;
    std::string host;
  } cases[] = {
      {"C:\\KQR\\BIN\\calvex", Host("KQR/BIN/calvex")},
      {"c:\\kqr\\bin\\CALVEX", Host("KQR/BIN/calvex")},  // existing names found without case
      {"\\kqr\\main\\", Host("KQR/MAIN")},               // on the current drive
      {"C:\\", Host("")},
      {"C:/KQR/MAIN/B.prg", Host("KQR/MAIN/B.PRG")},  // slashes separate too
      {"MAIN\\a.PRG", Host("KQR/MAIN/a.prg")},        // relative to the current directory
      {"C:MAIN", Host("KQR/MAIN")},                   // drive-relative
      {".\\BIN\\.\\calvex", Host("KQR/BIN/calvex")},
      {"..\\Main", Host("Main")},
      {"C:\\..\\..\\..\\etc\\passwd", Host("etc/passwd")},  // never above the root
      {"..\\..\\..\\..", Host("")},
      {"C:\\DATFILES\\Errors\\ERR001.txt", Host("DATFILES/Errors/ERR001.txt")},  // new names kept
      {"C:\\KQR\\MAIN\\New.PRG", Host("KQR/MAIN/New.PRG")},
      {"", Host("KQR")},
  };
  for (const auto& c : cases) {
    // Streaming c.drive labels a failing case with its input.
    EXPECT_EQ(HostPath(c.drive), c.host) << c.drive;
  }
}

TEST_F(DrivePathsTest, HostPathsInsideTheRootHaveDrivePaths) {
  EXPECT_EQ(DrivePath(Host("")), "C:\\");
  EXPECT_EQ(DrivePath(Host("KQR/MAIN/a.prg")), "C:\\KQR\\MAIN\\a.prg");
  // The path is normalized: "KQR/../Main/" becomes Main, and the trailing slash is dropped.
  EXPECT_EQ(DrivePath(Host("KQR/../Main/")), "C:\\Main");
  EXPECT_EQ(DrivePath("/etc/passwd"), "");
  // A bare prefix test would accept root + "-other"; this expects a match only at a component
  // boundary.
  EXPECT_EQ(DrivePath(root_.string() + "-other/x"), "");  // a sibling sharing the prefix
}

TEST_F(DrivePathsTest, CurrentDirectoryChangesOnlyToExistingDirectories) {
  EXPECT_EQ(CurrentDirectory(), "C:\\");
  EXPECT_TRUE(SetCurrentDirectory("\\kqr\\main"));
  // The stored directory takes the spelling found on disk, not the "\kqr\main" as typed.
  EXPECT_EQ(CurrentDirectory(), "C:\\KQR\\MAIN");  // spelled as on disk
  EXPECT_TRUE(SetCurrentDirectory(".."));
  EXPECT_EQ(CurrentDirectory(), "C:\\KQR");
  EXPECT_FALSE(SetCurrentDirectory("C:\\NOWHERE"));
  // calvex is a regular file, so the change fails, and the next line confirms C:\KQR stayed
  // current.
  EXPECT_FALSE(SetCurrentDirectory("BIN\\calvex"));  // a file, not a directory
  EXPECT_EQ(CurrentDirectory(), "C:\\KQR");
}

TEST_F(DrivePathsTest, ListingMatchesWildcardsWithoutCase) {
  using Names = std::vector<std::string>;
  // The sort ignores case, so "a.prg" comes before "B.PRG" even though 'B' sorts before 'a' in
  // plain byte order.
  EXPECT_EQ(ListDirectory("C:\\KQR\\MAIN\\*.PRG"), (Names{"a.prg", "B.PRG"}));
  EXPECT_EQ(ListDirectory("C:\\kqr\\main\\*.*"), (Names{"a.prg", "B.PRG", "notes.txt"}));
  EXPECT_EQ(ListDirectory("C:\\KQR\\MAIN\\?.prg"), (Names{"a.prg", "B.PRG"}));
  EXPECT_EQ(ListDirectory("C:\\KQR\\MAIN\\NOTES.TXT"), (Names{"notes.txt"}));
  // A missing directory gives an empty list rather than an error.
  EXPECT_EQ(ListDirectory("C:\\NOWHERE\\*.*"), Names{});
  ASSERT_TRUE(SetCurrentDirectory("C:\\KQR\\MAIN"));
  // A pattern with no directory part is resolved against the current directory, here C:\KQR\MAIN.
  EXPECT_EQ(ListDirectory("*.txt"), (Names{"notes.txt"}));
}

// The cases run in order on one drive: the second finds the DATFILES the first made, so reordering
// changes what is tested.
TEST_F(DrivePathsTest, DirectoriesAreMadeInsideTheDriveOnly) {
  const struct {
    const char* drive;
    int error;
    std::string made;  // the directory there afterwards
  } cases[] = {
      {"C:\\DATFILES\\Errors", 0, Host("DATFILES/Errors")},  // with its parent
      {"C:\\DATFILES", 0, Host("DATFILES")},                 // already there
      {"c:\\kqr\\main\\Old", 0, Host("KQR/MAIN/Old")},       // existing names without case
      {"C:\\..\\..\\outside", 0, Host("outside")},           // never above the root
      {"C:\\KQR\\BIN\\calvex\\x", ENOTDIR, ""},              // a file in the way
      {"C:\\KQR\\MAIN\\a.prg", ENOTDIR, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeDirectory(c.drive), c.error) << c.drive;
    if (!c.made.empty()) {
      EXPECT_TRUE(fs::is_directory(c.made)) << c.drive;
    }
  }
  // root_.parent_path() is the temporary folder; "outside" must have landed under the root
  // instead.
  EXPECT_FALSE(fs::exists(root_.parent_path() / "outside"));
  // Matching without case reused KQR rather than making a lowercase sibling.
  EXPECT_FALSE(fs::exists(Host("kqr")));
  EXPECT_TRUE(fs::is_regular_file(Host("KQR/BIN/calvex")));

  // A drive root that is not there is reported, never made.
  EXPECT_TRUE(DriveRootExists());
  // Pointing CALVEX_DRIVE elsewhere here is undone by drive_'s destructor, which puts back the
  // value it found.
  const fs::path missing = root_ / "absent";
  ::setenv("CALVEX_DRIVE", missing.c_str(), 1);
  EXPECT_FALSE(DriveRootExists());
  EXPECT_EQ(MakeDirectory("C:\\DATFILES"), ENOENT);
  EXPECT_FALSE(fs::exists(missing));
  ::setenv("CALVEX_DRIVE", Host("KQR/BIN/calvex").c_str(), 1);  // a file
  // A root that is a file is not a directory, so MakeDirectory reports ENOENT rather than ENOTDIR.
  EXPECT_FALSE(DriveRootExists());
  EXPECT_EQ(MakeDirectory("C:\\DATFILES"), ENOENT);
}

// "abcb" fails "a*bc" because the star can absorb characters but the name must still end in "bc".
// "README" shows that "*.*" needs no dot in the name.
TEST(MatchesPattern, WildcardTable) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"a.prg", "*.PRG", true},
      {"A.PRG", "*.prg", true},
      {"a.prgx", "*.PRG", false},
      {"abc", "a*c", true},
      {"ac", "a*c", true},
      {"abcbc", "a*bc", true},
      {"abcb", "a*bc", false},
      {"x", "?", true},
      {"", "?", false},
      {"", "*", true},
      {"README", "*.*", true},
      {"ab", "a**b", true},
      {"ERR001.txt", "ERR???.TXT", true},
      {"ERR01.txt", "ERR???.TXT", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

// Runs without the fixture; with CALVEX_DRIVE unset, the expected root is HOME plus a fixed
// suffix, so HOME must be set.
TEST(DriveRoot, DefaultsUnderTheHomeDirectory) {
  ::unsetenv("CALVEX_DRIVE");
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(DriveRoot(), std::string(home) + "/.local/share/calvex/drive_c");
}

}  // namespace
}  // namespace platform::paths
