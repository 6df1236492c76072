/*
 * Runs the Run command. RunProgramCommand picks the first free block, gets a program from the
 * program dialog or from the caller, writes it into that block and opens the RUN_MULTIPLE dialog.
 * The dialog procedure keeps a RunDialogState with the boxes the user checks and the master block
 * whose vessel and volume calculated mode copies. It also keeps memos of every block's program so
 * that Cancel can put them back. On OK, StartBlock starts each checked block in block order and
 * can refuse one block and go on, or stop the whole loop; the selection is then settled and the
 * hooks refresh the main window.
 */
#include "frontend/status/RunProgram.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "frontend/history/RunHistory.h"
#include "frontend/library/ProgramLibrary.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/link/ReplyParsing.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/CalcModeParam.h"
#include "frontend/status/ProgramFlags.h"
#include "frontend/status/RunHooks.h"
#include "frontend/status/StatusPoll.h"
#include "frontend/status/UserNames.h"
#include "platform/clock/Clock.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// A run waits this long after a good start before it saves the block files.
constexpr std::uint32_t kAfterStartMs = 100;

// What a block ran or was about to run, kept so that Cancel can put it back.
struct ProgramMemo {
  char ProgramName[kProgramNameSize] = {};
  char FolderPath[kFolderPathSize] = {};
  std::int32_t ControlMode = kControlBlock;
};

// Copies the block's program name, folder and control mode; RestoreMemo writes the same three
// fields back and leaves users, times and run state alone.
ProgramMemo MemoOf(int block) {
  const BlockInfo& info = Block(block);
  ProgramMemo memo;
  CopyToField(memo.ProgramName, FieldView(info.ProgramName));
  CopyToField(memo.FolderPath, FieldView(info.FolderPath));
  memo.ControlMode = info.ControlMode;
  return memo;
}

void RestoreMemo(int block, const ProgramMemo& memo) {
  BlockInfo& info = Block(block);
  CopyToField(info.ProgramName, FieldView(memo.ProgramName));
  CopyToField(info.FolderPath, FieldView(memo.FolderPath));
  info.ControlMode = memo.ControlMode;
}

// Clears the run marker and the program name; the folder and the control mode keep their values.
void ForgetProgram(int block) {
  BlockInfo& info = Block(block);
  info.ProgramRun = 0;
  CopyToField(info.ProgramName, "");
}

// ---- RUN_MULTIPLE ----

struct RunDialogState {
  // Set by the first init message; a later init for the same window re-judges the blocks instead
  // of reopening the dialog.
  ui::WindowHandle window;  // once open
  int opened_block = 0;     // the block the dialog was opened for
  // Starts as opened_block; AcceptRun moves it to the first checked block when the two differ.
  int dialog_block = 0;     // the block whose program and mode the others copy
  // 0 means no master. Only calculated mode asks the user about the master; other modes make it
  // the first checked box.
  int master = 0;
  std::int32_t mode = kControlBlock;       // the dialog-wide control mode
  // Put back on the opened block by Cancel, or by OK when that block was not among the checked
  // ones and is idle.
  std::int32_t parameter = kControlBlock;  // the mode before this program was chosen
  std::uint32_t flags = 0;
  // Set by MakeMaster; when nonzero, SendCalculatedSettings sends it in place of the master's
  // current vessel types.
  std::uint32_t vessel_types = 0;  // the master's
  // The blocks' programs when the dialog opened; the opened block's as it
  // was before the Run command chose the new program.
  std::array<ProgramMemo, kBlockTableSize> before{};
};

// Block boxes have consecutive ids: block 1 uses IDC_RUN_MULTIPLE_BLOCK1 and block 3 uses that id
// plus 2; BlockOfBox inverts this.
std::int32_t BoxId(int block) {
  return IDC_RUN_MULTIPLE_BLOCK1 + block - 1;
}
ui::WindowHandle Box(ui::WindowHandle dialog, int block) {
  return ui::System().DialogItem(dialog, BoxId(block));
}
bool IsChecked(ui::WindowHandle dialog, int block) {
  return ui::System().Check(Box(dialog, block)) == ui::kChecked;
}
void SetChecked(ui::WindowHandle dialog, int block, bool checked) {
  ui::System().SetCheck(Box(dialog, block), checked ? ui::kChecked : ui::kUnchecked);
}
// Boxes of absent blocks are never counted, even when checked. The result is in block order, which
// fixes both the start order and the first-checked master.
std::vector<int> CheckedBlocks(ui::WindowHandle dialog) {
  std::vector<int> blocks;
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0 && IsChecked(dialog, block)) {
      blocks.push_back(block);
    }
  }
  return blocks;
}

bool IsCalculated(const RunDialogState& state) {
  return state.mode == kControlCalculated;
}

void ShowLabel(ui::WindowHandle dialog, int block, bool master) {
  std::string caption(FieldView(Block(block).Label));
  if (master) {
    // The trailing " *" marks the master, as the note shown in calculated mode explains.
    caption += " *";
  }
  ui::System().SetCaption(Box(dialog, block), caption);
}

// Whether a block may be chosen for this program and mode, given the master.
bool MayRun(const RunDialogState& state, int block) {
  const BlockInfo& info = Block(block);
  if (info.Present == 0 || IsBusy(block)) {
    return false;
  }
  // Probe mode needs a probe on the block.
  if (state.mode == kControlProbe && !HasProbe(block)) {
    return false;
  }
  if ((state.flags & kFlagHeatedLid) != 0 && info.LidPresent == 0) {
    return false;
  }
  if ((state.flags & kFlagGradient) != 0 && !IsGradientBlockType(info.AlphaId)) {
    return false;
  }
  if (state.mode == kControlCalculated) {
    if (info.AlphaId == kNoCalculatedBlockType) {
      return false;
    }
    // Every chosen block must have the master's well count; with no master yet, only the block
    // type is checked.
    if (state.master != 0 && info.WellCount != Block(state.master).WellCount) {
      return false;
    }
  }
  return true;
}

// Enables the blocks that may run and unchecks the others; a master that
// may not run stops being the master (and the others are judged again
// without it).
void ApplyEnableRules(RunDialogState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  // Two passes are enough. If the first pass disables the master, the master is dropped and the
  // second pass judges again without it, which skips the well-count rule; with the master now 0,
  // the second pass returns.
  for (int pass = 0; pass < 2; ++pass) {
    for (int block = 1; block <= kMaxBlocks; ++block) {
      const ui::WindowHandle box = Box(dialog, block);
      const bool present = Block(block).Present != 0;
      ws.Show(box, present);
      const bool allowed = MayRun(state, block);
      ws.Enable(box, allowed);
      // A disabled box is always unchecked, so CheckedBlocks never returns a block that may not
      // run.
      if (!allowed) {
        SetChecked(dialog, block, false);
      }
    }
    if (state.master == 0 || ws.IsEnabled(Box(dialog, state.master))) {
      return;
    }
    ShowLabel(dialog, state.master, false);
    state.master = 0;
  }
}

void MakeMaster(RunDialogState& state, ui::WindowHandle dialog, int block) {
  state.master = block;
  state.vessel_types = Block(block).VesselTypes;
  ShowLabel(dialog, block, true);
  // A new master changes the well count the others must match, so the rules run again and may
  // uncheck blocks.
  ApplyEnableRules(state, dialog);
}

// In block or probe mode the master is simply the first checked block.
void FollowFirstChecked(RunDialogState& state, ui::WindowHandle dialog) {
  // Called after every toggle, this keeps the master at the lowest-numbered checked block.
  const std::vector<int> checked = CheckedBlocks(dialog);
  state.master = checked.empty() ? 0 : checked.front();
}

void ClearSelection(RunDialogState& state, ui::WindowHandle dialog) {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    SetChecked(dialog, block, false);
    if (Block(block).Present != 0) {
      ShowLabel(dialog, block, false);
    }
  }
  state.master = 0;
  ApplyEnableRules(state, dialog);
}

// The master was unchecked: each block still checked is offered in turn.
void DropMaster(RunDialogState& state, ui::WindowHandle dialog) {
  ShowLabel(dialog, state.master, false);
  state.master = 0;
  ApplyEnableRules(state, dialog);
  // The candidates are collected after the rules run again without a master, in block order; the
  // first block the user accepts becomes the master.
  const std::vector<int> candidates = CheckedBlocks(dialog);
  for (const int block : candidates) {
    char question[96];
    std::snprintf(question, sizeof question, "Do you want Block %s to now be the Master Block?",
                  std::string(FieldView(Block(block).Label)).c_str());
    if (QuestionMessage(question) == IDYES) {
      MakeMaster(state, dialog, block);
      return;
    }
  }
  // Refusing every candidate clears all boxes; with nothing checked there is nothing to ask and
  // nothing to clear.
  if (!candidates.empty()) {
    PlainMessage("No Master Selected. All block selections will be cleared!");
    ClearSelection(state, dialog);
  }
}

void ToggleBlock(RunDialogState& state, ui::WindowHandle dialog, int block) {
  // Clicks on disabled boxes change nothing.
  if (!ui::System().IsEnabled(Box(dialog, block))) {
    return;
  }
  const bool checked = !IsChecked(dialog, block);
  SetChecked(dialog, block, checked);
  // Outside calculated mode the master follows the first checked box. In calculated mode, only a
  // check made while there is no master picks one, and unchecking the master asks for a new one.
  if (!IsCalculated(state)) {
    FollowFirstChecked(state, dialog);
  } else if (checked && state.master == 0) {
    MakeMaster(state, dialog, block);
  } else if (!checked && block == state.master) {
    DropMaster(state, dialog);
  }
}

std::vector<int> EnabledBlocks(ui::WindowHandle dialog) {
  std::vector<int> blocks;
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0 && ui::System().IsEnabled(Box(dialog, block))) {
      blocks.push_back(block);
    }
  }
  return blocks;
}

void SelectAllBlocks(RunDialogState& state, ui::WindowHandle dialog) {
  // A master is made first, from the lowest enabled block, because MakeMaster reruns the rules and
  // may disable blocks with another well count; only the boxes still enabled afterwards are
  // checked.
  if (IsCalculated(state) && state.master == 0) {
    const std::vector<int> candidates = EnabledBlocks(dialog);
    if (candidates.empty()) {
      PlainMessage("No Valid Blocks Available");
      return;
    }
    MakeMaster(state, dialog, candidates.front());
  }
  for (const int block : EnabledBlocks(dialog)) {
    SetChecked(dialog, block, true);
  }
  if (!IsCalculated(state)) {
    FollowFirstChecked(state, dialog);
  }
}

ui::WindowHandle UserList(ui::WindowHandle dialog) {
  return ui::System().DialogItem(dialog, IDC_RUN_MULTIPLE_USER);
}

// The chosen user into the block: at most 11 characters, and its index;
// "GUEST" when no user is chosen.
void StoreChosenUser(ui::WindowHandle list, int block) {
  ui::WindowSystem& ws = ui::System();
  const std::int32_t index = ws.SelectedIndex(list);
  BlockInfo& info = Block(block);
  // A negative index means nothing is selected in the list.
  if (index < 0) {
    CopyToField(info.UserName, kGuestUser);
    info.UserIndex = 0;
    return;
  }
  CopyToField(info.UserName, ws.ItemText(list, index));
  info.UserIndex = index;
}

void ShowUsers(ui::WindowHandle list, int block) {
  ui::WindowSystem& ws = ui::System();
  LoadUserList(list);
  const std::int32_t index = Block(block).UserIndex;
  // A stored index outside the reloaded list leaves the selection as LoadUserList left it.
  if (index >= 0 && index < ws.ItemCount(list)) {
    ws.SetSelectedIndex(list, index);
  }
}

std::string ProgramPath(int block) {
  const BlockInfo& info = Block(block);
  return LibraryFilePath(FieldView(info.FolderPath), FieldView(info.ProgramName));
}

void OpenRunDialog(RunDialogState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  // The block the Run command chose and gave the program to, whatever the
  // dashboard's selector did meanwhile.
  const int block = state.opened_block;
  state.dialog_block = block;
  state.master = 0;
  state.mode = Block(block).ControlMode;
  state.vessel_types = 0;
  if (state.mode == kControlCalculated) {
    int volume = 0;
    // The volume is taken only when ReadVolume returns 0; otherwise the block keeps its stored
    // volume.
    if (ReadVolume(block, volume) == 0) {
      Block(block).ReactionVolume = volume;
    }
    ws.SetDialogItemText(dialog, IDC_RUN_MULTIPLE_CALC_NOTE,
                         "( * )  Indicates Block Type Used for Calc Mode");
  }
  for (int other = 1; other <= kMaxBlocks; ++other) {
    if (Block(other).Present != 0) {
      ShowLabel(dialog, other, false);
    }
  }
  ws.SetDialogItemText(dialog, IDC_RUN_MULTIPLE_PROGRAM,
                       ProgramNameOf(FieldView(Block(block).ProgramName)));
  ShowUsers(UserList(dialog), block);
  // MayRun reads these flags, so they must be set before the rules are applied.
  state.flags = ProgramFlags(ProgramPath(block));
  ApplyEnableRules(state, dialog);
}

void RefuseBlock(int block, const std::string& text) {
  // Shows the reason, then writes the not-started time stamp line and the failed-to-execute event
  // to the error log.
  PlainMessage(text);
  PostRunEvent(ModelessWindow::kErrorLog, block, kEventNotStarted);
  PostRunEvent(ModelessWindow::kErrorLog, block, kEventFailedToExecute);
}

// kNext goes on to the next checked block, even after this one was refused; kStop ends the start
// loop.
enum class StartStep { kNext, kStop };

// Copies the master's vessel and volume to the block and sends them.
StartStep SendCalculatedSettings(const RunDialogState& state, int block) {
  // With no master, the dialog block's vessel and volume are used.
  const int master = state.master != 0 ? state.master : state.dialog_block;
  BlockInfo& info = Block(block);
  info.VesselIndex = Block(master).VesselIndex;
  if (SendVesselSelection(
          block, state.vessel_types != 0 ? state.vessel_types : Block(master).VesselTypes) != 0) {
    // A failed send leaves this block without a program and stops the remaining starts.
    ForgetProgram(block);
    return StartStep::kStop;
  }
  info.ReactionVolume = Block(master).ReactionVolume;
  if (SendVolume(block, info.ReactionVolume) != 0) {
    PlainMessage("Program Number " + std::to_string(block) + " Invalid Vessel selection");
    ForgetProgram(block);
    return StartStep::kStop;
  }
  return StartStep::kNext;
}

// Steps 1 to 7 of the start of one checked block.
StartStep StartBlock(const RunDialogState& state, int block) {
  BlockInfo& info = Block(block);
  const BlockInfo& lead = Block(state.dialog_block);
  if (info.BonnetType != 0) {
    // The lid is read only on blocks with a bonnet; an unknown lid state refuses just this block.
    int lid_state = kLidUnknown;
    ReadLidState(block, lid_state);
    if (lid_state == kLidUnknown) {
      RefuseBlock(block, "Power Bonnet is in illegal state. Program has been aborted!");
      return StartStep::kNext;
    }
  }
  // A block at work keeps its own program: it is judged before anything
  // of the new run is copied to it.
  if (const std::string busy = InProgressText(block, CurrentStatusRegister(block)); !busy.empty()) {
    RefuseBlock(block, busy);
    return StartStep::kNext;
  }
  if ((state.flags & kFlagGradient) != 0 && !IsGradientBlockType(info.AlphaId)) {
    RefuseBlock(block, "Invalid Block Type for Gradient Program");
    return StartStep::kNext;
  }
  // A gradient program cannot start in probe mode on any block, so the loop stops here.
  if ((state.flags & kFlagGradient) != 0 && state.mode == kControlProbe) {
    RefuseBlock(block, "Cannot Run Gradient Program with In Sample Probe");
    ForgetProgram(block);
    return StartStep::kStop;
  }
  // Only this block lacks the bonnet; the other checked blocks still get their turn.
  if ((state.flags & kFlagLidSteps) != 0 && info.BonnetType == 0) {
    char text[112];
    std::snprintf(text, sizeof text,
                  "Cannot Run Power Bonnet Program on Block %s without Power Bonnet Present",
                  std::string(FieldView(info.Label)).c_str());
    RefuseBlock(block, text);
    ForgetProgram(block);
    return StartStep::kNext;
  }
  // The dialog block already holds the program; every other block copies the program, user and
  // folder from it.
  if (block != state.dialog_block) {
    CopyToField(info.ProgramName, FieldView(lead.ProgramName));
    CopyToField(info.UserName, FieldView(lead.UserName));
    info.UserIndex = lead.UserIndex;
    CopyToField(info.FolderPath, FieldView(lead.FolderPath));
  }
  // The start time and the started event are recorded before the engine is asked, so they remain
  // even when the start is refused below.
  info.StartTime = std::time(nullptr);
  PostRunEvent(ModelessWindow::kCyclerLog, block, kEventRunStarted);
  // The test reads the control mode of the dashboard's selected block, which the Run command set
  // to the opened block.
  if (Block(TheBlockSelection().SelectedBlock).ControlMode == kControlCalculated &&
      SendCalculatedSettings(state, block) == StartStep::kStop) {
    return StartStep::kStop;
  }
  info.ControlMode = lead.ControlMode;
  const int started = StartProgramRun(ProgramPath(block), block);
  // A run serial number is taken whether or not the engine accepted the start.
  info.RunNumber = TakeRunSerialNumber();
  // A nonzero result is a refusal: the cycler log gets the event, the block keeps its copied
  // program, and the next block is tried.
  if (started != 0) {
    PostRunEvent(ModelessWindow::kCyclerLog, block, kEventStartRefused);
    return StartStep::kNext;
  }
  // The pause follows a good start; after it, block file 0 and the block's own file are saved.
  platform::CurrentClock().SleepMs(kAfterStartMs);
  SaveBlockFile(0);
  SaveBlockFile(block);
  info.EndState = kEndNone;
  info.RunPhase = kRunStarted;
  ClearAlerts(block);
  RecordRunStart(block, AutoRunActive() ? history::RunSource::kAutoRun
                                        : history::RunSource::kRunDialog);
  TheRunHooks().RestartGraph(block);
  return StartStep::kNext;
}

// After the starts: the block the dialog was opened for gives up the
// program when it was not chosen and is free; the master, else the first
// chosen block, becomes the selected block.
void SettleSelection(const RunDialogState& state, const std::vector<int>& checked) {
  const int opened = state.opened_block;
  bool opened_checked = false;
  for (const int block : checked) {
    opened_checked = opened_checked || block == opened;
  }
  // An opened block that was not checked and is idle loses the program the Run command gave it and
  // gets its earlier mode back; a busy one keeps both.
  if (!opened_checked && !IsBusy(opened)) {
    ForgetProgram(opened);
    Block(opened).ControlMode = state.parameter;
  }
  // The master wins; otherwise dialog_block, which AcceptRun set to the first checked block.
  TheBlockSelection().SelectedBlock = state.master != 0 ? state.master : state.dialog_block;
}

void AcceptRun(RunDialogState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const std::vector<int> checked = CheckedBlocks(dialog);
  if (checked.empty()) {
    PlainMessage("No Blocks Selected");
    return;
  }
  // The first checked block takes over the lead's mode, program and folder and becomes the lead
  // that the other blocks copy.
  if (checked.front() != state.dialog_block) {
    const int first = checked.front();
    const BlockInfo& lead = Block(state.dialog_block);
    Block(first).ControlMode = lead.ControlMode;
    CopyToField(Block(first).ProgramName, FieldView(lead.ProgramName));
    CopyToField(Block(first).FolderPath, FieldView(lead.FolderPath));
    state.dialog_block = first;
  }
  if (IsCalculated(state)) {
    if (state.master == 0) {
      MakeMaster(state, dialog, state.dialog_block);
    }
    // Any result but 1 from the calculation-parameter dialog keeps this dialog open with its
    // choices.
    if (CalcModeParamDialog(dialog, state.master) != 1) {
      return;
    }
  }
  // The chosen user is stored even when the run is refused for lack of a program.
  if (FieldView(Block(state.dialog_block).ProgramName).empty()) {
    StoreChosenUser(UserList(dialog), state.dialog_block);
    PlainMessage("No Program Selected");
    return;
  }
  // The flags are read again from the lead's program file just before StartBlock tests them.
  state.flags = ProgramFlags(ProgramPath(state.dialog_block));
  StoreChosenUser(UserList(dialog), state.dialog_block);
  ws.SetWaitCursor(true);
  // Blocks start in block order. A kStop leaves the later blocks unstarted, but the selection is
  // still settled and the dialog still ends with 1.
  for (const int block : checked) {
    if (StartBlock(state, block) == StartStep::kStop) {
      break;
    }
  }
  ws.SetWaitCursor(false);
  SettleSelection(state, checked);
  RunHooks& hooks = TheRunHooks();
  hooks.SelectBlockInList(TheBlockSelection().SelectedBlock);
  hooks.SetRefreshFlag();
  hooks.Refresh();
  ws.EndDialog(dialog, 1);
}

// Cancel puts back the programs of the blocks the dialog changed.
void CancelRun(const RunDialogState& state, ui::WindowHandle dialog) {
  // Only these two blocks can have been changed by the dialog; a block that became busy meanwhile
  // keeps its current program.
  for (const int block : {state.opened_block, state.dialog_block}) {
    if (IsBlockNumber(block) && !IsBusy(block)) {
      RestoreMemo(block, state.before[static_cast<std::size_t>(block)]);
    }
  }
  if (IsBlockNumber(state.opened_block)) {
    // The opened block's mode goes back to the one it had before the program was chosen.
    Block(state.opened_block).ControlMode = state.parameter;
  }
  ui::System().EndDialog(dialog, 0);
}

int BlockOfBox(std::int32_t id) {
  // Ids outside the block range give 0, which tells the caller the command is not a block box.
  const int block = id - IDC_RUN_MULTIPLE_BLOCK1 + 1;
  return IsBlockNumber(block) ? block : 0;
}

bool RunMultipleProc(RunDialogState& state, const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      // Sent again after a bay was lost or found: the blocks are judged
      // afresh and the choice starts over.
      if (state.window == m.window) {
        ClearSelection(state, m.window);
        return true;
      }
      state.window = m.window;
      CentreOnMainWindow(m.window);
      OpenRunDialog(state, m.window);
      return true;
    case ui::msg::kCommand: {
      const std::int32_t id = ui::CommandId(m.wparam);
      if (const int block = BlockOfBox(id); block != 0) {
        ToggleBlock(state, m.window, block);
        return true;
      }
      switch (id) {
        case IDC_RUN_MULTIPLE_SELECT_ALL:
          SelectAllBlocks(state, m.window);
          return true;
        case IDC_RUN_MULTIPLE_CLEAR:
          ClearSelection(state, m.window);
          return true;
        case IDOK:
          AcceptRun(state, m.window);
          return true;
        case IDCANCEL:
          CancelRun(state, m.window);
          return true;
      }
      // Commands not handled here return false.
      return false;
    }
  }
  return false;
}

int RunProgramDialog(ui::WindowHandle owner, int opened_block, std::int32_t previous_mode,
                     const ProgramMemo& opened_before) {
  RunDialogState state;
  for (int block = 1; block <= kMaxBlocks; ++block) {
    state.before[static_cast<std::size_t>(block)] = MemoOf(block);
  }
  state.opened_block = opened_block;
  // The caller's memo was taken before the new program was written into the block, so Cancel puts
  // back the earlier program.
  state.before[static_cast<std::size_t>(opened_block)] = opened_before;
  state.parameter = previous_mode;
  const std::int64_t result =
      RunNamedDialog(owner, "RUN_MULTIPLE", {1, kNavRunMultiple},
                     [&state](const ui::Message& m) { return RunMultipleProc(state, m); });
  // Any end value but 1 counts as cancelled.
  return result == 1 ? 1 : 0;
}

}  // namespace

// "Program Number n Paused In Progress" and its like, for a register that
// shows the block at work; "" when it is free.
std::string InProgressText(int block, std::uint32_t status_register) {
  // Paused wins over incubating: with both bits set, block 2 gives "Program Number 2 Paused In
  // Progress"; active alone gives "Program Number 2 In Progress".
  if ((status_register & (kBsrActive | kBsrIncubating | kBsrPaused)) == 0) {
    return "";
  }
  std::string text = "Program Number " + std::to_string(block);
  if ((status_register & kBsrPaused) != 0) {
    text += " Paused";
  } else if ((status_register & kBsrIncubating) != 0) {
    text += " Incubate";
  }
  return text + " In Progress";
}

// The register as the engine reports it now; 0 when it cannot be read.
std::uint32_t CurrentStatusRegister(int block) {
  int value = 0;
  // A failed read and a negative value both give 0, which InProgressText treats as a free block.
  if (ReadStatusRegister(block, value) != 0 || value < 0) {
    return 0;
  }
  return static_cast<std::uint32_t>(value);
}

int FirstFreeBlock() {
  // Returns the lowest present block that is neither busy nor incubating, or 0 when there is none.
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0 && !IsBusy(block) && !IsIncubating(block)) {
      return block;
    }
  }
  return 0;
}

std::int32_t ControlModeOfFlags(std::uint32_t flags) {
  // Calculated wins over probe when a program has both flags.
  if ((flags & kFlagCalculated) != 0) {
    return kControlCalculated;
  }
  if ((flags & kFlagProbe) != 0) {
    return kControlProbe;
  }
  return kControlBlock;
}

int RunProgramCommand(ui::WindowHandle owner, const ProgramChoice* chosen) {
  // A repeat of the command within the debounce time does nothing.
  if (!CommandDebounce(kCommandDebounceMs)) {
    return 0;
  }
  const int block = FirstFreeBlock();
  if (block == 0) {
    PlainMessage("No Blocks Available");
    return 0;
  }
  // The dashboard's selector goes to the block too: its timer makes the
  // selected block follow the selector while the dialogs are open.
  RunHooks& hooks = TheRunHooks();
  TheBlockSelection().SelectedBlock = block;
  hooks.SelectBlockInList(block);
  // Taken before the chosen program overwrites the block, so that Cancel can restore it.
  const ProgramMemo before = MemoOf(block);
  ProgramChoice choice;
  if (chosen != nullptr) {
    choice = *chosen;
  } else if (OpenProgramDialog(owner, choice, kSelectProgramCaption) != 1) {
    return 0;
  }
  // Set again after the program dialog, during which the selector's timer may have moved the
  // selected block.
  TheBlockSelection().SelectedBlock = block;
  BlockInfo& info = Block(block);
  CopyToField(info.ProgramName, choice.file_name);
  CopyToField(info.FolderPath, choice.folder);
  hooks.LoadListing(block);
  // The dialog reads this mode as its dialog-wide mode, and Cancel or an unchecked opened block
  // gets before.ControlMode back.
  info.ControlMode = ControlModeOfFlags(ProgramFlags(ProgramPath(block)));
  if (RunProgramDialog(owner, block, before.ControlMode, before) != 1) {
    // CancelRun has already restored the blocks; only the listing remains to be cleared.
    hooks.ClearListing();
    return 0;
  }
  // After OK, the selected block is the one SettleSelection chose, which may differ from the
  // opened block.
  const int selected = TheBlockSelection().SelectedBlock;
  hooks.LoadListing(selected);
  hooks.SelectBlockInList(selected);
  hooks.Refresh();
  hooks.GraphFollowBlock(selected);
  return 1;
}

}  // namespace calvex
