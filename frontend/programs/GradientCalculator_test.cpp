// The gradient calculator worked as a user would, against a scripted wire:
// the checks of "Calculate Gradient" in their order with their messages,
// the twelve columns the engine's answer gives, the engine that cannot
// calculate, and the block selection put back on "Exit".

#include "frontend/programs/GradientCalculator.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "frontend/link/WireRecorder.h"
#include "frontend/programs/ProgramsReset.h"
#include "frontend/shell/DialogTest.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/state/BlockTable.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

constexpr char kCalculator[] = "Gradient Calculator";
constexpr char kTwelveColumns[] = "27,7500,7591,7682,7773,7864,7955,8045,8136,8227,8318,8409,8500";

TEST(GradientColumnTextsTest, DecodesEachColumnWithOneDecimal) {
  const struct {
    const char* reply;
    std::array<const char*, 12> columns;
  } cases[] = {
      {kTwelveColumns,
       {"55.0", "55.9", "56.8", "57.7", "58.6", "59.5", "60.5", "61.4", "62.3", "63.2", "64.1",
        "65.0"}},
      // 2000 is nought, below it is below nought; missing items show empty.
      {"40,2000,1500,8500", {"0.0", "-5.0", "65.0", "", "", "", "", "", "", "", "", ""}},
      // An item that is no whole number shows empty; what follows still counts.
      {"27,abc,,7500 ,7500\r\n", {"", "", "55.0", "55.0", "", "", "", "", "", "", "", ""}},
      {"", {"", "", "", "", "", "", "", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const std::array<std::string, 12> columns = GradientColumnTexts(c.reply);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(columns[i], c.columns[i]) << "column " << i + 1;
    }
  }
}

// Blocks 1 (a gradient block, type 27) and 2 (type 10) present; block 2
// selected in the main window.
class GradientCalculatorTest
    : public testing::DialogTestOn<testing::FreshStateTest<ResetProgramsFloor>> {
 protected:
  void SetUp() override {
    DialogTestOn::SetUp();
    for (int n = 1; n <= 2; ++n) {
      Block(n).Present = 1;
      Block(n).Unit = static_cast<std::uint8_t>(n);
      CopyToField(Block(n).Label, std::to_string(n) + "-96");
    }
    TheBlockSelection().SelectedBlock = 2;
    wire_.Reply("ALPHAID?\n", {"27"});
    wire_.Reply("GRADCALC? 27,30,54\n", {kTwelveColumns});
  }

  void OpenCalculator() {
    Open(
        [](ui::WindowHandle owner) {
          RunGradientCalculator(owner);
          return std::string();
        },
        kCalculator);
  }
  // Chooses the block in the selector, as a user who picks its line.
  void ChooseBlock(int n) {
    const ui::WindowHandle selector = Control(IDC_GRADCALC_BLOCK);
    for (std::int32_t i = 0; i < System().ItemCount(selector); ++i) {
      if (System().ItemData(selector, i) == n) {
        ASSERT_TRUE(System().SetSelectedIndex(selector, i));
      }
    }
  }
  // The result dialog while it is open: it has the calculator's caption
  // and holds the focus.
  ui::WindowHandle ResultDialog() {
    const ui::WindowHandle focused = System().TopLevel(System().FocusOfThreadOf(Dialog()));
    return focused != Dialog() && System().IsVisible(focused) ? focused : ui::WindowHandle{};
  }
  // Presses "Calculate Gradient" and lets the link's waits run out until
  // the result opens or a message has been shown; the result dialog, when
  // one opened.
  ui::WindowHandle Calculate() {
    Press(IDC_GRADCALC_CALCULATE);
    EXPECT_TRUE(Pump([this] { return !Messages().empty() || ResultDialog(); }));
    EXPECT_TRUE(Driver().WaitIdle());
    return ResultDialog();
  }

  testing::WireRecorder wire_;
};

TEST_F(GradientCalculatorTest, OpensOnTheSelectedBlockWithTheLastTemperatures) {
  OpenCalculator();
  const ui::WindowHandle selector = Control(IDC_GRADCALC_BLOCK);
  ASSERT_EQ(System().ItemCount(selector), 2);
  EXPECT_EQ(System().ItemText(selector, 0), " Block 1-96");
  EXPECT_EQ(System().ItemText(selector, 1), " Block 2-96");
  EXPECT_EQ(System().SelectedIndex(selector), 1);
  EXPECT_EQ(Text(IDC_GRADCALC_LOWER), "0");
  EXPECT_EQ(Text(IDC_GRADCALC_UPPER), "0");
}

TEST_F(GradientCalculatorTest, EachCheckRefusesWithItsMessageAndTheCalculatorStays) {
  const struct {
    int block;
    const char* type_reply;  // "" for no answer
    const char* lower;
    const char* upper;
    const char* message;
  } cases[] = {
      {2, "10", "30", "54", "Invalid Gradient Block!"},
      {1, "", "30", "54", "Invalid Gradient Block!"},
      {1, "27", "29", "54", "Edit Error in Lower Temp Field.  No Values Below Min Limit of 30 !!!"},
      {1, "27", "30", "106",
       "Edit Error in Upper Temp Field.  No Values Above Max Limit of 105 !!!"},
      {1, "27", "30", "30", "Upper Temp must not = Lower Temp"},
      {1, "40", "54", "30", "Upper Temp must be > Lower Temp"},
      {1, "27", "30", "55",
       "Upper-Lower Temp must <= 24\xB0"
       "C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lower) + " " + c.upper + " type " + c.type_reply);
    wire_.Reply("ALPHAID?\n", *c.type_reply ? std::vector<std::string>{c.type_reply}
                                            : std::vector<std::string>{});
    OpenCalculator();
    ChooseBlock(c.block);
    Type(IDC_GRADCALC_LOWER, c.lower);
    Type(IDC_GRADCALC_UPPER, c.upper);
    EXPECT_FALSE(Calculate());
    ASSERT_EQ(Messages().size(), 1U);
    EXPECT_EQ(Messages()[0], c.message);
    EXPECT_TRUE(DialogOpen());
    EXPECT_TRUE(Enabled(IDC_GRADCALC_CALCULATE));
    Press(IDC_GRADCALC_EXIT);
    Result();
  }
}

TEST_F(GradientCalculatorTest, ShowsTheTwelveColumnsTheEngineAnswersAndKeepsTheTemperatures) {
  OpenCalculator();
  ChooseBlock(1);
  Type(IDC_GRADCALC_LOWER, "30");
  Type(IDC_GRADCALC_UPPER, "54");
  const ui::WindowHandle result = Calculate();
  ASSERT_TRUE(result);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Text(IDC_GRADIENT_BLOCK_NAME, result), "Block 96");
  EXPECT_EQ(Text(IDC_GRADIENT_TEMP1, result), "55.0");
  EXPECT_EQ(Text(IDC_GRADIENT_TEMP12, result), "65.0");
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 1);
  EXPECT_FALSE(Enabled(IDC_GRADCALC_CALCULATE));
  Click(IDOK, result);
  EXPECT_TRUE(Enabled(IDC_GRADCALC_CALCULATE));
  EXPECT_EQ(FocusedId(), IDC_GRADCALC_CALCULATE);
  EXPECT_EQ(LastGradientTemperatures().lower, 30);
  EXPECT_EQ(LastGradientTemperatures().upper, 54);
  // "Exit" puts back the block selected when the calculator opened.
  Press(IDC_GRADCALC_EXIT);
  Result();
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 2);
  // The next opening starts from the temperatures calculated.
  OpenCalculator();
  EXPECT_EQ(Text(IDC_GRADCALC_LOWER), "30");
  EXPECT_EQ(Text(IDC_GRADCALC_UPPER), "54");
}

TEST_F(GradientCalculatorTest, AnEngineThatCannotCalculateIsAskedTwiceThenNamedTooOld) {
  wire_.Reply("GRADCALC? 27,30,54\n", {});
  OpenCalculator();
  ChooseBlock(1);
  Type(IDC_GRADCALC_LOWER, "30");
  Type(IDC_GRADCALC_UPPER, "54");
  EXPECT_FALSE(Calculate());
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Error!! Engine must have software revision 3.1K or later."});
  int asked = 0;
  for (const std::string& text : wire_.Texts()) {
    asked += text == "GRADCALC? 27,30,54\n" ? 1 : 0;
  }
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(DialogOpen());
  EXPECT_TRUE(Enabled(IDC_GRADCALC_CALCULATE));
}

}  // namespace
}  // namespace calvex
