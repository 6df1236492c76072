// The graph window with a block in the middle of a run, shown by the Qt
// presenter offscreen and saved as pictures under the build tree: at zoom
// 1, at zoom 8 scrolled back, and in the desktop layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "frontend/link/WireRecorder.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/GraphStore.h"
#include "frontend/status/GraphWindow.h"
#include "frontend/status/StatusReset.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// Block 1 is running a two-step cycle (95 and 55 degrees, a minute each at
// a sample every 2 s, with the ramps between) under a lid at 105 degrees;
// its sample follows the block a few degrees behind.
void RunningBlockWithSamples() {
  BlockInfo& info = Block(1);
  info.Present = 1;
  info.Unit = 1;
  info.LidPresent = 1;
  CopyToField(info.Label, "1-96");
  CopyToField(info.ProgramName, "PCR30.PRG");
  CopyToField(info.UserName, "ANNA");
  StatusText& text = StatusTexts(1);
  CopyToField(text.StatusRegisterText, "96");
  CopyToField(text.CycleText, "12");
  CopyToField(text.TotalCyclesText, "30");
  CopyToField(text.TimeLeftText, "2712");
  CopyToField(text.ElapsedText, "1530.4");
  BlockGraph& graph = *GraphOf(1);
  graph.Header.Visible[kTraceSample] = 1;
  graph.Header.Visible[kTraceLid] = 1;
  std::int32_t block = 25;
  std::int32_t sample = 25;
  for (int i = 0; i < 2 * kGraphPageSamples; ++i) {
    const std::int32_t target = (i / 40) % 2 == 0 ? 95 : 55;
    block += std::clamp(target - block, -3, 3);
    sample += std::clamp(block - sample, -2, 2);
    graph.Header.Latest = AddGraphSample(1, kTraceBlock, block);
    AddGraphSample(1, kTraceBlockSecond, block);
    AddGraphSample(1, kTraceSample, sample);
    AddGraphSample(1, kTraceLid, std::min(105, 25 + i));
  }
}

class GraphWindowGuiTest : public testing::FreshStateTest<ResetStatusFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    TheSettings().FlashDelay = {0, 0, 0};
    ASSERT_TRUE(SetUpGraphStore());
    RunningBlockWithSamples();
    wire_.Reply("BSR?\n", {"96"});
  }

  // Opens the graph, presses the buttons, and saves what the screen shows
  // once the plot reads the span it should.
  void Show(const std::string& picture, std::initializer_list<std::int32_t> presses,
            const std::string& span) {
    ui::TestDriver driver;
    platform::qt::OffscreenHarness screen(driver.System());
    driver.Start([] { RunGraphWindow(OpenTestMainWindow("DI Zidozeri")); });
    ui::WindowHandle window;
    ASSERT_TRUE(screen.PumpUntil([&] {
      driver.Clock().AdvanceToNextDeadline();
      window = driver.System().FindWindow("", "Graph");
      return window && screen.IsShown(window);
    }));
    for (const std::int32_t id : presses) {
      ASSERT_TRUE(driver.Input().Click(driver.ControlOf(window, id)));
    }
    ASSERT_TRUE(screen.PumpUntil([&] {
      driver.Clock().AdvanceToNextDeadline();
      const ui::WindowSnapshot* area = screen.Shown().FindControl(window, IDC_GRAPH_AREA);
      return area != nullptr && area->display != nullptr &&
             std::any_of(area->display->begin(), area->display->end(),
                         [&span](const ui::DrawCommand& c) { return c.text == span; });
    }));
    const std::string directory = std::string(CALVEX_GUI_SCREENSHOTS);
    std::filesystem::create_directories(directory);
    const platform::qt::ScreenshotResult shot =
        screen.Screenshot(window, directory + "/" + picture);
    EXPECT_TRUE(shot.saved);
    EXPECT_FALSE(shot.blank);
    driver.Input().Click(driver.ControlOf(window, IDC_GRAPH_STATUS));
    ASSERT_TRUE(driver.WaitFinished());
  }

  platform::paths::ScopedTempDrive drive_{"graph-gui"};
  testing::WireRecorder wire_;
  ScopedMessageCapture capture_;
};

TEST_F(GraphWindowGuiTest, ARunAtZoomOne) {
  Show("graph_zoom1.png", {}, "T=15:30");
}

TEST_F(GraphWindowGuiTest, ARunAtZoomEightScrolledBack) {
  Show("graph_zoom8_back.png",
       {IDC_GRAPH_ZOOM_OUT, IDC_GRAPH_ZOOM_OUT, IDC_GRAPH_ZOOM_OUT, IDC_GRAPH_BACK, IDC_GRAPH_BACK},
       "T=124:00");
}

TEST_F(GraphWindowGuiTest, ARunOnADesktopPc) {
  TheSettings().UsingDeskTopPC = 1;
  Show("graph_desktop.png", {}, "T=15:30");
}

}  // namespace
}  // namespace calvex
