// The main status window itself: its dialog procedure, which hands each
// message to the file that does that job (opening, the timer tick, the
// commands), the state that its files share, and the entries the rest of
// the program calls.

#include "frontend/status/MainStatusWindow.h"

#include <cstdint>

#include "frontend/link/BlockSelection.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/MainStatusParts.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

MainStatusWindowState& TheMainStatusWindowState() {
  static MainStatusWindowState state;
  return state;
}

ui::WindowHandle MainStatusItem(ui::WindowHandle window, std::int32_t id) {
  return ui::System().DialogItem(window, id);
}

void LayOverMainStatus(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  // The shell's record, which the window keeps as its own while it is open.
  const ui::WindowHandle main_status = MainStatusWindow();
  if (window && main_status && ws.IsWindow(main_status)) {
    ws.MoveWindow(window, ws.ScreenRect(main_status));
  }
}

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
        MainStatusTimerTick(m.window);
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

void MarkMainStatusRefresh(int block) {
  MainStatusWindowState& state = TheMainStatusWindowState();
  if (state.window && block == TheBlockSelection().SelectedBlock) {
    state.refresh_flag = true;
  }
}

}  // namespace calvex
