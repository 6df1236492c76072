/*
 * Drives the modeless diagnostic counts window. On opening it picks the first present block, hides
 * the lines that have no value, fetches that block's link counters, draws, and starts a timer.
 * Each tick stops the timer, moves to the next present block, fetches and redraws, and starts the
 * timer again. The shown block is kept in the window's user data. Reset zeroes the block table's
 * counters and two of the totals, sends the zeroed link counters for the present blocks, deletes
 * both debug files, and redraws without fetching.
 */
#include "frontend/logs/DiagCounts.h"

#include <string>

#include "frontend/link/LinkRequests.h"
#include "frontend/link/RepeatCounts.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/DebugFile.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The lines of the communications window's counts that the block table
// has no value for.
constexpr std::int32_t kUnusedLines[] = {IDC_REPEATCOUNTS_TOT_ABORTS, IDC_REPEATCOUNTS_CONSECUTIVE,
                                         IDC_REPEATCOUNTS_LAST_RESULT};

// The next present block after this one, round from 8 to 1; the same
// block when no other is present.
int NextPresentBlock(int block) {
  for (int step = 1; step <= kMaxBlocks; ++step) {
    // With kMaxBlocks of 8: block 8, step 1 gives (7 + 1) % 8 + 1 = 1, and block 2, step 3 gives
    // 5. The last step comes back to the block itself.
    const int next = (block - 1 + step) % kMaxBlocks + 1;
    if (Block(next).Present != 0) {
      return next;
    }
  }
  // Reached only when no block is present, the given one included; that block is returned all the
  // same.
  return block;
}

// The block a window shows lives in the window's own data, so that it goes
// with the window.
int ShownBlock(ui::WindowHandle window) {
  return static_cast<int>(ui::System().UserData(window));
}
void SetShownBlock(ui::WindowHandle window, int block) {
  ui::System().SetUserData(window, block);
}

void ShowBlock(ui::WindowHandle window) {
  const int block = ShownBlock(window);
  const BlockInfo& info = Block(block);
  const DiagnosticTotals& totals = TheDiagnosticTotals();
  // The caption ends in the block number, e.g. "Diagnostic Status Block #2".
  ui::System().SetCaption(window, kCountsCaption + std::to_string(block));
  SetCountLine(window, IDC_REPEATCOUNTS_REPEAT, "Repeat #", info.RepeatCount);
  SetCountLine(window, IDC_REPEATCOUNTS_STAT_ERR, "Stat Err", info.StatusErrors);
  SetCountLine(window, IDC_REPEATCOUNTS_G_COM_ERR, "G Com Err", info.GetLinkErrors);
  SetCountLine(window, IDC_REPEATCOUNTS_F_COM_ERR, "F Com Err", info.FreeLinkErrors);
  SetCountLine(window, IDC_REPEATCOUNTS_TOUT1, "TOut 1", info.Timeouts1);
  SetCountLine(window, IDC_REPEATCOUNTS_TOUT2, "TOut 2", info.Timeouts2);
  SetCountLine(window, IDC_REPEATCOUNTS_TOUT3, "TOut 3", info.Timeouts3);
  SetCountLine(window, IDC_REPEATCOUNTS_ERRORS, "Error Log Tot Errors", info.ErrorCount);
  SetCountLine(window, IDC_REPEATCOUNTS_ABORTS, "Aborts", info.AbortCount);
  SetCountLine(window, IDC_REPEATCOUNTS_COMM_RESTARTS, "Comm Restarts", info.LinkRestarts);
  SetCountLine(window, IDC_REPEATCOUNTS_RESTARTS, "Restarts", totals.RestartCount);
  SetCountLine(window, IDC_REPEATCOUNTS_LOW_POINT, "Low Point Last", totals.LowPoint);
  // This line and Global Memory are shown in hexadecimal; the others in decimal.
  SetCountLine(window, IDC_REPEATCOUNTS_TOT_TOUT, "Tot TOout", totals.TimeoutTotal,
               CountRadix::kHexadecimal);
  SetCountLine(window, IDC_REPEATCOUNTS_GLOBAL_MEMORY, "Global Memory", kGlobalMemoryShown,
               CountRadix::kHexadecimal);
}

// The link counters live in the communications window; the block table's
// copy is brought up to date before it is shown.
void FetchAndShowBlock(ui::WindowHandle window) {
  // Fetched before drawing, so the time-out fields ShowBlock reads come from the communications
  // window.
  FetchLinkCounters(ShownBlock(window));
  ShowBlock(window);
}

void Init(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  // When block 1 is absent, the search runs 2 to 8 and then back to 1.
  SetShownBlock(window, Block(1).Present != 0 ? 1 : NextPresentBlock(1));
  HideCountLines(window, kUnusedLines);
  FetchAndShowBlock(window);
  // Without a timer the window destroys itself inside its own initialisation; OpenDiagCounts then
  // finds it gone.
  if (!ws.SetTimer(window, kDiagCountsTimer, kDiagCountsPeriodMs)) {
    PlainMessage("No Timer Available");
    ws.DestroyWindow(window);
  }
}

void Close(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  ws.KillTimer(window, kDiagCountsTimer);
  ws.DestroyWindow(window);
}

bool DiagCountsProc(const ui::Message& message) {
  ui::WindowSystem& ws = ui::System();
  switch (message.id) {
    case ui::msg::kInitDialog:
      Init(message.window);
      return true;
    case ui::msg::kTimer:
      if (message.wparam == kDiagCountsTimer) {
        // Stopped and started again around the fetch, so each block gets a full period from its
        // redraw.
        ws.KillTimer(message.window, kDiagCountsTimer);
        SetShownBlock(message.window, NextPresentBlock(ShownBlock(message.window)));
        FetchAndShowBlock(message.window);
        ws.SetTimer(message.window, kDiagCountsTimer, kDiagCountsPeriodMs);
      }
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(message.wparam)) {
        case IDC_REPEATCOUNTS_RESET:
          ResetDiagnosticCounters();
          // Only a redraw: the reset has already sent the zeroed link counters, and a fetch would
          // add nothing.
          ShowBlock(message.window);
          return true;
        case IDCANCEL:
        case IDOK:
          Close(message.window);
          return true;
      }
      return false;
    case ui::msg::kDestroy:
      // Both Close and a failed Init end here, so the record never keeps a dead window.
      ForgetModelessWindow(message.window);
      return false;
  }
  return false;
}

}  // namespace

ui::WindowHandle OpenDiagCounts(ui::WindowHandle owner) {
  ui::WindowSystem& ws = ui::System();
  // A second choice from the menu only gives the open window the focus; no new one is made.
  if (const ui::WindowHandle open = LiveModelessWindow(ModelessWindow::kDiagCounts)) {
    ws.SetFocus(open);
    return open;
  }
  const ui::DialogTemplate* dialog = FindCountsTemplate();
  if (dialog == nullptr) {
    return {};
  }
  const ui::WindowHandle window =
      ws.CreateDialog(owner, *dialog, WithDialogConventions({1, kNoNavigation}, DiagCountsProc));
  // A window that could not get its timer has closed itself already.
  if (!window || !ws.IsWindow(window)) {
    return {};
  }
  PresentModelessWindow(ModelessWindow::kDiagCounts, window);
  return window;
}

int DiagCountsBlock() {
  const ui::WindowHandle window = LiveModelessWindow(ModelessWindow::kDiagCounts);
  // Reads the open window's user data, or gives 0 when there is no window.
  return window ? ShownBlock(window) : 0;
}

void ResetDiagnosticCounters() {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    BlockInfo& info = Block(block);
    info.RepeatCount = 0;
    info.Timeouts1 = 0;
    info.Timeouts2 = 0;
    info.Timeouts3 = 0;
    info.StatusErrors = 0;
    info.GetLinkErrors = 0;
    info.FreeLinkErrors = 0;
    info.ErrorCount = 0;
    info.AbortCount = 0;
    info.LinkRestarts = 0;
    // Counters start again from nothing: a read that failed before the
    // reset must not count towards taking the block out after it.
    info.FailStreak = 0;
  }
  DiagnosticTotals& totals = TheDiagnosticTotals();
  // LowPoint is not reset.
  totals.RestartCount = 0;
  totals.TimeoutTotal = 0;
  // Only present blocks get their zeroed link counters; the link counters of other units are left
  // as they are.
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0) {
      SendLinkCounters(block);
    }
  }
  // The delete results are not checked; the reset goes on either way.
  DeleteDebugFile();
  DeleteCommDebugFile();
}

}  // namespace calvex
