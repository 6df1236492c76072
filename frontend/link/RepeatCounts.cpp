/*
 * Runs the diagnostic counts dialog: every kRepeatCountsTimerMs it shows one unit's counters with
 * the shared totals, then moves on to the next unit whose InUse is set. RunRepeatCounts looks up
 * the template and keeps the current unit in a RepeatCountsRun that RepeatCountsProc reads and
 * updates. It clears g_dialog when the box returns, and CloseRepeatCounts ends an open box from
 * outside through g_dialog. SetCountLine, HideCountLines and FindCountsTemplate are shared pieces:
 * they format a label with its value, hide lines with no value and pick the template for this PC's
 * layout.
 */
#include "frontend/link/RepeatCounts.h"

#include <cstdio>
#include <string>

#include "frontend/link/LinkCounters.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The open dialog, for closing it from outside (communications thread
// only).
ui::WindowHandle g_dialog;

// What one run of the dialog shows.
struct RepeatCountsRun {
  // Units are numbered 1 to 8; Init replaces this with the first unit in use.
  int unit = 1;
};

// The lines this dialog has no value for.
constexpr std::int32_t kUnusedLines[] = {
    IDC_REPEATCOUNTS_G_COM_ERR,     IDC_REPEATCOUNTS_F_COM_ERR, IDC_REPEATCOUNTS_ERRORS,
    IDC_REPEATCOUNTS_COMM_RESTARTS, IDC_REPEATCOUNTS_RESTARTS,  IDC_REPEATCOUNTS_LOW_POINT,
    IDC_REPEATCOUNTS_GLOBAL_MEMORY};

// Shows a 32-bit counter in decimal through the shared line format.
void SetLine(ui::WindowHandle dialog, std::int32_t id, const char* label, std::int32_t value) {
  SetCountLine(dialog, id, label, value);
}

void Show(const RepeatCountsRun& run, ui::WindowHandle dialog) {
  const LinkCounters& counters = CountersOfUnit(run.unit);
  const LinkCounterTotals& totals = TheLinkCounterTotals();
  // The caption ends with the unit, such as "Diagnostic Status Block #3" for unit 3.
  ui::System().SetCaption(dialog, kCountsCaption + std::to_string(run.unit));
  SetLine(dialog, IDC_REPEATCOUNTS_REPEAT, "Repeat #", counters.RepeatNumber);
  SetLine(dialog, IDC_REPEATCOUNTS_STAT_ERR, "Stat Err", counters.StatusErrors);
  SetLine(dialog, IDC_REPEATCOUNTS_TOUT1, "TOut 1", counters.TOut1);
  SetLine(dialog, IDC_REPEATCOUNTS_TOUT2, "TOut 2", counters.TOut2);
  SetLine(dialog, IDC_REPEATCOUNTS_TOUT3, "TOut 3", counters.TOut3);
  SetLine(dialog, IDC_REPEATCOUNTS_ABORTS, "Aborts", counters.Aborts);
  // The lines from here on come from the shared totals and do not change with the unit shown.
  SetLine(dialog, IDC_REPEATCOUNTS_TOT_TOUT, "Tot TOout", totals.TimeoutTotal);
  SetLine(dialog, IDC_REPEATCOUNTS_TOT_ABORTS, "Tot Aborts", totals.AbortTotal);
  SetLine(dialog, IDC_REPEATCOUNTS_CONSECUTIVE, "Consec Err", totals.ConsecutiveErrors);
  SetLine(dialog, IDC_REPEATCOUNTS_LAST_RESULT, "Last Result", totals.LastResult);
}

// The next unit after the one shown whose InUse is set; the same unit
// when no other is in use.
int NextUnitInUse(int unit) {
  // Steps through units 1 to 8 cyclically: from unit 8, step 1 gives (8 - 1 + 1) % 8 + 1 = 1. Step
  // 8 lands on the unit itself, which is returned both when it is the only unit in use and when
  // none is.
  for (int step = 1; step <= 8; ++step) {
    const int next = (unit - 1 + step) % 8 + 1;
    if (CountersOfUnit(next).InUse != 0) {
      return next;
    }
  }
  return unit;
}

void Init(RepeatCountsRun& run, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  g_dialog = dialog;
  // Starts at unit 1 when it is in use, else at the next unit in use; with none in use this also
  // gives 1.
  run.unit = CountersOfUnit(1).InUse != 0 ? 1 : NextUnitInUse(1);
  HideCountLines(dialog, kUnusedLines);
  Show(run, dialog);
  // Without a timer the dialog cannot refresh, so it is closed right after the message.
  if (!ws.SetTimer(dialog, kRepeatCountsTimer, kRepeatCountsTimerMs)) {
    PlainMessage("No Timer Available");
    ws.EndDialog(dialog, 0);
  }
}

bool RepeatCountsProc(RepeatCountsRun& run, const ui::Message& message) {
  ui::WindowSystem& ws = ui::System();
  switch (message.id) {
    case ui::msg::kInitDialog:
      Init(run, message.window);
      return true;
    case ui::msg::kTimer:
      if (message.wparam == kRepeatCountsTimer) {
        // The timer is stopped during the refresh and started again, so each refresh waits a full
        // period after the last one.
        ws.KillTimer(message.window, kRepeatCountsTimer);
        run.unit = NextUnitInUse(run.unit);
        Show(run, message.window);
        ws.SetTimer(message.window, kRepeatCountsTimer, kRepeatCountsTimerMs);
      }
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(message.wparam)) {
        // Reset clears the counters and redraws at once, keeping the same unit.
        case IDC_REPEATCOUNTS_RESET:
          ResetLinkCounters();
          Show(run, message.window);
          return true;
        case IDCANCEL:
        case IDOK:
          ws.KillTimer(message.window, kRepeatCountsTimer);
          ws.EndDialog(message.window, 0);
          return true;
      }
      return false;
    case ui::msg::kDestroy:
      // Clears the handle only when it belongs to the window being destroyed.
      if (g_dialog == message.window) {
        g_dialog = ui::WindowHandle{};
      }
      return false;
  }
  return false;
}

}  // namespace

std::int64_t RunRepeatCounts(ui::WindowHandle owner) {
  const ui::DialogTemplate* dialog = FindCountsTemplate();
  if (dialog == nullptr) {
    // -1 tells the caller the template is missing, and no dialog is shown.
    return -1;
  }
  RepeatCountsRun run;
  const std::int64_t result = ui::System().DialogBox(
      owner, *dialog, WithDialogConventions({1, kNoNavigation}, [&run](const ui::Message& m) {
        return RepeatCountsProc(run, m);
      }));
  // Cleared again after the box returns, so a later CloseRepeatCounts finds no dialog.
  g_dialog = ui::WindowHandle{};
  return result;
}

void CloseRepeatCounts() {
  if (g_dialog) {
    // Ends the box and drops the handle, so a second call does nothing.
    ui::System().EndDialog(g_dialog, 0);
    g_dialog = ui::WindowHandle{};
  }
}

const ui::DialogTemplate* FindCountsTemplate() {
  // The desktop layout is chosen when UsingDeskTopPC is nonzero, else the instrument layout.
  return resources::FindDialogTemplate("REPEATCOUNTS", TheSettings().UsingDeskTopPC != 0
                                                           ? resources::Layout::kDesktop
                                                           : resources::Layout::kInstrument);
}

void SetCountLine(ui::WindowHandle dialog, std::int32_t id, const char* label, std::int64_t value,
                  CountRadix radix) {
  std::string text = std::string(label) + "  ";
  if (radix == CountRadix::kHexadecimal) {
    char digits[16];
    // Only the low 32 bits are shown, so -1 gives "0xFFFFFFFF"; "0x", eight digits and the
    // terminator fit the 16-byte buffer.
    std::snprintf(digits, sizeof digits, "0x%X", static_cast<unsigned>(value & 0xFFFFFFFF));
    text += digits;
  } else {
    text += std::to_string(value);
  }
  ui::System().SetDialogItemText(dialog, id, text);
}

void HideCountLines(ui::WindowHandle dialog, std::span<const std::int32_t> ids) {
  ui::WindowSystem& ws = ui::System();
  for (const std::int32_t id : ids) {
    ws.Show(ws.DialogItem(dialog, id), false);
  }
}

}  // namespace calvex
