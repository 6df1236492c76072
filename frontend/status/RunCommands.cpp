/*
 * Carries out the commands that act on runs already going. Stop, Pause, Resume and Skip first pass
 * the command debounce, except a Stop coming from the status poll. Some then ask the user, then
 * send the engine command through the command functions. After that they record the block's
 * EndState, set the main window's menu marks through RunHooks and post an event to the cycler log.
 * The single-block commands and Stop All finish with ResetDebounce, so the next command is
 * measured from that moment. The lid commands skip the debounce and only check that the selected
 * block has a bonnet.
 */
#include "frontend/status/RunCommands.h"

#include <cstdint>
#include <string>

#include "frontend/link/CommandFunctions.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/RunHooks.h"
#include "frontend/status/RunProgram.h"
#include "frontend/status/StatusPoll.h"
#include "platform/ui/Messages.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// A message that names the block by its label: before + label + after.
std::string BlockText(const char* before, int block, const char* after = "") {
  // With the label "2-96", BlockText("Can't Pause Block ", 2, ". Not Running Program") gives
  // "Can't Pause Block 2-96. Not Running Program".
  return before + std::string(FieldView(Block(block).Label)) + after;
}

// The buttons stay disabled and the display as it is while the engine acts.
void HoldDisplay() {
  RunHooks& hooks = TheRunHooks();
  hooks.DisableRunButtons();
  hooks.HoldRefresh(kRefreshHoldTicks);
}

// Marks now as the last accepted command.
void ResetDebounce() {
  CommandDebounce(0);
}

// The engine is not checked here; callers read the status register first and call this only for a
// running block.
void Pause(int block) {
  BlockInfo& info = Block(block);
  PauseBlock(block);
  info.EndState = kEndPaused;
  TheRunHooks().CheckPauseItem(block, true);
  PostRunEvent(ModelessWindow::kCyclerLog, block, kEventPaused);
}

void Resume(int block) {
  BlockInfo& info = Block(block);
  ResumeBlock(block);
  info.EndState = kEndResumed;
  TheRunHooks().CheckPauseItem(block, false);
  PostRunEvent(ModelessWindow::kCyclerLog, block, kEventResumed);
}

}  // namespace

// The debounce comes before the question, so a repeated command only beeps. The question comes
// before the block check, so a block that is not busy is still asked about and then left alone.
int StopBlockCommand(int block, StopSource source) {
  if (source != StopSource::kStatusPoll && !CommandDebounce(kCommandDebounceMs)) {
    return 0;
  }
  if (source == StopSource::kUser &&
      ThreeWayQuestion("Are you sure you want to STOP this Program?") != IDYES) {
    return 0;
  }
  // IsBlockNumber is tested first so Block() is never indexed with an out-of-range number.
  if (!IsBlockNumber(block) || Block(block).Present == 0 || !IsBusy(block)) {
    return 0;
  }
  HoldDisplay();
  CancelBlock(block, LinkLock::kTake);
  RunHooks& hooks = TheRunHooks();
  // A canceled run keeps neither its Repeat nor its Pause mark.
  hooks.CheckRepeatItem(block, false);
  hooks.CheckPauseItem(block, false);
  BlockInfo& info = Block(block);
  info.EndState = kEndCanceled;
  PostRunEvent(ModelessWindow::kCyclerLog, block, kEventCanceled);
  info.ProgramRun = 0;
  hooks.SetRefreshFlag();
  hooks.Refresh();
  // Only reached on success; every refusal returns above without moving the debounce mark.
  ResetDebounce();
  return 1;
}

int StopAllCommand() {
  if (!CommandDebounce(kCommandDebounceMs)) {
    return 0;
  }
  if (QuestionMessage("Are you sure you want to STOP all of the Programs?") != IDYES) {
    return 0;
  }
  RunHooks& hooks = TheRunHooks();
  hooks.DisableRunButtons();
  // No busy check here: CancelAllBlocks picks the blocks to cancel. The display is not held,
  // unlike a single Stop.
  CancelAllBlocks();
  // Marks are cleared for every block index, present or not.
  for (int block = 1; block <= kMaxBlocks; ++block) {
    hooks.CheckRepeatItem(block, false);
    hooks.CheckPauseItem(block, false);
  }
  hooks.CheckRepeatAllItem(false);
  hooks.SetRefreshFlag();
  hooks.Refresh();
  ResetDebounce();
  return 1;
}

int PauseResumeBlockCommand(int block) {
  if (!CommandDebounce(kCommandDebounceMs)) {
    return 0;
  }
  if (!IsBlockNumber(block)) {
    return 0;
  }
  // The display is held before the register is read, so the "No Program Running" path also
  // disables the buttons and holds the refresh.
  HoldDisplay();
  const std::uint32_t status_register = CurrentStatusRegister(block);
  int done = 0;
  // A register that cannot be read lands in this branch in the tests, giving the "No Program
  // Running" message.
  if ((status_register & kBsrProgramRunning) == 0) {
    PlainMessage(BlockText("No Program Running for Block ", block));
  } else if ((status_register & kBsrPaused) == 0) {
    Pause(block);
    // Pausing ends the block's repeat series; resuming leaves it alone.
    TheRunHooks().CheckRepeatItem(block, false);
    Block(block).RepeatCount = 0;
    done = 1;
  } else {
    Resume(block);
    done = 1;
  }
  TheRunHooks().Refresh();
  ResetDebounce();
  // done stays 0 on the message path, yet the refresh and debounce reset above still run.
  return done;
}

int PauseAllCommand() {
  if (!CommandDebounce(kCommandDebounceMs)) {
    return 0;
  }
  if (QuestionMessage("Are you sure you want to PAUSE all of the Programs?") != IDYES) {
    return 0;
  }
  int paused = 0;
  for (int block = 1; block <= kMaxBlocks; ++block) {
    // Absent blocks are skipped silently; each present block that is not running is named in its
    // own message.
    if (Block(block).Present == 0) {
      continue;
    }
    if ((CurrentStatusRegister(block) & kBsrProgramRunning) == 0) {
      PlainMessage(BlockText("Can't Pause Block ", block, ". Not Running Program"));
      continue;
    }
    Pause(block);
    ++paused;
  }
  RunHooks& hooks = TheRunHooks();
  // Repeat marks and counts are cleared for every block, including the ones that were not paused.
  for (int block = 1; block <= kMaxBlocks; ++block) {
    hooks.CheckRepeatItem(block, false);
    Block(block).RepeatCount = 0;
  }
  return paused;
}

int ResumeAllCommand() {
  if (!CommandDebounce(kCommandDebounceMs)) {
    return 0;
  }
  if (QuestionMessage("Are you sure you want to RESUME all of the Programs?") != IDYES) {
    return 0;
  }
  int resumed = 0;
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present == 0) {
      continue;
    }
    if ((CurrentStatusRegister(block) & kBsrPaused) == 0) {
      PlainMessage(BlockText("Can't Resume Block ", block, ". Not Paused"));
      continue;
    }
    Resume(block);
    ++resumed;
  }
  return resumed;
}

int SkipCommand(Confirmed confirmed) {
  if (!CommandDebounce(kCommandDebounceMs)) {
    return 0;
  }
  if (confirmed == Confirmed::kNo &&
      QuestionMessage("Are you sure you want to SKIP this STEP?") != IDYES) {
    return 0;
  }
  HoldDisplay();
  // The selected block is the one that proceeds; the function returns 1 once the question is
  // passed.
  ProceedBlock(TheBlockSelection().SelectedBlock);
  TheRunHooks().Refresh();
  ResetDebounce();
  return 1;
}

int OpenLidCommand() {
  const int block = TheBlockSelection().SelectedBlock;
  // No debounce and no question. kRefused stands for a bad number, an absent block or a block with
  // BonnetType 0; otherwise the result of OpenLid is returned.
  if (!IsBlockNumber(block) || Block(block).Present == 0 || Block(block).BonnetType == 0) {
    return kRefused;
  }
  return OpenLid(block);
}

int CloseLidCommand() {
  const int block = TheBlockSelection().SelectedBlock;
  if (!IsBlockNumber(block) || Block(block).Present == 0 || Block(block).BonnetType == 0) {
    return kRefused;
  }
  return CloseLid(block);
}

}  // namespace calvex
