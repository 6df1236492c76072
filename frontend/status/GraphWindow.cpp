// The graph window: its opening, the block it shows, the trace, zoom,
// scroll and hold controls, the run buttons and the status texts.

#include "frontend/status/GraphWindow.h"

#include <cstdint>
#include <optional>
#include <string>

#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/GraphStore.h"
#include "frontend/state/GraphView.h"
#include "frontend/status/InstantIncubate.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/MainStatusWindow.h"
#include "frontend/status/RunCommands.h"
#include "frontend/status/RunHooks.h"
#include "frontend/status/RunProgram.h"
#include "frontend/status/StatusPoll.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The window classes of the plot area and of the scroll buttons in the
// templates.
constexpr const char* kGraphAreaClass = "CalvexGraphArea";
constexpr const char* kRepeatButtonClass = "CalvexRepeatButton";
// A scroll button held down presses itself again on every tick of its
// timer after the first.
constexpr std::uint64_t kRepeatTimer = 1;
constexpr std::uint32_t kRepeatPeriodMs = 150;
constexpr ui::Colour kButtonFace{212, 208, 200};
constexpr ui::Colour kDisabledGrey{128, 128, 128};
// The window lies over the main window, this much wider and taller.
constexpr std::int32_t kWiderThanMain = 30;
constexpr std::int32_t kTallerThanMain = 10;

// The one graph window while it is open, and the block it shows.
struct GraphWindowState {
  ui::WindowHandle window;
  int block = 0;
};

GraphWindowState& State() {
  static GraphWindowState state;
  return state;
}

ui::WindowHandle Item(ui::WindowHandle window, std::int32_t id) {
  return ui::System().DialogItem(window, id);
}

BlockGraph* ShownGraph() {
  return GraphOf(State().block);
}

// The area paints itself when its paint comes, once for any number of
// changes before it.
void RepaintPlot(ui::WindowHandle window) {
  ui::System().Invalidate(Item(window, IDC_GRAPH_AREA));
}

// A check box's rectangle in the area's units, for the legend under it.
ui::Rect InArea(ui::WindowHandle window, std::int32_t id) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle control = Item(window, id);
  const ui::WindowHandle area = Item(window, IDC_GRAPH_AREA);
  if (!control || !area || !ws.IsVisible(control)) {
    return {};
  }
  const ui::Rect box = ws.ScreenRect(control);
  const ui::Rect origin = ws.ScreenRect(area);
  return ui::Rect{box.left - origin.left, box.top - origin.top, box.right - origin.left,
                  box.bottom - origin.top + 2};
}

void PaintPlot(ui::WindowHandle area) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle window = ws.Parent(area);
  const GraphLegend legend{InArea(window, IDC_GRAPH_SHOW_BLOCK),
                           InArea(window, IDC_GRAPH_SHOW_SAMPLE),
                           InArea(window, IDC_GRAPH_SHOW_LID)};
  ui::Canvas canvas = ws.BeginPaint(area);
  DrawGraphPlot(canvas, ws.WindowRect(area), State().block, legend);
  canvas.End();
}

void EnableItem(ui::WindowHandle window, std::int32_t id, bool enabled) {
  ui::System().Enable(Item(window, id), enabled);
}

// The status line, the user line, the run buttons and the Stop
// and Pause/Resume menu items.
void RefreshTexts(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const int block = State().block;
  const StatusLine line = GraphStatusLineOf(block);
  ws.SetDialogItemText(window, IDC_GRAPH_STATUS_LINE, line.text);
  ws.SetColours(Item(window, IDC_GRAPH_STATUS_LINE), line.colour, std::nullopt);
  ws.SetDialogItemText(window, IDC_GRAPH_USER,
                       "User Name: " + std::string(FieldView(Block(block).UserName)));
  const std::uint32_t bits = StatusRegister(block);
  const bool paused = (bits & kBsrPaused) != 0;
  const bool incubating = (bits & kBsrIncubating) != 0;
  if (Block(block).Aborted != 0) {
    EnableItem(window, IDC_GRAPH_RUN, true);
    EnableItem(window, IDC_GRAPH_INSTANT, true);
    EnableItem(window, IDC_GRAPH_STOP, false);
    EnableItem(window, IDC_GRAPH_PAUSE, false);
    EnableItem(window, IDC_GRAPH_SKIP, false);
  } else if ((bits & kBsrActive) != 0) {
    EnableItem(window, IDC_GRAPH_STOP, true);
    EnableItem(window, IDC_GRAPH_PAUSE, !incubating);
    EnableItem(window, IDC_GRAPH_SKIP, !paused && !incubating);
    ws.SetDialogItemText(window, IDC_GRAPH_PAUSE, paused ? "Resume" : "Pause");
  } else {
    EnableItem(window, IDC_GRAPH_STOP, false);
    EnableItem(window, IDC_GRAPH_PAUSE, false);
    EnableItem(window, IDC_GRAPH_SKIP, false);
    ws.SetDialogItemText(window, IDC_GRAPH_PAUSE, "Pause");
  }
  UpdateRunMenuState(window);
}

// The check boxes of the shown block: its visible traces, "Sample" as
// "Probe Temp" in probe mode, and off (its trace no longer drawn) in block
// mode and while incubating, "Lid" only with a heated lid.
void ShowTraceBoxes(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const int block = State().block;
  BlockGraph* graph = ShownGraph();
  if (graph == nullptr) {
    return;
  }
  const BlockInfo& info = Block(block);
  const bool sample_shown = info.ControlMode != kControlBlock && !IsIncubating(block);
  std::uint8_t* visible = graph->Header.Visible;
  if (!sample_shown) {
    visible[kTraceSample] = 0;
  }
  ws.SetDialogItemText(window, IDC_GRAPH_SHOW_SAMPLE,
                       info.ControlMode == kControlProbe ? "Probe Temp" : "Sample");
  EnableItem(window, IDC_GRAPH_SHOW_SAMPLE, sample_shown);
  EnableItem(window, IDC_GRAPH_SHOW_LID, info.LidPresent != 0);
  ws.SetCheck(Item(window, IDC_GRAPH_SHOW_BLOCK), visible[kTraceBlock]);
  ws.SetCheck(Item(window, IDC_GRAPH_SHOW_SAMPLE), visible[kTraceSample]);
  ws.SetCheck(Item(window, IDC_GRAPH_SHOW_LID), visible[kTraceLid]);
}

// Makes block the graph block and the selected block, in the selector too.
void ShowBlock(ui::WindowHandle window, int block) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle selector = Item(window, IDC_GRAPH_BLOCK_COMBO);
  for (std::int32_t index = 0; index < ws.ItemCount(selector); ++index) {
    if (ws.ItemData(selector, index) == block) {
      ws.SetSelectedIndex(selector, index);
    }
  }
  State().block = block;
  TheBlockSelection().SelectedBlock = block;
  ShowTraceBoxes(window);
  RefreshTexts(window);
  RepaintPlot(window);
}

void FillSelector(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle selector = Item(window, IDC_GRAPH_BLOCK_COMBO);
  FillPresentBlocks(selector);
  std::int32_t index = TheMainStatusWindowState().selector_index;
  if (index < 0 || index >= ws.ItemCount(selector)) {
    index = 0;
  }
  ws.SetSelectedIndex(selector, index);
  const int block = ws.ItemCount(selector) > 0 ? static_cast<int>(ws.ItemData(selector, index))
                                               : TheBlockSelection().SelectedBlock;
  ShowBlock(window, block);
}

void SelectorChosen(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle selector = Item(window, IDC_GRAPH_BLOCK_COMBO);
  const std::int32_t index = ws.SelectedIndex(selector);
  if (index < 0) {
    return;
  }
  TheMainStatusWindowState().selector_index = index;
  ShowBlock(window, static_cast<int>(ws.ItemData(selector, index)));
}

void ToggleTraces(ui::WindowHandle window, std::int32_t id) {
  BlockGraph* graph = ShownGraph();
  if (graph == nullptr) {
    return;
  }
  std::uint8_t* visible = graph->Header.Visible;
  switch (id) {
    case IDC_GRAPH_SHOW_BLOCK:
      visible[kTraceBlock] = visible[kTraceBlock] != 0 ? 0 : 1;
      visible[kTraceBlockSecond] = visible[kTraceBlock];
      break;
    case IDC_GRAPH_SHOW_SAMPLE:
      visible[kTraceSample] = visible[kTraceSample] != 0 ? 0 : 1;
      break;
    case IDC_GRAPH_SHOW_LID:
      visible[kTraceLid] = visible[kTraceLid] != 0 ? 0 : 1;
      break;
    default:
      return;
  }
  ShowTraceBoxes(window);
  RepaintPlot(window);
}

// Zoom, scroll and hold; a refused press beeps.
void ChangeView(ui::WindowHandle window, std::int32_t id) {
  BlockGraph* graph = ShownGraph();
  if (graph == nullptr) {
    ui::System().Beep();
    return;
  }
  GraphHeader& header = graph->Header;
  bool accepted = true;
  switch (id) {
    case IDC_GRAPH_ZOOM_IN:
      accepted = ZoomGraphIn(header);
      break;
    case IDC_GRAPH_ZOOM_OUT:
      accepted = ZoomGraphOut(header);
      break;
    case IDC_GRAPH_BACK:
      accepted = ScrollGraphBack(header);
      break;
    case IDC_GRAPH_FORWARD:
      accepted = ScrollGraphForward(header);
      break;
    case IDC_GRAPH_HOLD:
      ToggleGraphHold(header);
      break;
    default:
      return;
  }
  if (!accepted) {
    ui::System().Beep();
    return;
  }
  RepaintPlot(window);
}

// Stop, Pause and Skip leave their buttons off until the next sample's
// refresh, so that the engine has had time to act.
void AfterRunChange(ui::WindowHandle window) {
  RefreshTexts(window);
  EnableItem(window, IDC_GRAPH_STOP, false);
  EnableItem(window, IDC_GRAPH_PAUSE, false);
  EnableItem(window, IDC_GRAPH_SKIP, false);
}

void RunButton(ui::WindowHandle window, std::int32_t id) {
  const int block = State().block;
  switch (id) {
    case IDC_GRAPH_RUN:
      RunProgramCommand(window);
      ShowBlock(window, TheBlockSelection().SelectedBlock);
      return;
    case IDC_GRAPH_INSTANT:
      InstantCommand(window);
      ShowBlock(window, TheBlockSelection().SelectedBlock);
      return;
    case IDC_GRAPH_STOP:
      if (QuestionMessage("Are you sure you want to STOP this Program?") == IDYES) {
        StopBlockCommand(block, StopSource::kGraphWindow);
        AfterRunChange(window);
      }
      return;
    case IDC_GRAPH_PAUSE:
      PauseResumeBlockCommand(block);
      AfterRunChange(window);
      return;
    case IDC_GRAPH_SKIP:
      if (QuestionMessage("Are you sure you want to SKIP this STEP?") == IDYES) {
        TheBlockSelection().SelectedBlock = block;
        SkipCommand(Confirmed::kYes);
        AfterRunChange(window);
      }
      return;
    default:
      return;
  }
}

void OnGraphChange(GraphChange change) {
  const ui::WindowHandle window = State().window;
  if (!window) {
    return;
  }
  RepaintPlot(window);
  if (change == GraphChange::kSampled) {
    ShowTraceBoxes(window);
    RefreshTexts(window);
  }
}

// "Status" and Escape: the dashboard takes over the graph's block.
void CloseGraph(ui::WindowHandle window) {
  const int block = State().block;
  TheBlockSelection().SelectedBlock = block;
  RunHooks& hooks = TheRunHooks();
  hooks.SelectBlockInList(block);
  hooks.SetRefreshFlag();
  hooks.Refresh();
  ui::System().EndDialog(window, 0);
}

// However the window goes (closed, or ended with the dashboard's exit),
// neither the samples nor the poll reach it any more.
void ForgetGraph(ui::WindowHandle window) {
  if (State().window != window) {
    return;
  }
  SetGraphWindowNotice(nullptr);
  State() = GraphWindowState{};
}

void OpenGraphWindow(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  State().window = window;
  if (const ui::Menu* menu = resources::FindMenu(kStatusMenuName)) {
    ws.SetMenu(window, *menu);
  }
  SetUpStatusMenuState(window);
  LayOverMainWindow(window, kWiderThanMain, kTallerThanMain);
  SetGraphWindowNotice(OnGraphChange);
  FillSelector(window);
}

void GraphCommand(const ui::Message& m) {
  const std::int32_t id = ui::CommandId(m.wparam);
  const std::uint32_t code = ui::CommandCode(m.wparam);
  switch (id) {
    case IDC_GRAPH_BLOCK_COMBO:
      if (code == ui::notify::kSelectionChange) {
        SelectorChosen(m.window);
      }
      return;
    case IDC_GRAPH_SHOW_BLOCK:
    case IDC_GRAPH_SHOW_SAMPLE:
    case IDC_GRAPH_SHOW_LID:
      ToggleTraces(m.window, id);
      return;
    case IDC_GRAPH_ZOOM_IN:
    case IDC_GRAPH_ZOOM_OUT:
    case IDC_GRAPH_BACK:
    case IDC_GRAPH_FORWARD:
    case IDC_GRAPH_HOLD:
      ChangeView(m.window, id);
      return;
    case IDC_GRAPH_RUN:
    case IDC_GRAPH_INSTANT:
    case IDC_GRAPH_STOP:
    case IDC_GRAPH_PAUSE:
    case IDC_GRAPH_SKIP:
      RunButton(m.window, id);
      return;
    case IDC_GRAPH_STATUS:
    case IDCANCEL:
      CloseGraph(m.window);
      return;
    default: {
      // The menu bar is the main status window's: its commands go there.
      const ui::WindowHandle main_status = TheMainStatusWindowState().window;
      if (main_status) {
        ui::System().Send(main_status, ui::msg::kCommand, m.wparam, m.lparam);
      }
      RefreshTexts(m.window);
      return;
    }
  }
}

bool GraphProc(const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      if (State().window == m.window) {
        // The blocks changed after a bay change: the selector again.
        FillSelector(m.window);
      } else {
        OpenGraphWindow(m.window);
      }
      return true;
    case ui::msg::kActivate:
      if (IsActivation(m)) {
        TheBlockSelection().ViewCode = kViewGraph;
      }
      return false;
    case ui::msg::kCommand:
      GraphCommand(m);
      return true;
    case ui::msg::kDestroy:
      ForgetGraph(m.window);
      return false;
  }
  return false;
}

// The plot area's own window class: it paints the plot of the window's
// block.
std::int64_t GraphAreaProc(const ui::Message& m) {
  if (m.id == ui::msg::kPaint) {
    PaintPlot(m.window);
    return 0;
  }
  return ui::System().DefaultProc(m);
}

// The scroll buttons: a press is a click at once, and while the button is
// held its timer presses it again from the second tick on (the tick count
// is the button's user data).
void PressRepeatButton(ui::WindowHandle button) {
  ui::WindowSystem& ws = ui::System();
  ws.Send(ws.Parent(button), ui::msg::kCommand, ui::MakeCommand(ws.ControlId(button)),
          static_cast<std::int64_t>(button.value));
}

void PaintRepeatButton(ui::WindowHandle button) {
  ui::WindowSystem& ws = ui::System();
  const ui::Rect rect = ws.WindowRect(button);
  ui::Canvas canvas = ws.BeginPaint(button);
  canvas.Fill(ui::Rect{0, 0, rect.Width(), rect.Height()}, kButtonFace);
  canvas.SetPen(ws.IsEnabled(button) ? kStatusBlack : kDisabledGrey);
  canvas.NoFill();
  canvas.Rectangle(ui::Rect{0, 0, rect.Width(), rect.Height()});
  canvas.SetTextColour(ws.IsEnabled(button) ? kStatusBlack : kDisabledGrey);
  canvas.SetTextAlign(ui::HorizontalAlign::kCentre, ui::VerticalAlign::kTop);
  canvas.Text({rect.Width() / 2, rect.Height() / 2 - 7}, ws.Caption(button));
  canvas.End();
}

std::int64_t RepeatButtonProc(const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kLeftButtonDown:
      if (ws.IsEnabled(m.window)) {
        ws.SetUserData(m.window, 0);
        ws.SetTimer(m.window, kRepeatTimer, kRepeatPeriodMs);
        PressRepeatButton(m.window);
      }
      return 0;
    case ui::msg::kLeftButtonUp:
      ws.KillTimer(m.window, kRepeatTimer);
      return 0;
    case ui::msg::kTimer: {
      const std::int64_t ticks = ws.UserData(m.window) + 1;
      ws.SetUserData(m.window, ticks);
      if (ticks > 1) {
        PressRepeatButton(m.window);
      }
      return 0;
    }
    case ui::msg::kPaint:
      PaintRepeatButton(m.window);
      return 0;
  }
  return ws.DefaultProc(m);
}

bool RegisterGraphClasses() {
  ui::WindowSystem& ws = ui::System();
  return (ws.IsClassRegistered(kGraphAreaClass) ||
          ws.RegisterClass(kGraphAreaClass, GraphAreaProc)) &&
         (ws.IsClassRegistered(kRepeatButtonClass) ||
          ws.RegisterClass(kRepeatButtonClass, RepeatButtonProc));
}

}  // namespace

void RunGraphWindow(ui::WindowHandle owner) {
  // Without the buffers (no memory at start-up) there is nothing to show.
  if (!GraphStoreReady()) {
    return;
  }
  if (!RegisterGraphClasses()) {
    return;
  }
  RunNamedDialog(owner, kGraphDialogName, {1, kNavGraph}, GraphProc);
}

ui::WindowHandle OpenGraphWindowHandle() {
  return State().window;
}

void GraphFollowBlock(int block) {
  const ui::WindowHandle window = State().window;
  if (window && IsBlockNumber(block)) {
    ShowBlock(window, block);
  }
}

}  // namespace calvex
