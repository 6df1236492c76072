/*
 * Tests LID line parsing and the texts that the download and run of a program put on the link. The
 * LinkTest wire records each text with its time and answers queries registered with Reply.
 * DownloadTest adds a frame whose menu holds the eight "Block n Lid On" items and names it to the
 * link through LidMenuWindow, so the lid checks can be read back. RunTest adds a temporary drive
 * with the program root C:\MAIN, makes it the current folder and writes program files there, so
 * StartProgramRun reads real files. The cases check the order, timing and content of sent lines,
 * the lid flag and menu check, and the refusals that send no program.
 */
#include "frontend/link/ProgramDownload.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/link/BlockSelection.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/LinkServices.h"
#include "frontend/link/LinkTestFixture_test.h"
#include "frontend/link/SyntaxCheck.h"
#include "frontend/shell/MessageFunctions.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"

namespace calvex {
namespace {

namespace ui = platform::ui;
using Texts = std::vector<std::string>;

// Lines end in CR LF as in a file, and the LID line has LIDFORCE 3, which the mechanics line turns
// into 0.5.
const char kProgram[] =
    "METHOD BLOCK\r\n"
    "LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 3;LIDANGLE 90;\r\n"
    "TEMP 95.0, 120;\r\n"
    "TEMP 94.0, 15;EXT 2;\r\n"
    "GRAD 55, 65, 30;\r\n"
    "GOTO 2, 29;\r\n"
    "END\r\n";

// "LID" and "LID CALC" cover a line with no mode and one with no ";"; the lower-case line shows
// the mode is upper-cased.
TEST(LidLine, Parsing) {
  struct Case {
    const char* line;
    LidSettings want;
  } cases[] = {
      {"LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;",
       {"CONSTANT", "100.0", "30.0", "0", "100", true}},
      {"LID OFF;LIDFORCE 3;LIDANGLE 70;", {"OFF", "", "", "3", "70", true}},
      {"LID TRACKING;TEMP 5.0;MIN 30.0;", {"TRACKING", "5.0", "30.0", "", "", false}},
      {"LID OFF;", {"OFF", "", "", "", "", false}},
      {"lid off;", {"OFF", "", "", "", "", false}},
      {"LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 1;",
       {"CONSTANT", "100.0", "30.0", "1", "", false}},
      {"LID", {"", "", "", "", "", false}},
      {"LID CALC", {"CALC", "", "", "", "", false}},
  };
  for (const Case& c : cases) {
    const LidSettings lid = ParseLidLine(c.line);
    EXPECT_EQ(lid.mode, c.want.mode) << c.line;
    EXPECT_EQ(lid.temp, c.want.temp) << c.line;
    EXPECT_EQ(lid.min, c.want.min) << c.line;
    EXPECT_EQ(lid.force, c.want.force) << c.line;
    EXPECT_EQ(lid.angle, c.want.angle) << c.line;
    EXPECT_EQ(lid.has_mechanics, c.want.has_mechanics) << c.line;
  }
  EXPECT_TRUE(IsLidLine("LID OFF;"));
  EXPECT_TRUE(IsLidLine("lid off;"));
  // LIDSTEP starts with LID but is another command, so the space after LID matters.
  EXPECT_FALSE(IsLidLine("LIDSTEP OPEN;"));
  EXPECT_FALSE(IsLidLine("TEMP 95.0, 10;"));

  LidSettings lid = ParseLidLine("LID TRACKING;TEMP 5.0;MIN 30.0;LIDFORCE 3;LIDANGLE 80;");
  EXPECT_EQ(HotLidText(lid), "HOTLID \"TRACKING\", 5.0, 30.0;\n");
  EXPECT_EQ(LidMechanicsText(lid), "LIDFORCE 0.5;LIDANGLE 80\n");
  // Only the exact text "3" is mapped, so force "2" goes out unchanged.
  lid.force = "2";
  EXPECT_EQ(LidMechanicsText(lid), "LIDFORCE 2;LIDANGLE 80\n");
}

// The test's frame, as the program's start-up would name it to the link.
ui::WindowHandle g_lid_menu_window;

class DownloadTest : public testing::LinkTest<> {
 protected:
  DownloadTest() {
    AddBlock(1, 1, 0);
    AddBlock(2, 2, 2);
    TheLinkAddress().addressed_block = 0;
    ui::WindowSystem& ws = ui::System();
    ws.RegisterClass("FRAME_TEST",
                     [](const ui::Message& m) { return ui::System().DefaultProc(m); });
    ui::WindowParams params;
    params.class_name = "FRAME_TEST";
    frame_ = ws.CreateWindow(params);
    ui::Menu menu;
    // Eight items, ids kLidOnMenuFirst to kLidOnMenuFirst + 7, for blocks 1 to 8.
    for (int n = 1; n <= 8; ++n) {
      ui::MenuItem item;
      item.id = kLidOnMenuFirst + n - 1;
      item.text = "Block " + std::to_string(n) + " Lid On";
      menu.items.push_back(item);
    }
    ws.SetMenu(frame_, menu);
    g_lid_menu_window = frame_;
    // The captureless lambda reads the global, so SetLidOn checks items in this frame.
    TheLinkServices().LidMenuWindow = [] { return g_lid_menu_window; };
  }

  bool LidMenuChecked(int block) const {
    return ui::System().MenuItemState(frame_, kLidOnMenuFirst + block - 1)->checked;
  }

  ui::WindowHandle frame_;
};

TEST_F(DownloadTest, SendsTheProgramLineByLine) {
  // Registering the HOTLID answer lets the exchange succeed, so the mechanics line follows it.
  wire_.Reply("HOTLID \"CONSTANT\", 100.0, 30.0;\n", {"CONSTANT,100.0,30.0"});
  const std::uint64_t start = Now();
  EXPECT_EQ(DownloadProgram(1, "PCR1.PRG", kProgram), 0);
  EXPECT_EQ(wire_.Texts(), (Texts{
                               "PROGRAM \"PCR1\"\n",
                               "METHOD BLOCK\n",
                               "TEMP 95.0, 120;",
                               "TEMP 94.0, 15;EXT 2;",
                               "GRAD 55, 65, 30;",
                               "GOTO 2, 29;",
                               "END",
                               "HOTLID \"CONSTANT\", 100.0, 30.0;\n",
                               "LIDFORCE 0.5;LIDANGLE 90\n",
                           }));
  // 50 ms after each step line, 200 ms after the last.
  std::vector<std::uint64_t> times;
  for (const auto& event : wire_.Events()) {
    times.push_back(event.time_ms - start);
  }
  // Trace: PROGRAM, METHOD and the first step go at 0, and the other four steps follow 50 ms apart
  // up to 200. END's 50 ms pause and the 200 ms after-program pause put HOTLID at 450. The 100 ms
  // to the mechanics line pass in the exchange on the test wire.
  EXPECT_EQ(times, (std::vector<std::uint64_t>{0, 0, 0, 50, 100, 150, 200, 450, 550}));
  EXPECT_EQ(Block(1).LidOn, 1);
  EXPECT_TRUE(LidMenuChecked(1));
}

TEST_F(DownloadTest, LidOffClearsTheLidAndSendsNoHotLid) {
  Block(2).LidOn = 1;
  // Block 2's item is kLidOnMenuFirst + 1; it starts checked so that clearing it shows.
  ui::System().CheckMenuItem(frame_, kLidOnMenuFirst + 1, true);
  const char program[] =
      "METHOD CALC\n"
      "LID OFF;LIDFORCE 2;LIDANGLE 100;\n"
      "TEMP 4.0, 0;\n"
      "END\n";
  EXPECT_EQ(DownloadProgram(2, "HOLD.PRG", program), 0);
  // LID OFF sends no HOTLID, but LIDFORCE 2 and LIDANGLE 100 still send the mechanics line.
  EXPECT_EQ(wire_.Texts(), (Texts{"PROGRAM \"HOLD\"\n", "METHOD CALC\n", "TEMP 4.0, 0;", "END",
                                  "LIDFORCE 2;LIDANGLE 100\n"}));
  EXPECT_EQ(Block(2).LidOn, 0);
  EXPECT_FALSE(LidMenuChecked(2));
}

// The METHOD case cuts "METHOD " and 80 X to 70 characters, 7 + 63. The LID OFF and no-lid cases
// send no HOTLID, and the lower-case case shows a LID line is found in any case while steps go out
// as written.
TEST_F(DownloadTest, Variants) {
  struct Case {
    const char* what;
    std::string text;
    Texts want;
  } cases[] = {
      {"the short lid line of the basic editor sends no lid mechanics",
       "METHOD BLOCK\nLID TRACKING;TEMP 5.0;MIN 30.0;\nTEMP 95.0, 10;\nEND\n",
       {"PROGRAM \"P\"\n", "METHOD BLOCK\n", "TEMP 95.0, 10;", "END",
        "HOTLID \"TRACKING\", 5.0, 30.0;\n"}},
      {"a last line without its line feed is not sent",
       "METHOD BLOCK\nLID OFF;\nTEMP 95.0, 10;\nEND",
       {"PROGRAM \"P\"\n", "METHOD BLOCK\n", "TEMP 95.0, 10;"}},
      {"the METHOD line is cut to 70 characters",
       "METHOD " + std::string(80, 'X') + "\nLID OFF;\nEND\n",
       {"PROGRAM \"P\"\n", "METHOD " + std::string(63, 'X') + "\n", "END"}},
      {"empty lines are not sent",
       "METHOD BLOCK\nLID OFF;\n\nTEMP 95.0, 10;\n\nEND\n",
       {"PROGRAM \"P\"\n", "METHOD BLOCK\n", "TEMP 95.0, 10;", "END"}},
      {"a second line that is no LID line is a step",
       "METHOD BLOCK\nTEMP 95.0, 10;\nEND\n",
       {"PROGRAM \"P\"\n", "METHOD BLOCK\n", "TEMP 95.0, 10;", "END"}},
      {"lower-case lines go as written",
       "method block\nlid off;\ntemp 95.0, 10;\nend\n",
       {"PROGRAM \"P\"\n", "method block\n", "temp 95.0, 10;", "end"}},
  };
  // Only the TRACKING query has an answer; the first case needs it, and the others send no HOTLID.
  wire_.Reply("HOTLID \"TRACKING\", 5.0, 30.0;\n", {"TRACKING,5.0,30.0"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wire_.Clear();
    // Every case downloads to block 1 as "P.PRG", so each begins with PROGRAM "P".
    EXPECT_EQ(DownloadProgram(1, "P.PRG", c.text), 0);
    EXPECT_EQ(wire_.Texts(), c.want);
  }
}

TEST_F(DownloadTest, ASecondLineThatIsNoLidLineLeavesTheLidAlone) {
  Block(1).LidOn = 1;
  DownloadProgram(1, "P.PRG", "METHOD BLOCK\nTEMP 95.0, 10;\nEND\n");
  EXPECT_EQ(Block(1).LidOn, 1);
}

TEST_F(DownloadTest, SendLidCommandOffSendsNoHotLid) {
  // With SendLidCommand cleared the HOTLID exchange is skipped, yet the mechanics line is still
  // the last text.
  Block(1).SendLidCommand = 0;
  DownloadProgram(1, "PCR1.PRG", kProgram);
  const Texts texts = wire_.Texts();
  EXPECT_EQ(texts.back(), "LIDFORCE 0.5;LIDANGLE 90\n");
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.rfind("HOTLID", 0) == 0; }),
            0);
}

TEST_F(DownloadTest, AFailureSendsNoLidMechanics) {
  // The HOTLID exchange gets no answer.
  EXPECT_EQ(DownloadProgram(1, "PCR1.PRG", kProgram), 10);
  EXPECT_EQ(wire_.Texts().back(), "HOTLID \"CONSTANT\", 100.0, 30.0;\n");

  // Once the answer is registered, the same download returns 0 and ends with the mechanics line.
  wire_.Reply("HOTLID \"CONSTANT\", 100.0, 30.0;\n", {"CONSTANT,100.0,30.0"});
  wire_.Clear();
  EXPECT_EQ(DownloadProgram(1, "PCR1.PRG", kProgram), 0);
  EXPECT_EQ(wire_.Texts().back(), "LIDFORCE 0.5;LIDANGLE 90\n");
}

TEST_F(DownloadTest, ASyntaxErrorSendsNothing) {
  ScopedMessageCapture capture;
  Block(1).LidOn = 1;
  // The misspelt TMEP fails the check, so no text goes out and the message names the line. LidOn
  // stays 1 because the check comes before the LID line is read.
  EXPECT_EQ(DownloadProgram(1, "PCR1.PRG", "METHOD BLOCK\r\nLID OFF;\r\nTMEP 95.0, 10;\r\nEND\r\n"),
            kSyntaxError);
  EXPECT_TRUE(wire_.Events().empty());
  EXPECT_EQ(capture.LastText(), "  Syntax Error !!!\n Illegal command = \"TMEP 95.0, 10;\"");
  EXPECT_EQ(Block(1).LidOn, 1);
}

// Runs of program files from the program root "C:\MAIN" on a drive of the
// test's own.
class RunTest : public DownloadTest {
 protected:
  RunTest() {
    // The drive holds C:\MAIN\SUB and C:\OTHER, and C:\MAIN is both the current folder and the
    // program root. The answers let the lid read, the HOTLID exchange and the listing query
    // succeed.
    EXPECT_TRUE(drive_.Valid());
    platform::paths::SetCurrentDirectory("C:\\MAIN");
    wire_.Reply("LID?\n", {"CLOSED"});
    wire_.Reply("HOTLID \"CONSTANT\", 100.0, 30.0;\n", {"CONSTANT,100.0,30.0"});
    wire_.Reply("PROGRAM? \"PCR1\"\n", {"\"PCR1\",BLOCK,5"});
    Write("MAIN/PCR1.PRG", kProgram);
  }
  void Write(const std::string& path, const std::string& text) {
    // Paths are relative to the drive's host root with '/' separators, such as MAIN/PCR1.PRG.
    std::ofstream(root_ / path, std::ios::binary) << text;
  }

  platform::paths::ScopedTempDrive drive_{"run-test", {"C:\\MAIN\\SUB", "C:\\OTHER"}};
  const std::filesystem::path root_{drive_.Root()};
};

TEST_F(RunTest, DownloadsAndRuns) {
  // Block 1 starts with IsIncubate 1 and RepliesSinceStart 4, so their reset by the run shows.
  Block(1).IsIncubate = 1;
  Block(1).RepliesSinceStart = 4;
  EXPECT_EQ(StartProgramRun("PCR1.PRG", 1), 0);
  const Texts texts = wire_.Texts();
  ASSERT_GE(texts.size(), 4u);
  // UNIT1 and then the lid query come before the download; RUN is second last because the PROGRAM?
  // listing query follows after the hold.
  EXPECT_EQ(texts[0], "UNIT1\r");
  EXPECT_EQ(texts[1], "LID?\n");
  EXPECT_EQ(texts[2], "PROGRAM \"PCR1\"\n");
  EXPECT_EQ(texts[texts.size() - 2], "RUN \"PCR1\", TEST, ON\n");
  EXPECT_EQ(texts.back(), "PROGRAM? \"PCR1\"\n");
  EXPECT_EQ(Block(1).ProgramRun, 1);
  EXPECT_EQ(Block(1).IsIncubate, 0);
  EXPECT_EQ(Block(1).RepliesSinceStart, 0);
  // No lock errors and a free link owner show the hold was released.
  EXPECT_EQ(wire_.LockErrors(), 0);
  EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);
}

TEST_F(RunTest, ALidOffProgramRunsWithTheLidOff) {
  Block(2).LidOn = 1;  // switched on from the menu
  // The lower-case file name inside SUB makes the engine name "off", and an empty answer is
  // registered for its listing query.
  Write("MAIN/SUB/OFF.PRG", "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 10;\r\nEND\r\n");
  wire_.Reply("PROGRAM? \"off\"\n", {""});
  EXPECT_EQ(StartProgramRun("SUB\\off.prg", 2), 0);
  const Texts texts = wire_.Texts();
  // LidOn was 1, but the LID OFF line clears it before the run, so the RUN line ends in OFF.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "RUN \"off\", TEST, OFF\n"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "PROGRAM \"off\"\n"), texts.end());
  EXPECT_EQ(Block(2).LidOn, 0);
}

// Each case resets the lid answer and the wire. No text may start with RUN or PROGRAM, which also
// rules out the PROGRAM? listing query, and block 1's ProgramRun must stay 0 with the link free
// afterwards.
TEST_F(RunTest, Refusals) {
  Write("MAIN/EMPTY.PRG", "");
  Write("OTHER/OUT.PRG", kProgram);
  Write("MAIN/BAD.PRG", "METHOD BLOCK\nLID OFF;\nTMEP 1, 2;\nEND\n");
  struct Case {
    const char* what;
    const char* file;
    int block;
    std::vector<std::string> lid;
    int want;
    const char* message;  // nullptr: none
    bool sends_program;
  } cases[] = {
      {"lid state unknown", "PCR1.PRG", 1, {"WHATEVER"}, kCannotRun, nullptr, false},
      {"lid state not read", "PCR1.PRG", 1, {}, kCannotRun, nullptr, false},
      {"missing file", "NONE.PRG", 1, {"OPEN"}, kCannotRun, nullptr, false},
      {"a folder", "SUB", 1, {"OPEN"}, kCannotRun, nullptr, false},
      {"empty file", "EMPTY.PRG", 1, {"OPEN"}, kCannotRun, "Program Error: Length < 1 !!!", false},
      {"outside the program root", "..\\OTHER\\OUT.PRG", 1, {"OPEN"}, kCannotRun, nullptr, false},
      {"absolute outside the root", "C:\\OTHER\\OUT.PRG", 1, {"OPEN"}, kCannotRun, nullptr, false},
      {"no such block", "PCR1.PRG", 9, {"OPEN"}, kBlockNumberTooHigh, nullptr, false},
      {"syntax error: nothing runs",
       "BAD.PRG",
       1,
       {"OPEN"},
       kSyntaxError,
       "  Syntax Error !!!\n Illegal command = \"TMEP 1, 2;\"",
       false},
  };
  // An empty answer list leaves LID? unanswered, and "WHATEVER" names no lid state. Block 9 is
  // refused before the lid is read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedMessageCapture capture;
    wire_.Reply("LID?\n", c.lid);
    wire_.Clear();
    Block(1).ProgramRun = 0;
    EXPECT_EQ(StartProgramRun(c.file, c.block), c.want);
    const Texts texts = wire_.Texts();
    for (const std::string& text : texts) {
      EXPECT_EQ(text.rfind("RUN", 0), std::string::npos) << text;
      EXPECT_EQ(text.rfind("PROGRAM", 0), std::string::npos) << text;
    }
    // A case with no message expects the capture to hold nothing.
    EXPECT_EQ(capture.LastText(), c.message == nullptr ? "" : c.message);
    EXPECT_EQ(Block(1).ProgramRun, 0);
    EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);
    EXPECT_EQ(wire_.LockErrors(), 0);
  }
}

// Relative, nested and absolute paths inside C:\MAIN pass. Refused are a parent folder, a sibling
// sharing only the prefix (MAINX), the drive root, a rooted path, "..", the empty name and a path
// climbing out through SUB.
TEST(ProgramFilePath, StaysInsideTheProgramRoot) {
  platform::paths::ScopedTempDrive drive("root-test", {"C:\\MAIN"});
  ASSERT_TRUE(drive.Valid());
  platform::paths::SetCurrentDirectory("C:\\MAIN");
  struct Case {
    const char* file;
    bool inside;
  } cases[] = {
      {"A.PRG", true},
      {"SUB\\A.PRG", true},
      {"C:\\MAIN\\A.PRG", true},
      {"..\\A.PRG", false},
      {"..\\MAINX\\A.PRG", false},
      {"C:\\A.PRG", false},
      {"\\etc\\passwd", false},
      {"..", false},
      {"", false},
      {"SUB\\..\\..\\A.PRG", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!ProgramFileHostPath(c.file).empty(), c.inside) << c.file;
  }
}

}  // namespace
}  // namespace calvex
