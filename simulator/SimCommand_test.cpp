/*
 * Checks the line assembler and the command parser with table-driven cases. Lines feeds a list of
 * chunks to a LineAssembler and collects every line passed to its callback, so a case can spread
 * one line over several reads. The command tests run SplitLine, Parse and ParseDecimal on literal
 * texts and compare words, arguments and numbers. Each check is labelled with its case name or
 * text, so a failure names its row.
 */
#include "simulator/SimCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/LineAssembler.h"

namespace {

// Lines come back in the order the callback receives them, and a final line with no line end is
// never delivered, as the "unended line waits" case expects.
std::vector<std::string> Lines(const std::vector<std::string>& chunks) {
  std::vector<std::string> lines;
  LineAssembler assembler([&lines](std::string_view line) { lines.emplace_back(line); });
  for (const std::string& chunk : chunks) {
    assembler.Feed(chunk);
  }
  return lines;
}

TEST(LineAssemblerTest, CutsLinesAtEveryKindOfLineEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  // too_long is one byte over kMaxLineBytes and longest is exactly at it, so together the two pin
  // the limit from both sides.
  const std::string too_long(LineAssembler::kMaxLineBytes + 1, 'X');
  const std::string longest(LineAssembler::kMaxLineBytes, 'Y');
  // The cases expect CR, LF and CR LF each to end a line, and a CR LF split across two reads to
  // end only one line. Blank lines give nothing and control bytes such as NUL vanish. A line over
  // the limit is dropped whole, even across reads, while the following line still arrives.
  const Case cases[] = {
      {"cr lf", {"STATUS?\r\n"}, {"STATUS?"}},
      {"lf alone", {"STATUS?\n"}, {"STATUS?"}},
      {"cr alone", {"STATUS?\r"}, {"STATUS?"}},
      {"unit text through the delimited format", {"UNIT1\r\r\n*IDN?\r\n"}, {"UNIT1", "*IDN?"}},
      {"split across reads", {"BLO", "CKTEMP", "?\r", "\n"}, {"BLOCKTEMP?"}},
      {"cr lf split across reads", {"A\r", "\nB\r\n"}, {"A", "B"}},
      {"blank lines give nothing", {"\r\n\r\n\n\r"}, {}},
      {"unended line waits", {"STATUS?"}, {}},
      {"control bytes dropped", {std::string("ST\0AT\x01US?\r\n", 11)}, {"STATUS?"}},
      {"over-long line dropped whole", {too_long + "\r\nBSR?\r\n"}, {"BSR?"}},
      {"longest line kept", {longest + "\n"}, {longest}},
      {"over-long over several reads",
       {too_long.substr(0, 100), too_long.substr(100), "\nX\n"},
       {"X"}},
  };
  for (const Case& c : cases) {
    // The streamed name marks which row of the table failed.
    EXPECT_EQ(Lines(c.chunks), c.lines) << c.name;
  }
}

TEST(LineAssemblerTest, ResetForgetsHalfALine) {
  std::vector<std::string> lines;
  LineAssembler assembler([&lines](std::string_view line) { lines.emplace_back(line); });
  // Without Reset, "CANC" would join the next read as "CANCBSR?", and the test expects the half
  // line to be forgotten.
  assembler.Feed("CANC");
  assembler.Reset();
  assembler.Feed("BSR?\n");
  EXPECT_EQ(lines, std::vector<std::string>{"BSR?"});
}

TEST(SimCommandTest, SplitsLinesIntoCommands) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // Lower-case words come back upper-cased, and the quoted case shows that a ";" inside quotes
  // does not start a new command.
  const Case cases[] = {
      {"BLOCK A;STATUS?", {"BLOCK", "STATUS?"}},
      {"LIDFORCE 0.5;LIDANGLE 100", {"LIDFORCE", "LIDANGLE"}},
      {"TEMP 94.0, 15;EXT 2;", {"TEMP", "EXT"}},
      {";;  ;", {}},
      {"proceed", {"PROCEED"}},
      {"Volume?", {"VOLUME?"}},
      {"PROGRAM \"A;B\";END", {"PROGRAM", "END"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    for (const SimCommand& command : SimCommand::SplitLine(c.line)) {
      words.push_back(command.word);
    }
    EXPECT_EQ(words, c.words) << c.line;
  }
}

TEST(SimCommandTest, ReadsArguments) {
  // Blanks around the word and the arguments are stripped, along with the quotes of the first
  // argument. The arguments keep their own case, and only Word upper-cases them.
  const SimCommand run = SimCommand::Parse("  run \"Pcr 1\" , TEST,on ");
  EXPECT_EQ(run.word, "RUN");
  EXPECT_EQ(run.args, (std::vector<std::string>{"Pcr 1", "TEST", "on"}));
  EXPECT_TRUE(run.quoted_first);
  EXPECT_EQ(run.Word(2), "ON");
  EXPECT_EQ(run.Word(5), "");

  const SimCommand grad = SimCommand::Parse("GRADCALC? 27,55,65");
  EXPECT_TRUE(grad.IsQuery());
  // Index 1 reads "55", and index 3 lies past the three arguments, so it gives no value.
  EXPECT_EQ(grad.Number(1), 55.0);
  EXPECT_FALSE(grad.Number(3).has_value());

  // The trailing blank leaves nothing once trimmed, so no empty argument is added.
  const SimCommand bare = SimCommand::Parse("VESSELS? ");
  EXPECT_EQ(bare.word, "VESSELS?");
  EXPECT_TRUE(bare.args.empty());
}

TEST(SimCommandTest, ReadsDecimalNumbersStrictly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Exponent forms and the inf and nan spellings are refused, and the thirteen-character number is
  // one over the length limit.
  const Case cases[] = {
      {"95.0", 95.0},
      {"-5", -5.0},
      {" 12 ", 12.0},
      {"+3", 3.0},
      {".5", 0.5},
      {"0.25", 0.25},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"1.2.3", std::nullopt},
      {"12a", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e5", std::nullopt},
      {"1234567890123", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto value = ParseDecimal(c.text);
    // ASSERT ends the test at the first mismatch in presence, before the next line could read an
    // empty optional.
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
    if (value) {
      // DOUBLE_EQ allows small rounding differences, since fractions are summed one digit at a
      // time.
      EXPECT_DOUBLE_EQ(*value, *c.value) << c.text;
    }
  }
}

}  // namespace
