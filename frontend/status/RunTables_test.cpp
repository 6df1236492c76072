// The program flags of a program text and file, the vessel choice
// captions, the users file, and the small questions the run commands ask
// of the block table.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/ProgramFlags.h"
#include "frontend/status/RunProgram.h"
#include "frontend/status/StatusReset.h"
#include "frontend/status/UserNames.h"
#include "frontend/status/VesselKinds.h"
#include "platform/paths/ScopedTempDrive.h"

namespace calvex {
namespace {

// Each case pairs a program text with the flag bits expected of it: 1 heated lid, 2 probe, 4
// calculated, 8 gradient, 16 lid step. The mode is the second word of the first line, and the
// other flags come from the first word of later lines. A text of one line gives no flags at all.
TEST(ProgramFlagsTest, EachFlagComesFromItsLine) {
  struct Case {
    const char* what;
    const char* text;
    std::uint32_t want;
  };
  // The lid cases below pin the lid rule: a bare "LID" line sets the heated-lid bit, while "LID
  // OFF" gives 0 even without its semicolon or in lower case.
  const Case cases[] = {
      {"block, lid off", "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 30;\r\nEND\r\n", 0},
      {"heated lid", "METHOD BLOCK\r\nLID CONSTANT;TEMP 100.0;MIN 30.0;\r\nEND\r\n", 1},
      {"probe", "METHOD PROBE\r\nLID OFF;\r\nEND\r\n", 2},
      {"calculated", "METHOD CALC\r\nLID OFF;\r\nEND\r\n", 4},
      {"gradient step", "METHOD BLOCK\r\nLID OFF;\r\nGRAD 55, 65, 30;\r\nEND\r\n", 8},
      {"lid step", "METHOD BLOCK\r\nLID OFF;\r\nLIDSTEP \"OPEN\";\r\nEND\r\n", 16},
      {"everything", "METHOD CALC\r\nLID TRACKING;\r\nGRAD 1, 2, 3;\r\nLID OPEN;\r\nEND\r\n",
       1 | 4 | 8 | 16},
      {"lid mode without a semicolon", "METHOD BLOCK\nLID OFF\nEND\n", 0},
      {"lid mode in lower case", "METHOD BLOCK\r\nlid off;\r\nEND\r\n", 0},
      {"lid line with no mode", "METHOD BLOCK\r\nLID\r\nEND\r\n", 1},
      {"two lines, no end", "METHOD PROBE\r\nLID OFF;", 2},
      {"one line", "METHOD CALC\r\n", 0},
      {"empty", "", 0},
      {"GRAD on the METHOD line counts nothing", "GRAD 1, 2, 3;\r\nLID OFF;\r\n", 0},
      {"GRAD as the second word is no gradient", "METHOD BLOCK\r\nLID OFF;\r\nTEMP GRAD;\r\n", 0},
      {"second word, not a later one", "METHOD BLOCK CALC\r\nLID OFF;\r\n", 0},
  };
  for (const Case& c : cases) {
    // The case's label is printed with any mismatch, so a failure names its case.
    EXPECT_EQ(ProgramFlagsOfText(c.text), c.want) << c.what;
  }
}

// Only 49 characters of a line are looked at; the rest of a long line is
// no line of its own.
TEST(ProgramFlagsTest, TheTailOfALongLineIsNotALine) {
  // Worked numbers: "TEMP 95.0, 30;" is 14 characters, so with 45 blanks GRAD starts at character
  // 60, past the 49 that are looked at, and no gradient bit is set.
  const std::string padding(45, ' ');
  const std::string text =
      "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 30;" + padding + "GRAD 1, 2, 3;\r\n";
  EXPECT_EQ(ProgramFlagsOfText(text), 0U);
  // Here "LID " plus 46 X's is 50 characters, so OFF falls past the limit and the line reads as a
  // lid line with no mode, which counts as a heated lid.
  const std::string long_lid = "METHOD BLOCK\r\nLID " + std::string(46, 'X') + "OFF;\r\n";
  EXPECT_EQ(ProgramFlagsOfText(long_lid), kFlagHeatedLid);
}

// Each test of this fixture gets a fresh temporary drive with the folders chosen and the data
// folder and C:\MAIN made on the host, so files can be written by drive path.
class DriveTest : public testing::FreshStateTest<ResetStatusFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    ChooseFolders(TheSettings());
    std::filesystem::create_directories(HostOf(DataFolder()));
    std::filesystem::create_directories(HostOf("C:\\MAIN"));
  }
  platform::paths::ScopedTempDrive drive_{"runtables"};
};

// Reading a file must give the same flags as reading its text, including a text cut off mid-line
// and one with an over-long line.
TEST_F(DriveTest, FlagsOfAFileMatchThoseOfItsText) {
  const std::vector<std::string> texts = {
      "METHOD CALC\r\nLID TRACKING;\r\nGRAD 1, 2, 3;\r\nLIDSTEP OPEN;\r\nEND\r\n",
      "METHOD PROBE\r\nLID OFF;",
      "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 30;" + std::string(60, ' ') + "GRAD 1;\r\n",
      "METHOD BLOCK\r\n"};
  for (const std::string& text : texts) {
    // The same file is overwritten for each text.
    WriteDriveFile("C:\\MAIN\\A.PRG", text);
    EXPECT_EQ(ProgramFlags("C:\\MAIN\\A.PRG"), ProgramFlagsOfText(text)) << text;
  }
  // A missing file and an empty path both give 0.
  EXPECT_EQ(ProgramFlags("C:\\MAIN\\NONE.PRG"), 0U);
  EXPECT_EQ(ProgramFlags(""), 0U);
}

// Only the calculated and probe bits pick a mode; lid and gradient bits leave it as block.
TEST(ControlModeTest, TheMethodFlagsGiveTheMode) {
  EXPECT_EQ(ControlModeOfFlags(0), kControlBlock);
  EXPECT_EQ(ControlModeOfFlags(kFlagHeatedLid | kFlagGradient), kControlBlock);
  EXPECT_EQ(ControlModeOfFlags(kFlagCalculated), kControlCalculated);
  EXPECT_EQ(ControlModeOfFlags(kFlagProbe), kControlProbe);
}

// Each kind names only some bits of the mask: plates 1, 4, 16, 128; tubes 2, 8, 32; mass 64. The
// highest of its bits that is set gives the caption, e.g. 16 | 128 on plates gives "384-A". Bits
// of another kind, an unknown kind or no bit give an empty caption.
TEST(VesselCaptionTest, TheLastMatchingBitOfAChoiceNamesIt) {
  struct Case {
    int kind;
    std::uint32_t mask;
    const char* want;
  };
  const Case cases[] = {
      {kVesselPlates, 0, ""},
      {kVesselPlates, 1, "Polycarbonate Plates"},
      {kVesselPlates, 1 | 4, "Thin-Wall Tubes"},
      {kVesselPlates, 1 | 4 | 16, "Single Slide"},
      {kVesselPlates, 16 | 128, "384-A"},
      {kVesselPlates, 2 | 8 | 32 | 64, ""},
      {kVesselTubes, 2, "Polypropylene Plates and Tubes"},
      {kVesselTubes, 2 | 8, "Thick-Wall Tubes"},
      {kVesselTubes, 8 | 32, "Double Slide"},
      {kVesselTubes, 1 | 4 | 16 | 128 | 64, ""},
      {kVesselMass, 64, "Mass"},
      {kVesselMass, 255 & ~64U, ""},
      {3, 255, ""},
      {-1, 255, ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(VesselChoiceCaption(c.kind, c.mask), c.want) << c.kind << " " << c.mask;
  }
}

// Lines split on CR LF or a bare LF, empty lines are dropped, inner blanks stay, and each name is
// cut to 11 characters. Writing puts CR LF after each name, the last included.
TEST(UserNamesTest, LinesBecomeNames) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"CR LF", "GUEST\r\nANNA\r\n", {"GUEST", "ANNA"}},
      {"LF only, no end", "GUEST\nANNA", {"GUEST", "ANNA"}},
      {"empty lines skipped", "\r\nGUEST\r\n\r\n\nBOB\r\n", {"GUEST", "BOB"}},
      {"cut to what a block keeps", "ABCDEFGHIJKLMNOP\r\n", {"ABCDEFGHIJK"}},
      {"blanks kept", "DR SMITH\r\n", {"DR SMITH"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseUserNames(c.text), c.want) << c.what;
  }
  EXPECT_EQ(UserNamesText({"GUEST", "ANNA"}), "GUEST\r\nANNA\r\n");
}

// The users file is C:\DATFILES\Users.txt. Every failed read leaves names empty, and the result
// tells a missing file from one that cannot be used.
TEST_F(DriveTest, UsersFileIsReadWrittenAndJudged) {
  // Names starts non-empty to show that a failed read empties it.
  std::vector<std::string> names = {"x"};
  EXPECT_EQ(ReadUsersFile(names), kUsersMissing);
  EXPECT_TRUE(names.empty());

  ASSERT_EQ(WriteUsersFile({"GUEST", "ANNA"}), kUsersOk);
  EXPECT_EQ(ReadDriveFile("C:\\DATFILES\\Users.txt"), "GUEST\r\nANNA\r\n");
  EXPECT_EQ(ReadUsersFile(names), kUsersOk);
  EXPECT_EQ(names, (std::vector<std::string>{"GUEST", "ANNA"}));

  // A file of exactly kUsersFileLimit bytes is already refused as unreadable.
  WriteDriveFile("C:\\DATFILES\\Users.txt", std::string(kUsersFileLimit, 'A'));
  EXPECT_EQ(ReadUsersFile(names), kUsersUnreadable);
  EXPECT_TRUE(names.empty());
  // A directory in the file's place counts as unreadable, not missing.
  std::filesystem::remove(HostOf("C:\\DATFILES\\Users.txt"));
  std::filesystem::create_directory(HostOf("C:\\DATFILES\\Users.txt"));
  EXPECT_EQ(ReadUsersFile(names), kUsersUnreadable);
}

// Block 1 is absent, block 2's register 96 has bit 64 set and block 3's 16 marks incubation, so
// block 4 is the first free one. Clearing block 3's register then makes it first.
TEST(RunQuestionsTest, FirstFreeBlockSkipsAbsentBusyAndIncubatingBlocks) {
  // With no block present the answer is 0.
  ResetBlockTable();
  EXPECT_EQ(FirstFreeBlock(), 0);
  for (int n = 1; n <= 4; ++n) {
    Block(n).Present = 1;
  }
  Block(1).Present = 0;
  CopyToField(StatusTexts(2).StatusRegisterText, "96");
  CopyToField(StatusTexts(3).StatusRegisterText, "16");
  EXPECT_EQ(FirstFreeBlock(), 4);
  CopyToField(StatusTexts(3).StatusRegisterText, "0");
  EXPECT_EQ(FirstFreeBlock(), 3);
  // Leaves the table reset for the tests that follow.
  ResetBlockTable();
}

// Bit 2 (paused) and bit 16 (incubate) each win over bit 64, bit 32 alone shows nothing, and bit 2
// alone is reported as paused.
TEST(RunQuestionsTest, InProgressTextNamesWhatTheBlockIsDoing) {
  EXPECT_EQ(InProgressText(3, 0), "");
  EXPECT_EQ(InProgressText(3, 32), "");
  EXPECT_EQ(InProgressText(3, 96), "Program Number 3 In Progress");
  EXPECT_EQ(InProgressText(3, 98), "Program Number 3 Paused In Progress");
  EXPECT_EQ(InProgressText(3, 80), "Program Number 3 Incubate In Progress");
  EXPECT_EQ(InProgressText(3, 2), "Program Number 3 Paused In Progress");
}

}  // namespace
}  // namespace calvex
