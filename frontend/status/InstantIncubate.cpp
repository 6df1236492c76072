/*
 * Runs the instant incubation command. After the command debounce, it makes the first free block
 * the selected block and opens a dialog with one check box per block, a heated-lid box, a
 * temperature field and a user list. The dialog procedure re-applies the heated-lid rule to the
 * block boxes whenever the lid box is toggled, all boxes are set or cleared, or the dialog is
 * initialised again. On accept, the temperature is checked and the settings are gathered once.
 * Each checked block is then started in turn under one link hold, and busy blocks are reported and
 * skipped. The selection then moves to the first block that actually started.
 */
#include "frontend/status/InstantIncubate.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "frontend/history/RunHistory.h"
#include "frontend/link/BlockSelection.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/NumericFields.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/RunHooks.h"
#include "frontend/status/RunProgram.h"
#include "frontend/status/StatusPoll.h"
#include "frontend/status/UserNames.h"
#include "platform/clock/Clock.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Block boxes have consecutive resource ids from BLOCK1, so block 3 maps to BLOCK1 + 2;
// IncubateProc inverts this mapping to recognise box clicks.
std::int32_t BoxId(int block) {
  return IDC_RUN_MULTIPLE_INCUBATE_BLOCK1 + block - 1;
}
ui::WindowHandle Box(ui::WindowHandle dialog, int block) {
  return ui::System().DialogItem(dialog, BoxId(block));
}
bool IsChecked(ui::WindowHandle dialog, std::int32_t id) {
  ui::WindowSystem& ws = ui::System();
  return ws.Check(ws.DialogItem(dialog, id)) == ui::kChecked;
}
void SetChecked(ui::WindowHandle dialog, std::int32_t id, bool checked) {
  ui::WindowSystem& ws = ui::System();
  ws.SetCheck(ws.DialogItem(dialog, id), checked ? ui::kChecked : ui::kUnchecked);
}
bool IsFree(int block) {
  return Block(block).Present != 0 && !IsBusy(block);
}

// With "Heated Lid" checked only free blocks with a heated lid may be
// chosen; without it every free block. Busy and absent blocks never.
void ApplyHeatedLidRule(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const bool heated_lid = IsChecked(dialog, IDC_RUN_MULTIPLE_INCUBATE_HEATED_LID);
  for (int block = 1; block <= kMaxBlocks; ++block) {
    const bool allowed = IsFree(block) && (!heated_lid || Block(block).LidPresent != 0);
    ws.Enable(Box(dialog, block), allowed);
    // Unchecking every disallowed box keeps CheckedBlocks from returning it. For example, a
    // lidless block checked while Heated Lid was off is dropped once Heated Lid is turned back on.
    if (!allowed) {
      SetChecked(dialog, BoxId(block), false);
    }
  }
}

void CheckAll(ui::WindowHandle dialog, bool checked) {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (ui::System().IsEnabled(Box(dialog, block))) {
      SetChecked(dialog, BoxId(block), checked);
    }
  }
  // The rule is re-applied after the loop because it judges freeness afresh, so a block that
  // became busy is disabled and unchecked even if it was just checked.
  ApplyHeatedLidRule(dialog);
}

ui::WindowHandle UserList(ui::WindowHandle dialog) {
  return ui::System().DialogItem(dialog, IDC_RUN_MULTIPLE_INCUBATE_USER);
}

// The boxes of the present blocks with their labels, none checked.
void ShowBlocks(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  for (int block = 1; block <= kMaxBlocks; ++block) {
    const ui::WindowHandle box = Box(dialog, block);
    const bool present = Block(block).Present != 0;
    ws.Show(box, present);
    // Hidden boxes are unchecked too, so a block lost in a bay change cannot stay checked.
    SetChecked(dialog, BoxId(block), false);
    if (present) {
      ws.SetCaption(box, std::string(FieldView(Block(block).Label)));
    }
  }
}

void OpenIncubateDialog(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  ShowBlocks(dialog);
  const ui::WindowHandle users = UserList(dialog);
  LoadUserList(users);
  // The selected block's stored user index is preselected only when it lies within the list;
  // otherwise the list's own selection stands.
  const std::int32_t index = Block(TheBlockSelection().SelectedBlock).UserIndex;
  if (index >= 0 && index < ws.ItemCount(users)) {
    ws.SetSelectedIndex(users, index);
  }
  // The dialog opens with Heated Lid checked, so at first only free blocks with a lid can be
  // chosen.
  SetChecked(dialog, IDC_RUN_MULTIPLE_INCUBATE_HEATED_LID, true);
  ApplyHeatedLidRule(dialog);
}

std::vector<int> CheckedBlocks(ui::WindowHandle dialog) {
  std::vector<int> blocks;
  for (int block = 1; block <= kMaxBlocks; ++block) {
    // Blocks are collected in ascending number, which decides which block AcceptIncubate treats as
    // the first one started.
    if (Block(block).Present != 0 && IsChecked(dialog, BoxId(block))) {
      blocks.push_back(block);
    }
  }
  return blocks;
}

// What the dialog's choices give every started block.
struct IncubateSettings {
  float temperature = 0.0F;
  bool heated_lid = false;
  std::string user;
  std::int32_t user_index = 0;
};

// Starts one block with the settings; false when the block is at work and
// was left alone (it keeps its own run's settings).
bool StartIncubateBlock(int block, const IncubateSettings& settings) {
  // A block whose status register shows it at work gets its in-progress text shown and two
  // error-log events posted; its stored settings are left untouched.
  if (const std::string busy = InProgressText(block, CurrentStatusRegister(block)); !busy.empty()) {
    PlainMessage(busy);
    PostRunEvent(ModelessWindow::kErrorLog, block, kEventNotStarted);
    PostRunEvent(ModelessWindow::kErrorLog, block, kEventFailedToExecute);
    return false;
  }
  BlockInfo& info = Block(block);
  info.IncubateTemp = settings.temperature;
  info.IncubateLid = settings.heated_lid ? 1 : 0;
  CopyToField(info.UserName, settings.user);
  info.UserIndex = settings.user_index;
  info.StartTime = std::time(nullptr);
  PostRunEvent(ModelessWindow::kCyclerLog, block, kEventIncubateStarted);
  // The settings are stored in the block's info first and then passed from there. kHeldByCaller
  // matches the LinkHold that AcceptIncubate keeps around the whole start loop.
  StartIncubate(block, info.IncubateTemp, info.IncubateLid != 0, LinkLock::kHeldByCaller);
  CopyToField(info.ProgramName, "");
  SaveBlockFile(block);
  SaveBlockFile(0);
  info.ProgramRun = 0;
  info.EndState = kEndNone;
  info.RunPhase = kRunStarted;
  ClearAlerts(block);
  info.RunNumber = TakeRunSerialNumber();
  RecordRunStart(block, AutoRunActive() ? history::RunSource::kAutoRun
                                        : history::RunSource::kInstant);
  TheRunHooks().Refresh();
  TheRunHooks().RestartGraph(block);
  // The pause runs while the link is still held. Starting three blocks therefore takes at least 3
  // × 200 = 600 ms.
  platform::CurrentClock().SleepMs(kBetweenIncubateStartsMs);
  return true;
}

IncubateSettings ChosenSettings(ui::WindowHandle dialog, float temperature) {
  ui::WindowSystem& ws = ui::System();
  IncubateSettings settings;
  settings.temperature = temperature;
  settings.heated_lid = IsChecked(dialog, IDC_RUN_MULTIPLE_INCUBATE_HEATED_LID);
  const ui::WindowHandle users = UserList(dialog);
  const std::int32_t index = ws.SelectedIndex(users);
  // With no user selected (index -1), the guest name and index 0 are used.
  settings.user = index < 0 ? std::string(kGuestUser) : ws.ItemText(users, index);
  settings.user_index = index < 0 ? 0 : index;
  return settings;
}

void AcceptIncubate(ui::WindowHandle dialog) {
  const std::vector<int> checked = CheckedBlocks(dialog);
  if (checked.empty()) {
    PlainMessage("No Blocks Selected");
    return;
  }
  float temperature = 0.0F;
  // Any result other than kEditAccepted, such as a value outside -5.0 to 105.0, returns with the
  // dialog still open and nothing started.
  if (DecimalFieldTest(dialog, IDC_RUN_MULTIPLE_INCUBATE_TEMP, kIncubateMinTemp, kIncubateMaxTemp,
                       "Temperature", &temperature, nullptr, 1) != kEditAccepted) {
    return;
  }
  const IncubateSettings settings = ChosenSettings(dialog, temperature);
  int first_started = 0;
  {
    LinkHold hold;
    for (const int block : checked) {
      // Only the first block that really started is kept. For example, with blocks 1 and 3 checked
      // and block 1 busy, first_started becomes 3.
      if (StartIncubateBlock(block, settings) && first_started == 0) {
        first_started = block;
      }
    }
    // Free blocks that were not checked have their program run flag and program name cleared.
    for (int block = 1; block <= kMaxBlocks; ++block) {
      if (IsFree(block) && !IsChecked(dialog, BoxId(block))) {
        Block(block).ProgramRun = 0;
        CopyToField(Block(block).ProgramName, "");
      }
    }
    // If no checked block started, the selection falls back to the lowest checked block.
    const int selected = first_started != 0 ? first_started : checked.front();
    TheBlockSelection().SelectedBlock = selected;
    SelectBlock(selected);
  }
  // The dashboard's selector follows, or its timer would take the selection
  // back to the block it showed before.
  TheRunHooks().SelectBlockInList(TheBlockSelection().SelectedBlock);
  TheRunHooks().SetRefreshFlag();
  ui::System().EndDialog(dialog, 1);
}

// opened: whether this run of the dialog has been set up already.
bool IncubateProc(bool& opened, const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      // Sent again after a bay was lost or found: the blocks are judged
      // afresh and the choice starts over.
      if (opened) {
        ShowBlocks(m.window);
        ApplyHeatedLidRule(m.window);
        return true;
      }
      opened = true;
      CentreOnMainWindow(m.window);
      OpenIncubateDialog(m.window);
      return true;
    case ui::msg::kCommand: {
      const std::int32_t id = ui::CommandId(m.wparam);
      // Any command id in the block range counts as a box click. A click on a disabled box is
      // still reported as handled but changes nothing.
      const int block = id - IDC_RUN_MULTIPLE_INCUBATE_BLOCK1 + 1;
      if (IsBlockNumber(block)) {
        if (ui::System().IsEnabled(Box(m.window, block))) {
          SetChecked(m.window, id, !IsChecked(m.window, id));
        }
        return true;
      }
      switch (id) {
        case IDC_RUN_MULTIPLE_INCUBATE_HEATED_LID:
          SetChecked(m.window, id, !IsChecked(m.window, id));
          ApplyHeatedLidRule(m.window);
          return true;
        case IDC_RUN_MULTIPLE_INCUBATE_SELECT_ALL:
          CheckAll(m.window, true);
          return true;
        case IDC_RUN_MULTIPLE_INCUBATE_CLEAR:
          CheckAll(m.window, false);
          return true;
        case IDOK:
          AcceptIncubate(m.window);
          return true;
        case IDCANCEL:
          ui::System().EndDialog(m.window, 0);
          return true;
      }
      // Other command ids are reported as unhandled.
      return false;
    }
  }
  return false;
}

}  // namespace

int InstantCommand(ui::WindowHandle owner) {
  // A command arriving inside the debounce window returns 0 without any message.
  if (!CommandDebounce(kCommandDebounceMs)) {
    return 0;
  }
  const int block = FirstFreeBlock();
  if (block == 0) {
    PlainMessage("No Blocks Available");
    return 0;
  }
  // The selected block is set before the dialog opens, because OpenIncubateDialog takes the user
  // to preselect from it.
  TheBlockSelection().SelectedBlock = block;
  TheRunHooks().SelectBlockInList(block);
  bool opened = false;
  // Only AcceptIncubate ends the dialog with 1; Cancel ends it with 0, so nothing is refreshed.
  if (RunNamedDialog(owner, "RUN_MULTIPLE_INCUBATE", {1, kNavRunMultipleIncubate},
                     [&opened](const ui::Message& m) { return IncubateProc(opened, m); }) != 1) {
    return 0;
  }
  TheRunHooks().Refresh();
  // By now the selected block is the one AcceptIncubate chose, so the graph moves to the first
  // block that started.
  TheRunHooks().GraphFollowBlock(TheBlockSelection().SelectedBlock);
  return 1;
}

}  // namespace calvex
