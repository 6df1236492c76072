/*
 * Checks ProgramLineDisplay's text for each line kind, and its messages for lines that cannot be
 * shown or lack their closing ";". On the fixture's two lists, it checks that
 * RebuildProgramDisplay replaces old display items and pairs both lists through their item data.
 * It also checks that RenderProgramLine appends at the end or adds nothing. ScopedMessageCapture
 * collects every PlainMessage so each case can assert exactly which messages appeared.
 */
#include "frontend/programs/ProgramDisplay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/programs/ProgramTestFixture.h"
#include "frontend/programs/ProgramText.h"

namespace calvex {
namespace {

using Strings = std::vector<std::string>;
using TagList = std::vector<std::int64_t>;

// The same byte the display code writes for the degree sign, so expected strings match byte for
// byte.
#define DEG "\xB0"

constexpr char kUnended[] = "Delimeter Not Found: PtDaSlp";

// Each case gives an entry, its line-list index and its expected lines. These include a misspelled
// method shown as the probe, "TEMP 7.9" shown as 7 in a width of 3, options after BEEP dropped,
// unknown options skipped, and FORCE 0 shown as a plain close. None of the cases may show a
// message.
TEST(ProgramDisplayTest, RendersEveryLineKind) {
  ScopedMessageCapture capture;
  const struct {
    const char* entry;
    int index;
    Strings lines;
  } cases[] = {
      {"METHOD CALC", 0, {"Temperature Control Mode: Calculated"}},
      {"METHOD BLOCK", 0, {"Temperature Control Mode: Block"}},
      {"METHOD PROBE", 0, {"Temperature Control Mode: In Sample Probe"}},
      {"METHOD BLOK", 0, {"Temperature Control Mode: In Sample Probe"}},
      {"METHOD BLOCK\n", 0, {"Temperature Control Mode: Block"}},
      {"LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;",
       1,
       {"Lid Control Mode: Constant at 100" DEG "C"}},
      {"LID CONSTANT;TEMP 7.9;MIN 1.0;", 1, {"Lid Control Mode: Constant at   7" DEG "C"}},
      {"LID TRACKING;TEMP 5.0;MIN 30.0;", 1, {"Lid Control Mode: Tracking at  5" DEG "C above"}},
      {"LID OFF;LIDFORCE 0;LIDANGLE 100;", 1, {"Lid Control Mode: Off"}},
      {"LID CALC;", 1, {"Lid Control Mode: Off"}},
      {"1. TEMP 95.0, 120;", 2, {" 1. Incubate at 95.0" DEG "C for 00:02:00"}},
      {"1. TEMP 95.0, 3725;", 2, {" 1. Incubate at 95.0" DEG "C for 01:02:05"}},
      {"6. TEMP 4.0, 0;", 7, {" 6. Incubate at 4.0" DEG "C forever"}},
      {"12. TEMP -5.0, 64800;", 13, {"12. Incubate at -5.0" DEG "C for 18:00:00"}},
      {"2. TEMP 72.0, 45;INC -0.5;EXT -3;",
       3,
       {" 2. Incubate at 72.0" DEG "C for 00:00:45", "       Decrease by 0.5" DEG "C every cycle",
        "       Decrease by  3 second(s) every cycle"}},
      {"2. TEMP 72.0, 45;INC 0.0;EXT 0;", 3, {" 2. Incubate at 72.0" DEG "C for 00:00:45"}},
      {"2. TEMP 72.0, 45;EXT 12;INC 1.5;RATE 0.5;BEEP;",
       3,
       {" 2. Incubate at 72.0" DEG "C for 00:00:45",
        "       Ramp to 72.0" DEG "C at 0.5" DEG "C/second",
        "       Increase by 1.5" DEG "C every cycle", "       Increase by 12 second(s) every cycle",
        "       Beep on Target"}},
      {"2. TEMP 72.0, 45;BEEP;INC 0.5;EXT 2;",
       3,
       {" 2. Incubate at 72.0" DEG "C for 00:00:45", "       Beep on Target"}},
      {"2. TEMP 72.0, 45;LIDFORCE 1;BEEP;",
       3,
       {" 2. Incubate at 72.0" DEG "C for 00:00:45", "       Beep on Target"}},
      {"3. GRAD 55, 65, 30;", 4, {" 3. Gradient from  55" DEG "C to  65" DEG "C for 00:00:30"}},
      {"3. GRAD 55, 65, 0;EXT -3;",
       4,
       {" 3. Gradient from  55" DEG "C to  65" DEG "C forever",
        "       Decrease by  3 second(s) every cycle"}},
      {"3. GRAD 55, 65, 30;EXT 3;",
       4,
       {" 3. Gradient from  55" DEG "C to  65" DEG "C for 00:00:30",
        "       Increase by  3 second(s) every cycle"}},
      {"5. GOTO 2, 29;", 6, {" 5. Cycle to step 2 for 29 more times"}},
      {"5. LIDSTEP OPEN;", 6, {" 5. Open Lid"}},
      {"5. LIDSTEP CLOSE;", 6, {" 5. Close Lid"}},
      {"5. LIDSTEP CLOSE;FORCE 1;", 6, {" 5. Close Lid to a Force of 50 lbs."}},
      {"5. LIDSTEP CLOSE;FORCE 7;", 6, {" 5. Close Lid to a Force of 110 lbs."}},
      {"5. LIDSTEP CLOSE;FORCE 0;", 6, {" 5. Close Lid"}},
      {"7. END", 8, {"End"}},
  };
  for (const auto& c : cases) {
    // Names the failing entry in the test output.
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(ProgramLineDisplay(c.entry, c.index), c.lines);
  }
  // A display line keeps its first 80 characters.
  const std::string temperature = "95." + std::string(70, '1');
  const Strings long_line = ProgramLineDisplay("1. TEMP " + temperature + ", 30;", 2);
  ASSERT_EQ(long_line.size(), 1u);
  EXPECT_EQ(long_line[0], (" 1. Incubate at " + temperature).substr(0, kDisplayLineLimit));
  EXPECT_TRUE(capture.Messages().empty());
}

// Every entry is rendered as index 5, so shown steps are numbered 4. Each case gets its own
// capture so that it sees only its own message, or none.
TEST(ProgramDisplayTest, LinesThatCannotBeShownOrAreUnended) {
  const struct {
    const char* entry;
    Strings lines;
    const char* message;
  } cases[] = {
      {"1. RAMP 1.0, 50.0;", {}, "Disp Prog Err 1"},
      {"1. HOLD 95.0, 30;", {}, "Disp Prog Err 1"},
      {"1. ", {}, "Disp Prog Err 1"},
      // The unended last element is read as the last one, reported once.
      {"4. TEMP 72.0, 45;INC 0.5;BEEP",
       {" 4. Incubate at 72.0" DEG "C for 00:00:45", "       Increase by 0.5" DEG "C every cycle",
        "       Beep on Target"},
       kUnended},
      {"4. TEMP 72.0, 45;INC 0.5",
       {" 4. Incubate at 72.0" DEG "C for 00:00:45", "       Increase by 0.5" DEG "C every cycle"},
       kUnended},
      {"4. TEMP 72.0, 45", {" 4. Incubate at 72.0" DEG "C for 00:00:45"}, kUnended},
      {"4. GRAD 55, 65, 30;EXT 3",
       {" 4. Gradient from  55" DEG "C to  65" DEG "C for 00:00:30",
        "       Increase by  3 second(s) every cycle"},
       kUnended},
      {"4. TEMP 72.0, 45;INC 0.5;  ",
       {" 4. Incubate at 72.0" DEG "C for 00:00:45", "       Increase by 0.5" DEG "C every cycle"},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // A fresh capture per case keeps one case's messages out of the next.
    ScopedMessageCapture capture;
    EXPECT_EQ(ProgramLineDisplay(c.entry, 5), c.lines);
    Strings texts;
    for (const ShownMessage& shown : capture.Messages()) {
      texts.push_back(shown.text);
    }
    EXPECT_EQ(texts, c.message ? Strings{c.message} : Strings{});
  }
}

// The fixture supplies system_, line_list_, display_list_, capture_ and helpers that read the
// items and item data of each list.
class ProgramDisplayListTest : public testing::ProgramFixture<> {};

TEST_F(ProgramDisplayListTest, RebuildPairsTheTwoLists) {
  LoadProgramText(testing::kExampleProgram, line_list_);
  // Must disappear, since the rebuild clears the display list first.
  system_.AddItem(display_list_, "stale line", 99);
  RebuildProgramDisplay(line_list_, display_list_);
  EXPECT_EQ(Items(display_list_), (Strings{
                                      "Temperature Control Mode: Block",
                                      "Lid Control Mode: Constant at 100" DEG "C",
                                      " 1. Incubate at 95.0" DEG "C for 00:02:00",
                                      " 2. Incubate at 94.0" DEG "C for 00:00:15",
                                      "       Increase by  2 second(s) every cycle",
                                      " 3. Gradient from  55" DEG "C to  65" DEG "C for 00:00:30",
                                      " 4. Incubate at 72.0" DEG "C for 00:00:45",
                                      "       Increase by 0.5" DEG "C every cycle",
                                      "       Beep on Target",
                                      " 5. Cycle to step 2 for 29 more times",
                                      " 6. Incubate at 4.0" DEG "C forever",
                                      "End",
                                  }));
  // Each display line names its program line; each program line its first
  // display line.
  EXPECT_EQ(Tags(display_list_), (TagList{0, 1, 2, 3, 3, 4, 5, 5, 5, 6, 7, 8}));
  EXPECT_EQ(Tags(line_list_), (TagList{0, 1, 2, 3, 5, 6, 9, 10, 11}));
  EXPECT_TRUE(capture_.Messages().empty());
}

TEST_F(ProgramDisplayListTest, RebuildGoesOnPastLinesItCannotShow) {
  // 17 characters, 60 blanks and "BEEP;" make 82, over the 80 limit. The blanks are trimmed away
  // with the BEEP element.
  const std::string long_step = "2. TEMP 72.0, 45;" + std::string(60, ' ') + "BEEP;";  // 82
  SetItems(line_list_, {"METHOD CALC", "LID OFF;", "1. RAMP 1.0, 50.0;", long_step, "3. END"});
  RebuildProgramDisplay(line_list_, display_list_);
  EXPECT_EQ(Items(display_list_),
            (Strings{"Temperature Control Mode: Calculated", "Lid Control Mode: Off",
                     " 2. Incubate at 72.0" DEG "C for 00:00:45", "       Beep on Target", "End"}));
  EXPECT_EQ(Tags(display_list_), (TagList{0, 1, 3, 3, 4}));
  EXPECT_EQ(Tags(line_list_), (TagList{0, 1, 0, 2, 4}));
  // Messages come in entry order: the RAMP line (entry 2), then the long one (entry 3).
  EXPECT_EQ(MessageTexts(), (Strings{"Disp Prog Err 1", "Disp Prog error"}));

  // One line rendered on its own goes to the end of the list.
  capture_.Clear();
  // The display list already holds five items, so the new line lands at 5 and carries 5 as its
  // data.
  EXPECT_EQ(RenderProgramLine(display_list_, "4. GOTO 1, 3;", 5), 5);
  EXPECT_EQ(system_.ItemText(display_list_, 5), " 4. Cycle to step 1 for 3 more times");
  EXPECT_EQ(system_.ItemData(display_list_, 5), 5);
  // Nothing is added for a RAMP line, so the count stays 6 and the return value is 0.
  EXPECT_EQ(RenderProgramLine(display_list_, "5. RAMP 1.0, 50.0;", 6), 0);
  EXPECT_EQ(system_.ItemCount(display_list_), 6);
  EXPECT_EQ(MessageTexts(), Strings{"Disp Prog Err 1"});
}

}  // namespace
}  // namespace calvex
