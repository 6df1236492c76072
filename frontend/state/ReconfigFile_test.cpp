/*
 * Tests the trimming on text alone through a table of named cases, and the append on a temporary
 * drive. The drive tests cover a fresh file, a full file that must stay at 1000 entries, no ".new"
 * file left beside it, and the failure code 9999 when a folder stands at the path or the path's
 * folder is missing.
 */
#include "frontend/state/ReconfigFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontend/shell/DriveTesting.h"
#include "platform/paths/ScopedTempDrive.h"

namespace calvex {
namespace {

constexpr char kFile[] = "C:\\DATFILES\\RECONFIG.TXT";

// Builds the text of count entries run together with no separator, as the append writes them;
// Entries(0) is empty.
std::string Entries(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += kReconfigEntry;
  }
  return text;
}

TEST(ReconfigFileTest, KeepsTheLastThousandEntries) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // In the line-end case there are 1001 entries after the append. Because rfind matches the entry
  // word wherever it stands, the cut lands right after the first "RECONFIG\r\n", so only that
  // first entry and its line end go.
  const std::vector<Case> cases = {
      {"first entry", "", Entries(1)},
      {"one short of the limit", Entries(999), Entries(1000)},
      {"at the limit the oldest goes", Entries(1000), Entries(1000)},
      {"a file grown by an older program", Entries(25000), Entries(1000)},
      {"text before the entries stays while there is room", "x" + Entries(3), "x" + Entries(4)},
      {"and goes with the oldest entry", "x" + Entries(1000), Entries(1000)},
      {"entries ended by line ends count alike", "RECONFIG\r\nRECONFIG\r\n" + Entries(998),
       "RECONFIG\r\n" + Entries(999)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithReconfigEntry(c.before), c.after) << c.name;
  }
}

class ReconfigFileOnDriveTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(drive_.Valid()); }
  // The drive is made with only the C:\DATFILES folder, which the last failing case relies on when
  // it names a folder that does not exist.
  platform::paths::ScopedTempDrive drive_{"reconfig", {"C:\\DATFILES"}};
};

TEST_F(ReconfigFileOnDriveTest, AddsAnEntryInPlaceOfTheFile) {
  ASSERT_EQ(AppendReconfigEntry(kFile), 0);
  EXPECT_EQ(ReadDriveFile(kFile), Entries(1));
  // Seeds a full file, so the second append must drop the oldest entry and leave exactly 1000.
  WriteDriveFile(kFile, Entries(1000));
  ASSERT_EQ(AppendReconfigEntry(kFile), 0);
  EXPECT_EQ(ReadDriveFile(kFile), Entries(1000));
  EXPECT_FALSE(DriveFileExists(std::string(kFile) + ".new"));
}

TEST_F(ReconfigFileOnDriveTest, AFileThatCannotBeHadIsLeftAlone) {
  // A folder where the file should be cannot be read as one.
  std::filesystem::create_directories(HostOf(kFile));
  EXPECT_EQ(AppendReconfigEntry(kFile), 9999);
  EXPECT_TRUE(std::filesystem::is_directory(HostOf(kFile)));
  EXPECT_FALSE(DriveFileExists(std::string(kFile) + ".new"));
  // No folder to write in.
  EXPECT_EQ(AppendReconfigEntry("C:\\NOSUCHFOLDER\\RECONFIG.TXT"), 9999);
}

}  // namespace
}  // namespace calvex
