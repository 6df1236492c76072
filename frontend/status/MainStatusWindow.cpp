#include "frontend/status/MainStatusWindow.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "frontend/library/ProgramLibrary.h"
#include "frontend/link/CommWindow.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/Discovery.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/logs/AliveStamp.h"
#include "frontend/logs/DebugLog.h"
#include "frontend/logs/DiagnosticsFile.h"
#include "frontend/logs/LogFile.h"
#include "frontend/logs/LogWindows.h"
#include "frontend/programs/ProgramDisplay.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/MainStatusServices.h"
#include "frontend/status/MainStatusText.h"
#include "frontend/status/RunHooks.h"
#include "frontend/status/StatusPoll.h"
#include "platform/clock/Clock.h"
#include "platform/paths/DrivePaths.h"
#include "platform/process/Process.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The waits of the exit: for a status reply to come in, and for the loop.
constexpr std::uint32_t kExitReplyWaitMs = 300;
constexpr std::uint32_t kExitLoopWaitMs = 500;
// At most this many dialogs above the main status window are ended.
constexpr int kMaxDialogsEnded = 20;
// The listing is put back to its top at most this many ticks in a row.
constexpr int kMaxListingTopResets = 2;
// Posted to the window itself when the listing it opened with could not be
// read (wparam: the block), so that the problem is shown once it is up.
constexpr ui::MessageId kListingProblemMessage = ui::msg::kFirstUserMessage + 720;

ui::WindowHandle Item(ui::WindowHandle window, std::int32_t id) {
  return ui::System().DialogItem(window, id);
}

// Changes a field only when its text changes, so that a steady display
// leaves the window as it is.
void SetField(ui::WindowHandle window, std::int32_t id, const std::string& text) {
  ui::WindowSystem& ws = ui::System();
  if (ws.DialogItemText(window, id) != text) {
    ws.SetDialogItemText(window, id, text);
  }
}

void EnableItem(ui::WindowHandle window, std::int32_t id, bool enabled) {
  ui::System().Enable(Item(window, id), enabled);
}

// ---- The hooks the run commands call ----

class MainStatusHooks final : public RunHooks {
 public:
  void LoadListing(int block) override {
    if (const ui::WindowHandle window = Window()) {
      LoadMainListing(window, block);
    }
  }
  void ClearListing() override {
    if (const ui::WindowHandle window = Window()) {
      ClearMainListing(window);
    }
  }
  void SelectBlockInList(int block) override {
    const ui::WindowHandle window = Window();
    if (!window) {
      return;
    }
    ui::WindowSystem& ws = ui::System();
    const ui::WindowHandle selector = Item(window, IDC_MAINWIN_BLOCK);
    for (std::int32_t index = 0; index < ws.ItemCount(selector); ++index) {
      if (ws.ItemData(selector, index) == block) {
        ws.SetSelectedIndex(selector, index);
        TheMainStatusWindowState().selector_index = index;
        return;
      }
    }
  }
  void SetRefreshFlag() override { TheMainStatusWindowState().refresh_flag = true; }
  void Refresh() override {
    if (const ui::WindowHandle window = Window()) {
      RefreshDisplay(window, RefreshCause::kCommand);
    }
  }
  void HoldRefresh(int ticks) override { TheMainStatusWindowState().hold_ticks = ticks; }
  void DisableRunButtons() override {
    if (const ui::WindowHandle window = Window()) {
      for (const std::int32_t id : {IDC_MAINWIN_STOP, IDC_MAINWIN_PAUSE, IDC_MAINWIN_SKIP}) {
        EnableItem(window, id, false);
      }
    }
  }
  // The Repeat entries are the frame menu's (Test > Repeat).
  void CheckRepeatItem(int block, bool checked) override {
    if (!IsBlockNumber(block)) {
      return;
    }
    if (TheMainStatusServices().CheckFrameRepeat != nullptr) {
      TheMainStatusServices().CheckFrameRepeat(block, checked);
    } else {
      ui::System().CheckMenuItem(MainWindow(), IDM_FRAME_REPEAT1 + block - 1, checked);
    }
  }
  void CheckRepeatAllItem(bool checked) override {
    if (TheMainStatusServices().CheckFrameRepeatAll != nullptr) {
      TheMainStatusServices().CheckFrameRepeatAll(checked);
    } else {
      ui::System().CheckMenuItem(MainWindow(), IDM_FRAME_REPEAT_ALL, checked);
    }
  }
  void CheckPauseItem(int block, bool checked) override {
    const ui::WindowHandle window = Window();
    if (window && IsBlockNumber(block)) {
      ui::System().CheckMenuItem(window, IDM_PAUSE_BLOCK1 + block - 1, checked);
    }
  }
  void GraphFollowBlock(int block) override {
    if (TheMainStatusServices().GraphFollowBlock != nullptr) {
      TheMainStatusServices().GraphFollowBlock(block);
    }
  }
  void RestartGraph(int block) override {
    if (TheMainStatusServices().RestartGraph != nullptr) {
      TheMainStatusServices().RestartGraph(block);
    }
  }

 private:
  static ui::WindowHandle Window() { return TheMainStatusWindowState().window; }
};

MainStatusHooks g_hooks;

// A repeat run marks its block for the next refresh.
void MarkBlockForRefresh(int block) {
  if (block == TheBlockSelection().SelectedBlock) {
    TheMainStatusWindowState().refresh_flag = true;
  }
}

// ---- Creation ----

void PlaceWindow(ui::WindowHandle window) {
  CoverMainWindow(window);
  if (TheSettings().UsingDeskTopPC != 0) {
    CentreOnDesktop(window);
    if (const ui::WindowHandle comm = CommWindowHandle()) {
      ui::System().Post(comm, ui::msg::kCommand, static_cast<std::uint64_t>(kPlaceWindow),
                        kPlaceBottom);
    }
  }
}

void SetUpStatusLine(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle line = Item(window, IDC_MAINWIN_STATUS_LINE);
  ws.SetFont(line, ui::Font{"Courier", 14, 700});
  ws.SetColours(line, kStatusBlack, std::nullopt);
}

// The remembered index when it names a present block, else the first.
void SelectRememberedBlock(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  MainStatusWindowState& state = TheMainStatusWindowState();
  const ui::WindowHandle selector = Item(window, IDC_MAINWIN_BLOCK);
  if (state.selector_index < 0 || state.selector_index >= ws.ItemCount(selector)) {
    state.selector_index = 0;
  }
  if (ws.ItemCount(selector) == 0) {
    return;
  }
  ws.SetSelectedIndex(selector, state.selector_index);
  const int block = static_cast<int>(ws.ItemData(selector, state.selector_index));
  TheBlockSelection().SelectedBlock = block;
  state.shown_block = block;
}

void CloseCommunicationsTest() {
  ui::WindowSystem& ws = ui::System();
  if (const ui::WindowHandle test = ws.FindWindow("", "Communications")) {
    ws.Post(test, ui::msg::kCommand, ui::MakeCommand(ui::id::kCancel), 0);
  }
}

// The listing of a block read without a word: false when its program file
// cannot be read (missing, unreadable, too big or too small), the listing
// then left empty for the caller to report.
bool LoadListingQuietly(ui::WindowHandle window, int block) {
  const BlockInfo& info = Block(block);
  ClearMainListing(window);
  const std::string path = LibraryFilePath(FieldView(info.FolderPath), FieldView(info.ProgramName));
  std::string text;
  long size = 0;
  if (ReadProgramFile(path, kProgramFileTooBig, text, size) != kProgramOk ||
      size < kProgramFileTooSmall) {
    return false;
  }
  const ui::WindowHandle lines = Item(window, IDC_MAINWIN_LINE_LIST);
  LoadProgramText(text, lines);
  RebuildProgramDisplay(lines, Item(window, IDC_MAINWIN_LISTING));
  return true;
}

// The listing the window opened with could not be read. Loading it again
// shows the problem in the listing's own words; the box waits for the user
// while the blocks are polled. Nothing is shown when the user has already
// moved to another block, whose listing has been loaded since.
void ReportListingProblem(ui::WindowHandle window, int block) {
  const MainStatusWindowState& state = TheMainStatusWindowState();
  if (state.window == window && state.shown_block == block) {
    LoadMainListing(window, block);
  }
}

void CreateMainStatus(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  MainStatusWindowState& state = TheMainStatusWindowState();
  state.window = window;
  SetMainStatusWindow(window);
  SetRunHooks(&g_hooks);
  SetBlockRefreshMarker(&MarkBlockForRefresh);
  ws.ClearItems(Item(window, IDC_MAINWIN_BLOCK));
  if (const ui::Menu* menu = resources::FindMenu(kStatusMenuName)) {
    ws.SetMenu(window, *menu);
  }
  PlaceWindow(window);
  SetUpStatusLine(window);
  // The listing is that of the block the selector settles on, so that it
  // never shows another block's program.
  FillBlockSelector(window);
  SelectRememberedBlock(window);
  // The program of a run picked up at start-up may be gone. A box here
  // would hold the window before polling starts (for good without a
  // screen), so the problem is shown once the window is up.
  const int selected = TheBlockSelection().SelectedBlock;
  if (!FieldView(Block(selected).ProgramName).empty() && !LoadListingQuietly(window, selected)) {
    ws.Post(window, kListingProblemMessage, static_cast<std::uint64_t>(selected), 0);
  }
  SetUpStatusMenuState(window);
  ThePollState().PollingEnabled = true;
  ws.SetTimer(window, kMainStatusTimer, kMainStatusPeriodMs);
  // The files are read before the About box, which waits for the user: the
  // timer and the poll go on behind it, and whatever they store must not
  // go over history that was never read.
  LoadLogsAtOpen();
  if (TheSettings().SaveDiagnostics != 0) {
    LoadAllDiagnostics();
  }
  PutPointerOnControl(Item(window, IDC_MAINWIN_RUN));
  CloseCommunicationsTest();
  RefreshDisplay(window, RefreshCause::kCommand);
  // Last, as the window may have exited by the time the box is closed.
  if (TheSettings().NoAboutStartUp == 0 && TheMainStatusServices().ShowAbout != nullptr) {
    TheMainStatusServices().ShowAbout(window);
  }
}

// The block lists were rebuilt after a bay change: the selector again,
// with the display reloaded for its block.
void RebuildBlockList(ui::WindowHandle window) {
  FillBlockSelector(window);
  SelectRememberedBlock(window);
  TheMainStatusWindowState().refresh_flag = true;
  SelectorChanged(window);
}

// ---- The timer ----

void FollowSelector(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle selector = Item(window, IDC_MAINWIN_BLOCK);
  const std::int32_t index = ws.SelectedIndex(selector);
  if (index >= 0) {
    TheBlockSelection().SelectedBlock = static_cast<int>(ws.ItemData(selector, index));
  }
}

void FocusGraphs(ui::WindowHandle window) {
  ui::System().SetFocus(Item(window, IDC_MAINWIN_GRAPHS));
}

void FirstTick(ui::WindowHandle window) {
  InstallMessageFilter();
  SetMainStatusWindow(window);
  if (TheSettings().StartInRemote != 0 && TheMainStatusServices().EnterRemote != nullptr) {
    TheMainStatusServices().EnterRemote(window);
  }
  ui::System().SetForegroundWindow(window);
  CheckBays(BayReport::kNotFound);
  FocusGraphs(window);
}

void CheckBaysWhenAsked(ui::WindowHandle window) {
  MainStatusWindowState& state = TheMainStatusWindowState();
  if (!state.first_tick_done) {
    state.first_tick_done = true;
    state.bay_check_requested = false;
    FirstTick(window);
  } else if (state.bay_check_requested) {
    state.bay_check_requested = false;
    CheckBays(BayReport::kNotFound);
    FocusGraphs(window);
  }
}

void ShowLogOverMainStatus(LogKind kind) {
  if (ShowLogWindow(kind)) {
    LayOverMainStatus(LogWindow(kind));
  }
}

// After a restart caused by a link time-out: the view that was in front.
void ReopenViewAfterRestart(ui::WindowHandle window) {
  DiscoveryState& discovery = TheDiscoveryState();
  if (!discovery.RestartAfterTimeout) {
    return;
  }
  discovery.RestartAfterTimeout = false;
  LoadBlockFile(0);
  const MainStatusServices& services = TheMainStatusServices();
  switch (TheBlockSelection().ViewCode) {
    case kViewGraph:
      if (services.OpenGraph != nullptr) {
        services.OpenGraph(window);
      }
      break;
    case kViewStatusAll:
      RunStatusAllBlocks(window);
      break;
    case kViewErrorLog:
      ShowLogOverMainStatus(LogKind::kError);
      break;
    case kViewCyclerLog:
      ShowLogOverMainStatus(LogKind::kCycler);
      break;
    case kViewAlertLog:
      ShowLogOverMainStatus(LogKind::kAlert);
      break;
    case kViewRemote:
      if (services.EnterRemote != nullptr) {
        services.EnterRemote(window);
      }
      break;
    default:
      break;
  }
}

void Housekeeping() {
  MainStatusWindowState& state = TheMainStatusWindowState();
  if (++state.housekeeping_ticks < kHousekeepingTicks) {
    return;
  }
  state.housekeeping_ticks = 0;
  if (TheSettings().SaveLogs != 0) {
    StoreChangedLogs();
    WriteAliveStamp();
  }
}

void ReportPowerFailure(ui::WindowHandle window) {
  DiscoveryState& discovery = TheDiscoveryState();
  if (!discovery.PowerFailure) {
    return;
  }
  discovery.PowerFailure = false;
  if (TheMainStatusServices().ReportPowerFailure != nullptr) {
    TheMainStatusServices().ReportPowerFailure(window);
  }
}

void SampleGraphs() {
  MainStatusWindowState& state = TheMainStatusWindowState();
  state.graph_tick = 1 - state.graph_tick;
  if (state.graph_tick == 0 && TheSettings().Graph != 0 &&
      TheMainStatusServices().TakeGraphSample != nullptr) {
    TheMainStatusServices().TakeGraphSample();
  }
}

// While the debug log is open, one present block a tick has its debug
// flag set, in turn.
void FlagNextDebugBlock() {
  if (!DebugLogOpen() || CountPresentBlocks() == 0) {
    return;
  }
  MainStatusWindowState& state = TheMainStatusWindowState();
  for (int step = 0; step < kMaxBlocks; ++step) {
    state.debug_log_next = state.debug_log_next % kMaxBlocks + 1;
    if (Block(state.debug_log_next).Present != 0) {
      Block(state.debug_log_next).DebugLogFlag = 1;
      return;
    }
  }
}

void KeepSelection(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle selector = Item(window, IDC_MAINWIN_BLOCK);
  const int index = TheMainStatusWindowState().selector_index;
  if (index >= 0 && index < ws.ItemCount(selector) && ws.SelectedIndex(selector) != index) {
    ws.SetSelectedIndex(selector, index);
  }
}

void TimerTick(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  ws.KillTimer(window, kMainStatusTimer);
  FollowSelector(window);
  CheckBaysWhenAsked(window);
  ReopenViewAfterRestart(window);
  Housekeeping();
  ReportPowerFailure(window);
  SampleGraphs();
  RefreshDisplay(window, RefreshCause::kTick);
  FlagNextDebugBlock();
  KeepSelection(window);
  // The exit may have come while this tick waited on a dialog.
  if (TheMainStatusWindowState().window == window) {
    ws.SetTimer(window, kMainStatusTimer, kMainStatusPeriodMs);
  }
}

// ---- The display ----

void ShowButtonsAborted(ui::WindowHandle window) {
  EnableItem(window, IDC_MAINWIN_STOP, false);
  EnableItem(window, IDC_MAINWIN_RUN, true);
  EnableItem(window, IDC_MAINWIN_INSTANT, true);
  EnableItem(window, IDC_MAINWIN_PAUSE, false);
  EnableItem(window, IDC_MAINWIN_SKIP, false);
}

void EnableSkip(ui::WindowHandle window, bool enabled) {
  EnableItem(window, IDC_MAINWIN_SKIP, enabled);
  ui::System().EnableMenuItem(window, IDM_SKIP, enabled);
}

// The listing's lines follow the step the engine is on.
void FollowStep(ui::WindowHandle window, int block) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle lines = Item(window, IDC_MAINWIN_LINE_LIST);
  const ui::WindowHandle listing = Item(window, IDC_MAINWIN_LISTING);
  const std::string step_text(FieldView(StatusTexts(block).StepNumberText));
  const int line = std::atoi(step_text.c_str()) + 1;
  if (line < 0 || line >= ws.ItemCount(lines)) {
    return;
  }
  ws.SetSelectedIndex(lines, line);
  const std::int64_t first = ws.ItemData(lines, line);
  ws.SetSelectedIndex(listing, static_cast<std::int32_t>(first));
  MainStatusWindowState& state = TheMainStatusWindowState();
  if (first != 2) {
    state.listing_top_resets = 0;
  } else if (state.listing_top_resets < kMaxListingTopResets) {
    ++state.listing_top_resets;
    ws.SetTopIndex(listing, 0);
  }
}

void ShowActive(ui::WindowHandle window, int block) {
  const std::uint32_t bits = StatusRegister(block);
  const bool paused = (bits & kBsrPaused) != 0;
  const bool incubating = (bits & kBsrIncubating) != 0;
  EnableItem(window, IDC_MAINWIN_STOP, true);
  if (paused || incubating) {
    EnableSkip(window, false);
    SetField(window, IDC_MAINWIN_PAUSE, paused ? "Resume" : "Pause");
    EnableItem(window, IDC_MAINWIN_PAUSE, paused);
  } else {
    SetField(window, IDC_MAINWIN_PAUSE, "Pause");
    EnableItem(window, IDC_MAINWIN_PAUSE, true);
    EnableSkip(window, true);
  }
  FollowStep(window, block);
}

void ShowInactive(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle lines = Item(window, IDC_MAINWIN_LINE_LIST);
  const std::int32_t count = ws.ItemCount(lines);
  if (count > 0) {
    ws.SetSelectedIndex(lines, count - 1);
    ws.SetSelectedIndex(Item(window, IDC_MAINWIN_LISTING),
                        static_cast<std::int32_t>(ws.ItemData(lines, count - 1)));
  }
  EnableItem(window, IDC_MAINWIN_STOP, false);
  EnableItem(window, IDC_MAINWIN_PAUSE, false);
  EnableSkip(window, false);
  SetField(window, IDC_MAINWIN_PAUSE, "Pause");
}

void ShowStatusLine(ui::WindowHandle window, int block) {
  const StatusLine line = StatusLineOf(block);
  SetField(window, IDC_MAINWIN_STATUS_LINE, line.text);
  ui::System().SetColours(Item(window, IDC_MAINWIN_STATUS_LINE), line.colour, std::nullopt);
}

void ShowFields(ui::WindowHandle window, int block) {
  const BlockInfo& info = Block(block);
  const StatusText& text = StatusTexts(block);
  SetField(window, IDC_MAINWIN_BLOCK_TEMP, TemperatureText(FieldView(text.BlockTempText)));
  SetField(window, IDC_MAINWIN_LID_TEMP,
           info.LidPresent != 0 ? TemperatureText(FieldView(text.LidTempText)) : "");
  SetField(window, IDC_MAINWIN_SAMPLE_LABEL, SampleLabelText(block));
  SetField(window, IDC_MAINWIN_SAMPLE_TEMP, SampleFieldText(block));
  SetField(window, IDC_MAINWIN_CYCLE, CycleFieldText(block));
  SetField(window, IDC_MAINWIN_REMAINING, RemainingText(block));
  SetField(window, IDC_MAINWIN_STEP, ClockText(FieldView(text.StepTimeText)));
  SetField(window, IDC_MAINWIN_USER, std::string(FieldView(info.UserName)));
  const bool bonnet = info.BonnetType != 0;
  ui::WindowSystem& ws = ui::System();
  ws.EnableMenuItem(window, IDM_OPEN_LID, bonnet);
  ws.EnableMenuItem(window, IDM_CLOSE_LID, bonnet);
}

}  // namespace

// ---- Shared with the other files of the window ----

MainStatusWindowState& TheMainStatusWindowState() {
  static MainStatusWindowState state;
  return state;
}

void RefreshDisplay(ui::WindowHandle window, RefreshCause cause) {
  MainStatusWindowState& state = TheMainStatusWindowState();
  if (state.hold_ticks > 0) {
    if (cause == RefreshCause::kTick) {
      --state.hold_ticks;
    }
    return;
  }
  const int block = TheBlockSelection().SelectedBlock;
  UpdateRunMenuState(window);
  if (Block(block).Aborted != 0) {
    ShowButtonsAborted(window);
  } else if (Block(block).Present != 0 && (StatusRegister(block) & kBsrActive) != 0) {
    ShowActive(window, block);
  } else {
    ShowInactive(window);
  }
  ShowStatusLine(window, block);
  ShowFields(window, block);
}

void FillBlockSelector(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle selector = Item(window, IDC_MAINWIN_BLOCK);
  ws.ClearItems(selector);
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0) {
      ws.AddItem(selector, " Block " + std::string(FieldView(Block(block).Label)), block);
    }
  }
}

void SelectorChanged(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  MainStatusWindowState& state = TheMainStatusWindowState();
  const ui::WindowHandle selector = Item(window, IDC_MAINWIN_BLOCK);
  const std::int32_t index = ws.SelectedIndex(selector);
  if (index < 0) {
    return;
  }
  const int block = static_cast<int>(ws.ItemData(selector, index));
  if (block == state.shown_block && index == state.selector_index && !state.refresh_flag) {
    return;
  }
  TheBlockSelection().SelectedBlock = block;
  state.selector_index = index;
  state.shown_block = block;
  if (FieldView(Block(block).ProgramName).empty()) {
    ClearMainListing(window);
  } else {
    LoadMainListing(window, block);
  }
  state.refresh_flag = false;
  RefreshDisplay(window, RefreshCause::kCommand);
}

void LoadMainListing(ui::WindowHandle window, int block) {
  const BlockInfo& info = Block(block);
  ClearMainListing(window);
  if (FieldView(info.ProgramName).empty()) {
    return;
  }
  const ui::WindowHandle lines = Item(window, IDC_MAINWIN_LINE_LIST);
  const std::string path = LibraryFilePath(FieldView(info.FolderPath), FieldView(info.ProgramName));
  if (LoadProgramFile(path, lines) == kProgramOk) {
    RebuildProgramDisplay(lines, Item(window, IDC_MAINWIN_LISTING));
  }
}

void ClearMainListing(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  ws.ClearItems(Item(window, IDC_MAINWIN_LINE_LIST));
  ws.ClearItems(Item(window, IDC_MAINWIN_LISTING));
  TheMainStatusWindowState().listing_top_resets = 0;
}

void LayOverMainStatus(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle main_status = TheMainStatusWindowState().window;
  if (window && main_status && ws.IsWindow(main_status)) {
    ws.MoveWindow(window, ws.ScreenRect(main_status));
  }
}

// ---- Exit ----

namespace {

bool AnyBlockAtWork() {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (IsBusy(block) || IsIncubating(block)) {
      return true;
    }
  }
  return false;
}

bool LinkTimedOut() {
  return ThePollState().LinkTimeout != 0;
}

// The modal dialogs that lie above the main status window, from the active
// one down; windows that do not belong to it are left alone.
void EndDialogsAbove(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  std::vector<ui::WindowHandle> above;
  ui::WindowHandle current = ws.ActiveWindow();
  while (current && current != window && static_cast<int>(above.size()) < kMaxDialogsEnded) {
    above.push_back(current);
    current = ws.Owner(current);
  }
  if (current != window) {
    return;
  }
  for (const ui::WindowHandle dialog : above) {
    if (ws.IsDialog(dialog)) {
      ws.EndDialog(dialog, ui::id::kCancel);
    }
  }
}

void StoreAtExit() {
  if (TheDiscoveryState().BlocksFound == 0) {
    return;
  }
  StoreLogsAtExit();
  if (TheSettings().SaveDiagnostics != 0) {
    SaveAllDiagnostics();
  }
}

// Starts the launcher so that the whole system starts again; a launcher
// that cannot be started leaves the program to end as it would anyway.
void StartLauncher() {
  const std::string host_path = platform::paths::HostPath(kLauncherPath);
  const pid_t pid = platform::process::Start(host_path, {});
  (void)pid;
}

void CloseMainStatus(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  if (ThePollState().LinkOwner != kLinkFree) {
    FreeLinkLock();
  }
  SetMainStatusWindow({});
  SetRunHooks(nullptr);
  SetBlockRefreshMarker(nullptr);
  ws.SetMenu(window, std::nullopt);
  ws.KillTimer(window, kMainStatusTimer);
  TheMainStatusWindowState().window = {};
  ws.EndDialog(window, 0);
}

}  // namespace

void ExitMainStatus(ui::WindowHandle window, ExitRequest request) {
  const bool terminating = request == ExitRequest::kTerminate;
  const bool timed_out = LinkTimedOut();
  const bool reconfiguring = !terminating && !timed_out && ThePollState().ReconfigRequest;
  // A lost link or a new bay configuration cannot be refused: the window
  // would stay with nothing behind it. Nor can the end of the process, and
  // nobody may be there to answer.
  if (!terminating && !timed_out && !reconfiguring && AnyBlockAtWork() &&
      QuestionMessage("There are still Active Blocks! Do you still want to exit?") !=
          ui::id::kYes) {
    return;
  }
  PollState& poll = ThePollState();
  poll.PollingEnabled = false;
  if (!reconfiguring) {
    if (poll.ReplyAwaited) {
      platform::CurrentClock().SleepMs(kExitReplyWaitMs);
    }
    SetQuitFlag();
    platform::CurrentClock().SleepMs(kExitLoopWaitMs);
  }
  EndDialogsAbove(window);
  StoreAtExit();
  CloseMainStatus(window);
  // A process told to end is not to come back through the launcher.
  if (timed_out && !terminating && TheSettings().UseDebugPaths == 0) {
    StartLauncher();
  }
}

bool ExitMainStatusToTerminate() {
  const ui::WindowHandle window = TheMainStatusWindowState().window;
  if (!window) {
    return false;
  }
  ExitMainStatus(window, ExitRequest::kTerminate);
  return true;
}

// ---- The dialog procedure ----

namespace {

bool MainStatusProc(const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      if (TheMainStatusWindowState().window == m.window) {
        RebuildBlockList(m.window);
      } else {
        CreateMainStatus(m.window);
      }
      return true;
    case ui::msg::kActivate:
      if (IsActivation(m)) {
        TheBlockSelection().ViewCode = kViewMain;
      }
      return false;
    case ui::msg::kTimer:
      if (m.wparam == kMainStatusTimer) {
        TimerTick(m.window);
      }
      return true;
    case ui::msg::kCommand:
      HandleMainStatusCommand(m.window, ui::CommandId(m.wparam), ui::CommandCode(m.wparam),
                              m.lparam);
      return true;
    case kListingProblemMessage:
      ReportListingProblem(m.window, static_cast<int>(m.wparam));
      return true;
  }
  return false;
}

}  // namespace

std::int64_t RunMainStatusWindow(ui::WindowHandle frame) {
  MainStatusWindowState& state = TheMainStatusWindowState();
  state.shown_block = 0;
  state.refresh_flag = false;
  state.hold_ticks = 0;
  state.housekeeping_ticks = 0;
  state.graph_tick = 0;
  state.first_tick_done = false;
  state.debug_log_next = 0;
  state.listing_top_resets = 0;
  return RunNamedDialog(frame, kMainStatusTemplate, {1, kNavMainWin}, MainStatusProc);
}

void ResetMainStatus() {
  TheMainStatusWindowState() = MainStatusWindowState{};
}

int RememberedSelectorIndex() {
  return TheMainStatusWindowState().selector_index;
}

void RefreshMainStatus() {
  if (const ui::WindowHandle window = TheMainStatusWindowState().window) {
    RefreshDisplay(window, RefreshCause::kCommand);
  }
}

}  // namespace calvex
