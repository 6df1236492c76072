// The display of the main status window: the buttons, the status line,
// the temperature, cycle, time and user fields and the listing's step, as
// the block table says for the selected block. A refresh changes only what
// has changed, and waits while a Stop, Pause or Skip holds it.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "frontend/state/BlockTable.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/MainStatusText.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The listing is put back to its top at most this many ticks in a row.
constexpr int kMaxListingTopResets = 2;

// Changes a field only when its text changes, so that a steady display
// leaves the window as it is.
void SetField(ui::WindowHandle window, std::int32_t id, const std::string& text) {
  // The item's present text is read back on every call, so this costs a read even when nothing
  // changes.
  ui::WindowSystem& ws = ui::System();
  if (ws.DialogItemText(window, id) != text) {
    ws.SetDialogItemText(window, id, text);
  }
}

void EnableItem(ui::WindowHandle window, std::int32_t id, bool enabled) {
  ui::System().Enable(MainStatusItem(window, id), enabled);
}

// After an abort Run and Instant are on and Stop, Pause and Skip off, so a new run can be started.
// The Pause caption is left as it was.
void ShowButtonsAborted(ui::WindowHandle window) {
  EnableItem(window, IDC_MAINWIN_STOP, false);
  EnableItem(window, IDC_MAINWIN_RUN, true);
  EnableItem(window, IDC_MAINWIN_INSTANT, true);
  EnableItem(window, IDC_MAINWIN_PAUSE, false);
  EnableItem(window, IDC_MAINWIN_SKIP, false);
}

// Skip is both a button and the IDM_SKIP menu entry; switching them together keeps the two from
// disagreeing.
void EnableSkip(ui::WindowHandle window, bool enabled) {
  EnableItem(window, IDC_MAINWIN_SKIP, enabled);
  ui::System().EnableMenuItem(window, IDM_SKIP, enabled);
}

// The listing's lines follow the step the engine is on.
void FollowStep(ui::WindowHandle window, int block) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle lines = MainStatusItem(window, IDC_MAINWIN_LINE_LIST);
  const ui::WindowHandle listing = MainStatusItem(window, IDC_MAINWIN_LISTING);
  const std::string step_text(FieldView(StatusTexts(block).StepNumberText));
  const int line = std::atoi(step_text.c_str()) + 1;
  if (line < 0 || line >= ws.ItemCount(lines)) {
    return;
  }
  ws.SetSelectedIndex(lines, line);
  // Each line's item data is the index of its entry in the listing, so the listing's selection
  // follows the line list.
  const std::int64_t first = ws.ItemData(lines, line);
  ws.SetSelectedIndex(listing, static_cast<std::int32_t>(first));
  MainStatusWindowState& state = TheMainStatusWindowState();
  // While the entry is 2, the listing is scrolled back to its top for at most two ticks in a row.
  // Any other entry zeroes the count, as ClearMainListing does.
  if (first != 2) {
    state.listing_top_resets = 0;
  } else if (state.listing_top_resets < kMaxListingTopResets) {
    ++state.listing_top_resets;
    ws.SetTopIndex(listing, 0);
  }
}

void ShowActive(ui::WindowHandle window, int block) {
  const std::uint32_t bits = StatusRegister(block);
  const bool paused = (bits & kBsrPaused) != 0;
  const bool incubating = (bits & kBsrIncubating) != 0;
  EnableItem(window, IDC_MAINWIN_STOP, true);
  // Skip is off while paused or incubating. The button reads "Resume" and stays enabled only when
  // paused, so incubating alone leaves a disabled "Pause".
  if (paused || incubating) {
    EnableSkip(window, false);
    SetField(window, IDC_MAINWIN_PAUSE, paused ? "Resume" : "Pause");
    EnableItem(window, IDC_MAINWIN_PAUSE, paused);
  } else {
    SetField(window, IDC_MAINWIN_PAUSE, "Pause");
    EnableItem(window, IDC_MAINWIN_PAUSE, true);
    EnableSkip(window, true);
  }
  FollowStep(window, block);
}

void ShowInactive(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle lines = MainStatusItem(window, IDC_MAINWIN_LINE_LIST);
  // With no active run, the last line and its listing entry are selected. An empty line list
  // selects nothing.
  const std::int32_t count = ws.ItemCount(lines);
  if (count > 0) {
    ws.SetSelectedIndex(lines, count - 1);
    ws.SetSelectedIndex(MainStatusItem(window, IDC_MAINWIN_LISTING),
                        static_cast<std::int32_t>(ws.ItemData(lines, count - 1)));
  }
  EnableItem(window, IDC_MAINWIN_STOP, false);
  EnableItem(window, IDC_MAINWIN_PAUSE, false);
  EnableSkip(window, false);
  // Puts back "Pause" so that a "Resume" left from a paused run does not stay.
  SetField(window, IDC_MAINWIN_PAUSE, "Pause");
}

void ShowStatusLine(ui::WindowHandle window, int block) {
  // The colour is set on every refresh, while SetField writes the text only when it differs.
  const StatusLine line = StatusLineOf(block);
  SetField(window, IDC_MAINWIN_STATUS_LINE, line.text);
  ui::System().SetColours(MainStatusItem(window, IDC_MAINWIN_STATUS_LINE), line.colour,
                          std::nullopt);
}

void ShowFields(ui::WindowHandle window, int block) {
  const BlockInfo& info = Block(block);
  const StatusText& text = StatusTexts(block);
  SetField(window, IDC_MAINWIN_BLOCK_TEMP, TemperatureText(FieldView(text.BlockTempText)));
  SetField(window, IDC_MAINWIN_LID_TEMP,
           info.LidPresent != 0 ? TemperatureText(FieldView(text.LidTempText)) : "");
  SetField(window, IDC_MAINWIN_SAMPLE_LABEL, SampleLabelText(block));
  SetField(window, IDC_MAINWIN_SAMPLE_TEMP, SampleFieldText(block));
  SetField(window, IDC_MAINWIN_CYCLE, CycleFieldText(block));
  SetField(window, IDC_MAINWIN_REMAINING, RemainingText(block));
  SetField(window, IDC_MAINWIN_STEP, ClockText(FieldView(text.StepTimeText)));
  SetField(window, IDC_MAINWIN_USER, std::string(FieldView(info.UserName)));
  // Open Lid and Close Lid are enabled only when the block's BonnetType is nonzero.
  const bool bonnet = info.BonnetType != 0;
  ui::WindowSystem& ws = ui::System();
  ws.EnableMenuItem(window, IDM_OPEN_LID, bonnet);
  ws.EnableMenuItem(window, IDM_CLOSE_LID, bonnet);
}

}  // namespace

void RefreshDisplay(ui::WindowHandle window, RefreshCause cause) {
  MainStatusWindowState& state = TheMainStatusWindowState();
  // A hold set by HoldRefresh is counted down only by timer ticks. With hold_ticks at 3, the next
  // three ticks and any command refreshes between them do nothing, and the fourth tick refreshes.
  if (state.hold_ticks > 0) {
    if (cause == RefreshCause::kTick) {
      --state.hold_ticks;
    }
    return;
  }
  const int block = TheBlockSelection().SelectedBlock;
  UpdateRunMenuState(window);
  // Aborted wins over active. A block counts as active only when it is present and its register
  // has kBsrActive.
  if (Block(block).Aborted != 0) {
    ShowButtonsAborted(window);
  } else if (Block(block).Present != 0 && (StatusRegister(block) & kBsrActive) != 0) {
    ShowActive(window, block);
  } else {
    ShowInactive(window);
  }
  // The status line and fields are written whichever branch was taken.
  ShowStatusLine(window, block);
  ShowFields(window, block);
}

}  // namespace calvex
