/*
 * Tests the basic-mode subset of the program format. It covers the one-line step tokenizer
 * BasicStepTokens, whole-file reading with BasicRead, writing with BasicProgramText and
 * BasicWrite, the whole-file check BasicFitTest, and installing and round-tripping the shipped
 * template. Each test writes its input through the fixture's WriteFile and, where a bare name is
 * read, sets the current folder first. It then compares the program tables and the message texts
 * captured in capture_. The capture is cleared before each case, so MessageTexts shows only that
 * case's refusals.
 */
#include "frontend/programs/BasicMode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/programs/ProgramTestFixture.h"
#include "frontend/shell/Folders.h"

namespace calvex {
namespace {

using Strings = std::vector<std::string>;

// The expected message texts are compared whole, so any change to the wording the code under test
// gives must be made here too.
constexpr char kTempTooLong[] =
    "Duration of a Temp Step in Basic Mode Edit cannot exceed 99 minutes and 59 seconds";
constexpr char kGradTooLong[] =
    "Duration of a Gradient Step in Basic Mode Edit cannot exceed 99 minutes and 59 seconds";
constexpr char kNoLidSteps[] = "No Lid Steps allowed in Basic Mode Edit";
constexpr char kGotoTooEarly[] =
    "There must be at least two temp steps to use a GoTo in Basic Mode Edit";
constexpr char kTooManyGotos[] = "Too Many GoTo Steps. Only one GoTo allowed in Basic Mode Edit";
constexpr char kTooManySteps[] = "Too Many Steps. Six steps( 7 with a GoTo) is the max";

class BasicModeTest : public testing::ProgramFixture<> {};

// Each line is tokenized twice with store off, once silent and once with messages on, so the
// outcome is shown not to depend on messages.
TEST_F(BasicModeTest, StepTokenizer) {
  const struct {
    const char* line;
    bool passes;
    // The flags the call leaves behind. They start all true in the loop, so a false here shows the
    // call cleared it. Most lines clear all three, but each refused GOTO line keeps loop, except
    // "GOTO 0, 5;".
    StepTokenFlags flags;
    // Only the two duration-limit refusals give a message here, and only when messages is true.
    // Every other refusal is silent in this call.
    const char* message;
  } cases[] = {
      {"TEMP 95.0, 120;", true, {}, nullptr},
      {"temp 95.0, 120;\n", true, {}, nullptr},
      {"TEMP 95.0,120", true, {}, nullptr},
      {"Temp 95.0, 120;", false, {}, nullptr},
      {"TEMP 0, 30;", true, {}, nullptr},
      {"TEMP 105.0, 30;", true, {}, nullptr},
      {"TEMP 105.1, 30;", false, {}, nullptr},
      {"TEMP -1.0, 30;", false, {}, nullptr},
      {"TEMP 95.05, 30;", false, {}, nullptr},  // refused, not read as 0.0
      {"TEMP abc, 30;", false, {}, nullptr},
      {"TEMP 95.0, 0;", true, {}, nullptr},
      {"TEMP 95.0, 5999;", true, {}, nullptr},
      {"TEMP 95.0, 6000;", false, {}, kTempTooLong},
      {"TEMP 95.0, -5;", false, {}, nullptr},
      {"TEMP 95.0;", false, {}, nullptr},
      {"TEMP 95.0, 30;BEEP;", false, {}, nullptr},
      {"TEMP 95.0, 30;\r\n", false, {}, nullptr},  // a stray CR is a token
      {"GRAD 60, 84, 30;", true, {}, nullptr},
      {"grad 60, 60, 30;", true, {}, nullptr},
      {"GRAD 60, 85, 30;", false, {}, nullptr},
      {"GRAD 29, 40, 30;", false, {}, nullptr},
      {"GRAD 60, 59, 30;", false, {}, nullptr},
      {"GRAD 90, 106, 30;", false, {}, nullptr},
      {"GRAD 60.5, 70, 30;", false, {}, nullptr},
      {"GRAD 60, 70, 5999;", true, {}, nullptr},
      {"GRAD 60, 70, 6000;", false, {}, kGradTooLong},
      {"GRAD 60, 70;", false, {}, nullptr},
      {"GRAD 55, 65, 30;EXT 2;", false, {}, nullptr},  // the option is not dropped
      {"GOTO 2, 29;", true, {.loop = true}, nullptr},
      {"goto 1, 9999;", true, {.loop = true}, nullptr},
      {"GOTO 0, 5;", false, {}, nullptr},
      {"GOTO 2, 10000;", false, {.loop = true}, nullptr},
      {"GOTO 2, 0;", false, {.loop = true}, nullptr},
      {"GOTO 2;", false, {.loop = true}, nullptr},
      {"GOTO 2, 5, 1;", false, {.loop = true}, nullptr},
      {"LIDSTEP OPEN;", false, {.lid = true}, nullptr},
      {"lidstep", false, {.lid = true}, nullptr},
      {"END", true, {.end = true}, nullptr},
      {"end\n", true, {.end = true}, nullptr},
      {"END X", false, {.end = true}, nullptr},
      {"RAMP 1.0, 50.0;", false, {}, nullptr},
      {"", false, {}, nullptr},
      {" ;,\n", false, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    for (const bool messages : {false, true}) {
      capture_.Clear();
      BasicProgram program;
      // All flags start true, so each expected value shows what the call itself set, not what was
      // left over.
      StepTokenFlags flags{.lid = true, .loop = true, .end = true};
      // A result of 0 means the line is accepted. store=false means the line is only checked.
      EXPECT_EQ(BasicStepTokens(c.line, /*store=*/false, messages, program, flags) == 0, c.passes);
      EXPECT_EQ(flags.lid, c.flags.lid);
      EXPECT_EQ(flags.loop, c.flags.loop);
      EXPECT_EQ(flags.end, c.flags.end);
      EXPECT_EQ(MessageTexts(), messages && c.message ? Strings{c.message} : Strings{});
      // Even an accepted line must leave the program equal to a default one when store is false.
      EXPECT_EQ(program, BasicProgram{});  // nothing stored
    }
  }
}

// The calls share program and flags, so each call sees the tables the calls before it left. A GOTO
// is refused before any step exists, when its target is not before it, and on a step that already
// ends a loop.
TEST_F(BasicModeTest, StoringFillsTheTablesWithinTheirLimits) {
  BasicProgram program;
  StepTokenFlags flags;
  const auto store = [&](const char* line) {
    return BasicStepTokens(line, /*store=*/true, /*messages=*/false, program, flags);
  };
  EXPECT_EQ(store("GOTO 1, 5;"), 1);  // no step to end the loop
  EXPECT_EQ(store("TEMP 95.0, 5999;"), 0);
  EXPECT_EQ(store("GRAD 50, 65, 90;"), 0);
  EXPECT_EQ(store("GOTO 3, 5;"), 1);  // the loop's target lies after it
  EXPECT_EQ(store("GOTO 2, 5;"), 0);
  EXPECT_EQ(store("GOTO 1, 5;"), 1);  // that step already ends a loop
  EXPECT_EQ(store("END"), 0);
  EXPECT_EQ(program.step_count, 2);
  EXPECT_EQ(program.loop_count, 1);
  // 5999 seconds are kept as 99 minutes and 59 seconds (99*60+59). A hold's second temperature
  // stays 0.
  EXPECT_EQ(program.steps[0], (BasicTempStep{kBasicHold, 95.0f, 0.0f, 99, 59}));
  // 90 seconds are kept as 1 minute 30.
  EXPECT_EQ(program.steps[1], (BasicTempStep{kBasicGradient, 50.0f, 65.0f, 1, 30}));
  // The loop sits at index 1, under the second step that it follows. Its target, step 2, is kept
  // counted from zero as 1, and loops[0] stays default.
  EXPECT_EQ(program.loops[1], (BasicLoopStep{kBasicLoop, 1, 5}));
  EXPECT_EQ(program.loops[0], BasicLoopStep{});

  // Fills the table from the third step up to kBasicSteps, all accepted.
  for (int i = 2; i < kBasicSteps; ++i) {
    EXPECT_EQ(store("TEMP 4.0, 0;"), 0);
  }
  EXPECT_EQ(store("TEMP 4.0, 0;"), 1);  // a seventh step has no place
  // The refused step did not raise the count past the table size.
  EXPECT_EQ(program.step_count, kBasicSteps);
}

// Each case writes HEAD.PRG and reads it by bare name from C:\MAIN. The method line is matched in
// any case, and its mode word is kept as written but cut to nine characters ("BLOCKBLOCKBLOCK"
// gives "BLOCKBLOC"). An all-lower-case lid line is accepted and its mode upper-cased, while "Lid"
// is refused. OFF with TEMP or MIN values is refused. Only a bad method line and a lid line with
// no word give a message.
TEST_F(BasicModeTest, ReadsHeaderLines) {
  const struct {
    const char* name;
    std::string text;
    int result;
    // Empty whenever the method line is refused, so nothing of it is copied.
    const char* control_mode;
    const char* lid_mode;
    float lid_temp;
    float lid_min;
    Strings messages;
  } cases[] = {
      {"full lid line",
       "METHOD BLOCK\r\nLID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;"
       "LIDANGLE 100;\r\nEND\r\n",
       0,
       "BLOCK",
       "CONSTANT",
       100.0f,
       30.0f,
       {}},
      {"lower case",
       "method calc\nlid tracking;temp 5.0;min 25.0;\nend\n",
       0,
       "calc",
       "TRACKING",
       5.0f,
       25.0f,
       {}},
      {"lid off",
       "METHOD PROBE\r\nLID OFF;LIDFORCE 0;LIDANGLE 100;\r\nEND\r\n",
       0,
       "PROBE",
       "OFF",
       0.0f,
       0.0f,
       {}},
      {"calc lid", "METHOD BLOCK\r\nLID CALC;\r\nEND\r\n", 0, "BLOCK", "CALC", 0.0f, 0.0f, {}},
      {"long mode word",
       "METHOD BLOCKBLOCKBLOCK\r\nLID OFF;\r\n",
       0,
       "BLOCKBLOC",
       "OFF",
       0.0f,
       0.0f,
       {}},
      {"bad method",
       "METHD BLOCK\r\nLID OFF;\r\n",
       1,
       "",
       "",
       0.0f,
       0.0f,
       {"Invlid Method  \"METHD BLOCK\""}},
      {"no mode word",
       "METHOD\r\nLID OFF;\r\n",
       1,
       "",
       "",
       0.0f,
       0.0f,
       {"Invlid Method  \"METHOD\""}},
      {"empty file", "", 1, "", "", 0.0f, 0.0f, {"Invlid Method  \"\""}},
      {"no lid line", "METHOD BLOCK\r\n", 1, "BLOCK", "", 0.0f, 0.0f, {}},
      {"off with values",
       "METHOD BLOCK\r\nLID OFF;TEMP 100.0;MIN 30.0;\r\n",
       1,
       "BLOCK",
       "OFF",
       0.0f,
       0.0f,
       {}},
      {"mixed case lid", "METHOD BLOCK\r\nLid OFF;\r\n", 1, "BLOCK", "", 0.0f, 0.0f, {}},
      {"unknown lid mode", "METHOD BLOCK\r\nLID WARM;\r\n", 1, "BLOCK", "", 0.0f, 0.0f, {}},
      {"empty lid line",
       "METHOD BLOCK\r\n ;;\r\n",
       1,
       "BLOCK",
       "",
       0.0f,
       0.0f,
       {"Invalid Lid Mode  \" ;;\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    capture_.Clear();
    WriteFile("C:\\MAIN\\HEAD.PRG", c.text);
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
    BasicProgram program;
    // A leftover count that the read must clear, whatever its result.
    program.step_count = 3;  // cleared by the read
    EXPECT_EQ(BasicRead("HEAD.PRG", program), c.result);
    EXPECT_EQ(program.control_mode, c.control_mode);
    EXPECT_EQ(program.lid_mode, c.lid_mode);
    EXPECT_EQ(program.lid_temp, c.lid_temp);
    EXPECT_EQ(program.lid_min, c.lid_min);
    EXPECT_EQ(program.step_count, 0);
    EXPECT_EQ(MessageTexts(), c.messages);
  }
}

// Two fixed header lines come before each case's steps. Lines ending in LF alone are accepted. A
// refused line stops the read with the steps before it kept: the option case keeps one step, and a
// blank or stray-CR line keeps none. A missing END, or an END without a line end, still gives 0.
TEST_F(BasicModeTest, ReadStopsAtTheFirstLineOutsideTheSubset) {
  const struct {
    const char* name;
    std::string steps;
    int result;
    int step_count;
  } cases[] = {
      {"LF alone", "TEMP 95.0, 30;\nTEMP 55.0, 30;\nEND\n", 0, 2},
      {"blank line after the header", "\r\nTEMP 95.0, 30;\r\nEND\r\n", 1, 0},
      {"option", "TEMP 95.0, 30;\r\nTEMP 72.0, 30;BEEP;\r\nEND\r\n", 1, 1},
      {"no END", "TEMP 95.0, 30;\r\n", 0, 1},
      {"last line without line end", "TEMP 95.0, 30;\r\nEND", 0, 1},
      {"stray CR", "TEMP 95.0, 30;\r\r\nEND\r\n", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("C:\\MAIN\\STEPS.PRG", "METHOD BLOCK\r\nLID OFF;\r\n" + c.steps);
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
    BasicProgram program;
    EXPECT_EQ(BasicRead("STEPS.PRG", program), c.result);
    EXPECT_EQ(program.step_count, c.step_count);
  }
  // Only the first 99 lines are read.
  std::string many = "METHOD BLOCK\r\nLID OFF;\r\n";
  for (int i = 0; i < 97; ++i) {
    many += "END\r\n";
  }
  WriteFile("C:\\MAIN\\MANY.PRG", many + "BEEP\r\n");
  BasicProgram program;
  EXPECT_EQ(BasicRead("MANY.PRG", program), 0);
  WriteFile("C:\\MAIN\\MANY.PRG", many.substr(0, many.size() - 5) + "BEEP\r\n");  // one END fewer
  EXPECT_EQ(BasicRead("MANY.PRG", program), 1);
}

// A name with a parent reference, a folder part with either separator, or a drive prefix gives
// 9999 with no message. A bare name missing from the current folder gives 1 and one message, with
// the caption "File Open Error" and the name as its text.
TEST_F(BasicModeTest, ReadRefusesNamesOutsideTheFolderAndReportsMissingFiles) {
  ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\"));
  WriteFile("C:\\MAIN\\SUB\\A.PRG", "METHOD BLOCK\r\nLID OFF;\r\nEND\r\n");
  BasicProgram program;
  for (const char* name : {"..\\A.PRG", "MAIN\\SUB\\A.PRG", "MAIN/SUB/A.PRG", "C:A.PRG"}) {
    EXPECT_EQ(BasicRead(name, program), 9999) << name;
  }
  EXPECT_TRUE(capture_.Messages().empty());
  EXPECT_EQ(BasicRead("A.PRG", program), 1);
  ASSERT_EQ(capture_.Messages().size(), 1u);
  EXPECT_EQ(capture_.Messages()[0].caption, "File Open Error");
  EXPECT_EQ(capture_.Messages()[0].text, "A.PRG");
}

// BasicProgramText ends lines with LF, while BasicWrite writes CR LF. With a CALC lid no TEMP or
// MIN is written. Hold times are written in seconds (2 min 0 s gives 120). The lid and loop tables
// are indexed by the step they follow, and a loop's zero-based target 0 is written as 1.
TEST_F(BasicModeTest, WriterFormats) {
  BasicProgram program;
  program.control_mode = "CALC";
  program.lid_mode = "CALC";
  EXPECT_EQ(BasicProgramText(program), "METHOD CALC\nLID CALC;\nEND\n");

  program.control_mode = "BLOCK";
  program.lid_mode = "TRACKING";
  program.lid_temp = 5.0f;
  program.lid_min = 30.0f;
  program.steps[0] = {kBasicHold, 95.0f, 0.0f, 2, 0};
  program.steps[1] = {kBasicGradient, 55.0f, 65.0f, 0, 30};
  program.steps[2] = {kBasicHold, 4.0f, 0.0f, 0, 0};
  program.lids[0].action = kBasicLidClose;
  program.lids[2].action = kBasicLidOpen;
  program.loops[1] = {kBasicLoop, 0, 29};
  program.step_count = 3;
  program.loop_count = 1;
  program.lid_count = 2;
  EXPECT_EQ(BasicProgramText(program),
            "METHOD BLOCK\n"
            "LID TRACKING;TEMP 5.0;MIN 30.0;\n"
            "TEMP 95.0, 120;\n"
            "LIDSTEP CLOSE;\n"
            "GRAD 55, 65, 30;\n"
            "GOTO 1, 29;\n"
            "TEMP 4.0, 0;\n"
            "LIDSTEP OPEN;\n"
            "END\n");

  // Host gives the host path of an emulated one. A path in a folder that does not exist makes
  // BasicWrite return 1.
  std::filesystem::create_directories(Host("C:\\MAIN"));
  ASSERT_EQ(BasicWrite("C:\\MAIN\\OUT.PRG", program), 0);
  EXPECT_EQ(ReadFile("C:\\MAIN\\OUT.PRG"),
            "METHOD BLOCK\r\nLID TRACKING;TEMP 5.0;MIN 30.0;\r\nTEMP 95.0, 120;\r\n"
            "LIDSTEP CLOSE;\r\nGRAD 55, 65, 30;\r\nGOTO 1, 29;\r\nTEMP 4.0, 0;\r\n"
            "LIDSTEP OPEN;\r\nEND\r\n");
  EXPECT_EQ(BasicWrite("C:\\NOWHERE\\OUT.PRG", program), 1);
}

// BasicFitTest returns whether the whole file fits the subset and gives at most one message. A
// GOTO after END is still checked, while text after the last line end is not. A line's counted
// length includes its CR: "TEMP 95.0, 30;" is 14 characters, plus 125 blanks and the CR, making
// 140, which is refused.
TEST_F(BasicModeTest, FitTest) {
  const std::string head = "METHOD BLOCK\r\nLID CONSTANT;TEMP 100.0;MIN 30.0;\r\n";
  const std::string hold = "TEMP 95.0, 30;\r\n";
  const std::string end = "END\r\n";
  // n copies of the hold line.
  const auto holds = [&](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      text += hold;
    }
    return text;
  };
  const struct {
    const char* name;
    std::string text;
    bool basic;
    const char* message;
  } cases[] = {
      {"six holds", head + holds(6) + end, true, nullptr},
      {"seven holds", head + holds(7) + end, false, kTooManySteps},
      {"six holds and a loop", head + holds(3) + "GOTO 2, 29;\r\n" + holds(3) + end, true, nullptr},
      {"seven holds and a loop", head + holds(3) + "GOTO 2, 29;\r\n" + holds(4) + end, false,
       kTooManySteps},
      {"loop after one step", head + hold + "GOTO 1, 5;\r\n" + hold + end, false, kGotoTooEarly},
      {"two loops", head + holds(2) + "GOTO 1, 5;\r\n" + hold + "GOTO 3, 5;\r\n" + end, false,
       kTooManyGotos},
      {"loop to itself", head + holds(2) + "GOTO 3, 5;\r\n" + end, false, nullptr},
      {"loop to an END line", head + holds(2) + end + "GOTO 3, 5;\r\n", false, nullptr},
      {"seven holds without END", head + holds(7), false, kTooManySteps},
      {"loop with 10000 passes", head + holds(2) + "GOTO 1, 10000;\r\n" + end, false, nullptr},
      {"lid step", head + hold + "LIDSTEP OPEN;\r\n" + end, false, kNoLidSteps},
      {"beep", head + hold + "TEMP 72.0, 45;BEEP;\r\n" + end, false, nullptr},
      {"ramp", head + "RAMP 1.0, 50.0;\r\n" + end, false, nullptr},
      {"99:59", head + "TEMP 95.0, 5999;\r\n" + end, true, nullptr},
      {"100:00", head + "TEMP 95.0, 6000;\r\n" + end, false, kTempTooLong},
      {"gradient of 24", head + "GRAD 60, 84, 30;\r\n" + end, true, nullptr},
      {"gradient of 25", head + "GRAD 60, 85, 30;\r\n" + end, false, nullptr},
      {"LF alone", "METHOD BLOCK\nLID OFF;\nTEMP 95.0, 30;\nGRAD 60, 84, 30;\nEND\n", true,
       nullptr},
      {"blank line", head + "\r\n" + end, false, nullptr},
      {"a line of 140 characters", head + "TEMP 95.0, 30;" + std::string(125, ' ') + "\r\n" + end,
       false, nullptr},
      {"a line of 139 characters", head + "TEMP 95.0, 30;" + std::string(124, ' ') + "\r\n" + end,
       true, nullptr},
      {"text after the last line end", head + hold + "LIDSTEP OPEN;", true, nullptr},
      {"header only", head, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    capture_.Clear();
    WriteFile("C:\\MAIN\\FIT.PRG", c.text);
    EXPECT_EQ(BasicFitTest("C:\\MAIN\\FIT.PRG"), c.basic);
    EXPECT_EQ(MessageTexts(), c.message ? Strings{c.message} : Strings{});
  }
  capture_.Clear();
  // A missing file gives false and a message, not a read error code.
  EXPECT_FALSE(BasicFitTest("C:\\MAIN\\NONE.PRG"));
  EXPECT_EQ(MessageTexts(), Strings{"file not found"});
}

// Runs once with UsingDeskTopPC 0 and once with 1, since ChooseFolders places the template under a
// different folder for each. InstallTemplate writes the shipped text only where no template
// exists. Settings and folders are reset at the end so later tests see the default folders.
TEST_F(BasicModeTest, ShippedTemplateIsABasicProgramThatRoundTrips) {
  for (const int desktop : {0, 1}) {
    SCOPED_TRACE(desktop);
    TheSettings().UsingDeskTopPC = desktop;
    ChooseFolders(TheSettings());
    const std::string folder = desktop == 1 ? "C:\\KQR\\MAIN" : "C:\\MAIN";
    const std::string path = TemplateDirectory() + kTemplateFileName;
    EXPECT_EQ(path, desktop == 1 ? "\\kqr\\main\\TEMPLATE.TXT" : "\\main\\TEMPLATE.TXT");

    ASSERT_EQ(InstallTemplate(), 0);
    EXPECT_EQ(ReadFile(path), ShippedTemplateText());
    EXPECT_TRUE(BasicFitTest(path));

    // An empty name reads the template, from the program root.
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\"));
    BasicProgram program;
    // The empty name reads the template and leaves the current directory in its folder.
    ASSERT_EQ(BasicRead("", program), 0);
    // Both sides are compared as host paths, since TemplateDirectory spells the folder differently
    // from folder.
    EXPECT_EQ(Host(platform::paths::CurrentDirectory()), Host(folder));
    EXPECT_EQ(program.step_count, kBasicSteps);
    EXPECT_EQ(program.loop_count, 1);
    ASSERT_EQ(BasicWrite("C:\\COPY.TXT", program), 0);
    // Reading and writing back must give the shipped text byte for byte, CR LF line ends included.
    EXPECT_EQ(ReadFile("C:\\COPY.TXT"), ShippedTemplateText());

    // A template that is there is left alone.
    WriteFile(path, "METHOD CALC\r\nLID OFF;\r\nEND\r\n");
    ASSERT_EQ(InstallTemplate(), 0);
    EXPECT_EQ(ReadFile(path), "METHOD CALC\r\nLID OFF;\r\nEND\r\n");
  }
  EXPECT_TRUE(capture_.Messages().empty());
  ResetSettings();
  ChooseFolders(TheSettings());
}

}  // namespace
}  // namespace calvex
