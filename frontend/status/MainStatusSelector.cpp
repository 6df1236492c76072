// The block selector of the main status window: which block the window
// shows. It is filled with the present blocks, keeps the index chosen last
// from one opening to the next, follows the user's choice with the
// listing and the display, and is rebuilt after a bay change.

#include <cstdint>
#include <string>

#include "frontend/state/BlockTable.h"
#include "frontend/status/MainStatusParts.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

void FillPresentBlocks(ui::WindowHandle selector) {
  ui::WindowSystem& ws = ui::System();
  ws.ClearItems(selector);
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0) {
      ws.AddItem(selector, " Block " + std::string(FieldView(Block(block).Label)), block);
    }
  }
}

void FillBlockSelector(ui::WindowHandle window) {
  FillPresentBlocks(MainStatusItem(window, IDC_MAINWIN_BLOCK));
}

void SelectorChanged(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  MainStatusWindowState& state = TheMainStatusWindowState();
  const ui::WindowHandle selector = MainStatusItem(window, IDC_MAINWIN_BLOCK);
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

// The remembered index when it names a present block, else the first.
void SelectRememberedBlock(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  MainStatusWindowState& state = TheMainStatusWindowState();
  const ui::WindowHandle selector = MainStatusItem(window, IDC_MAINWIN_BLOCK);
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

// The block lists were rebuilt after a bay change: the selector again,
// with the display reloaded for its block.
void RebuildBlockList(ui::WindowHandle window) {
  FillBlockSelector(window);
  SelectRememberedBlock(window);
  TheMainStatusWindowState().refresh_flag = true;
  SelectorChanged(window);
}

// Each tick the selected block is the one of the selector's entry, so that
// whatever moved the selection is followed.
void FollowSelector(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle selector = MainStatusItem(window, IDC_MAINWIN_BLOCK);
  const std::int32_t index = ws.SelectedIndex(selector);
  if (index >= 0) {
    TheBlockSelection().SelectedBlock = static_cast<int>(ws.ItemData(selector, index));
  }
}

// Each tick the selector is put back on the remembered entry when
// something else has moved it.
void KeepSelection(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle selector = MainStatusItem(window, IDC_MAINWIN_BLOCK);
  const int index = TheMainStatusWindowState().selector_index;
  if (index >= 0 && index < ws.ItemCount(selector) && ws.SelectedIndex(selector) != index) {
    ws.SetSelectedIndex(selector, index);
  }
}

}  // namespace calvex
