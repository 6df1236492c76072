// The main status window's timer tick (timer 3, every 972 ms): the first
// tick's start-up steps, the bay check when asked for, the view reopened
// after a restart, the housekeeping of the logs and the alive stamp, the
// power failure report, the graph samples, the display refresh and the
// debug log's turn. The tick is one sequence, so it is kept in one place.

#include "frontend/link/Discovery.h"
#include "frontend/logs/AliveStamp.h"
#include "frontend/logs/DebugLog.h"
#include "frontend/logs/LogFile.h"
#include "frontend/logs/LogWindows.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BayCheck.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/MainStatusServices.h"
#include "frontend/status/MainStatusWindow.h"
#include "frontend/status/PowerFailureReport.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

void FocusGraphs(ui::WindowHandle window) {
  ui::System().SetFocus(MainStatusItem(window, IDC_MAINWIN_GRAPHS));
}

void FirstTick(ui::WindowHandle window) {
  InstallMessageFilter();
  SetMainStatusWindow(window);
  if (TheSettings().StartInRemote != 0 && TheMainStatusServices().EnterRemote != nullptr) {
    TheMainStatusServices().EnterRemote(window);
  }
  ui::System().SetForegroundWindow(window);
  // The restart may have come while nobody watched: say why before the
  // bay check names the bays that are still missing.
  if (TheDiscoveryState().RestartAfterTimeout) {
    PlainMessage(kRestartedAfterTimeoutText);
  }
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

void ReportPowerFailureOnce(ui::WindowHandle window) {
  DiscoveryState& discovery = TheDiscoveryState();
  if (!discovery.PowerFailure) {
    return;
  }
  discovery.PowerFailure = false;
  ReportPowerFailure(window);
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

}  // namespace

void MainStatusTimerTick(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  ws.KillTimer(window, kMainStatusTimer);
  FollowSelector(window);
  CheckBaysWhenAsked(window);
  ReopenViewAfterRestart(window);
  Housekeeping();
  ReportPowerFailureOnce(window);
  SampleGraphs();
  RefreshDisplay(window, RefreshCause::kTick);
  FlagNextDebugBlock();
  KeepSelection(window);
  // The exit may have come while this tick waited on a dialog.
  if (TheMainStatusWindowState().window == window) {
    ws.SetTimer(window, kMainStatusTimer, kMainStatusPeriodMs);
  }
}

}  // namespace calvex
