#include "frontend/logs/InstrumentData.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frontend/logs/MessageTable.h"
#include "frontend/shell/DriveTesting.h"
#include "platform/paths/ScopedTempDrive.h"

namespace calvex {
namespace {

// The codes the engine simulator and the front end give a meaning to.
constexpr int kNamedCodes[] = {0, 8, 9, 12, 13, 14, 26, 30, 90, 91, 92};

// The shipped set is data that anyone may edit: what the program would
// show of it must still be whole.
TEST(InstrumentDataTest, TheShippedSetNamesEveryCodeTheSimulatorCanRaise) {
  std::string table_bytes;
  std::set<std::string> files;
  for (const ShippedDataFile& file : ShippedInstrumentData()) {
    files.insert(file.name);
    if (std::string(file.name) == kMessageTableFile) {
      table_bytes = file.bytes;
    }
  }
  const std::vector<std::string> table = ReadMessageTable(table_bytes);
  // engine-sim raises codes 1 to 255; 0 ends every good run.
  ASSERT_EQ(table.size(), 256U);
  for (std::size_t code = 0; code < table.size(); ++code) {
    // A text this long would show as "Error String too long".
    EXPECT_LT(table[code].size(), kMessageTextLimit) << code;
    EXPECT_FALSE(table[code].empty()) << code;
  }
  for (const int code : kNamedCodes) {
    char name[32];
    for (const char* prefix : {"ERR", "ACT"}) {
      std::snprintf(name, sizeof name, "Errors/%s%03d.txt", prefix, code);
      EXPECT_TRUE(files.contains(name)) << name;
    }
  }
}

TEST(InstrumentDataTest, InstallsIntoAnEmptyDataFolderAndNeverOverData) {
  struct Case {
    const char* what;
    const char* table;        // an installation's own table, or null
    const char* description;  // an installation's own ERR012.txt, or null
    bool demo_table;
    bool demo_descriptions;
  };
  const Case cases[] = {
      {"new installation", nullptr, nullptr, true, true},
      {"own table", "Own Zero\r\n", nullptr, false, true},
      {"own descriptions", nullptr, "Own description", true, false},
      {"own data", "Own Zero\r\n", "Own description", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::paths::ScopedTempDrive drive("instrdata");
    ASSERT_TRUE(drive.Valid());
    if (c.table != nullptr) {
      // The program finds the table whatever the case of its name.
      WriteDriveFile("C:\\DATFILES\\ERRLOG.TXT", c.table);
    }
    if (c.description != nullptr) {
      WriteDriveFile("C:\\DATFILES\\Errors\\ERR012.txt", c.description);
    }
    EXPECT_EQ(InstallDemonstrationData(), 0);
    ASSERT_GT(LoadMessageTable("C:\\DATFILES"), 0U);
    EXPECT_EQ(MessageText(0), c.demo_table ? "Run Completed - No Errors" : "Own Zero");
    const std::optional<std::string> description =
        ReadDriveFile("C:\\DATFILES\\Errors\\ERR012.txt");
    ASSERT_TRUE(description.has_value());
    EXPECT_EQ(description->starts_with("The block went above"), c.demo_descriptions);
    EXPECT_EQ(DriveFileExists("C:\\DATFILES\\Errors\\ACT026.txt"), c.demo_descriptions);
  }
}

}  // namespace
}  // namespace calvex
