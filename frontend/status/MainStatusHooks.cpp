// The run hooks of the main status window: what the run commands of the
// status floor ask of the window (its listing, its block selector, its
// refresh, the menu check marks) while it is open. The commands sit below
// the window and cannot name it, so the window installs this object when
// it opens and removes it when it closes.

#include <cstdint>

#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/MainStatusServices.h"
#include "frontend/status/RunHooks.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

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
    const ui::WindowHandle selector = MainStatusItem(window, IDC_MAINWIN_BLOCK);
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
        ui::System().Enable(MainStatusItem(window, id), false);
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

}  // namespace

void InstallMainStatusHooks() {
  SetRunHooks(&g_hooks);
}

void RemoveMainStatusHooks() {
  SetRunHooks(nullptr);
}

}  // namespace calvex
