// "Status All Blocks": every present block on one line, redrawn every 2 s.

#include <array>
#include <string>

#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/MainStatusText.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Timer id 5 on the Status All dialog; a tick redraws only when it carries this id, and
// CloseStatusAll kills the timer by the same id.
constexpr std::uint64_t kStatusAllTimer = 5;
// Two seconds between redraws, counted from the end of each redraw, because the tick handler
// restarts the timer only after drawing.
constexpr std::uint32_t kStatusAllPeriodMs = 2000;

// Columns from the area's corner; rows 25 apart under the heading.
constexpr std::array<int, 6> kColumns = {0, 60, 140, 245, 350, 440};
constexpr int kMargin = 5;
constexpr int kLineHeight = 16;
// Courier 14 pixels high, about 8 pixels a character: the columns hold
// "Remaining", "00:00:00" and "Completed" with room to spare. At 14 points
// (19 pixels) "Remaining" ran into "Elapsed" and the elapsed time into the
// user name.
const ui::Font kTableFont{.face = "Courier", .size_px = 14};
// Rows start below the two heading lines: 5 + 2 × 16 + 10 = 47. The heading's double rule sits 6
// above that, at y 41 and 44.
constexpr int kRowsTop = kMargin + 2 * kLineHeight + 10;
constexpr int kRowHeight = 25;

// Each heading is two words stacked, the top word at y 5 and the bottom word at y 21. Column 5 has
// a blank top word, so "User" lines up with the other bottom words.
constexpr std::array<const char*, 6> kHeadingTop = {"Block", "Block", "Program",
                                                    "Time",  "Time",  " "};
constexpr std::array<const char*, 6> kHeadingBottom = {"Name",      "Status",  "Running",
                                                       "Remaining", "Elapsed", "User"};

ui::Point At(int column, int y) {
  // Adds the margin to the column's x offset, so column 3 lands at x 250. Column must be 0 to 5,
  // since it indexes the six-entry table.
  return {kColumns[static_cast<std::size_t>(column)] + kMargin, y};
}

void DoubleRule(ui::Canvas& canvas, int y, int width) {
  canvas.SetPen(kStatusBlack);
  canvas.Line({kMargin, y}, {width - kMargin, y});
  canvas.Line({kMargin, y + 3}, {width - kMargin, y + 3});
}

void DrawHeading(ui::Canvas& canvas, int width) {
  canvas.SetTextColour(kStatusBlack);
  for (int column = 0; column < 6; ++column) {
    canvas.Text(At(column, kMargin), kHeadingTop[static_cast<std::size_t>(column)]);
    canvas.Text(At(column, kMargin + kLineHeight),
                kHeadingBottom[static_cast<std::size_t>(column)]);
  }
  DoubleRule(canvas, kRowsTop - 6, width);
}

// The rows; returns where the next line goes.
int DrawRows(ui::Canvas& canvas) {
  // Absent blocks are skipped and leave no gap, so the rows stay 25 apart in block order.
  int y = kRowsTop;
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present == 0) {
      continue;
    }
    const StatusLine state = StateWordOf(block);
    canvas.SetTextColour(kStatusBlack);
    canvas.Text(At(0, y), std::string(FieldView(Block(block).Label)));
    // Only the status word takes the colour StateWordOf chose. The colour stays set on the canvas,
    // so the next line sets black again for the remaining columns.
    canvas.SetTextColour(state.colour);
    canvas.Text(At(1, y), state.text);
    canvas.SetTextColour(kStatusBlack);
    canvas.Text(At(2, y), ProgramColumnText(block));
    canvas.Text(At(3, y), RemainingColumnText(block));
    canvas.Text(At(4, y), ElapsedColumnText(block));
    canvas.Text(At(5, y), std::string(FieldView(Block(block).UserName)));
    y += kRowHeight;
  }
  // The y after the last row. With two present blocks this is 47 + 2 × 25 = 97, where the legend's
  // rule goes.
  return y;
}

void DrawLegend(ui::Canvas& canvas, int y, int width) {
  DoubleRule(canvas, y, width);
  // The legend text starts 8 below the rule's first line, clear of its second line at +3.
  y += 8;
  canvas.SetTextColour(kStatusBlack);
  canvas.Text(At(0, y), "Completed with");
  canvas.Text(At(3, y), "Completed with");
  // "No Errors" in blue goes under column 0 and "Errors" in red under column 3, each below its own
  // "Completed with".
  canvas.SetTextColour(kStatusBlue);
  canvas.Text(At(0, y + kLineHeight), "No Errors");
  canvas.SetTextColour(kStatusRed);
  canvas.Text(At(3, y + kLineHeight), "Errors");
}

// The whole area: the heading, a row per present block and the legend.
void DrawStatusAll(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle area = ws.DialogItem(dialog, IDC_STATUSALL_AREA);
  // If the dialog has no area item, nothing is drawn.
  if (!area) {
    return;
  }
  const int width = ws.WindowRect(area).Width();
  ui::Canvas canvas = ws.BeginPaint(area);
  // Fills the whole area white in its own coordinates before drawing. Otherwise rows of blocks
  // that have become absent since the last redraw would stay on screen.
  canvas.Fill(ui::Rect{0, 0, width, ws.WindowRect(area).Height()}, ui::Colour{255, 255, 255});
  canvas.SetFont(kTableFont);
  DrawHeading(canvas, width);
  // The legend's position is the value DrawRows returns, so the rows must be drawn first.
  DrawLegend(canvas, DrawRows(canvas), width);
  canvas.End();
}

void CloseStatusAll(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  // The timer is killed before the dialog ends, so no tick reaches a closed dialog.
  ws.KillTimer(dialog, kStatusAllTimer);
  ws.EndDialog(dialog, 0);
}

bool StatusAllProc(const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      LayOverMainStatus(m.window);
      // Draws once straight away; the first tick comes two seconds later.
      DrawStatusAll(m.window);
      ws.SetTimer(m.window, kStatusAllTimer, kStatusAllPeriodMs);
      return true;
    case ui::msg::kActivate:
      if (IsActivation(m)) {
        // Records Status All as the current view each time the dialog is activated. Returning
        // false lets default activation handling run as well.
        TheBlockSelection().ViewCode = kViewStatusAll;
      }
      return false;
    case ui::msg::kPaint:
      DrawStatusAll(m.window);
      return true;
    case ui::msg::kTimer:
      if (m.wparam == kStatusAllTimer) {
        // Stopping the timer during the redraw and starting it again afterwards keeps the full
        // period between the end of one redraw and the next tick.
        ws.KillTimer(m.window, kStatusAllTimer);
        DrawStatusAll(m.window);
        ws.SetTimer(m.window, kStatusAllTimer, kStatusAllPeriodMs);
      }
      return true;
    case ui::msg::kCommand: {
      const std::int32_t id = ui::CommandId(m.wparam);
      // Only the Exit button and cancel close the dialog; every other command id is consumed
      // without effect.
      if (id == IDC_STATUSALL_EXIT || id == IDCANCEL) {
        CloseStatusAll(m.window);
      }
      return true;
    }
  }
  return false;
}

}  // namespace

void RunStatusAllBlocks(ui::WindowHandle owner) {
  // Opens the STATUSALL dialog resource with no keypad navigation and StatusAllProc as its
  // handler.
  RunNamedDialog(owner, "STATUSALL", {1, kNoNavigation}, StatusAllProc);
}

}  // namespace calvex
