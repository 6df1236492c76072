// The frame window's menu "CalvexMenu1" and what its commands keep: the
// program window's file, the status block, Repeat All; the windows that
// other parts of the program build are opened through its services. The About box and the service
// password dialog, which the frame also opens, are dialogs of their own in
// AboutBox.cpp and ServicePassword.cpp.

#include "frontend/app/FrameWindow.h"

#include <ctime>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "frontend/app/FrameServices.h"
#include "frontend/app/Startup.h"
#include "frontend/library/ProgramLibrary.h"
#include "frontend/history/RunHistory.h"
#include "frontend/link/BlockSelection.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/logs/DebugLog.h"
#include "frontend/logs/DiagCounts.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/RunHooks.h"
#include "frontend/status/StatusPoll.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Other folders name two of the menu's entries by number.
static_assert(kLidOnMenuFirst == IDM_FRAME_LID_ON1, "downloads check the Lid On entries");
static_assert(kLogWindowsCreatedCommand == IDM_FRAME_MAIN_WIN, "the first poll tick's command");

// The host port that remote mode serves.
constexpr int kRemotePort = 1;
// Test > Test > Test 1 makes these nested folders on the drive.
constexpr const char* kTestFolders = "\\TESTDIR1\\TESTDIR2\\TESTDIR3\\TESTDIR4";

// What the frame's commands keep between them.
struct FrameValues {
  std::string current_file;
  int status_block = 0;
  bool repeat_all = false;
  bool remote_from_menu = false;
};

struct FrameState {
  FrameValues values;
};

FrameState& State() {
  static FrameState state;
  return state;
}

std::int32_t EntryOf(std::int32_t first, int block) {
  return first + block - 1;
}

// The block an entry of a run of eight stands for, or 0.
int BlockOfEntry(std::int32_t id, std::int32_t first) {
  return id >= first && id < first + kMaxBlocks ? id - first + 1 : 0;
}

ui::WindowHandle ProgramWindow(ui::WindowHandle frame) {
  return ui::System().DialogItem(frame, kProgramWindowId);
}

void EmptyProgramWindow(ui::WindowHandle frame) {
  ui::System().SetCaption(ProgramWindow(frame), "");
}

// Toggles a switch and shows its new state as the entry's check mark.
template <typename Switch>
void Toggle(ui::WindowHandle frame, std::int32_t entry, Switch& value) {
  value = value != 0 ? 0 : 1;
  ui::System().CheckMenuItem(frame, entry, value != 0);
}

// Checks one entry of a run of eight and unchecks the others.
void CheckOnly(ui::WindowHandle frame, std::int32_t first, int block) {
  for (int n = 1; n <= kMaxBlocks; ++n) {
    ui::System().CheckMenuItem(frame, EntryOf(first, n), n == block);
  }
}

// The three entries that follow a block's presence.
void EnableBlockEntries(ui::WindowHandle frame, int block, bool present) {
  ui::WindowSystem& ws = ui::System();
  for (const std::int32_t first :
       {IDM_FRAME_DISPLAY_RUN1, IDM_FRAME_REPEAT1, IDM_FRAME_BLOCK_STATUS1}) {
    ws.EnableMenuItem(frame, EntryOf(first, block), present);
    if (!present) {
      ws.CheckMenuItem(frame, EntryOf(first, block), false);
    }
  }
}

// ---- File ----

void NewProgram(ui::WindowHandle frame) {
  FrameState& state = State();
  EmptyProgramWindow(frame);
  state.values.current_file.clear();
  ui::System().SetCaption(frame, state.values.current_file);
  if (TheFrameServices().OpenStepEditor != nullptr) {
    TheFrameServices().OpenStepEditor(frame);
  }
}

void SaveProgram(ui::WindowHandle frame) {
  const std::string& file = State().values.current_file;
  if (file.empty()) {
    PlainMessage("FileName = Null");
    return;
  }
  if (SaveWindowText(ProgramWindow(frame), file) != 1) {
    PlainMessage("Unable to Write " + file + " File.");
  }
}

// ---- Main Win ----

// Opens the main status window and, when it has ended, either ends the
// program, keeps the frame for the engineer, or opens it again after a
// reconfiguration.
void OpenMainStatusWindow(ui::WindowHandle frame) {
  if (TheFrameServices().RunMainStatusWindow == nullptr) {
    return;
  }
  TheFrameServices().RunMainStatusWindow(frame);
  ui::WindowSystem& ws = ui::System();
  PollState& poll = ThePollState();
  if (poll.LinkTimeout != 0) {
    ws.Post(frame, ui::msg::kClose);  // the default handling destroys the frame
    return;
  }
  if (!poll.ReconfigRequest) {
    if (TheSettings().ServiceMenus != 0) {
      ws.Show(frame, StartShowCommand() != kShowHidden);
    } else {
      ws.Post(frame, ui::msg::kClose);
    }
    return;
  }
  poll.ReconfigRequest = false;
  // The window opens again for a user at work, not for a program starting:
  // a reconfiguration restart leaves the About box out.
  TheSettings().NoAboutStartUp = 1;
  ws.Post(frame, ui::msg::kCommand, ui::MakeCommand(IDM_FRAME_MAIN_WIN), 0);
  ws.SetTimer(frame, kPollTimer, kPollPeriodMs);
  ws.Show(frame, true);
}

// ---- Status ----

void ShowBlockStatus(ui::WindowHandle frame, int block) {
  FrameState& state = State();
  CheckOnly(frame, IDM_FRAME_BLOCK_STATUS1, block);
  state.values.status_block = block;
  if (TheFrameServices().OpenStatusEngine != nullptr) {
    TheFrameServices().OpenStatusEngine(frame, block);
  }
}

void ToggleConfiguration(ui::WindowHandle frame, int block) {
  BlockInfo& info = Block(block);
  const bool present = info.Present == 0;
  info.Present = present ? 1 : 0;
  info.ProgramRun = info.Present;
  ui::System().CheckMenuItem(frame, EntryOf(IDM_FRAME_CONFIGURATION1, block), present);
  SendTestMode(block);
  if (!present && TheBlockSelection().SelectedBlock == block) {
    EmptyProgramWindow(frame);
  }
  EnableBlockEntries(frame, block, present);
}

void DisplayBlock(ui::WindowHandle frame, int block) {
  FrameState& state = State();
  CheckOnly(frame, IDM_FRAME_DISPLAY_RUN1, block);
  TheBlockSelection().SelectedBlock = block;
  {
    LinkHold hold;
    if (!hold.Failed()) {
      SelectBlock(block);
    }
  }
  EmptyProgramWindow(frame);
  BlockInfo& info = Block(block);
  const std::string_view program = FieldView(info.ProgramName);
  if (!program.empty()) {
    state.values.current_file = std::string(program);
    LoadFileIntoWindow(state.values.current_file, ProgramWindow(frame));
  } else {
    CopyToField(info.ProgramName, state.values.current_file);
  }
  ui::System().SetCaption(frame,
                          "Block  - " + std::to_string(block) + " : " + state.values.current_file);
}

void RunAll(ui::WindowHandle frame) {
  if (ui::System().Caption(ProgramWindow(frame)).empty()) {
    PlainMessage("No Program in Window");
    return;
  }
  const std::string& file = State().values.current_file;
  for (int block = 1; block <= kMaxBlocks; ++block) {
    BlockInfo& info = Block(block);
    if (info.Present == 0) {
      continue;
    }
    if (IsBusy(block)) {
      PlainMessage("Program Number " + std::to_string(block) + " In Progress");
      continue;
    }
    // A start that failed leaves the block as it was: the poll must not
    // wait for a run that never began.
    if (StartProgramRun(file, block) != 0) {
      continue;
    }
    info.StartTime = std::time(nullptr);
    info.EndState = kEndNone;
    info.RunPhase = kRunStarted;
    TheRunHooks().SetRefreshFlag();
    CopyToField(info.ProgramName, file);
    RecordRunStart(block, history::RunSource::kFrameRun);
  }
}

// Repeat All's check mark and flag go together.
void SetRepeatAll(ui::WindowHandle frame, bool on) {
  State().values.repeat_all = on;
  ui::System().CheckMenuItem(frame, IDM_FRAME_REPEAT_ALL, on);
}

void UncheckRepeatEntries(ui::WindowHandle frame) {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    ui::System().CheckMenuItem(frame, EntryOf(IDM_FRAME_REPEAT1, block), false);
  }
}

void CancelAll(ui::WindowHandle frame) {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0) {
      CancelBlock(block, LinkLock::kTake);
    }
  }
  UncheckRepeatEntries(frame);
  SetRepeatAll(frame, false);
}

void CancelOne(ui::WindowHandle frame, int block) {
  CancelBlock(block, LinkLock::kTake);
  ui::System().CheckMenuItem(frame, EntryOf(IDM_FRAME_REPEAT1, block), false);
}

// ---- Test ----

// Starts "Status.txt" afresh where the status poll appends every raw reply
// (the data folder), so that the file holds this session only.
void ToggleStatusToFile(ui::WindowHandle frame) {
  PollState& poll = ThePollState();
  Toggle(frame, IDM_FRAME_STATUS_TO_FILE, poll.StatusToFile);
  if (!poll.StatusToFile) {
    return;
  }
  const std::string path = platform::paths::HostPath(DataFolder() + "\\Status.txt");
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fclose(file);
  }
}

void RemoteMode(ui::WindowHandle frame) {
  ui::WindowSystem& ws = ui::System();
  FrameState& state = State();
  if (OpenLinkOfPort(kRemotePort) != 0) {
    CaptionMessage("  ", "Open Comm Port 2 Failed");
    ws.CheckMenuItem(frame, IDM_FRAME_REMOTE_MODE, false);
    return;
  }
  ws.CheckMenuItem(frame, IDM_FRAME_REMOTE_MODE, true);
  state.values.remote_from_menu = true;
  if (TheFrameServices().RunRemoteWindow != nullptr) {
    TheFrameServices().RunRemoteWindow(frame);
  } else {
    CloseLinkOfPort(kRemotePort);  // no remote window to serve it
  }
  state.values.remote_from_menu = false;
  ws.CheckMenuItem(frame, IDM_FRAME_REMOTE_MODE, false);
}

void ToggleRepeatAll(ui::WindowHandle frame) {
  UncheckRepeatEntries(frame);
  const bool on = !State().values.repeat_all;
  SetRepeatAll(frame, on);
  for (int block = 1; block <= kMaxBlocks; ++block) {
    BlockInfo& info = Block(block);
    if (info.Present != 0) {
      info.RepeatMode = on ? 1 : 0;
    }
  }
}

void MakeTestFolders() {
  std::error_code error;
  std::filesystem::create_directories(platform::paths::HostPath(kTestFolders), error);
  if (error) {
    PlainMessage("Unable to Create Folder");
  }
}

void OutOfSpace(ui::WindowHandle frame) {
  SetKeypadMode(5);
  ShowMessageBox(frame, "Out of memory.", "DIZidozeri", ui::box::kOk | ui::box::kIconStop);
}

void ToggleLidOn(ui::WindowHandle frame, int block) {
  Toggle(frame, EntryOf(IDM_FRAME_LID_ON1, block), Block(block).LidOn);
}

// Repeat All leaves the block entries unchecked over blocks it switched
// on, so a block's repeat follows what its entry shows, not what it was.
void ToggleRepeat(ui::WindowHandle frame, int block) {
  ui::WindowSystem& ws = ui::System();
  const std::int32_t entry = EntryOf(IDM_FRAME_REPEAT1, block);
  const std::optional<ui::MenuItem> item = ws.MenuItemState(frame, entry);
  const bool on = !(item && item->checked);
  Block(block).RepeatMode = on ? 1 : 0;
  ws.CheckMenuItem(frame, entry, on);
}

// The runs of entries that stand for one block each.
struct BlockEntries {
  std::int32_t first;
  void (*action)(ui::WindowHandle frame, int block);
};
constexpr BlockEntries kBlockEntries[] = {
    {IDM_FRAME_BLOCK_STATUS1, ShowBlockStatus}, {IDM_FRAME_CONFIGURATION1, ToggleConfiguration},
    {IDM_FRAME_DISPLAY_RUN1, DisplayBlock},     {IDM_FRAME_CANCEL1, CancelOne},
    {IDM_FRAME_LID_ON1, ToggleLidOn},           {IDM_FRAME_REPEAT1, ToggleRepeat},
};

// The entries that stand for one block; false when id is none of them.
bool BlockCommand(ui::WindowHandle frame, std::int32_t id) {
  for (const BlockEntries& run : kBlockEntries) {
    if (const int block = BlockOfEntry(id, run.first)) {
      run.action(frame, block);
      return true;
    }
  }
  return false;
}

// The entries that open a window; false when id is none of them.
bool WindowCommand(ui::WindowHandle frame, std::int32_t id) {
  const FrameServices& services = TheFrameServices();
  switch (id) {
    case IDM_FRAME_ABOUT:
      ShowAboutBox(frame);
      return true;
    case IDM_FRAME_MAIN_WIN:
      OpenMainStatusWindow(frame);
      return true;
    case IDM_FRAME_COMMAND:
      if (services.OpenCommandWindow != nullptr) {
        services.OpenCommandWindow(frame);
      }
      return true;
    case IDM_FRAME_REMOTE_MODE:
      RemoteMode(frame);
      return true;
    case IDM_FRAME_DIAG_COUNTS:
      OpenDiagCounts(frame);
      return true;
    case IDM_FRAME_DEBUG_LOG:
      OpenDebugLog(frame);
      return true;
    case IDM_FRAME_COMMUNICATIONS:
      if (services.RunCommunicationsTest != nullptr) {
        services.RunCommunicationsTest(frame);
      }
      return true;
  }
  return false;
}

// Every other entry; false when id is none of the menu's.
bool PlainCommand(ui::WindowHandle frame, std::int32_t id) {
  Settings& settings = TheSettings();
  switch (id) {
    case IDM_FRAME_NEW:
      NewProgram(frame);
      return true;
    case IDM_FRAME_SAVE:
      SaveProgram(frame);
      return true;
    case IDM_FRAME_EXIT:
      ui::System().DestroyWindow(frame);
      return true;
    case IDM_FRAME_RUN_ALL:
      RunAll(frame);
      return true;
    case IDM_FRAME_CANCEL_ALL:
      CancelAll(frame);
      return true;
    case IDM_FRAME_CHECK_SYNTAX:
      Toggle(frame, id, settings.CheckSyntax);
      return true;
    case IDM_FRAME_SET_UNIT_NUMBER:
      Toggle(frame, id, settings.UseSetUnit);
      return true;
    case IDM_FRAME_STATUS_TO_FILE:
      ToggleStatusToFile(frame);
      return true;
    case IDM_FRAME_REPEAT_ALL:
      ToggleRepeatAll(frame);
      return true;
    case IDM_FRAME_TEST1:
      MakeTestFolders();
      return true;
    // Entries without an action.
    case IDM_FRAME_OPEN:
    case IDM_FRAME_SAVE_AS:
    case IDM_FRAME_RUN:
    case IDM_FRAME_BLANK1:
    case IDM_FRAME_BLANK2:
    case IDM_FRAME_BLANK3:
    case IDM_FRAME_VARIABLE_TEMPERATURES:
    case IDM_FRAME_VARIABLE_TIMES:
    case IDM_FRAME_VARIABLE_CYCLES:
    case IDM_FRAME_UPDATE_SOFTWARE:
    case IDM_FRAME_TEST2:
    case IDM_FRAME_TEST3:
      return true;
  }
  return false;
}

}  // namespace

void SetUpFrameMenuState(ui::WindowHandle frame) {
  ui::WindowSystem& ws = ui::System();
  for (int block = 1; block <= kMaxBlocks; ++block) {
    const BlockInfo& info = Block(block);
    const bool present = info.Present != 0;
    ws.CheckMenuItem(frame, EntryOf(IDM_FRAME_CONFIGURATION1, block), present);
    EnableBlockEntries(frame, block, present);
    if (present) {
      ws.CheckMenuItem(frame, EntryOf(IDM_FRAME_LID_ON1, block), info.LidOn != 0);
      SendTestMode(block);
    }
  }
  const Settings& settings = TheSettings();
  ws.CheckMenuItem(frame, IDM_FRAME_SET_UNIT_NUMBER, settings.UseSetUnit != 0);
  ws.CheckMenuItem(frame, IDM_FRAME_CHECK_SYNTAX, settings.CheckSyntax != 0);
}

bool FrameCommand(const ui::Message& message) {
  const ui::WindowHandle frame = message.window;
  const std::int32_t id = ui::CommandId(message.wparam);
  if (id == kProgramWindowId) {
    if (ui::CommandCode(message.wparam) == kEditOutOfSpace) {
      OutOfSpace(frame);
    }
    return true;
  }
  return BlockCommand(frame, id) || WindowCommand(frame, id) || PlainCommand(frame, id);
}

const std::string& CurrentProgramFile() {
  return State().values.current_file;
}

int StatusEngineBlock() {
  return State().values.status_block;
}

bool RepeatAllFlag() {
  return State().values.repeat_all;
}

bool RemoteOpenedFromFrameMenu() {
  return State().values.remote_from_menu;
}

void CheckFrameRepeatEntry(int block, bool checked) {
  if (IsBlockNumber(block)) {
    ui::System().CheckMenuItem(FrameWindow(), EntryOf(IDM_FRAME_REPEAT1, block), checked);
  }
}

void CheckFrameRepeatAllEntry(bool checked) {
  SetRepeatAll(FrameWindow(), checked);
}

void ResetFrameWindowState() {
  State().values = FrameValues{};
}

}  // namespace calvex
