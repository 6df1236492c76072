/*
 * Table-driven tests of the four reply readers. Each table pairs a reply with the value it must
 * read as, and a failing case prints the reply in quotes so that blanks show. Besides well-formed
 * replies, the tables list malformed text, out-of-range numbers and the cut after the first 100
 * characters, all of which must read as 0 or as the stated fallback.
 */
#include "frontend/link/ReplyParsing.h"

#include <gtest/gtest.h>

#include <string>

namespace calvex {
namespace {

// The three long cases pin the cut. 99 blanks and "7" are 100 characters and read as 7. With 100
// blanks the 7 falls outside the cut, leaving only blanks, so it reads as 0. With 99 blanks and
// "71" the cut leaves "7", so it reads as 7, not 71.
TEST(ReplyParsing, DecimalNumber) {
  struct Case {
    std::string reply;
    double want;
  } cases[] = {
      {"45.4", 45.4},
      {"-5.0", -5.0},
      {"  22.0  ", 22.0},
      {"95", 95.0},
      {"0.25", 0.25},
      {".5", 0.5},
      {"7.", 7.0},
      {"-0.5", -0.5},
      // Not numbers as the engine writes them: 0.
      {"+5.0", 0.0},
      {"1.234", 0.0},  // three decimals
      {"1.2.3", 0.0},
      {"12a", 0.0},
      {"1 2", 0.0},
      {"- 5", 0.0},
      {"-", 0.0},
      {".", 0.0},
      {"", 0.0},
      {"   ", 0.0},
      {"1e3", 0.0},
      {"inf", 0.0},
      {"nan", 0.0},
      {"\t5", 0.0},
      {"TEMP 95.0, 120", 0.0},
      // Only the first 100 characters are read.
      {std::string(99, ' ') + "7", 7.0},
      {std::string(100, ' ') + "7", 0.0},
      {std::string(99, ' ') + "71", 7.0},  // cut after the 7
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ReplyNumber(c.reply), c.want) << '"' << c.reply << '"';
  }
}

// The lowest int is written as -2147483647 - 1 because 2147483648 on its own does not fit in an
// int, so "-2147483648" as a literal would not be an int.
TEST(ReplyParsing, WholeNumber) {
  struct Case {
    const char* reply;
    int want;
  } cases[] = {
      {"96", 96},
      {" 112 ", 112},
      {"-3", -3},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},  // out of range
      {"99999999999999999999", 0},
      {"96.0", 0},  // a decimal point is no whole number
      {"+96", 0},
      {"9 6", 0},
      {"x", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplyWholeNumber(c.reply), c.want) << '"' << c.reply << '"';
  }
}

// Lid states must match exactly: lower case, a trailing blank or a digit all give the unknown
// state.
TEST(ReplyParsing, LidStateAndType) {
  struct StateCase {
    const char* reply;
    int want;
  } states[] = {
      {"NONE", kLidNone},      {"MANUAL", kLidManual},   {"CLOSED", kLidClosed},
      {"OPEN", kLidOpen},      {"OPENING", kLidOpening}, {"CLOSING", kLidClosing},
      {"closed", kLidUnknown}, {"CLOSED ", kLidUnknown}, {"", kLidUnknown},
      {"OPENED", kLidUnknown}, {"2", kLidUnknown},
  };
  for (const StateCase& c : states) {
    EXPECT_EQ(LidStateFromReply(c.reply), c.want) << '"' << c.reply << '"';
  }
  // A type reply must be exactly one of the three digits: a leading blank, "12" or "3" all read as
  // 0.
  struct TypeCase {
    const char* reply;
    int want;
  } types[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 0}, {"", 0}, {" 1", 0}, {"12", 0}};
  for (const TypeCase& c : types) {
    EXPECT_EQ(LidTypeFromReply(c.reply), c.want) << '"' << c.reply << '"';
  }
}

// Decimal replies are scaled by 100. "21474836.47" gives 2147483647, the largest int, so one
// hundredth more ("21474836.48") overflows and reads as 0. "5.29" must give exactly 529, which
// rules out reading the reply as a double and multiplying by 100.
TEST(ReplyParsing, Volume) {
  struct Case {
    const char* reply;
    int want;
  } cases[] = {
      {"50", 50},     // microlitres
      {"9.00", 900},  // grams, in hundredths
      {"9.5", 950},   //
      {"5.29", 529},  // exact, where a binary fraction times 100 would give 528
      {"0.29", 29},   //
      {"8.07", 807},  //
      {" 13.00 ", 1300},  {"-1.25", -125}, {"9.005", 0},  // three decimals: no number
      {"9.5x", 0},        {"abc", 0},      {"", 0},      {"21474836.47", 2147483647},
      {"21474836.48", 0},  // beyond the 32-bit range
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VolumeFromReply(c.reply), c.want) << '"' << c.reply << '"';
  }
}

}  // namespace
}  // namespace calvex
