/*
 * Table-driven tests of the field functions. Each FieldCase copies its input into a 128-character
 * buffer, runs one function through Call with a GuardedOutput sized from its limit, and checks the
 * result, the termination, the guard region, the output, the input afterwards and the one message
 * caught by ScopedMessageCapture. Separate tests cover consuming a reply field by field,
 * impossible buffers, RemoveChar and UpperCase.
 */
#include "frontend/shell/FieldFunctions.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/shell/MessageFunctions.h"

namespace calvex {
namespace {

// An output buffer of limit + 1 characters followed by a guard region, so
// that a write past the limit shows.
class GuardedOutput {
 public:
  // limit + 1 bytes for the output plus 32 guard bytes, all filled with the guard value, so an
  // unwritten terminator or a stray write past the limit shows.
  explicit GuardedOutput(int limit) : limit_(limit), bytes_(static_cast<std::size_t>(limit) + 33) {
    std::memset(bytes_.data(), kGuard, bytes_.size());
  }
  char* Data() { return bytes_.data(); }
  std::string Text() const {
    // strnlen bounded to limit + 1 keeps an unterminated output from being read into the guard
    // region.
    return std::string(bytes_.data(), strnlen(bytes_.data(), static_cast<std::size_t>(limit_) + 1));
  }
  bool Terminated() const {
    return std::memchr(bytes_.data(), '\0', static_cast<std::size_t>(limit_) + 1) != nullptr;
  }
  bool GuardIntact() const {
    // The guard region starts just past the terminator's last allowed position, at index limit +
    // 1.
    for (std::size_t i = static_cast<std::size_t>(limit_) + 1; i < bytes_.size(); ++i) {
      if (bytes_[i] != kGuard) {
        return false;
      }
    }
    return true;
  }

 private:
  static constexpr char kGuard = '\x5A';
  int limit_;
  std::vector<char> bytes_;
};

enum class Fn { kPtDaSlp, kPtDaS, kPtDlp, kPtD, kStD, kStDKI };

// Gives all six functions one signature: the report flag is dropped for PtDaS, StD and StDKI,
// which take none. -1 comes only from an Fn outside the enum.
int Call(Fn fn, char* input, char* output, char delimiter, int n, int limit, bool report) {
  switch (fn) {
    case Fn::kPtDaSlp:
      return PtDaSlp(input, output, delimiter, n, limit, report);
    case Fn::kPtDaS:
      return PtDaS(input, output, delimiter, n, limit);
    case Fn::kPtDlp:
      return PtDlp(input, output, delimiter, n, limit, report);
    case Fn::kPtD:
      return PtD(input, output, delimiter, n, limit, report);
    case Fn::kStD:
      return StD(input, output, delimiter, n, limit);
    case Fn::kStDKI:
      return StDKI(input, output, delimiter, n, limit);
  }
  return -1;
}

struct FieldCase {
  const char* name;
  Fn fn;
  const char* input;
  char delimiter;
  int n;
  int limit;
  bool report;
  int result;
  const char* output;
  const char* input_after;
  // output and input_after are the expected output and input after the call.
  const char* message;  // "" when none is shown
};

// Makes gtest print a case by its name alone.
void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name;
}

class FieldFunctionTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldFunctionTable, GivesTheFieldLeavesTheInputAndReports) {
  const FieldCase& c = GetParam();
  ScopedMessageCapture capture;
  std::array<char, 128> input{};
  // The buffer is zero-initialised and at most size - 1 characters are copied, so the input always
  // stays terminated.
  std::strncpy(input.data(), c.input, input.size() - 1);
  GuardedOutput output(c.limit);

  EXPECT_EQ(Call(c.fn, input.data(), output.Data(), c.delimiter, c.n, c.limit, c.report), c.result);
  EXPECT_TRUE(output.Terminated());
  EXPECT_TRUE(output.GuardIntact());
  EXPECT_EQ(output.Text(), c.output);
  EXPECT_STREQ(input.data(), c.input_after);
  const std::vector<ShownMessage> shown = capture.Messages();
  if (c.message[0] == '\0') {
    // The streamed text is evaluated only when the expectation fails, which is only when shown is
    // non-empty, so front() is never called on an empty vector.
    EXPECT_TRUE(shown.empty()) << shown.front().text;
  } else {
    // ASSERT stops the test here, so shown[0] is never read when nothing was shown.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.message);
    // Every expected message carries the caption " ".
    EXPECT_EQ(shown[0].caption, " ");
  }
}

// clang-format off
const FieldCase kFieldCases[] = {
  // PtDaSlp: the field before the n-th delimiter, consumed with it.
  {"PtDaSlpFirstField", Fn::kPtDaSlp, "A,B,C", ',', 1, 10, true, 0, "A", "B,C", ""},
  {"PtDaSlpSecondField", Fn::kPtDaSlp, "A,B,C", ',', 2, 10, true, 0, "B", "C", ""},
  {"PtDaSlpEmptyField", Fn::kPtDaSlp, ",B", ',', 1, 10, true, 0, "", "B", ""},
  {"PtDaSlpTrailingDelimiter", Fn::kPtDaSlp, "AB,", ',', 1, 10, true, 0, "AB", "", ""},
  {"PtDaSlpNoDelimiterReported", Fn::kPtDaSlp, "C", ',', 1, 10, true, 1, "C", "C",
   "Delimeter Not Found: PtDaSlp"},
  {"PtDaSlpNoDelimiterQuiet", Fn::kPtDaSlp, "C", ',', 1, 10, false, 1, "C", "C", ""},
  {"PtDaSlpTooFewDelimitersKeepsLastField", Fn::kPtDaSlp, "A,B,C", ',', 5, 10, false, 1, "C",
   "A,B,C", ""},
  {"PtDaSlpFieldExactlyAtLimit", Fn::kPtDaSlp, "ABCD,E", ',', 1, 4, true, 0, "ABCD", "E", ""},
  {"PtDaSlpFieldPastLimit", Fn::kPtDaSlp, "ABCDE,F", ',', 1, 4, true, 1, "ABCD", "ABCDE,F",
   "Parsing Error: PtDaSlp"},
  {"PtDaSlpEarlierFieldPastLimit", Fn::kPtDaSlp, "ABCDE,F,G", ',', 2, 4, false, 1, "ABCD",
   "ABCDE,F,G", "Parsing Error: PtDaSlp"},
  {"PtDaSlpEmptyInput", Fn::kPtDaSlp, "", ',', 1, 10, true, 1, "", "", ""},
  {"PtDaSlpZeroLimit", Fn::kPtDaSlp, ",X", ',', 1, 0, true, 0, "", "X", ""},
  {"PtDaSlpNulDelimiterNeverMatches", Fn::kPtDaSlp, "AB", '\0', 1, 10, false, 1, "AB", "AB", ""},
  {"PtDaSlpZeroCountNeverMatches", Fn::kPtDaSlp, "A,B", ',', 0, 10, false, 1, "B", "A,B", ""},
  // PtDaS always reports the missing delimiter.
  {"PtDaSBlankDelimiter", Fn::kPtDaS, "STATUS? 12 ON", ' ', 2, 10, false, 0, "12", "ON", ""},
  {"PtDaSNoDelimiter", Fn::kPtDaS, "ON", ' ', 1, 10, false, 1, "ON", "ON",
   "Delimeter Not Found: PtDaS"},
  {"PtDaSPastLimit", Fn::kPtDaS, "LONGFIELD;", ';', 1, 3, false, 1, "LON", "LONGFIELD;",
   "Parsing Error: PtDaS"},
  // An empty input fails without a message, even where a missing delimiter
  // is always reported.
  {"PtDaSEmptyInput", Fn::kPtDaS, "", ' ', 1, 10, false, 1, "", "", ""},
  // PtDlp leaves the input alone.
  {"PtDlpThirdField", Fn::kPtDlp, "a\\b\\c\\d", '\\', 3, 10, true, 0, "c", "a\\b\\c\\d", ""},
  {"PtDlpNoDelimiterReported", Fn::kPtDlp, "abc", '"', 1, 10, true, 1, "abc", "abc",
   "Delimeter Not Found: PtDlp"},
  {"PtDlpNoDelimiterQuiet", Fn::kPtDlp, "abc", '"', 1, 10, false, 1, "abc", "abc", ""},
  {"PtDlpPastLimit", Fn::kPtDlp, "abc\"d", '"', 1, 2, false, 1, "ab", "abc\"d",
   "Parsing Error: PtDlp"},
  {"PtDlpEmptyInputReported", Fn::kPtDlp, "", '"', 1, 10, true, 1, "", "", ""},
  // PtD: field n between delimiters n - 1 and n.
  {"PtDSecondWordOfRemoteCommand", Fn::kPtD, "RUN X ", ' ', 2, 10, true, 0, "X", "RUN X ", ""},
  {"PtDFirstField", Fn::kPtD, "RUN X ", ' ', 1, 10, true, 0, "RUN", "RUN X ", ""},
  {"PtDLastFieldWithoutDelimiter", Fn::kPtD, "RUN X", ' ', 2, 10, true, 1, "X", "RUN X", ""},
  {"PtDFieldBeyondInput", Fn::kPtD, "RUN X ", ' ', 4, 10, true, 1, "", "RUN X ", ""},
  {"PtDEmptyFieldBetweenDelimiters", Fn::kPtD, "A,,C,", ',', 2, 10, true, 0, "", "A,,C,", ""},
  {"PtDCutReported", Fn::kPtD, "A,LONGER,C", ',', 2, 3, true, 1, "LON", "A,LONGER,C",
   "Parsing Error: PtD"},
  {"PtDCutQuiet", Fn::kPtD, "A,LONGER,C", ',', 2, 3, false, 1, "LON", "A,LONGER,C", ""},
  {"PtDLongOtherFieldsDoNotCount", Fn::kPtD, "VERYLONG,AB,", ',', 2, 2, true, 0, "AB",
   "VERYLONG,AB,", ""},
  {"PtDEmptyInput", Fn::kPtD, "", ' ', 1, 10, true, 1, "", "", ""},
  // StD: everything before the n-th delimiter; the input keeps it.
  {"StDSecondSemicolon", Fn::kStD, "A;B;C", ';', 2, 10, 0, 0, "A;B", ";C", ""},
  {"StDFirstDelimiterAtStart", Fn::kStD, ";B", ';', 1, 10, 0, 0, "", ";B", ""},
  {"StDNoDelimiterEmptiesInput", Fn::kStD, "A;B", ';', 3, 10, 0, 1, "A;B", "",
   "Delimeter Not Found: StD"},
  {"StDPastLimitKeepsInput", Fn::kStD, "ABCDE;F", ';', 1, 3, 0, 1, "ABC", "ABCDE;F",
   "Parsing Error: StD"},
  {"StDDelimitersCountTowardLimit", Fn::kStD, "A;B;C", ';', 3, 3, 0, 1, "A;B", "A;B;C",
   "Parsing Error: StD"},
  {"StDEmptyInput", Fn::kStD, "", ';', 1, 10, 0, 1, "", "", "Delimeter Not Found: StD"},
  // StDKI: as StD, input kept.
  {"StDKISecondSemicolon", Fn::kStDKI, "A;B;C", ';', 2, 10, 0, 0, "A;B", "A;B;C", ""},
  {"StDKINoDelimiter", Fn::kStDKI, "A;B", ';', 3, 10, 0, 1, "A;B", "A;B",
   "Delimeter Not Found: StDKI"},
  {"StDKIPastLimit", Fn::kStDKI, "ABCDE;F", ';', 1, 3, 0, 1, "ABC", "ABCDE;F",
   "Parsing Error: StDKI"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, FieldFunctionTable, ::testing::ValuesIn(kFieldCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Repeated calls with n = 1 consume a reply field by field, as the status
// poll cuts a reply: A, then B, then a failure that leaves C in both.
TEST(PtDaSlp, ConsumesTheInputFieldByField) {
  ScopedMessageCapture capture;
  char input[16] = "A,B,C";
  // Eight characters hold the limit 7 plus the terminator.
  char field[8];
  EXPECT_EQ(PtDaSlp(input, field, ',', 1, 7, true), 0);
  EXPECT_STREQ(field, "A");
  EXPECT_STREQ(input, "B,C");
  EXPECT_EQ(PtDaSlp(input, field, ',', 1, 7, true), 0);
  EXPECT_STREQ(field, "B");
  EXPECT_STREQ(input, "C");
  EXPECT_EQ(PtDaSlp(input, field, ',', 1, 7, true), 1);
  EXPECT_STREQ(field, "C");
  EXPECT_STREQ(input, "C");
  EXPECT_EQ(capture.LastText(), "Delimeter Not Found: PtDaSlp");
}

// A null input counts as empty; a null output or a negative limit (no room
// even for the terminator) fails without writing anything.
TEST(FieldFunctions, RefuseImpossibleBuffersWithoutWriting) {
  ScopedMessageCapture capture;
  const std::vector<Fn> all = {Fn::kPtDaSlp, Fn::kPtDaS, Fn::kPtDlp,
                               Fn::kPtD,     Fn::kStD,   Fn::kStDKI};
  for (const Fn fn : all) {
    SCOPED_TRACE(static_cast<int>(fn));
    char input[8] = "A,B";
    char output[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(Call(fn, input, nullptr, ',', 1, 3, true), 1);
    EXPECT_EQ(Call(fn, input, output, ',', 1, -1, true), 1);
    // The negative limit was refused before output[0] was written.
    EXPECT_EQ(output[0], 'x');
    EXPECT_STREQ(input, "A,B");
    EXPECT_EQ(Call(fn, nullptr, output, ',', 1, 3, true), 1);
    // With a valid output, a null input still gets the empty-string terminator before the call
    // fails.
    EXPECT_EQ(output[0], '\0');
  }
  // Every call refused here returns before the walk, so even StD, which reports an empty input,
  // stays silent.
  EXPECT_TRUE(capture.Messages().empty());
}

struct RemoveCase {
  const char* name;
  const char* text;
  char removed;
  int result;
  const char* after;
};

void PrintTo(const RemoveCase& c, std::ostream* os) {
  *os << c.name;
}

class RemoveCharTable : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveCharTable, DeletesEveryOccurrenceInPlace) {
  const RemoveCase& c = GetParam();
  // Zeroed, with at most 31 characters copied, so the text stays terminated.
  std::array<char, 32> text{};
  std::strncpy(text.data(), c.text, text.size() - 1);
  EXPECT_EQ(RemoveChar(text.data(), c.removed), c.result);
  EXPECT_STREQ(text.data(), c.after);
}

// clang-format off
const RemoveCase kRemoveCases[] = {
  {"Brackets", "[12.5]", '[', 0, "12.5]"},
  {"EveryBlank", " A B  C ", ' ', 0, "ABC"},
  {"LineEnd", "OK\r\n", '\n', 0, "OK\r"},
  {"OnlyThatCharacter", "\"\"\"", '"', 0, ""},
  {"Absent", "ABC", 'x', 0, "ABC"},
  {"NulCharacterChangesNothing", "ABC", '\0', 0, "ABC"},
  {"EmptyText", "", ' ', 9999, ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, RemoveCharTable, ::testing::ValuesIn(kRemoveCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(RemoveChar, NullTextIsEmpty) {
  // A null text gives 9999, the same as an empty one.
  EXPECT_EQ(RemoveChar(nullptr, 'a'), 9999);
}

TEST(UpperCase, ChangesOnlyTheLettersAToZ) {
  char text[] = "run 12, abc-xyz \xe9@[`{";
  UpperCase(text);
  // '@', '[', '`' and '{' sit just outside the letter ranges in ASCII, and '\xe9' is a high byte;
  // all of them must stay as they are.
  EXPECT_STREQ(text, "RUN 12, ABC-XYZ \xe9@[`{");
  UpperCase(nullptr);  // nothing to do, and no crash
}

}  // namespace
}  // namespace calvex
