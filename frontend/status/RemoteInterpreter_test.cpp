#include "frontend/status/RemoteInterpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "frontend/link/CommandFunctions.h"
#include "frontend/link/Discovery.h"
#include "frontend/link/WireRecorder.h"
#include "frontend/programs/ProgramTestFixture.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/StatusReset.h"
#include "platform/paths/DrivePaths.h"

namespace calvex {
namespace {

// Two single-block engines (units 1 and 2) and a two-block engine (unit 3,
// blocks 3 and 4); the program root "C:\MAIN" with one program, the
// sub-folder PCR with two and the empty sub-folder EMPTY.
class RemoteInterpreterTest : public testing::ProgramFixture<ResetStatusFloor> {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    ChooseFolders(TheSettings());
    const std::uint8_t units[] = {1, 2, 3, 3};
    const std::uint8_t positions[] = {0, 0, 1, 2};
    for (int block = 1; block <= 4; ++block) {
      Block(block).Present = 1;
      Block(block).Unit = units[block - 1];
      Block(block).Position = positions[block - 1];
    }
    TheDiscoveryState().BlocksFound = 4;
    WriteFile("C:\\MAIN\\ROOTP.PRG", "END\r\n");
    WriteFile("C:\\MAIN\\PCR\\B2.PRG", "END\r\n");
    WriteFile("C:\\MAIN\\PCR\\A1.prg", "END\r\n");
    WriteFile("C:\\MAIN\\PCR\\NOTES.TXT", "x");
    std::filesystem::create_directories(Host("C:\\MAIN\\EMPTY"));
  }

  int Interpret(const std::string& line, std::string& reply, int reply_max = 1500) {
    return InterpretRemoteLine(line, reply, reply_max);
  }

  testing::WireRecorder wire_;
};

TEST_F(RemoteInterpreterTest, AnswersTheTableOfFrontEndCommands) {
  struct Case {
    const char* line;
    int result;
    const char* reply;
    int target;  // the remote target block afterwards
  };
  const Case cases[] = {
      {"BLOCKCOUNT?", 0, "3,1,1,2", 1},
      {"blockcount?\r\n", 0, "3,1,1,2", 1},
      {"SETBLOCK 2", 0, "Block Selected = 2", 2},
      {"SETBLOCK 3", 20, "", 2},  // a two-block engine needs its letter
      {"SETBLOCK 3 C", 20, "", 2},
      {"SETBLOCK 3 A", 0, "Block Selected = 3A", 3},
      {"SETBLOCK 3 b", 0, "Block Selected = 3B", 4},
      {"SETBLOCK 9", 20, "", 4},
      {"SETBLOCK", 20, "", 4},
      {"SETBLOCK -1", 20, "", 4},
      {"SETBLOCK 1 A", 0, "Block Selected = 1", 1},  // a single block takes no letter
      {"FOLDERS?", 0, "3,\"MAIN\",\"EMPTY\",\"PCR\"", 1},
      {"PROGRAMS? \"MAIN\"", 0, "1,\"ROOTP\"", 1},
      {"PROGRAMS? \"PCR\"", 0, "2,\"A1\",\"B2\"", 1},
      {"PROGRAMS? PCR", 0, "2,\"A1\",\"B2\"", 1},
      {"PROGRAMS? \"EMPTY\"", 0, "0", 1},
      {"PROGRAMS? \"NONE\"", 0, "", 1},
      // Names from the host never leave the program root.
      {"PROGRAMS? \"..\"", 0, "", 1},
      {"PROGRAMS? \"..\\..\"", 0, "", 1},
      {"PROGRAMS? \"C:\\MAIN\"", 0, "", 1},
      {"PROGRAMS? \"PCR/..\"", 0, "", 1},
      {"PROGRAMS? \"/etc\"", 0, "", 1},
      {"PROGRAMS?", 0, "", 1},
      {"BEEP", 0, "", 1},
      {"DOWNLOAD \"X\" 1", 0, "", 1},
      {"", 0, "", 1},
      // RUN lines that name nothing, or a name that is no program name.
      {"RUN", 20, "", 1},
      {"RUN \"\"", 20, "", 1},
      {"RUN ..\\..\\X", 20, "", 1},
      {"RUN \"A\\B\"", 20, "", 1},
      {"RUN \"C:X\"", 20, "", 1},
      {"RUN \"A\"B\",TEST,ON", 0, "", 1},  // quotes removed: "AB", a file that is not there
      {"RUN \"P1\",TEST", 20, "", 1},
      {"RUN \"P1\",TEST,O\"N", 20, "", 1},
      {"RUN \"P1\",,ON", 20, "", 1},
      {"RUN \"TOOLONGNAME\",TEST,ON", 20, "", 1},
  };
  for (const Case& c : cases) {
    std::string reply = "old";
    EXPECT_EQ(Interpret(c.line, reply), c.result) << c.line;
    EXPECT_EQ(reply, c.reply) << c.line;
    EXPECT_EQ(TheRemoteSession().target_block, c.target) << c.line;
  }
  // The selections reached the engines: unit 3, block B.
  const std::vector<std::string> texts = wire_.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "BLOCK B\n"), texts.end());
}

TEST_F(RemoteInterpreterTest, DisplaySetsTheLogLevel) {
  std::string reply;
  EXPECT_EQ(Interpret("DISPLAY 9", reply), 0);
  EXPECT_EQ(TheRemoteSession().log_level, 9);
  EXPECT_EQ(Interpret("DISPLAY 0", reply), 0);
  EXPECT_EQ(TheRemoteSession().log_level, 0);
  EXPECT_EQ(Interpret("DISPLAY 999", reply), 0);  // out of range: kept
  EXPECT_EQ(TheRemoteSession().log_level, 0);
  EXPECT_EQ(reply, "");
}

TEST_F(RemoteInterpreterTest, SerialNumberFromTheConfigurationFile) {
  struct Case {
    const char* file;  // nullptr: no file
    const char* reply;
  };
  const Case cases[] = {
      {nullptr, "0"},
      {"A 12\r\nrest", "A12"},
      {"12345", "12345"},
      {"123456\r\n", "0"},
      {"\r\n", "0"},
      {"1\x01" "2", "0"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Host("C:\\Tavo.cfg"));
    if (c.file != nullptr) {
      WriteFile("C:\\Tavo.cfg", c.file);
    }
    std::string reply;
    EXPECT_EQ(Interpret("SERIALNUM?", reply), 0);
    EXPECT_EQ(reply, c.reply) << (c.file ? c.file : "(none)");
  }
  std::string reply;
  WriteFile("C:\\Tavo.cfg", "12345");
  EXPECT_EQ(Interpret("SERIALNUM?", reply, 5), 0);  // does not fit: no reply
  EXPECT_EQ(reply, "");
}

TEST_F(RemoteInterpreterTest, ListsStopGrowingBeforeTheBufferEnds) {
  const std::vector<std::string> names = {"AAAA", "BBBB", "CCCC"};
  struct Case {
    int reply_max;
    const char* list;
  };
  // Each entry takes 7 characters; the list keeps 15 in reserve.
  const Case cases[] = {
      {100, "3,\"AAAA\",\"BBBB\",\"CCCC\""},
      {37, "3,\"AAAA\",\"BBBB\",\"CCCC\""},
      {36, "2,\"AAAA\",\"BBBB\""},
      {23, "1,\"AAAA\""},
      {22, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RemoteList(names, c.reply_max), c.list) << c.reply_max;
  }
}

// A start time long before any run of these tests.
constexpr std::time_t kEarlierRun = 1000;

TEST_F(RemoteInterpreterTest, RunsAProgramTheEngineHoldsOnTheTargetBlock) {
  std::string reply;
  ASSERT_EQ(Interpret("SETBLOCK 2", reply), 0);
  wire_.Clear();
  wire_.Reply("PROGRAM? \"P1\"\n", {"METHOD BLOCK;TEMP 95.0, 10;END"});
  wire_.Reply("BSR?\n", {"0"});
  Block(2).LocalProgram = 1;
  // The time of the block's previous run, which the new run must not keep.
  Block(2).StartTime = kEarlierRun;
  const std::time_t before = std::time(nullptr);
  EXPECT_EQ(Interpret("RUN \"P1\", TEST , ON", reply), 0);
  const std::vector<std::string> texts = wire_.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "RUN \"P1\",TEST,ON\n"), texts.end());
  EXPECT_EQ(Block(2).LocalProgram, 0);
  EXPECT_EQ(std::string(FieldView(Block(2).UserName)), "REMOTE");
  EXPECT_EQ(std::string(FieldView(Block(2).ProgramName)), "");
  EXPECT_GE(Block(2).StartTime, before);
}

// The start-up directory is outside the library: the host's programs are
// then those of the program root; once a file dialog has moved into a
// library folder, that folder's. A file outside the library is never run.
TEST_F(RemoteInterpreterTest, RunsAProgramFileOfTheCurrentLibraryFolder) {
  WriteFile("C:\\MAIN\\ROOTP.PRG", "METHOD BLOCK\r\nTEMP 95.0, 20;\r\nEND\r\n");
  WriteFile("C:\\MAIN\\PCR\\B2.PRG", "METHOD CALC\r\nTEMP 60.0, 20;\r\nEND\r\n");
  WriteFile("C:\\OUTSIDE.PRG", "METHOD BLOCK\r\nEND\r\n");
  struct Case {
    const char* current;
    const char* line;
    const char* folder;  // nullptr: nothing runs
    const char* program;
  };
  const Case cases[] = {
      {"C:\\", "RUN ROOTP", "C:\\MAIN", "ROOTP"},
      {"C:\\", "RUN \"rootp\"", "C:\\MAIN", "rootp"},
      {"C:\\", "RUN OUTSIDE", nullptr, ""},
      {"C:\\", "RUN B2", nullptr, ""},
      {"C:\\MAIN\\PCR", "RUN B2", "C:\\MAIN\\PCR", "B2"},
      {"C:\\MAIN\\PCR", "RUN ROOTP", nullptr, ""},
      {"C:\\MAIN", "RUN ROOTP", "C:\\MAIN", "ROOTP"},
      // The engine does not hold it: the file is run, on the run's own words.
      {"C:\\", "RUN \"ROOTP\",TEST,OFF", "C:\\MAIN", "ROOTP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " " + c.line);
    ASSERT_TRUE(platform::paths::SetCurrentDirectory(c.current));
    Block(2) = BlockInfo{};
    Block(2).Present = 1;
    Block(2).Unit = 2;
    Block(2).LidOn = 1;
    // What the block's previous run left: its start and control mode.
    Block(2).StartTime = kEarlierRun;
    Block(2).ControlMode = kControlProbe;
    TheRemoteSession().target_block = 2;
    const std::time_t before = std::time(nullptr);
    wire_.Clear();
    wire_.Reply("LID?\n", {"CLOSED"});
    wire_.Reply(ProgramListingText(ProgramNameOf(c.program)), {""});
    std::string reply;
    EXPECT_EQ(Interpret(c.line, reply), 0);
    EXPECT_EQ(reply, "");
    const std::vector<std::string> texts = wire_.Texts();
    const std::string run = RunProgramText(ProgramNameOf(c.program), true);
    if (c.folder == nullptr) {
      EXPECT_EQ(std::find(texts.begin(), texts.end(), "END\n"), texts.end());
      EXPECT_EQ(Block(2).LocalProgram, 0);
      EXPECT_EQ(Block(2).StartTime, kEarlierRun);
      continue;
    }
    const std::string download = "PROGRAM " + QuotedName(ProgramNameOf(c.program)) + "\n";
    const auto sent_download = std::find(texts.begin(), texts.end(), download);
    ASSERT_NE(sent_download, texts.end());
    EXPECT_NE(std::find(sent_download, texts.end(), run), texts.end());
    EXPECT_EQ(Block(2).LocalProgram, 1);
    EXPECT_EQ(std::string(FieldView(Block(2).UserName)), "REMOTE");
    EXPECT_EQ(std::string(FieldView(Block(2).ProgramName)), std::string(c.program) + ".PRG");
    EXPECT_EQ(std::string(FieldView(Block(2).FolderPath)), c.folder);
    EXPECT_GE(Block(2).RunNumber, 1);
    EXPECT_GE(Block(2).StartTime, before);
    EXPECT_EQ(Block(2).ControlMode, std::string(c.program) == "B2" ? kControlCalculated
                                                                   : kControlBlock);
  }
}

TEST_F(RemoteInterpreterTest, ProgramLineGoesToTheEngineAsItIs) {
  std::string reply;
  EXPECT_EQ(Interpret("PROGRAM \"NEW1\"\r\n", reply), 0);
  const std::vector<std::string> texts = wire_.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "PROGRAM \"NEW1\"\n");
}

TEST(RemoteLineClassTest, ClassifiesLinesWithAndWithoutSemicolons) {
  TheSettings().CheckSyntax = 1;
  struct Case {
    const char* line;
    int syntax;
    bool forward;
    bool query;
    int command_class;
  };
  const Case cases[] = {
      {"BLOCKTEMP?", 0, true, true, 5},
      {"PAUSE", 0, true, false, 5},
      {"BLOCKCOUNT?", 0, false, true, 5},
      {"SETBLOCK 1", 0, false, true, 5},
      {"DISPLAY 9", 0, false, false, 6},
      {"BLOCK A", 0, true, false, 8},
      {"UNIT1\r", 0, true, false, 9},
      {"NOSUCHWORD", 20, true, false, 9},
      {"BLOCKTEMP?;LIDTEMP?", 0, true, true, 5},   // stops at the first forwarded query
      {"PAUSE;BLOCKTEMP?", 0, true, true, 5},      // the rest is checked too
      {"PAUSE;RESUME", 0, true, false, 5},
      {"PAUSE;NOSUCHWORD", 20, true, false, 9},    // the last check decides
      {"NOSUCHWORD;PAUSE", 0, true, false, 5},
      {"BLOCKTEMP?;", 0, true, true, 5},
  };
  for (const Case& c : cases) {
    int semicolons = 0;
    for (const char* p = c.line; *p != '\0'; ++p) {
      semicolons += *p == ';' ? 1 : 0;
    }
    const RemoteLineClass found = ClassifyRemoteLine(c.line, semicolons);
    EXPECT_EQ(found.syntax, c.syntax) << c.line;
    EXPECT_EQ(found.forward, c.forward) << c.line;
    EXPECT_EQ(found.query, c.query) << c.line;
    EXPECT_EQ(found.command_class, c.command_class) << c.line;
  }
  ResetSettings();
}

}  // namespace
}  // namespace calvex
