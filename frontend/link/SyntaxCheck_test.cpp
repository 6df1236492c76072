#include "frontend/link/SyntaxCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/link/CommandTable.h"
#include "frontend/link/LinkReset.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"

namespace calvex {
namespace {

using SyntaxCheckTest = testing::FreshStateTest<ResetLinkFloor>;

TEST_F(SyntaxCheckTest, OneLine) {
  struct Case {
    const char* line;
    int want;
  } cases[] = {
      // Program lines as the editors write them.
      {"METHOD BLOCK", 0},
      {"LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;", 0},
      {"TEMP 95.0, 120;", 0},
      {"TEMP 94.0, 15;EXT 2;", 0},
      {"GRAD 55, 65, 30;", 0},
      {"GOTO 2, 29;", 0},
      {"RAMP 1.0, 40.0;BEEP", 0},
      {"LIDSTEP CLOSE;FORCE 3;", 0},
      {"END", 0},
      // Lower case passes: the line is turned to upper case first.
      {"method block", 0},
      {"temp 95.0, 120;", 0},
      {"Proceed", 0},
      // Unknown words.
      {"TEMPERATURE 95", kSyntaxError},
      {"", kSyntaxError},
      {"   ", kSyntaxError},
      {"END;", kSyntaxError},
      {"ENDMARKER", kSyntaxError},
      // TEMP, GRAD, LID and LIDSTEP are not counted, whatever follows.
      {"TEMP", 0},
      {"GRAD 1 2 3 4 5 6 7", 0},
      {"LID", 0},
      {"LIDSTEP", 0},
      // Counted words: too few, too many, and the limits.
      {"METHOD", kArgumentCountError},
      {"METHOD BLOCK EXTRA", kArgumentCountError},
      {"GOTO 2,29;", kArgumentCountError},  // one word after GOTO, two needed
      {"CANCEL", 0},
      {"CANCEL NOW", kArgumentCountError},
      {"RUN \"PCR1\",TEST,ON", 0},
      {"RUN \"PCR1\", TEST, ON", 0},  // three words after RUN: three positions
      {"RUN", kArgumentCountError},
      {"BSO A B C 1", 0},
      {"BSO A B C", kArgumentCountError},
      // Only five words are counted, so extra words beyond them pass.
      {"BSO A B C 1 2 3", 0},
      {"MFGDATA 1 2 3 4 5", 0},
      // Several blanks separate as one.
      {"  METHOD    BLOCK  ", 0},
      // A row that needs three arguments but has no position never passes.
      {"GRADCALC? 27,55,65", kArgumentCountError},
      {"GRADCALC? 27 55 65", kArgumentCountError},
      // The unit rows carry their carriage return.
      {"UNIT1\r", 0},
      {"UNIT1", kSyntaxError},
      {"BLOCK A", 0},
      {"BLOCK", kArgumentCountError},
      {"*IDN?", 0},
      {"*idn?", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckLineSyntax(c.line), c.want) << '"' << c.line << '"';
  }
}

TEST_F(SyntaxCheckTest, ReportsTheFirstRowAndItsClass) {
  struct Case {
    const char* line;
    int row;
    const char* name;
    int row_class;
  } cases[] = {
      {"UNIT3\r", 2, "UNIT3\r", 9},      {"BLOCK B", 8, "BLOCK", 8}, {"status?", 10, "STATUS?", 5},
      {"LID OPEN", 55, "LID", 5},                                // the first of the three LID rows
      {"DISPLAY 4", 72, "DISPLAY", 6},   {"UEE", 53, "UEE", 5},  // the first UEE row
      {"NOSUCH 1", 189, "ENDMARKER", 9},                         // unknown: the end marker, class 9
  };
  for (const Case& c : cases) {
    SyntaxFinding finding;
    CheckLineSyntax(c.line, &finding);
    EXPECT_EQ(finding.row, c.row) << c.line;
    EXPECT_EQ(finding.row_class, c.row_class) << c.line;
    EXPECT_STREQ(CommandTable()[finding.row].Name, c.name) << c.line;
  }
}

TEST_F(SyntaxCheckTest, CheckSyntaxOffPassesEverythingButStillFindsTheRow) {
  TheSettings().CheckSyntax = 0;
  for (const char* line : {"NOSUCH", "METHOD", "CANCEL NOW", ""}) {
    EXPECT_EQ(CheckLineSyntax(line), 0) << line;
  }
  SyntaxFinding finding;
  CheckLineSyntax("BLOCK A", &finding);
  EXPECT_EQ(finding.row, 8);
  EXPECT_EQ(finding.row_class, 8);
  CheckLineSyntax("NOSUCH", &finding);
  EXPECT_EQ(finding.row_class, 9);
}

TEST_F(SyntaxCheckTest, ProgramText) {
  struct Case {
    const char* text;
    int want;
    const char* message;  // nullptr: no message
  } cases[] = {
      {"METHOD BLOCK\nLID OFF;\nTEMP 95.0, 10;\nEND\n", 0, nullptr},
      {"METHOD BLOCK\n\n\nEND", 0, nullptr},  // empty lines are skipped
      {"", 0, nullptr},
      {"METHOD BLOCK\nTMEP 95.0, 10;\nEND\n", kSyntaxError,
       "  Syntax Error !!!\n Illegal command = \"TMEP 95.0, 10;\""},
      // A count error is reported as a syntax error of the text.
      {"method\nEND\n", kSyntaxError, "  Syntax Error !!!\n Illegal command = \"METHOD\""},
      // The first failing line is the one named.
      {"FOO\nBAR\n", kSyntaxError, "  Syntax Error !!!\n Illegal command = \"FOO\""},
  };
  for (const Case& c : cases) {
    ScopedMessageCapture capture;
    EXPECT_EQ(CheckProgramSyntax(c.text), c.want) << c.text;
    const auto shown = capture.Messages();
    if (c.message == nullptr) {
      EXPECT_TRUE(shown.empty()) << c.text;
    } else {
      ASSERT_EQ(shown.size(), 1u) << c.text;
      EXPECT_EQ(shown[0].text, c.message);
    }
  }
}

TEST_F(SyntaxCheckTest, ProgramTextWithCheckingOffPasses) {
  TheSettings().CheckSyntax = 0;
  ScopedMessageCapture capture;
  EXPECT_EQ(CheckProgramSyntax("FOO\nBAR\n"), 0);
  EXPECT_TRUE(capture.Messages().empty());
}

}  // namespace
}  // namespace calvex
