// The gradient calculator against engine-sim on a pty: bay 1 holds an
// ordinary block, bay 2 a gradient block. Asked of bay 1 the calculator
// refuses the block; asked of bay 2 it shows the twelve column
// temperatures the engine calculates. The calculator runs on a GUI thread
// of its own; the test works it through the input face as a user would.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "frontend/app/Startup.h"
#include "frontend/programs/GradientCalculator.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockTable.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/InputFace.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "tests/e2e/GuiInstallationTest.h"

namespace calvex {
namespace {

namespace ui = platform::ui;
using std::chrono::seconds;

class GradientCalculatorE2E : public e2e::GuiInstallationTest {
 protected:
  void Choose(ui::WindowHandle dialog, int block) {
    const ui::WindowHandle selector = system_.DialogItem(dialog, IDC_GRADCALC_BLOCK);
    for (std::int32_t i = 0; i < system_.ItemCount(selector); ++i) {
      if (system_.ItemData(selector, i) == block) {
        ASSERT_TRUE(input_.SelectItem(selector, i));
      }
    }
    ASSERT_TRUE(Idle());
  }
};

TEST_F(GradientCalculatorE2E, AGradientBlockAnswersTheTwelveColumnsAndAnOrdinaryOneIsRefused) {
  const std::string config = "[simulator]\ncontrol = " + dir_ + "/control.sock\n[link]\n" +
                             "kind = multidrop\npath = " + dir_ + "/COM1\n" + e2e::kNoWireTime +
                             "[engine]\nunit = 1\ntype = 10\n" +
                             "[engine]\nunit = 2\ntype = 27\ngradient = yes\n";
  ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, 1, dir_ + "/control.sock"))
      << sim_.Error();
  std::ofstream(drive_ + "/calvex.ini") << "UseDebugPaths 1\nBlock 1 1\nBlock 2 1\n";
  std::atomic<bool> started = false;
  std::atomic<bool> found = false;
  std::atomic<bool> done = false;
  gui_ = std::thread([&] {
    const bool up = StartUpOnGuiThread();
    found = up && Block(1).Present == 1 && Block(2).Present == 1;
    started = true;
    if (found) {
      RunGradientCalculator(OpenTestMainWindow("Owner"), GradientTemperatures{55, 65});
    }
    done = true;
  });
  ASSERT_TRUE(e2e::Eventually([&] { return started.load(); }, seconds(30)));
  ASSERT_TRUE(found);
  const ui::WindowHandle calculator = WaitForWindow("Gradient Calculator");
  ASSERT_TRUE(calculator);

  Choose(calculator, 1);
  Click(calculator, IDC_GRADCALC_CALCULATE);
  ASSERT_TRUE(e2e::Eventually([&] { return !messages_.Messages().empty(); }, seconds(20)));
  EXPECT_EQ(messages_.Messages()[0].text, "Invalid Gradient Block!");

  Choose(calculator, 2);
  Click(calculator, IDC_GRADCALC_CALCULATE);
  const ui::WindowHandle result = WaitForWindow("Gradient Calculator", calculator);
  ASSERT_TRUE(result);
  EXPECT_EQ(system_.DialogItemText(result, IDC_GRADIENT_BLOCK_NAME), "Block 96");
  // The engine spreads 55 to 65 evenly over the twelve columns.
  EXPECT_EQ(system_.DialogItemText(result, IDC_GRADIENT_TEMP1), "55.0");
  EXPECT_EQ(system_.DialogItemText(result, IDC_GRADIENT_TEMP7), "60.5");
  EXPECT_EQ(system_.DialogItemText(result, IDC_GRADIENT_TEMP12), "65.0");
  EXPECT_EQ(messages_.Messages().size(), 1U);

  Click(result, IDOK);
  ASSERT_TRUE(Idle());
  Click(calculator, IDC_GRADCALC_EXIT);
  ASSERT_TRUE(e2e::Eventually([&] { return done.load(); }, seconds(20)));
}

}  // namespace
}  // namespace calvex
