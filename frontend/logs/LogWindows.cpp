/*
 * Runs one modeless dialog window per log kind, each described by a row of kWindows with its
 * template, registry slot, control ids and behaviour. A window receives block events as messages,
 * has LogBlockEvent write them into its log, then refreshes its list and stores the log. Its
 * buttons move the selection, clear the log or hide the window, and a double click can describe a
 * line's code. The remaining functions create, find, show, hide and destroy the windows, and clear
 * and load the logs.
 */
#include "frontend/logs/LogWindows.h"

#include <array>
#include <string>

#include "frontend/link/CommandFunctions.h"
#include "frontend/logs/ErrorDescription.h"
#include "frontend/logs/LogFile.h"
#include "frontend/logs/LogLines.h"
#include "frontend/logs/MessageTable.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// What tells the three windows apart.
struct LogWindowKind {
  LogKind kind;
  const char* template_name;
  ModelessWindow registry;
  int navigation;
  std::int32_t list;
  std::int32_t up;
  std::int32_t down;
  std::int32_t exit;
  std::int32_t clear;  // 0: none
  bool describes;      // a double click opens the code's description
  int view;            // the view code while the window is in front
};

constexpr std::array<LogWindowKind, kLogKinds> kWindows = {{
    {LogKind::kError, "ERROR_LOG32", ModelessWindow::kErrorLog, kNavErrorLog, IDC_ERROR_LOG_LIST,
     IDC_ERROR_LOG_UP, IDC_ERROR_LOG_DN, IDC_ERROR_LOG_EXIT, IDC_ERROR_LOG_CLEAR, true,
     kViewErrorLog},
    {LogKind::kAlert, "ERROR_ALLERT32", ModelessWindow::kAlertLog, kNavErrorAllert,
     IDC_ERROR_ALLERT_LIST, IDC_ERROR_ALLERT_UP, IDC_ERROR_ALLERT_DN, IDC_ERROR_ALLERT_EXIT, 0,
     true, kViewAlertLog},
    {LogKind::kCycler, "CYCLER_LOG32", ModelessWindow::kCyclerLog, kNavCyclerLog,
     IDC_CYCLER_LOG_LIST, IDC_CYCLER_LOG_UP, IDC_CYCLER_LOG_DN, IDC_CYCLER_LOG_EXIT,
     IDC_CYCLER_LOG_CLEAR, false, kViewCyclerLog},
}};

const LogWindowKind& KindOf(LogKind kind) {
  // Indexes kWindows by the kind's value, so the rows follow the enumeration's order; the modulo
  // keeps any value inside the array.
  return kWindows[static_cast<std::size_t>(kind) % kLogKinds];
}

ui::WindowHandle ListOf(LogKind kind) {
  const ui::WindowHandle window = LogWindow(kind);
  // Returns an empty handle when the window doesn't exist, which ShowLines checks for.
  return window ? ui::System().DialogItem(window, KindOf(kind).list) : ui::WindowHandle{};
}

// Fills the window's list from the log. A selection stays on its line:
// lines added at the top move it down by as many.
void ShowLines(LogKind kind, int added) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ListOf(kind);
  if (!list) {
    return;
  }
  const std::int32_t selected = ws.SelectedIndex(list);
  // The list is rebuilt whole, and each item's data holds its line's code, which
  // DescribeSelectedLine reads back.
  ws.ClearItems(list);
  for (const LogLine& line : TheLog(kind).Lines()) {
    ws.AddItem(list, line.text, line.code);
  }
  if (selected >= 0) {
    const std::int32_t moved = selected + added;
    // New lines go on top, so selection 2 with 2 lines added moves to 4; a position past the last
    // item clears the selection.
    ws.SetSelectedIndex(list, moved < ws.ItemCount(list) ? moved : -1);
  }
}

// UP (step -1) and Dn (+1) move the selection within the list; with none,
// the top line is selected.
void MoveSelection(LogKind kind, int step) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ListOf(kind);
  const std::int32_t count = ws.ItemCount(list);
  if (count <= 0) {
    return;
  }
  const std::int32_t selected = ws.SelectedIndex(list);
  std::int32_t next = selected < 0 ? 0 : selected + step;
  next = next < 0 ? 0 : (next >= count ? count - 1 : next);
  ws.SetSelectedIndex(list, next);
}

void DescribeSelectedLine(ui::WindowHandle window, LogKind kind) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ListOf(kind);
  const std::int32_t selected = ws.SelectedIndex(list);
  if (selected < 0) {
    return;
  }
  // Only the low byte of the item data is used as the code.
  ShowErrorDescription(window, static_cast<int>(ws.ItemData(list, selected) & 0xFF));
}

bool HandleCommand(const LogWindowKind& kind, const ui::Message& m) {
  const std::int32_t id = ui::CommandId(m.wparam);
  if (id == kind.list) {
    // Every notification from the list is handled; only a double click acts, and only in windows
    // whose row sets describes.
    if (kind.describes && ui::CommandCode(m.wparam) == ui::notify::kDoubleClick) {
      DescribeSelectedLine(m.window, kind.kind);
    }
    return true;
  }
  if (id == kind.up || id == kind.down) {
    MoveSelection(kind.kind, id == kind.up ? -1 : 1);
    return true;
  }
  // A clear id of 0 means the window has no clear button, as for the alert log, so id 0 never
  // clears a log.
  if (kind.clear != 0 && id == kind.clear) {
    ClearLog(kind.kind);
    return true;
  }
  if (id == kind.exit || id == IDCANCEL ||
      (kind.kind == LogKind::kAlert && id == kCloseAlertLogCommand)) {
    CloseLogWindow(kind.kind);
    return true;
  }
  return false;
}

bool LogWindowProc(const LogWindowKind& kind, const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      return true;
    case kBlockEventMessage: {
      // wparam carries the block number and lparam the event code; nothing is shown or stored when
      // the event wrote no lines.
      const int added = LogBlockEvent(kind.kind, static_cast<int>(m.wparam), m.lparam);
      if (added > 0) {
        ShowLines(kind.kind, added);
        StoreLogOfEvent(kind.kind);
      }
      return true;
    }
    case ui::msg::kCommand:
      return HandleCommand(kind, m);
    case ui::msg::kActivate:
      // A restart after a lost link opens again the log that was in front.
      if (IsActivation(m)) {
        TheBlockSelection().ViewCode = kind.view;
      }
      return false;
    case ui::msg::kDestroy:
      ForgetModelessWindow(m.window);
      return false;
  }
  return false;
}

ui::DialogProc ProcOf(const LogWindowKind& kind) {
  return WithDialogConventions({1, kind.navigation},
                               [&kind](const ui::Message& m) { return LogWindowProc(kind, m); });
}

}  // namespace

void CreateLogWindows() {
  LoadMessageTable();
  ui::WindowSystem& ws = ui::System();
  for (const LogWindowKind& kind : kWindows) {
    // Windows that already exist are left alone, so a repeated call creates only the missing ones.
    if (LogWindow(kind.kind)) {
      continue;
    }
    const ui::DialogTemplate* dialog =
        resources::FindDialogTemplate(kind.template_name, resources::Layout::kInstrument);
    if (dialog == nullptr) {
      // If no template is found for the instrument layout, that log gets no window.
      continue;
    }
    const ui::WindowHandle window = ws.CreateDialog(MainWindow(), *dialog, ProcOf(kind));
    if (window) {
      SetModelessWindow(kind.registry, window);
      ShowLines(kind.kind, 0);  // what was logged or loaded before
    }
  }
}

void DestroyLogWindows() {
  for (const LogWindowKind& kind : kWindows) {
    const ui::WindowHandle window = LogWindow(kind.kind);
    // The handle is read before the registry entry is cleared, because LogWindow looks it up
    // there.
    ClearModelessWindow(kind.registry);
    if (window) {
      ui::System().DestroyWindow(window);
    }
  }
}

ui::WindowHandle LogWindow(LogKind kind) {
  const ui::WindowHandle window = ModelessWindowHandle(KindOf(kind).registry);
  // A registered handle whose window is gone counts as none.
  return window && ui::System().IsWindow(window) ? window : ui::WindowHandle{};
}

bool ShowLogWindow(LogKind kind) {
  const ui::WindowHandle window = LogWindow(kind);
  if (!window) {
    return false;
  }
  ui::WindowSystem& ws = ui::System();
  ws.Show(window, true);
  ws.BringToTop(window);
  ws.SetFocus(window);
  return true;
}

void CloseLogWindow(LogKind kind) {
  if (kind == LogKind::kAlert) {
    // Closing the alert log also empties it, while the other logs keep their lines; in every case
    // the window is only hidden, not destroyed.
    TheLog(kind).Clear();
    ShowLines(kind, 0);
  }
  const ui::WindowHandle window = LogWindow(kind);
  if (window) {
    ui::System().Show(window, false);
  }
}

void ClearLog(LogKind kind) {
  TheLog(kind).Clear();
  ShowLines(kind, 0);
  // With saved logs on, the cleared log is written out at once.
  if (TheSettings().SaveLogs != 0) {
    StoreLog(static_cast<int>(kind));
  }
}

void ClearLogs() {
  // Only the error and cycler logs are cleared here, together with the run serial number.
  ClearLog(LogKind::kError);
  ClearLog(LogKind::kCycler);
  ResetRunSerialNumber();
}

void LoadLogsAtOpen() {
  if (TheSettings().SaveLogs == 0) {
    return;
  }
  // Only the error and cycler logs are loaded, and a list is refreshed only when its stored log
  // was read.
  for (const LogKind kind : {LogKind::kError, LogKind::kCycler}) {
    if (LoadLog(kind) == kLogStored) {
      ShowLines(kind, 0);
    }
  }
  // Lines logged before the load could not be stored until now.
  StoreChangedLogs();
}

void RefreshLogWindow(LogKind kind) {
  ShowLines(kind, 0);
}

}  // namespace calvex
