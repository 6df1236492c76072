/*
 * Runs two modal dialogs through RunNamedDialog, each with a procedure that handles only the init
 * and command messages. Bay Configuration shows one box per bay, checked from the fitted flags. On
 * OK it reads the boxes into an array of BayBox and compares them with the settings and the block
 * table. On a change it clears the table, writes the new flags and runs discovery again with the
 * link locked and the poll timer stopped, then asks the main status window to exit. Bay
 * Identification lines its boxes up with IdentifiableBlocks, lets one be chosen and flashes that
 * block's engine a validated number of times.
 */
#include "frontend/status/MainStatusBays.h"

#include <cstdint>
#include <string>

#include "frontend/link/CommWindow.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/Discovery.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/shell/Configuration.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/NumericFields.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/PollState.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/MainStatusWindow.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The "Bay n" box of a dialog's block of ids.
ui::WindowHandle BayBoxOf(ui::WindowHandle dialog, std::int32_t first_id, int bay) {
  // Relies on each dialog's bay box ids being consecutive: bay 3 is first_id + 2.
  return ui::System().DialogItem(dialog, first_id + bay - 1);
}

bool IsChecked(ui::WindowHandle box) {
  return ui::System().Check(box) == ui::kChecked;
}

void SetChecked(ui::WindowHandle box, bool checked) {
  ui::System().SetCheck(box, checked ? ui::kChecked : ui::kUnchecked);
}

bool BayHasPresentBlock(int bay) {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0 && Block(block).Unit == bay) {
      return true;
    }
  }
  return false;
}

bool BayAtWork(int bay) {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0 && Block(block).Unit == bay &&
        (IsBusy(block) || IsIncubating(block))) {
      return true;
    }
  }
  return false;
}

bool BayFitted(int bay) {
  // The fitted flags are indexed by bay number itself, so entry 0 is never read here.
  return TheSettings().BlockFitted[static_cast<std::size_t>(bay)] != 0;
}

// ---- Bay Configuration ----

ui::WindowHandle ConfigBox(ui::WindowHandle dialog, int bay) {
  return BayBoxOf(dialog, IDC_BLOCK_CONFIG_BAY1, bay);
}

void OpenBayConfig(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  LayOverMainStatus(dialog);
  for (int bay = 1; bay <= kLastBlock; ++bay) {
    const ui::WindowHandle box = ConfigBox(dialog, bay);
    ws.SetCaption(box, "Bay " + std::to_string(bay));
    // Boxes for bays above kBaysShown (4) are hidden but still captioned and checked. ConfigBoxes
    // counts a hidden box as not enabled, so those bays keep their flags.
    ws.Show(box, bay <= kBaysShown);
    SetChecked(box, BayFitted(bay));
    // A bay with a busy or incubating block cannot be changed from here.
    ws.Enable(box, !BayAtWork(bay));
  }
}

void CheckEnabledBays(ui::WindowHandle dialog, bool checked) {
  // Select All and Clear reach only the shown bays, and skip boxes disabled for a bay at work.
  for (int bay = 1; bay <= kBaysShown; ++bay) {
    const ui::WindowHandle box = ConfigBox(dialog, bay);
    if (ui::System().IsEnabled(box)) {
      SetChecked(box, checked);
    }
  }
}

std::array<BayBox, kBlockTableSize> ConfigBoxes(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  std::array<BayBox, kBlockTableSize> boxes{};
  for (int bay = 1; bay <= kLastBlock; ++bay) {
    const ui::WindowHandle box = ConfigBox(dialog, bay);
    // Index 0 of the array stays default (disabled, unchecked), matching the 1-based bay
    // numbering.
    boxes[static_cast<std::size_t>(bay)] = {ws.IsVisible(box) && ws.IsEnabled(box), IsChecked(box)};
  }
  return boxes;
}

// Writes the fitted flags of the enabled boxes into the settings and the
// configuration file. A bay whose box is disabled (its block is at work)
// keeps its flag: clearing it would lose the running block at discovery.
void StoreFittedBays(const std::array<BayBox, kBlockTableSize>& boxes) {
  for (int bay = 1; bay <= kLastBlock; ++bay) {
    const BayBox& box = boxes[static_cast<std::size_t>(bay)];
    if (!box.enabled) {
      continue;
    }
    TheSettings().BlockFitted[static_cast<std::size_t>(bay)] = box.checked ? 1 : 0;
    const std::string key = "Block " + std::to_string(bay);
    // Writes a line such as "Block 3 1" under the key "Block 3" of the configuration file.
    SetUpConfigLine(ConfigFilePath(), key, key + " " + std::to_string(box.checked ? 1 : 0));
  }
}

// Finds the engines again with the new bays, silently as to runs found.
void RediscoverEngines() {
  Settings& settings = TheSettings();
  const int power_recovery = settings.PowerRecovery;
  settings.PowerRecovery = 2;
  Discovery();
  // The saved value is put back after discovery, so the change holds only for this rediscovery.
  settings.PowerRecovery = power_recovery;
}

void ApplyBayConfiguration(ui::WindowHandle dialog,
                           const std::array<BayBox, kBlockTableSize>& boxes) {
  ui::WindowSystem& ws = ui::System();
  ws.SetWaitCursor(true);
  // The link lock is taken and the poll timer stopped before the table is cleared, so polling does
  // not run while the present flags are wiped and rebuilt.
  GetLinkLock();
  ws.KillTimer(MainWindow(), kPollTimer);
  for (int block = 1; block <= kMaxBlocks; ++block) {
    Block(block).Present = 0;
  }
  StoreFittedBays(boxes);
  RediscoverEngines();
  FreeLinkLock();
  MainStatusWindowState& state = TheMainStatusWindowState();
  // Asks the status poll to reconfigure once the link lock has been freed.
  ThePollState().ReconfigRequest = true;
  ws.SetWaitCursor(false);
  if (const ui::WindowHandle comm = CommWindowHandle()) {
    // Posting the init message makes an open communications window set itself up again for the new
    // blocks.
    ws.Post(comm, ui::msg::kInitDialog, 0, 0);
  }
  state.bay_check_requested = true;
  if (state.window) {
    // Posts the command that HandleMainStatusCommand routes to ExitMainStatus. The main status
    // window is then rebuilt with the bay check requested.
    ws.Post(state.window, ui::msg::kCommand, ui::MakeCommand(IDM_SERVICE_EXIT), 0);
  }
  // A result of 1 marks an applied change; cancel and a confirmed "no change" close with 0.
  ws.EndDialog(dialog, 1);
}

void BayConfigOk(ui::WindowHandle dialog) {
  const std::array<BayBox, kBlockTableSize> boxes = ConfigBoxes(dialog);
  if (!BayConfigurationChanged(boxes)) {
    // With no change, Yes closes the dialog and any other answer leaves it open for more edits.
    if (QuestionMessage("No Changes in Configuration Detected! Exit?") == IDYES) {
      ui::System().EndDialog(dialog, 0);
    }
    return;
  }
  ApplyBayConfiguration(dialog, boxes);
}

bool BayConfigCommand(ui::WindowHandle dialog, std::int32_t id) {
  if (id >= IDC_BLOCK_CONFIG_BAY1 && id <= IDC_BLOCK_CONFIG_BAY8) {
    const ui::WindowHandle box = ui::System().DialogItem(dialog, id);
    // A click on a bay box toggles its check here rather than through the control itself.
    SetChecked(box, !IsChecked(box));
    return true;
  }
  switch (id) {
    case IDC_BLOCK_CONFIG_SELECT_ALL:
      CheckEnabledBays(dialog, true);
      return true;
    case IDC_BLOCK_CONFIG_CLEAR:
      CheckEnabledBays(dialog, false);
      return true;
    case IDOK:
      BayConfigOk(dialog);
      return true;
    case IDCANCEL:
      ui::System().EndDialog(dialog, 0);
      return true;
  }
  return false;
}

bool BayConfigProc(const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      OpenBayConfig(m.window);
      return true;
    case ui::msg::kCommand:
      return BayConfigCommand(m.window, ui::CommandId(m.wparam));
  }
  return false;
}

// ---- Bay Identification ----

ui::WindowHandle IdBox(ui::WindowHandle dialog, int box) {
  return BayBoxOf(dialog, IDC_BAY_ID_BAY1, box);
}

// Box k stands for the k-th identifiable block and is always shown; the
// other boxes are shown for fitted bays only, and never enabled.
void OpenBayId(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  LayOverMainStatus(dialog);
  const std::vector<int> blocks = IdentifiableBlocks();
  for (int box = 1; box <= kLastBlock; ++box) {
    const ui::WindowHandle control = IdBox(dialog, box);
    // Every box starts unchecked, so a flash needs an explicit choice.
    SetChecked(control, false);
    if (box <= static_cast<int>(blocks.size())) {
      const int block = blocks[static_cast<std::size_t>(box - 1)];
      const std::string_view label = FieldView(Block(block).Label);
      // The caption takes the block label's first character: a label beginning "2" gives "Bay 2".
      ws.SetCaption(control, "Bay " + std::string(label.substr(0, 1)));
      ws.Show(control, true);
      // Only the k-th identifiable block's box can be chosen, and not while that block is busy or
      // incubating.
      ws.Enable(control, !IsBusy(block) && !IsIncubating(block));
    } else {
      ws.Show(control, BayFitted(box));
      ws.Enable(control, false);
    }
  }
  // The flash count starts at 5.
  ws.SetDialogItemText(dialog, IDC_BAY_ID_BAY_NUMBER, "5");
}

void ChooseIdBox(ui::WindowHandle dialog, int chosen) {
  for (int box = 1; box <= kLastBlock; ++box) {
    // Checks only the chosen box, so at most one box is checked at a time.
    SetChecked(IdBox(dialog, box), box == chosen);
  }
}

int CheckedIdBox(ui::WindowHandle dialog) {
  for (int box = 1; box <= kLastBlock; ++box) {
    if (IsChecked(IdBox(dialog, box))) {
      return box;
    }
  }
  // 0 means no box is checked.
  return 0;
}

void FlashLed(ui::WindowHandle dialog) {
  const int box = CheckedIdBox(dialog);
  const std::vector<int> blocks = IdentifiableBlocks();
  // A checked box beyond the identifiable list would have no block, so it counts as no selection.
  if (box == 0 || box > static_cast<int>(blocks.size())) {
    PlainMessage("No Bay Selected!!");
    return;
  }
  int flashes = 0;
  // Accepts 0 to 30 times; an empty field reads as 0. If the entry is rejected, nothing is
  // flashed.
  if (WholeFieldTest(dialog, IDC_BAY_ID_BAY_NUMBER, 0, kFlashTimesMax, "Number of Times", &flashes,
                     EmptyField::kZero) != kEditAccepted) {
    return;
  }
  ui::WindowSystem& ws = ui::System();
  ws.SetWaitCursor(true);
  // The engine of the block the box stands for: box numbers count the
  // engines found, which need not be the bay numbers.
  IdentifyBay(Block(blocks[static_cast<std::size_t>(box - 1)]).Unit, flashes);
  ws.SetWaitCursor(false);
}

bool BayIdCommand(ui::WindowHandle dialog, std::int32_t id) {
  if (id >= IDC_BAY_ID_BAY1 && id <= IDC_BAY_ID_BAY8) {
    ChooseIdBox(dialog, id - IDC_BAY_ID_BAY1 + 1);
    return true;
  }
  switch (id) {
    case IDC_BAY_ID_FLASH_LED:
      FlashLed(dialog);
      return true;
    case IDC_BAY_ID_EXIT:
    case IDCANCEL:
      ui::System().EndDialog(dialog, 0);
      return true;
  }
  return false;
}

bool BayIdProc(const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      OpenBayId(m.window);
      return true;
    case ui::msg::kCommand:
      return BayIdCommand(m.window, ui::CommandId(m.wparam));
  }
  return false;
}

}  // namespace

// Only enabled boxes count, so a bay at work or hidden never triggers a change.
bool BayConfigurationChanged(const std::array<BayBox, kBlockTableSize>& boxes) {
  for (int bay = 1; bay <= kLastBlock; ++bay) {
    const BayBox& box = boxes[static_cast<std::size_t>(bay)];
    if (!box.enabled) {
      continue;
    }
    const bool fitted = BayFitted(bay);
    // For example, bay 2 fitted and still checked, but with no present block on unit 2, counts as
    // a change, and OK then rediscovers the engines.
    if (box.checked != fitted || (box.checked && !BayHasPresentBlock(bay))) {
      return true;
    }
  }
  return false;
}

std::vector<int> IdentifiableBlocks() {
  std::vector<int> blocks;
  for (int block = 1; block <= kMaxBlocks; ++block) {
    // Leaves out block B of each engine, so an engine with two blocks gets only one box.
    if (Block(block).Present != 0 && Block(block).Position != kBlockB) {
      blocks.push_back(block);
    }
  }
  return blocks;
}

std::int64_t RunBayConfigDialog(ui::WindowHandle owner) {
  // Returns the dialog's end result: 1 after an applied configuration, otherwise 0.
  return RunNamedDialog(owner, "BLOCK_CONFIG", {1, kNavBlockConfig}, BayConfigProc);
}

std::int64_t RunBayIdDialog(ui::WindowHandle owner) {
  // Always ends with 0, from Exit or cancel.
  return RunNamedDialog(owner, "BAY_ID", {1, kNavBayId}, BayIdProc);
}

}  // namespace calvex
