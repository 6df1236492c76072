// The state of the STATUSMAIN menu: set up when a window that carries it
// opens, and the Stop and Pause/Resume entries kept in step with the blocks
// on every refresh.

#include <cstdint>
#include <string>

#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/GraphStore.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/MainStatusWindow.h"
#include "frontend/status/RunProgram.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

std::int32_t StopItem(int block) {
  return IDM_STOP_BLOCK1 + block - 1;
}
std::int32_t PauseItem(int block) {
  return IDM_PAUSE_BLOCK1 + block - 1;
}

// Entries that only the service menus (or the service password) open.
constexpr std::int32_t kServiceItems[] = {
    IDM_CLEAR_LOGS,           IDM_SERVICE_EXIT,
    IDM_SERVICE_COMMAND,      IDM_DEBUG,
    IDM_DIAG_COUNTS,          IDM_COMM_CONFIGURATION,
    IDM_AUTORUN_OFF,          IDM_AUTORUN_BAY_CONFIG,
    IDM_AUTORUN_PROG_ALL,     IDM_AUTORUN_INC_ALL,
    IDM_AUTORUN_PAUSE_RESUME, IDM_AUTORUN_FILE_SAVE_RUN,
    IDM_FOLDER_PASSWORDS,     IDM_SHOW_ALERT,
    IDM_SERVICE_TEST,
};

// Entries that the service password opens.
constexpr std::int32_t kPasswordItems[] = {
    IDM_SERVICE_EXIT,     IDM_SERVICE_COMMAND,    IDM_CLEAR_LOGS,       IDM_DEBUG,
    IDM_DIAG_COUNTS,      IDM_COMM_CONFIGURATION, IDM_AUTORUN_OFF,      IDM_AUTORUN_BAY_CONFIG,
    IDM_AUTORUN_PROG_ALL, IDM_AUTORUN_INC_ALL,    IDM_FOLDER_PASSWORDS, IDM_SHOW_ALERT,
    IDM_SERVICE_TEST,
};

// Entries that no window of this program serves yet start disabled.
constexpr std::int32_t kClosedItems[] = {IDM_SET_DATE_TIME, IDM_PING, IDM_NETWORK_CONFIG,
                                         IDM_UPDATE_SOFT, IDM_REMOTE};

// Running (bit 64) or faulted (128 or more): a run that Stop can end.
bool CanStop(int block) {
  const std::uint32_t bits = StatusRegister(block);
  return Block(block).Present != 0 && ((bits & kBsrActive) != 0 || bits >= kBsrFault);
}

bool IsActive(int block) {
  return Block(block).Present != 0 && (StatusRegister(block) & kBsrActive) != 0;
}

bool IsPausedNow(int block) {
  return IsActive(block) && (StatusRegister(block) & kBsrPaused) != 0;
}

void NameBlockItems(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  for (int block = 1; block <= kMaxBlocks; ++block) {
    const bool present = Block(block).Present != 0;
    const std::string caption = present ? std::string(FieldView(Block(block).Label)) : "---";
    for (const std::int32_t item : {StopItem(block), PauseItem(block)}) {
      ws.SetMenuItemText(window, item, caption);
      ws.EnableMenuItem(window, item, present);
    }
    // The engine is asked: the status text may not have been read yet.
    const bool paused = present && (CurrentStatusRegister(block) & kBsrPaused) != 0;
    ws.CheckMenuItem(window, PauseItem(block), paused);
  }
}

}  // namespace

void SetUpStatusMenuState(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const Settings& settings = TheSettings();
  NameBlockItems(window);
  // Without the graphs' buffers there are no graphs, whatever the settings.
  ws.EnableMenuItem(window, IDM_GRAPH, settings.Graph != 0 && GraphStoreReady());
  for (const std::int32_t item : kServiceItems) {
    ws.EnableMenuItem(window, item, settings.ServiceMenus != 0);
  }
  for (const std::int32_t item : kClosedItems) {
    ws.EnableMenuItem(window, item, false);
  }
  if (settings.UsingDeskTopPC != 0) {
    ws.EnableMenuItem(window, IDM_BLOCK_LOG, false);
    ws.EnableMenuItem(window, IDM_COMM_CONFIGURATION, true);
  }
  UpdateRunMenuState(window);
}

void EnableServiceMenuItems(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  for (const std::int32_t item : kPasswordItems) {
    ws.EnableMenuItem(window, item, true);
  }
  if (TheSettings().UsingDeskTopPC == 0) {
    ws.EnableMenuItem(window, IDM_REMOTE, true);
  }
}

void UpdateRunMenuState(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  bool any_stoppable = false;
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present == 0) {
      continue;
    }
    const bool stoppable = CanStop(block);
    any_stoppable = any_stoppable || stoppable;
    ws.EnableMenuItem(window, StopItem(block), stoppable);
    ws.EnableMenuItem(window, PauseItem(block), IsActive(block));
    ws.CheckMenuItem(window, PauseItem(block), IsPausedNow(block));
  }
  ws.EnableMenuItem(window, IDM_STOP_ALL, any_stoppable);
}

}  // namespace calvex
