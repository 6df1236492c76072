// The exit of the main status window: by Exit (asking when blocks are at
// work), after a lost link or a new bay configuration (which cannot be
// refused), or at the end of the process. It stops the poll, ends the
// dialogs above, stores the logs and closes; after a lost link it starts
// the launcher so that the whole system starts again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/link/Discovery.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/logs/DiagnosticsFile.h"
#include "frontend/logs/LogFile.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/MainStatusWindow.h"
#include "platform/clock/Clock.h"
#include "platform/paths/DrivePaths.h"
#include "platform/process/Process.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The waits of the exit: for a status reply to come in, and for the loop.
constexpr std::uint32_t kExitReplyWaitMs = 300;
constexpr std::uint32_t kExitLoopWaitMs = 500;
// At most this many dialogs above the main status window are ended.
constexpr int kMaxDialogsEnded = 20;

bool AnyBlockAtWork() {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (IsBusy(block) || IsIncubating(block)) {
      return true;
    }
  }
  return false;
}

bool LinkTimedOut() {
  return ThePollState().LinkTimeout != 0;
}

// The modal dialogs that lie above the main status window, from the active
// one down; windows that do not belong to it are left alone.
void EndDialogsAbove(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  std::vector<ui::WindowHandle> above;
  ui::WindowHandle current = ws.ActiveWindow();
  while (current && current != window && static_cast<int>(above.size()) < kMaxDialogsEnded) {
    above.push_back(current);
    current = ws.Owner(current);
  }
  if (current != window) {
    return;
  }
  for (const ui::WindowHandle dialog : above) {
    if (ws.IsDialog(dialog)) {
      ws.EndDialog(dialog, IDCANCEL);
    }
  }
}

void StoreAtExit() {
  if (TheDiscoveryState().BlocksFound == 0) {
    return;
  }
  StoreLogsAtExit();
  if (TheSettings().SaveDiagnostics != 0) {
    SaveAllDiagnostics();
  }
}

// Starts the launcher so that the whole system starts again. False when
// it could not be started.
bool StartLauncher() {
  const std::string host_path = platform::paths::HostPath(kLauncherPath);
  return platform::process::Start(host_path, {}) > 0;
}

void CloseMainStatus(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  if (ThePollState().LinkOwner != kLinkFree) {
    FreeLinkLock();
  }
  SetMainStatusWindow({});
  RemoveMainStatusHooks();
  ws.SetMenu(window, std::nullopt);
  ws.KillTimer(window, kMainStatusTimer);
  TheMainStatusWindowState().window = {};
  ws.EndDialog(window, 0);
}

}  // namespace

void ExitMainStatus(ui::WindowHandle window, ExitRequest request) {
  const bool terminating = request == ExitRequest::kTerminate;
  const bool timed_out = LinkTimedOut();
  const bool reconfiguring = !terminating && !timed_out && ThePollState().ReconfigRequest;
  // A lost link or a new bay configuration cannot be refused: the window
  // would stay with nothing behind it. Nor can the end of the process, and
  // nobody may be there to answer.
  if (!terminating && !timed_out && !reconfiguring && AnyBlockAtWork() &&
      QuestionMessage("There are still Active Blocks! Do you still want to exit?") != IDYES) {
    return;
  }
  // With the service menus on, a plain Exit leaves the engineer on the
  // frame window and its menu (Main Win opens this window again): the
  // program goes on, so its message loop and link are kept.
  const bool engineer_stays =
      !terminating && !timed_out && !reconfiguring && TheSettings().ServiceMenus != 0;
  PollState& poll = ThePollState();
  poll.PollingEnabled = false;
  if (!reconfiguring && !engineer_stays) {
    if (poll.ReplyAwaited) {
      platform::CurrentClock().SleepMs(kExitReplyWaitMs);
    }
    SetQuitFlag();
    platform::CurrentClock().SleepMs(kExitLoopWaitMs);
  }
  EndDialogsAbove(window);
  StoreAtExit();
  CloseMainStatus(window);
  // A process told to end is not to come back. Otherwise the restart goes
  // through the launcher; without one (debug paths, or it cannot be
  // started) the program starts itself again once it has ended.
  if (timed_out && !terminating) {
    const bool launched = TheSettings().UseDebugPaths == 0 && StartLauncher();
    TheMainStatusWindowState().restart_self = !launched;
  }
}

bool RestartSelfRequested() {
  return TheMainStatusWindowState().restart_self;
}

bool ExitMainStatusToTerminate() {
  const ui::WindowHandle window = TheMainStatusWindowState().window;
  if (!window) {
    return false;
  }
  ExitMainStatus(window, ExitRequest::kTerminate);
  return true;
}

}  // namespace calvex
