/*
 * Checks the program text functions against the rules in ProgramText.h. It covers how a line's
 * kind is read, how step numbers are added and removed, and a file loaded into the line list and
 * saved back. It also covers the file size limits, open errors, how loaded lines are cut, refused
 * saves, the control mode of entry 0 and the step line syntax test. The fixture gives drive paths,
 * a line list and captured message boxes. Most list tests put a stale entry in first, so that a
 * load is seen to clear the list.
 */
#include "frontend/programs/ProgramText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/programs/ProgramTestFixture.h"

namespace calvex {
namespace {

using testing::kExampleProgram;
using Strings = std::vector<std::string>;

// What kExampleProgram loads to. Entries 0 and 1 are unnumbered, and entry k from 2 on has k - 1
// in front, so END at entry 8 reads "7. END".
const Strings kExampleList = {
    "METHOD BLOCK",
    "LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;",
    "1. TEMP 95.0, 120;",
    "2. TEMP 94.0, 15;EXT 2;",
    "3. GRAD 55, 65, 30;",
    "4. TEMP 72.0, 45;INC 0.5;BEEP;",
    "5. GOTO 2, 29;",
    "6. TEMP 4.0, 0;",
    "7. END",
};

// Only the first word counts. "LID;" is kNone because its word is "LID;", a leading blank makes
// the word empty, and any line starting with "E" counts as END.
TEST(LineKindTest, FirstWordDecides) {
  const struct {
    const char* line;
    ProgramLineKind kind;
  } cases[] = {
      {"METHOD BLOCK", ProgramLineKind::kMethod},
      {"METHOD", ProgramLineKind::kMethod},
      {"LID OFF;", ProgramLineKind::kLid},
      {"LID;", ProgramLineKind::kNone},
      {"TEMP 95.0, 30;", ProgramLineKind::kTemp},
      {"GRAD 55, 65, 30;", ProgramLineKind::kGrad},
      {"GOTO 2, 29;", ProgramLineKind::kGoto},
      {"RAMP 1.0, 50.0;", ProgramLineKind::kRamp},
      {"LIDSTEP OPEN;", ProgramLineKind::kLidStep},
      {"END", ProgramLineKind::kEnd},
      {"EXT 5;", ProgramLineKind::kEnd},  // an "E" is enough
      {"temp 95.0, 30;", ProgramLineKind::kNone},
      {"TEMPERATURE 95", ProgramLineKind::kNone},
      {" TEMP 95.0, 30;", ProgramLineKind::kNone},
      {"", ProgramLineKind::kNone},
      {"TEMPTEMPTEMPTEMPTEMPTEMP 1", ProgramLineKind::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LineKindOf(c.line), c.kind) << c.line;
  }
}

// Only the first "." counts, so "95.0" in a TEMP line survives. "3." gives "" because the
// character dropped after the dot is not there.
TEST(StepNumberTest, RemovedUpToTheCharacterAfterTheFirstDot) {
  const struct {
    const char* entry;
    const char* line;
  } cases[] = {
      {"1. TEMP 95.0, 30;", "TEMP 95.0, 30;"},
      {"12. END", "END"},
      {"END", "END"},  // no number: kept whole
      {"3.", ""},
      {"3. ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StepNumberRemoved(c.entry), c.line) << c.entry;
  }
  EXPECT_EQ(NumberedLine(12, "END"), "12. END");
}

class ProgramTextTest : public testing::ProgramFixture<> {};

// A file loaded and saved again must match byte for byte. Two names in the folder (PCR.PRG and
// COPY.PRG) show that the new file written beside the old one was renamed away.
TEST_F(ProgramTextTest, ExampleProgramLoadsNumberedAndSavesBackByteForByte) {
  WriteFile("C:\\MAIN\\PCR.PRG", kExampleProgram);
  ASSERT_EQ(LoadProgramFile("C:\\MAIN\\PCR.PRG", line_list_), kProgramOk);
  EXPECT_EQ(Items(line_list_), kExampleList);

  ASSERT_EQ(SaveProgramList(line_list_, "C:\\MAIN\\COPY.PRG"), kProgramOk);
  EXPECT_EQ(ReadFile("C:\\MAIN\\COPY.PRG"), kExampleProgram);
  // Saved over itself, and found without regard to case.
  ASSERT_EQ(SaveProgramList(line_list_, "c:\\main\\pcr.prg"), kProgramOk);
  EXPECT_EQ(ReadFile("C:\\MAIN\\PCR.PRG"), kExampleProgram);
  EXPECT_EQ(Names("C:\\MAIN").size(), 2u);  // no new file left beside them
  EXPECT_TRUE(capture_.Messages().empty());
}

// The cases sit on both sides of each limit. 7 bytes is too small and the file is deleted. 8 bytes
// is just "METHOD\r\n". 31999 passes, and its padding after the last LF is ignored, so the list
// holds only "METHOD". 32000 is refused but the file is kept.
TEST_F(ProgramTextTest, FileSizeLimits) {
  const struct {
    std::size_t size;
    int result;
    bool kept;
    const char* message;
    Strings items;
  } cases[] = {
      {7,
       kProgramTooSmall,
       false,
       "Illegal File. This will be deleted",
       {"Illegal file format error 1"}},
      {8, kProgramOk, true, nullptr, {"METHOD"}},
      {31999, kProgramOk, true, nullptr, {"METHOD"}},
      {32000, kProgramTooBig, true, "File Too Big to Open", {}},
      {100000, kProgramTooBig, true, "File Too Big to Open", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    capture_.Clear();
    std::string bytes = "METHOD\r\n";
    bytes.resize(c.size, 'x');
    // Seven bytes cannot hold "METHOD\r\n" whole, so the small file is all filler.
    if (c.size < 8) {
      bytes = std::string(c.size, 'x');
    }
    WriteFile("C:\\MAIN\\SIZE.PRG", bytes);
    SetItems(line_list_, {"stale entry"});
    EXPECT_EQ(LoadProgramFile("C:\\MAIN\\SIZE.PRG", line_list_), c.result);
    EXPECT_EQ(Exists("C:\\MAIN\\SIZE.PRG"), c.kept);
    EXPECT_EQ(Items(line_list_), c.items);
    EXPECT_EQ(MessageTexts(), c.message ? Strings{c.message} : Strings{});
  }
}

// A missing file, a folder and an empty path all clear the list and show the path itself as the
// box text.
TEST_F(ProgramTextTest, UnopenableFileNamesItselfInAFileOpenErrorBox) {
  for (const char* path : {"C:\\MAIN\\NONE.PRG", "C:\\MAIN", ""}) {
    SCOPED_TRACE(path);
    capture_.Clear();
    WriteFile("C:\\MAIN\\OTHER.PRG", kExampleProgram);  // makes the folder
    SetItems(line_list_, {"stale entry"});
    EXPECT_EQ(LoadProgramFile(path, line_list_), kProgramOpenError);
    EXPECT_TRUE(Items(line_list_).empty());
    ASSERT_EQ(capture_.Messages().size(), 1u);
    EXPECT_EQ(capture_.Messages()[0].caption, "File Open Error");
    EXPECT_EQ(capture_.Messages()[0].text, path);
  }
}

TEST_F(ProgramTextTest, LinesAreCutCleanedAndNumbered) {
  // sizeof - 1 drops only the closing NUL. The NUL after "END\r\n" stays in the string, so the
  // TEMP line after it must not load.
  static constexpr char kWithNul[] = "METHOD BLOCK\r\nLID OFF;\r\nEND\r\n\0TEMP 1.0, 1;\r\n";
  const std::string long_line(150, 'A');
  const struct {
    const char* name;
    std::string text;
    Strings items;
  } cases[] = {
      {"LF alone keeps every character",
       "METHOD BLOCK\nLID OFF;\nTEMP 95.0, 30;\nEND\n",
       {"METHOD BLOCK", "LID OFF;", "1. TEMP 95.0, 30;", "2. END"}},
      {"blank lines are skipped",
       "\r\nMETHOD BLOCK\r\n\r\n\nLID OFF;\r\n\r\nEND\r\n",
       {"METHOD BLOCK", "LID OFF;", "1. END"}},
      {"a long line keeps its first 100 characters",
       "METHOD BLOCK\r\nLID OFF;\r\n" + long_line + "\r\nEND\r\n",
       {"METHOD BLOCK", "LID OFF;", "1. " + long_line.substr(0, 100), "2. END"}},
      {"a line of 99 characters and CR",
       "METHOD BLOCK\r\nLID OFF;\r\n" + long_line.substr(0, 99) + "\r\n",
       {"METHOD BLOCK", "LID OFF;", "1. " + long_line.substr(0, 99)}},
      {"text after the last LF is ignored",
       "METHOD BLOCK\r\nLID OFF;\r\nEND",
       {"METHOD BLOCK", "LID OFF;"}},
      {"a NUL ends the text",
       std::string(kWithNul, sizeof kWithNul - 1),
       {"METHOD BLOCK", "LID OFF;", "1. END"}},
      {"only a CR is cut", "METHOD BLOCK\r\r\n", {"METHOD BLOCK\r"}},
      {"nothing", "", {}},
  };
  // "a long line" gives 150 characters cut to 100; with "1. " in front the entry is 103
  // characters, under the list limit of 140. "only a CR is cut" keeps the first of two CRs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetItems(line_list_, {"stale entry"});
    LoadProgramText(c.text, line_list_);
    EXPECT_EQ(Items(line_list_), c.items);
  }
}

// An empty list is refused before any file is made, an empty path is refused, and a folder that
// does not exist gives a write error.
TEST_F(ProgramTextTest, SaveRefusesNothingAndLeavesTheOldFileWhenItCannotWrite) {
  EXPECT_EQ(SaveProgramList(line_list_, "C:\\MAIN\\EMPTY.PRG"), kProgramRefused);
  EXPECT_FALSE(Exists("C:\\MAIN\\EMPTY.PRG"));

  SetItems(line_list_, {"METHOD BLOCK", "LID OFF;", "1. END"});
  EXPECT_EQ(SaveProgramList(line_list_, ""), kProgramRefused);
  EXPECT_EQ(SaveProgramList(line_list_, "C:\\NOWHERE\\A.PRG"), kProgramWriteError);

  // A program that cannot be replaced (its name is taken by a folder with
  // something in it) stays as it was, and nothing is left beside it.
  WriteFile("C:\\MAIN\\BUSY.PRG\\INSIDE.TXT", "x");
  // The rename onto a folder with contents fails. The folder's file is untouched, and only
  // BUSY.PRG is left in MAIN, so the new file was not left behind.
  EXPECT_EQ(SaveProgramList(line_list_, "C:\\MAIN\\BUSY.PRG"), kProgramWriteError);
  EXPECT_EQ(ReadFile("C:\\MAIN\\BUSY.PRG\\INSIDE.TXT"), "x");
  EXPECT_EQ(Names("C:\\MAIN"), Strings{"BUSY.PRG"});

  // Entries without a number are written as they are.
  SetItems(line_list_, {"METHOD BLOCK", "LID OFF;", "END"});
  // "END" has no ".", so StepNumberRemoved gives it back whole.
  ASSERT_EQ(SaveProgramList(line_list_, "C:\\MAIN\\A.PRG"), kProgramOk);
  EXPECT_EQ(ReadFile("C:\\MAIN\\A.PRG"), "METHOD BLOCK\r\nLID OFF;\r\nEND\r\n");
}

// "METHOD BLOCK" is 12 characters. With 18 trailing blanks it makes 30 and still reads as BLOCK;
// with 19 it makes 31 and is refused. Lower case, a longer word or no word gives 9999.
TEST_F(ProgramTextTest, ControlModeOfEntryZero) {
  const struct {
    Strings items;
    int mode;
  } cases[] = {
      {{"METHOD CALC", "LID OFF;"}, 0},
      {{"METHOD BLOCK"}, 1},
      {{"METHOD PROBE"}, 2},
      {{"METHOD block"}, 9999},
      {{"METHOD BLOCKS"}, 9999},
      {{"METHOD"}, 9999},
      {{}, 9999},
      {{"METHOD BLOCK" + std::string(18, ' ')}, 1},     // 30 characters
      {{"METHOD BLOCK" + std::string(19, ' ')}, 9999},  // 31 characters
  };
  for (const auto& c : cases) {
    SetItems(line_list_, c.items);
    EXPECT_EQ(ControlModeOfList(line_list_), c.mode) << (c.items.empty() ? "" : c.items[0]);
  }
}

// The line is upper-cased in place even when it fails, as "goto 2, 29, 3;" shows. GOTO passes with
// two arguments and fails with one or three. With CheckSyntax at 0 the unknown HOLD passes.
TEST_F(ProgramTextTest, StepLineSyntaxTest) {
  const struct {
    const char* line;
    int check_syntax;
    bool passes;
    const char* upper;
  } cases[] = {
      {"temp 95.0, 30;", 1, true, "TEMP 95.0, 30;"},
      {"TEMP 95.0, 30;INC 0.5;RATE 1.0;EXT 2;BEEP;", 1, true, nullptr},
      {"GOTO 2, 29;", 1, true, nullptr},
      {"goto 2, 29, 3;", 1, false, "GOTO 2, 29, 3;"},
      {"GOTO 2;", 1, false, nullptr},
      {"HOLD 95.0, 30;", 1, false, nullptr},
      {"HOLD 95.0, 30;", 0, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    capture_.Clear();
    TheSettings().CheckSyntax = c.check_syntax;
    std::string line = c.line;
    EXPECT_EQ(StepLineSyntaxTest(line) == 0, c.passes);
    EXPECT_EQ(MessageTexts(), c.passes ? Strings{} : Strings{"Syntax Error"});
    if (c.upper != nullptr) {
      EXPECT_EQ(line, c.upper);
    }
  }
}

}  // namespace
}  // namespace calvex
