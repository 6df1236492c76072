// The graph window driven as a user would, on a GUI thread under the test
// clock, over a stand-in for the main status window that takes the graph
// samples when told and records the menu commands passed on to it; the
// wire recorder stands in for the link.

#include "frontend/status/GraphWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/link/WireRecorder.h"
#include "frontend/shell/DialogTest.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/GraphStore.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/StatusReset.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// Told to the stand-in main status window: take a graph sample, as every
// second tick of its timer does.
constexpr ui::MessageId kTakeSample = ui::msg::kFirstUserMessage + 310;
// Told to the stand-in: a run or an incubation has started on a block,
// which the graph follows.
constexpr ui::MessageId kFollowBlock = ui::msg::kFirstUserMessage + 311;

// The menu commands that reached the stand-in (read while the GUI thread
// is idle).
std::vector<std::int32_t> g_passed_on;

std::int64_t StandInProc(const ui::Message& m) {
  if (m.id == kTakeSample) {
    TakeGraphSample();
    return 0;
  }
  if (m.id == kFollowBlock) {
    GraphFollowBlock(static_cast<int>(m.wparam));
    return 0;
  }
  if (m.id == ui::msg::kCommand) {
    g_passed_on.push_back(ui::CommandId(m.wparam));
    return 0;
  }
  return ui::System().DefaultProc(m);
}

// Blocks 1 and 3 (labels "1-96" and "3-96") are present; block 1 has a
// heated lid. The graph opens over the instrument's screen ("GRAPH"). The
// status floor starts and ends each test at its start-up values.
class GraphWindowTest : public testing::DialogTest {
 protected:
  GraphWindowTest() { ResetStatusFloor(); }
  ~GraphWindowTest() override { ResetStatusFloor(); }

  void SetUp() override {
    DialogTestOn::SetUp();
    ASSERT_TRUE(drive_.Valid());
    ASSERT_TRUE(SetUpGraphStore());
    for (const int n : {1, 3}) {
      BlockInfo& info = Block(n);
      info.Present = 1;
      info.Unit = static_cast<std::uint8_t>(n);
      info.ControlMode = kControlCalculated;
      CopyToField(info.Label, std::to_string(n) + "-96");
      CopyToField(info.UserName, "ANNA");
    }
    Block(1).LidPresent = 1;
    g_passed_on.clear();
    wire_.Reply("BSR?\n", {"0"});
  }

  void OpenGraph() {
    DialogTestOn::Open(
        [this](ui::WindowHandle owner) {
          ui::WindowSystem& ws = ui::System();
          ws.RegisterClass("GRAPHTESTMAIN", &StandInProc);
          ui::WindowParams params;
          params.class_name = "GRAPHTESTMAIN";
          params.caption = "stand-in";
          stand_in_ = ws.CreateWindow(params);
          TheMainStatusWindowState().window = stand_in_;
          RunGraphWindow(owner);
          return std::string();
        },
        "Graph");
  }
  // Lets the GUI thread's waits on the clock (the link's pauses) run out
  // until it waits for its next message.
  bool Settle() {
    return Pump([this] {
      return Finished() ||
             System().WaitUntilThreadIdle(Driver().GuiThreadId(), std::chrono::milliseconds(0));
    });
  }
  void Click(std::int32_t id) {
    ASSERT_TRUE(Driver().Input().Click(Control(id))) << id;
    ASSERT_TRUE(Settle());
  }
  void Choose(int index) {
    ASSERT_TRUE(Driver().Input().SelectItem(Control(IDC_GRAPH_BLOCK_COMBO), index));
    ASSERT_TRUE(Settle());
  }
  // The samples of every present block, taken on the GUI thread.
  void Sample(int times = 1) {
    for (int i = 0; i < times; ++i) {
      System().Post(stand_in_, kTakeSample);
    }
    ASSERT_TRUE(Settle());
  }

  std::uint64_t Beeps() { return Driver().Observe().Take().beeps; }
  // What the plot area shows.
  ui::DisplayList Plot() {
    const ui::SharedDisplayList list = System().DisplayListOf(Control(IDC_GRAPH_AREA));
    return list ? *list : ui::DisplayList{};
  }
  std::vector<ui::DrawCommand> Polylines() {
    std::vector<ui::DrawCommand> found;
    for (const ui::DrawCommand& command : Plot()) {
      if (command.kind == ui::DrawKind::kPolyline) {
        found.push_back(command);
      }
    }
    return found;
  }
  bool PlotShows(const std::string& text) {
    const ui::DisplayList plot = Plot();
    return std::any_of(plot.begin(), plot.end(), [&text](const ui::DrawCommand& command) {
      return command.kind == ui::DrawKind::kText && command.text == text;
    });
  }
  static void SetRegister(int n, const char* value) {
    CopyToField(StatusTexts(n).StatusRegisterText, value);
  }
  std::int64_t Sent(const std::string& text) const {
    const std::vector<std::string> texts = wire_.Texts();
    return std::count(texts.begin(), texts.end(), text);
  }

  platform::paths::ScopedTempDrive drive_{"graph"};
  testing::WireRecorder wire_;
  ui::WindowHandle stand_in_;
};

TEST_F(GraphWindowTest, OpensOnTheRememberedBlockOverTheMainWindowAndCloses) {
  TheMainStatusWindowState().selector_index = 1;
  OpenGraph();
  ui::WindowSystem& ws = System();
  const ui::WindowHandle selector = Control(IDC_GRAPH_BLOCK_COMBO);
  ASSERT_EQ(ws.ItemCount(selector), 2);
  EXPECT_EQ(ws.ItemText(selector, 0), " Block 1-96");
  EXPECT_EQ(ws.ItemText(selector, 1), " Block 3-96");
  EXPECT_EQ(ws.SelectedIndex(selector), 1);
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 3);
  EXPECT_EQ(TheBlockSelection().ViewCode, kViewGraph);
  const ui::Rect main = ws.ScreenRect(MainWindow());
  const ui::Rect graph = ws.ScreenRect(Dialog());
  EXPECT_EQ(graph.left, main.left);
  EXPECT_EQ(graph.top, main.top);
  EXPECT_EQ(graph.Width(), main.Width() + 30);
  EXPECT_EQ(graph.Height(), main.Height() + 10);
  // At start-up a graph shows the block temperature only; block 3 has no
  // heated lid.
  EXPECT_TRUE(Checked(IDC_GRAPH_SHOW_BLOCK));
  EXPECT_FALSE(Checked(IDC_GRAPH_SHOW_SAMPLE));
  EXPECT_FALSE(Checked(IDC_GRAPH_SHOW_LID));
  EXPECT_FALSE(Enabled(IDC_GRAPH_SHOW_LID));
  EXPECT_EQ(Text(IDC_GRAPH_USER), "User Name: ANNA");

  // Another block from the selector becomes the selected block.
  Choose(0);
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 1);
  EXPECT_TRUE(Enabled(IDC_GRAPH_SHOW_LID));
  // A run started on block 3 takes the graph with it.
  System().Post(stand_in_, kFollowBlock, 3);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(ws.SelectedIndex(selector), 1);
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 3);
  EXPECT_FALSE(Enabled(IDC_GRAPH_SHOW_LID));
  Choose(0);

  Press(IDC_GRAPH_STATUS);
  EXPECT_EQ(Result(), "");
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 1);
  EXPECT_EQ(TheMainStatusWindowState().selector_index, 0);
}

// After a bay change the poll tells the graph window to build its block
// list again, as it tells the other windows that list blocks.
TEST_F(GraphWindowTest, ABayChangeRebuildsTheBlockList) {
  OpenGraph();
  Block(3).Present = 0;
  Block(2).Present = 1;
  CopyToField(Block(2).Label, "2-384");
  System().Post(Dialog(), ui::msg::kInitDialog);
  ASSERT_TRUE(Settle());
  const ui::WindowHandle selector = Control(IDC_GRAPH_BLOCK_COMBO);
  ASSERT_EQ(System().ItemCount(selector), 2);
  EXPECT_EQ(System().ItemText(selector, 1), " Block 2-384");
  EXPECT_TRUE(DialogOpen());
}

TEST_F(GraphWindowTest, NothingOpensWithoutTheGraphBuffers) {
  FreeGraphStore();
  ui::TestDriver driver;
  driver.Start([] { RunGraphWindow(OpenTestMainWindow("Main")); });
  ASSERT_TRUE(driver.WaitFinished());
  EXPECT_FALSE(driver.System().FindWindow("", "Graph"));
}

TEST_F(GraphWindowTest, ZoomScrollAndHoldRefuseWithABeep) {
  OpenGraph();
  struct Press {
    std::int32_t button;
    bool beeps;
    std::int32_t zoom;
    std::int32_t minutes_back;
    std::int32_t hold;
  };
  const Press presses[] = {
      {IDC_GRAPH_ZOOM_IN, true, 1, 0, 0},  // already at 1
      {IDC_GRAPH_ZOOM_OUT, false, 2, 0, 0},
      {IDC_GRAPH_ZOOM_OUT, false, 4, 0, 0},
      {IDC_GRAPH_ZOOM_OUT, false, 8, 0, 0},
      {IDC_GRAPH_ZOOM_OUT, false, 16, 0, 0},
      {IDC_GRAPH_ZOOM_OUT, false, 32, 0, 0},
      {IDC_GRAPH_ZOOM_OUT, true, 32, 0, 0},
      {IDC_GRAPH_ZOOM_IN, false, 16, 0, 0},
      {IDC_GRAPH_BACK, true, 16, 0, 0},  // no samples behind the view
      {IDC_GRAPH_FORWARD, true, 16, 0, 0},
      {IDC_GRAPH_HOLD, false, 16, 0, 1},
      {IDC_GRAPH_HOLD, false, 16, 0, 0},
  };
  const GraphHeader& header = GraphOf(1)->Header;
  for (const Press& press : presses) {
    SCOPED_TRACE(::testing::Message() << press.button << " to zoom " << press.zoom);
    const std::uint64_t before = Beeps();
    Click(press.button);
    EXPECT_EQ(Beeps() - before, press.beeps ? 1U : 0U);
    EXPECT_EQ(header.Zoom, press.zoom);
    EXPECT_EQ(header.MinutesBack, press.minutes_back);
    EXPECT_EQ(header.Hold, press.hold);
  }
  EXPECT_TRUE(PlotShows("T=248:00"));  // 16 x 930 s

  // With two pages sampled the view goes back, and forward again.
  Sample(2 * kGraphPageSamples);
  const std::uint64_t before = Beeps();
  Click(IDC_GRAPH_BACK);
  Click(IDC_GRAPH_BACK);
  EXPECT_EQ(header.MinutesBack, 2);
  EXPECT_TRUE(PlotShows("t = -002 min"));
  Click(IDC_GRAPH_FORWARD);
  EXPECT_EQ(header.MinutesBack, 1);
  EXPECT_EQ(Beeps(), before);
}

// Held down, a scroll button presses itself again every 150 ms from the
// second tick of its timer on, until it is let go.
TEST_F(GraphWindowTest, HeldScrollButtonsRepeat) {
  OpenGraph();
  Sample(3 * kGraphPageSamples);
  const GraphHeader& header = GraphOf(1)->Header;
  struct Step {
    std::int32_t button;  // pressed down, or 0: let go
    std::uint64_t advance_ms;
    std::int32_t minutes_back;
  };
  const Step steps[] = {
      {IDC_GRAPH_BACK, 0, 1},  // the press itself
      {-1, 150, 1},            // the first tick does nothing
      {-1, 150, 2},
      {-1, 300, 4},
      {0, 450, 4},
      {IDC_GRAPH_FORWARD, 0, 3},
      {-1, 600, 0},  // three repeats, but not below 0
      {0, 0, 0},
  };
  ui::WindowHandle held;
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.button << " " << step.advance_ms);
    if (step.button > 0) {
      held = Control(step.button);
      ASSERT_TRUE(Driver().Input().MouseDown(held, {2, 2}));
    } else if (step.button == 0) {
      ASSERT_TRUE(Driver().Input().MouseUp(held, {2, 2}));
    }
    ASSERT_TRUE(Settle());
    if (step.advance_ms > 0) {
      ASSERT_TRUE(Driver().Advance(step.advance_ms));
    }
    EXPECT_EQ(header.MinutesBack, step.minutes_back);
  }
}

TEST_F(GraphWindowTest, StatusTextsAndButtonsFollowTheBlock) {
  struct Case {
    const char* what;
    const char* bits;
    std::uint8_t aborted;
    std::string line;
    bool stop;
    bool pause;
    bool skip;
    const char* pause_text;
    bool sample_box;
  };
  CopyToField(Block(1).ProgramName, "PCR.PRG");
  Block(1).IncubateTemp = 37.0F;
  Block(1).IsIncubate = 1;
  const Case cases[] = {
      {"inactive", "0", 0, " Block is Inactive", false, false, false, "Pause", true},
      {"active", "64", 0, " Program: PCR - Active", true, true, true, "Pause", true},
      {"paused", "66", 0, " Program: PCR - Paused", true, true, false, "Resume", true},
      {"incubating", "80", 0,
       " Incubating at 37.0 \xB0"
       "C",
       true, false, false, "Pause", false},
      {"aborted", "192", 1, " Program Aborted", false, false, false, "Pause", true},
  };
  OpenGraph();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetRegister(1, c.bits);
    Block(1).Aborted = c.aborted;
    Sample();
    EXPECT_EQ(Text(IDC_GRAPH_STATUS_LINE), c.line);
    EXPECT_EQ(Enabled(IDC_GRAPH_STOP), c.stop);
    EXPECT_EQ(Enabled(IDC_GRAPH_PAUSE), c.pause);
    EXPECT_EQ(Enabled(IDC_GRAPH_SKIP), c.skip);
    EXPECT_EQ(Text(IDC_GRAPH_PAUSE), c.pause_text);
    EXPECT_EQ(Enabled(IDC_GRAPH_SHOW_SAMPLE), c.sample_box);
  }
  EXPECT_TRUE(Enabled(IDC_GRAPH_RUN));
  EXPECT_TRUE(Enabled(IDC_GRAPH_INSTANT));
}

TEST_F(GraphWindowTest, TraceBoxesChooseTheCurvesDrawn) {
  CopyToField(StatusTexts(1).BlockTempText, "95.0");
  CopyToField(StatusTexts(1).SampleTempText, "60.0");
  CopyToField(StatusTexts(1).LidTempText, "105.0");
  OpenGraph();
  Sample(3);
  // Traces 0 and 4, both blue, three points each.
  std::vector<ui::DrawCommand> lines = Polylines();
  ASSERT_EQ(lines.size(), 2U);
  for (const ui::DrawCommand& line : lines) {
    EXPECT_EQ(line.pen.colour, (ui::Colour{0, 0, 255}));
    ASSERT_EQ(line.points.size(), 3U);
    EXPECT_EQ(line.points[0].y, 240 - 5 - 2 * 95);
  }
  EXPECT_TRUE(PlotShows("T=15:30"));
  EXPECT_TRUE(PlotShows("(Min:Sec)"));
  EXPECT_TRUE(PlotShows("100"));

  Click(IDC_GRAPH_SHOW_BLOCK);
  Click(IDC_GRAPH_SHOW_SAMPLE);
  Click(IDC_GRAPH_SHOW_LID);
  EXPECT_FALSE(Checked(IDC_GRAPH_SHOW_BLOCK));
  EXPECT_TRUE(Checked(IDC_GRAPH_SHOW_SAMPLE));
  EXPECT_TRUE(Checked(IDC_GRAPH_SHOW_LID));
  lines = Polylines();
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].pen.colour, (ui::Colour{255, 0, 255}));
  EXPECT_EQ(lines[0].points[0].y, 240 - 5 - 2 * 60);
  EXPECT_EQ(lines[1].pen.colour, (ui::Colour{243, 152, 29}));
  EXPECT_EQ(lines[1].points[0].y, 240 - 5 - 2 * 105);

  // In probe mode the sample box is the probe's; in block mode it is off.
  Block(1).ControlMode = kControlProbe;
  Sample();
  EXPECT_EQ(Text(IDC_GRAPH_SHOW_SAMPLE), "Probe Temp");
  Block(1).ControlMode = kControlBlock;
  Sample();
  EXPECT_FALSE(Enabled(IDC_GRAPH_SHOW_SAMPLE));
  EXPECT_FALSE(Checked(IDC_GRAPH_SHOW_SAMPLE));
  EXPECT_EQ(GraphOf(1)->Header.Visible[kTraceSample], 0);
}

TEST_F(GraphWindowTest, StopAndSkipAskFirst) {
  struct Case {
    std::int32_t button;
    const char* sent;
    const char* question;
  };
  const Case cases[] = {
      {IDC_GRAPH_STOP, "CANCEL\n", "Are you sure you want to STOP this Program?"},
      {IDC_GRAPH_SKIP, "Proceed\n", "Are you sure you want to SKIP this STEP?"},
  };
  SetRegister(1, "64");
  Block(1).ProgramRun = 1;
  OpenGraph();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    // The last command's debounce has run out; the block is still active.
    ASSERT_TRUE(Driver().Advance(3000));
    Sample();
    Capture().Clear();
    Capture().Answer(ui::id::kNo);
    Click(c.button);
    EXPECT_EQ(Sent(c.sent), 0);
    Capture().Answer(ui::id::kYes);
    Click(c.button);
    EXPECT_EQ(Sent(c.sent), 1);
    // Asked here only: the command itself does not ask again.
    EXPECT_EQ(Messages(), (std::vector<std::string>(2, c.question)));
    EXPECT_FALSE(Enabled(IDC_GRAPH_STOP));
    EXPECT_FALSE(Enabled(IDC_GRAPH_PAUSE));
    EXPECT_FALSE(Enabled(IDC_GRAPH_SKIP));
  }
}

// Pause and Resume act on the block the graph shows, here block 3.
TEST_F(GraphWindowTest, PauseGoesToTheGraphBlock) {
  TheMainStatusWindowState().selector_index = 1;
  SetRegister(3, "96");
  wire_.Reply("BSR?\n", {"96"});
  OpenGraph();
  Click(IDC_GRAPH_PAUSE);
  const std::vector<std::string> sent = wire_.Texts();
  const auto pause = std::find(sent.begin(), sent.end(), "PAUSE\n");
  ASSERT_NE(pause, sent.end());
  // The engine addressed last before it is block 3's.
  const auto unit =
      std::find_if(std::make_reverse_iterator(pause), sent.rend(),
                   [](const std::string& text) { return text.rfind("UNIT", 0) == 0; });
  ASSERT_NE(unit, sent.rend());
  EXPECT_EQ(*unit, "UNIT3\r");
  EXPECT_EQ(Sent("PAUSE\n"), 1);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(GraphWindowTest, RunAndInstantNeedAFreeBlock) {
  SetRegister(1, "64");
  SetRegister(3, "64");
  OpenGraph();
  Click(IDC_GRAPH_RUN);
  ASSERT_TRUE(Driver().Advance(3000));  // past the command debounce
  Click(IDC_GRAPH_INSTANT);
  EXPECT_EQ(Messages(), (std::vector<std::string>(2, "No Blocks Available")));
  EXPECT_TRUE(DialogOpen());
}

// The texts under the plot.
TEST_F(GraphWindowTest, TimeRemainingAndSpanTexts) {
  struct Case {
    const char* bits;
    const char* time_left;
    std::string remaining;
  };
  const Case cases[] = {
      {"0", "600", "Time Remaining: 00:00:00"},  // not busy
      {"64", "3725", "Time Remaining: 01:02:05"},
      {"66", "3725", "Time Remaining: 01:02:05"},  // paused, with time left
      {"64", "0", "Time Remaining: Forever"},
      {"64", "-5", "Time Remaining: Forever"},
      {"80", "600", "Time Remaining:  Forever"},  // incubating
  };
  for (const Case& c : cases) {
    SetRegister(1, c.bits);
    CopyToField(StatusTexts(1).TimeLeftText, c.time_left);
    EXPECT_EQ(GraphTimeRemainingText(1), c.remaining) << c.bits << " " << c.time_left;
  }
  EXPECT_EQ(GraphSpanText(1), "T=15:30");
  EXPECT_EQ(GraphSpanText(32), "T=496:00");
}

// At the instrument the arrow keys move through the window in its keypad
// order, over the run buttons that are off, and Enter presses the control.
TEST_F(GraphWindowTest, TheKeypadMovesThroughTheWindow) {
  OpenGraph();
  const auto press = [this](std::uint32_t key, char character = 0) {
    ASSERT_TRUE(Driver().Input().PressKey({}, key, character));
    ASSERT_TRUE(Settle());
  };
  // The window opens with the focus on its block selector.
  ASSERT_EQ(FocusedId(), IDC_GRAPH_BLOCK_COMBO);
  press(ui::key::kRight);
  EXPECT_EQ(FocusedId(), IDC_GRAPH_SHOW_BLOCK);
  press(ui::key::kEnter, '\r');
  EXPECT_FALSE(Checked(IDC_GRAPH_SHOW_BLOCK));
  EXPECT_EQ(GraphOf(1)->Header.Visible[kTraceBlock], 0);
  for (const std::int32_t next : {IDC_GRAPH_SHOW_SAMPLE, IDC_GRAPH_SHOW_LID, IDC_GRAPH_RUN,
                                  IDC_GRAPH_INSTANT, IDC_GRAPH_STATUS}) {
    press(ui::key::kRight);
    EXPECT_EQ(FocusedId(), next);
  }
  ASSERT_TRUE(Driver().Input().PressKey({}, ui::key::kEnter, '\r'));
  EXPECT_EQ(Result(), "");
}

TEST_F(GraphWindowTest, MenuCommandsGoToTheMainStatusWindow) {
  OpenGraph();
  ASSERT_TRUE(Driver().Input().ChooseMenuItem(Dialog(), IDM_STATUS_ALL));
  ASSERT_TRUE(Driver().Input().ChooseMenuItem(Dialog(), IDM_ERROR_LOG));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(g_passed_on, (std::vector<std::int32_t>{IDM_STATUS_ALL, IDM_ERROR_LOG}));
}

}  // namespace
}  // namespace calvex
