// The commands of the main status window's menu bar and buttons.

#include <cstdint>
#include <cstdio>
#include <string>

#include "frontend/library/FileDialogs.h"
#include "frontend/library/FolderDialogs.h"
#include "frontend/library/ProgramLibrary.h"
#include "frontend/link/CommConfig.h"
#include "frontend/link/Discovery.h"
#include "frontend/logs/BlockErrorLog.h"
#include "frontend/logs/DiagCounts.h"
#include "frontend/logs/LogWindows.h"
#include "frontend/programs/GradientCalculator.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/InstantIncubate.h"
#include "frontend/status/MainStatusAutoRun.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/MainStatusServices.h"
#include "frontend/status/MainStatusWindow.h"
#include "frontend/status/RunCommands.h"
#include "frontend/status/RunProgram.h"
#include "frontend/status/StatusPoll.h"
#include "frontend/status/UserNames.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

using WindowService = void (*)(ui::WindowHandle);

// Services are optional hooks; an unset one makes the command do nothing.
void Call(WindowService service, ui::WindowHandle window) {
  if (service != nullptr) {
    service(window);
  }
}

int SelectedBlock() {
  return TheBlockSelection().SelectedBlock;
}

// Counts only busy blocks. AnyBlockAtWork below also counts incubating ones, so Comm Config is
// refused in fewer cases than Remote.
bool AnyBlockBusy() {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (IsBusy(block)) {
      return true;
    }
  }
  return false;
}

bool AnyBlockAtWork() {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (IsBusy(block) || IsIncubating(block)) {
      return true;
    }
  }
  return false;
}

// ---- Programs ----

void OpenInEditor(ui::WindowHandle window, EditorMode mode) {
  ProgramChoice choice;
  // Only a result of 1, a chosen program, goes on to the editor; any other result ends the
  // command.
  if (OpenProgramDialog(window, choice) != 1) {
    return;
  }
  if (TheMainStatusServices().OpenEditor != nullptr) {
    TheMainStatusServices().OpenEditor(window, mode, choice);
  }
}

void NewInEditor(ui::WindowHandle window, EditorMode mode) {
  if (TheMainStatusServices().OpenEditor != nullptr) {
    // A new program opens the editor with an empty choice.
    TheMainStatusServices().OpenEditor(window, mode, ProgramChoice{});
  }
}

// The program file commands that wait longer between two commands.
enum class GuardedFileAction : std::uint8_t { kMove, kDelete };

// Moving and deleting programs wait longer between two commands.
void GuardedFileCommand(ui::WindowHandle window, GuardedFileAction action) {
  // If the longer debounce rejects the command, it is dropped. While an AutoRun sequence runs,
  // this check always passes.
  if (!CommandDebounce(kFileCommandDebounceMs)) {
    return;
  }
  if (action == GuardedFileAction::kMove) {
    TransferProgramsDialog(window, TransferMode::kMove);
  } else {
    DeleteProgramDialog(window);
  }
  // The debounce is called again with 0 once the move or delete dialog has returned.
  CommandDebounce(0);
}

bool ProgramCommand(ui::WindowHandle window, std::int32_t id) {
  switch (id) {
    case IDM_OPEN_ADVANCED:
      OpenInEditor(window, EditorMode::kAdvanced);
      return true;
    case IDM_OPEN_BASIC:
      OpenInEditor(window, EditorMode::kBasic);
      return true;
    case IDM_NEW_ADVANCED:
      NewInEditor(window, EditorMode::kAdvanced);
      return true;
    case IDM_NEW_BASIC:
      NewInEditor(window, EditorMode::kBasic);
      return true;
    case IDM_DELETE_FOLDER:
      SelectFolderDialog(window, SelectFolderMode::kDelete);
      return true;
    case IDM_NEW_FOLDER:
      NewFolderDialog(window, ProgramRootFolder());
      return true;
    case IDM_FOLDER_PASSWORD:
      SelectFolderDialog(window, SelectFolderMode::kPassword, "Folder Password");
      return true;
    case IDM_COPY:
      TransferProgramsDialog(window, TransferMode::kCopy);
      return true;
    case IDM_MOVE:
      GuardedFileCommand(window, GuardedFileAction::kMove);
      return true;
    case IDM_DELETE:
      GuardedFileCommand(window, GuardedFileAction::kDelete);
      return true;
  }
  return false;
}

// ---- Runs ----

bool RunCommand(ui::WindowHandle window, std::int32_t id, std::int64_t lparam) {
  if (id >= IDM_STOP_BLOCK1 && id <= IDM_STOP_BLOCK8) {
    // A stop posted with kStopConfirmedByPoll as lparam comes from the status poll; any other stop
    // is the user's.
    const StopSource source =
        lparam == kStopConfirmedByPoll ? StopSource::kStatusPoll : StopSource::kUser;
    // The block number is the command id minus kStopBlockCommandBase.
    StopBlockCommand(id - kStopBlockCommandBase, source);
    return true;
  }
  if (id >= IDM_PAUSE_BLOCK1 && id <= IDM_PAUSE_BLOCK8) {
    // Pause ids are consecutive: IDM_PAUSE_BLOCK1 pauses or resumes block 1.
    PauseResumeBlockCommand(id - IDM_PAUSE_BLOCK1 + 1);
    return true;
  }
  switch (id) {
    case IDC_MAINWIN_RUN:
    case IDM_RUN:
      RunProgramCommand(window);
      return true;
    case IDC_MAINWIN_INSTANT:
    case IDM_INSTANT:
      InstantCommand(window);
      return true;
    case IDC_MAINWIN_STOP:
      // The Stop and Pause buttons act on the block chosen in the selector.
      StopBlockCommand(SelectedBlock(), StopSource::kUser);
      return true;
    case IDM_STOP_ALL:
      StopAllCommand();
      return true;
    case IDC_MAINWIN_PAUSE:
      PauseResumeBlockCommand(SelectedBlock());
      return true;
    case IDM_PAUSE_ALL:
      PauseAllCommand();
      return true;
    case IDM_RESUME_ALL:
      ResumeAllCommand();
      return true;
    case IDC_MAINWIN_SKIP:
    case IDM_SKIP:
      // The skip is sent as unconfirmed, leaving confirmation to SkipCommand.
      SkipCommand(Confirmed::kNo);
      return true;
    case IDM_OPEN_LID:
      OpenLidCommand();
      return true;
    case IDM_CLOSE_LID:
      CloseLidCommand();
      return true;
  }
  return false;
}

// ---- View ----

void OpenGraph(ui::WindowHandle window) {
  // Graphs need blocks found by discovery and at least one present block. Otherwise only the
  // AllowEntryToGraphs setting lets them open.
  const bool engines = TheDiscoveryState().BlocksFound > 0 && CountPresentBlocks() > 0;
  if (!engines && TheSettings().AllowEntryToGraphs == 0) {
    PlainMessage("No Blocks Available");
    return;
  }
  Call(TheMainStatusServices().OpenGraph, window);
}

void ShowLog(LogKind kind) {
  // The log window is placed over the main status window only when ShowLogWindow reports that it
  // was shown.
  if (ShowLogWindow(kind)) {
    LayOverMainStatus(LogWindow(kind));
  }
}

bool ViewCommand(ui::WindowHandle window, std::int32_t id) {
  switch (id) {
    case IDM_GRADIENT_CALCULATOR:
      RunGradientCalculator(window);
      return true;
    case IDM_STATUS_ALL:
      RunStatusAllBlocks(window);
      return true;
    case IDC_MAINWIN_GRAPHS:
    case IDM_GRAPH:
      OpenGraph(window);
      return true;
    case IDM_CYCLER_LOG:
      ShowLog(LogKind::kCycler);
      return true;
    case IDM_ERROR_LOG:
      ShowLog(LogKind::kError);
      return true;
  }
  return false;
}

// ---- Utilities ----

void EnterRemote(ui::WindowHandle window) {
  const Settings& settings = TheSettings();
  // With service menus on, start-in-remote set, or the remote view current, remote mode is entered
  // even while blocks are busy or incubating.
  const bool allowed = settings.ServiceMenus != 0 || settings.StartInRemote != 0 ||
                       TheBlockSelection().ViewCode == kViewRemote;
  if (!allowed && AnyBlockAtWork()) {
    PlainMessage("Entering Remote Mode is not allowed when blocks are active!!!!");
    return;
  }
  Call(TheMainStatusServices().EnterRemote, window);
}

void CommConfiguration(ui::WindowHandle window) {
  if (AnyBlockBusy()) {
    PlainMessage("Entering Communications Config is not allowed when blocks are active!!!!");
    return;
  }
  RunCommConfig(window);
}

void ServicePassword(ui::WindowHandle window) {
  Call(TheMainStatusServices().AskServicePassword, window);
  // The service menu items are enabled only if the password step has turned the service menus on.
  if (TheSettings().ServiceMenus != 0) {
    EnableServiceMenuItems(window);
  }
}

void BlockLog(ui::WindowHandle window) {
  // The block error log opens only on Yes.
  if (QuestionMessage("Warning! The information on the following screen is for use by KQR "
                      "service personnel. Continue?") == IDYES) {
    RunBlockErrorLog(window);
  }
}

void OverrideFolderPasswords() {
  if (QuestionMessage("Are you sure you want override Folder Passwords?") == IDYES) {
    SetFolderPasswordOverride(true);
  }
}

bool ConfigCommand(ui::WindowHandle window, std::int32_t id) {
  switch (id) {
    case IDM_ABOUT:
      Call(TheMainStatusServices().ShowAbout, window);
      return true;
    case IDM_REMOTE:
      EnterRemote(window);
      return true;
    case IDM_USER_NAME:
      UserNameDialog(window);
      return true;
    case IDM_SET_DATE_TIME:
      Call(TheMainStatusServices().SetDateTime, window);
      return true;
    case IDM_BAY_CONFIG:
      RunBayConfigDialog(window);
      return true;
    case IDM_BAY_IDENTIFICATION:
      RunBayIdDialog(window);
      return true;
    case IDM_COMM_CONFIGURATION:
      CommConfiguration(window);
      return true;
  }
  return false;
}

bool AutoRunCommand(std::int32_t id) {
  // Accepts only ids from IDM_AUTORUN_OFF to IDM_AUTORUN_FILE_SAVE_RUN.
  if (id < IDM_AUTORUN_OFF || id > IDM_AUTORUN_FILE_SAVE_RUN) {
    return false;
  }
  // The menu ids must follow AutoRunMode's order one apart: IDM_AUTORUN_OFF gives kOff (0), and
  // each later id gives the next mode.
  SetAutoRunMode(static_cast<AutoRunMode>(id - IDM_AUTORUN_OFF));
  return true;
}

bool ServiceCommand(ui::WindowHandle window, std::int32_t id) {
  switch (id) {
    case IDM_SERVICE_PASSWORD:
      ServicePassword(window);
      return true;
    case IDM_SERVICE_COMMAND:
      Call(TheMainStatusServices().OpenCommandWindow, window);
      return true;
    case IDM_CLEAR_LOGS:
      ClearLogs();
      return true;
    case IDM_DEBUG:
      CaptionMessage("Debug Vessel values", VesselDebugText(SelectedBlock()));
      return true;
    case IDM_DIAG_COUNTS:
      OpenDiagCounts(window);
      return true;
    case IDM_BLOCK_LOG:
      BlockLog(window);
      return true;
    case IDM_FOLDER_PASSWORDS:
      OverrideFolderPasswords();
      return true;
    case IDM_SHOW_ALERT:
      ShowLog(LogKind::kAlert);
      return true;
  }
  return false;
}

}  // namespace

namespace {

// The low eight bits, the highest first.
std::string BinaryText(std::uint32_t value) {
  // Nine zeroed characters: eight digits and the terminator.
  char bits[9] = {};
  for (int bit = 0; bit < 8; ++bit) {
    // Bit 0 of the text tests 0x80, so the value 5 gives "00000101".
    bits[bit] = (value & (0x80U >> bit)) != 0 ? '1' : '0';
  }
  return bits;
}

}  // namespace

std::string VesselDebugText(int block) {
  const BlockInfo& info = Block(block);
  // snprintf cuts text longer than 239 characters and still ends it with a terminator.
  char text[240];
  std::snprintf(text, sizeof text,
                "VesselIndex: %d\nVolumeMin: %d\nVolumeMax: %d\nAlphaId: %d\nPosition: %d\n"
                "Label: %s\nVesselTypes: %s (%u)",
                static_cast<int>(info.VesselIndex), static_cast<int>(info.VolumeMin),
                static_cast<int>(info.VolumeMax), static_cast<int>(info.AlphaId),
                static_cast<int>(info.Position), std::string(FieldView(info.Label)).c_str(),
                BinaryText(info.VesselTypes).c_str(), static_cast<unsigned>(info.VesselTypes));
  return text;
}

void HandleMainStatusCommand(ui::WindowHandle window, std::int32_t id, std::uint32_t code,
                             std::int64_t lparam) {
  // The block selector reacts only to a selection change; its other notifications are ignored.
  if (id == IDC_MAINWIN_BLOCK) {
    if (code == ui::notify::kSelectionChange) {
      SelectorChanged(window);
    }
    return;
  }
  // Every other command must carry the clicked code to be handled.
  if (code != ui::notify::kClicked) {
    return;
  }
  // Cancel, and the exit that Bay Configuration posts after applying a change, both leave the main
  // status window.
  if (id == IDCANCEL || id == IDM_SERVICE_EXIT) {
    ExitMainStatus(window);
    return;
  }
  if (id == kBlockListsRebuiltCommand) {
    // After the block lists are rebuilt, the refresh flag is set and the selector handling runs as
    // if the selection had changed.
    TheMainStatusWindowState().refresh_flag = true;
    SelectorChanged(window);
    return;
  }
  // The blank entries at the ends of the menu bar, and Test, which has
  // nothing to do, end here.
  (void)(RunCommand(window, id, lparam) || ProgramCommand(window, id) || ViewCommand(window, id) ||
         AutoRunCommand(id) || ConfigCommand(window, id) || ServiceCommand(window, id));
}

}  // namespace calvex
