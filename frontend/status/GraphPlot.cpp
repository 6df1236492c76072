// The graph window's texts and the painting of its plot.

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/state/BlockTable.h"
#include "frontend/state/GraphStore.h"
#include "frontend/state/GraphView.h"
#include "frontend/status/GraphWindow.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The plot inside the area: 20 from the left, 5 from the top, one page
// wide, its bottom 240 from the area's top.
constexpr std::int32_t kPlotLeft = 20;
constexpr std::int32_t kPlotTop = 5;
constexpr std::int32_t kPlotBottom = 240;
// The plot spans kPlotWidth units from x 20, one unit per sample of a page.
constexpr std::int32_t kPlotRight = kPlotLeft + kPlotWidth;
// The baseline runs this far past the plot's right edge.
constexpr std::int32_t kAxisOverhang = 10;
// The vertical axis rises this far from the baseline at 240, so it reaches y 0, above kPlotTop.
constexpr std::int32_t kAxisHeight = 240;
constexpr std::int32_t kTickLength = 5;
// Grid lines start at kPlotTop every 10 units: 5, 15, up to 235, all above the baseline.
constexpr std::int32_t kGridStep = 10;
// The seconds across the plot at zoom 1: a page of samples 2 s apart.
constexpr int kSpanSecondsAtZoom1 = kPlotWidth * 2;
// "t = -%03d min" is right-aligned left of the cursor when it would
// otherwise run past the plot's right edge.
constexpr std::int32_t kMinutesTextWidth = 90;

constexpr ui::Colour kWhite{255, 255, 255};
constexpr ui::Colour kGrid{192, 192, 192};
constexpr ui::Colour kCursor{0, 160, 0};

// The trace colours.
constexpr std::array<ui::Colour, kGraphTraces> kTraceColours = {
    ui::Colour{0, 0, 255},   ui::Colour{255, 0, 255}, ui::Colour{243, 152, 29},
    ui::Colour{0, 128, 128}, ui::Colour{0, 0, 255},
};

// The ticks for 0, 50 and 100 degrees (2 units a degree, 0 degrees 5 above
// the bottom) and their labels. The top tick stands at 100 degrees and is
// labelled so, so that a curve at 95 degrees is read under it, not above.
struct AxisTick {
  // The tick's y is kPlotBottom minus this value, so 100 degrees lands at 240 - 205 = 35.
  std::int32_t above_bottom;
  const char* label;
};
constexpr std::array<AxisTick, 3> kTicks = {AxisTick{5, "0"}, AxisTick{105, "50"},
                                            AxisTick{205, "100"}};
// A label's top stands 7 above its tick.
constexpr std::int32_t kLabelAboveTick = 7;

// The grey grid goes down first, so the black axes and ticks drawn afterwards lie on top of it
// where they cross.
void DrawAxes(ui::Canvas& canvas) {
  canvas.SetPen(kGrid);
  for (std::int32_t y = kPlotTop; y < kPlotBottom; y += kGridStep) {
    canvas.Line({kPlotLeft, y}, {kPlotRight, y});
  }
  canvas.SetPen(kStatusBlack);
  canvas.Line({kPlotLeft, kPlotBottom}, {kPlotRight + kAxisOverhang, kPlotBottom});
  canvas.Line({kPlotLeft, kPlotBottom}, {kPlotLeft, kPlotBottom - kAxisHeight});
  // Three digits must fit in the 20 units left of the axis.
  canvas.SetFont(ui::Font{"Arial", 7, 400});
  canvas.SetTextColour(kStatusBlack);
  canvas.SetTextAlign(ui::HorizontalAlign::kRight, ui::VerticalAlign::kTop);
  for (const AxisTick& tick : kTicks) {
    const std::int32_t y = kPlotBottom - tick.above_bottom;
    canvas.Line({kPlotLeft - kTickLength, y}, {kPlotLeft, y});
    // The label is right-aligned 6 left of the axis, one unit past the tick's outer end. For "50"
    // the tick is at 135 and the label's top at 128.
    canvas.Text({kPlotLeft - 6, y - kLabelAboveTick}, tick.label);
  }
}

void DrawCursor(ui::Canvas& canvas, const GraphHeader& header) {
  // GraphCursorOffset gives the cursor's distance from the plot's left edge.
  const std::int32_t x = kPlotLeft + GraphCursorOffset(header);
  canvas.SetPen(kCursor, 1, ui::PenStyle::kDotted);
  canvas.Line({x, kPlotTop}, {x, kPlotBottom});
  canvas.Line({x + 2, kPlotTop}, {x + 2, kPlotBottom});
  canvas.SetPen(kStatusBlue, 1, ui::PenStyle::kDotted);
  // A short blue dotted stroke below the baseline marks the plot's right edge.
  canvas.Line({kPlotRight, kPlotBottom}, {kPlotRight, kPlotBottom + kTickLength});
  // No minutes text is drawn when MinutesBack is zero or negative.
  if (header.MinutesBack <= 0) {
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "t = -%03d min", header.MinutesBack);
  canvas.SetTextColour(kCursor);
  // A cursor within 93 units of the right edge (3 + 90) flips the text, so that it ends 11 left of
  // the cursor instead of starting 3 right of it.
  if (x + 3 + kMinutesTextWidth > kPlotRight) {
    canvas.SetTextAlign(ui::HorizontalAlign::kRight, ui::VerticalAlign::kTop);
    canvas.Text({x - 11, kPlotTop + 4}, text);
  } else {
    canvas.SetTextAlign(ui::HorizontalAlign::kLeft, ui::VerticalAlign::kTop);
    canvas.Text({x + 3, kPlotTop + 4}, text);
  }
}

void DrawLegend(ui::Canvas& canvas, const GraphLegend& legend) {
  const std::array<std::pair<const ui::Rect*, int>, 3> lines = {
      std::pair{&legend.block, kTraceBlock}, std::pair{&legend.sample, kTraceSample},
      std::pair{&legend.lid, kTraceLid}};
  for (const auto& [rect, trace] : lines) {
    // A legend rect with zero or negative width draws nothing.
    if (rect->Width() <= 0) {
      continue;
    }
    canvas.SetPen(kTraceColours[static_cast<std::size_t>(trace)], 2);
    // Each legend line runs along its rect's bottom edge, 2 wide, in its trace's colour.
    canvas.Line({rect->left, rect->bottom}, {rect->right, rect->bottom});
  }
}

void DrawTraces(ui::Canvas& canvas, const BlockGraph& graph) {
  // One buffer, viewed as kPlotWidth points, is refilled for each trace. Without it no trace is
  // drawn, though the axes and texts still are.
  GraphPoint* buffer = GraphPoints();
  if (buffer == nullptr) {
    return;
  }
  const std::span<GraphPoint, kPlotWidth> points(buffer, kPlotWidth);
  for (int trace = 0; trace < kGraphTraces; ++trace) {
    if (graph.Header.Visible[trace] == 0) {
      continue;
    }
    // GraphTracePoints fills points in plot coordinates from the baseline origin and returns how
    // many are valid; only that many are joined.
    const int count = GraphTracePoints(graph, trace, PlotOrigin{kPlotLeft, kPlotBottom}, points);
    std::vector<ui::Point> line;
    line.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      line.push_back(
          ui::Point{points[static_cast<std::size_t>(i)].x, points[static_cast<std::size_t>(i)].y});
    }
    // Traces 0 and 4 share the same blue in kTraceColours.
    canvas.SetPen(kTraceColours[static_cast<std::size_t>(trace)]);
    canvas.Polyline(line);
  }
}

void DrawTexts(ui::Canvas& canvas, int block, const GraphHeader& header) {
  // Two text rows 14 units apart, starting 5 below the baseline.
  constexpr std::int32_t kLine = 14;
  const std::int32_t y = kPlotBottom + 5;
  canvas.SetFont(ui::Font{"Courier", 10, 400});
  canvas.SetTextColour(kStatusBlack);
  canvas.SetTextAlign(ui::HorizontalAlign::kLeft, ui::VerticalAlign::kTop);
  canvas.Text({kPlotLeft, y}, GraphTimeRemainingText(block));
  canvas.Text({kPlotLeft, y + kLine}, "Cycle: " + CycleFieldText(block));
  canvas.SetTextAlign(ui::HorizontalAlign::kRight, ui::VerticalAlign::kTop);
  // The elapsed time ends kMinutesTextWidth before the right edge, which leaves that width for the
  // blue span text right-aligned at the edge itself.
  canvas.Text({kPlotRight - kMinutesTextWidth, y}, "Time Elapsed: " + ElapsedColumnText(block));
  canvas.SetTextColour(kStatusBlue);
  canvas.Text({kPlotRight, y}, GraphSpanText(header.Zoom));
  canvas.Text({kPlotRight, y + kLine}, "(Min:Sec)");
}

}  // namespace

// Only a block that is not aborted, is active and is not incubating gets the green program line;
// every other state uses the common status line.
StatusLine GraphStatusLineOf(int block) {
  const std::uint32_t bits = StatusRegister(block);
  if (Block(block).Aborted == 0 && (bits & kBsrActive) != 0 && (bits & kBsrIncubating) == 0) {
    const char* state = (bits & kBsrPaused) != 0 ? " - Paused" : " - Active";
    return {" Program:" + ShownProgramName(block) + state, kStatusGreen};
  }
  return StatusLineOf(block);
}

std::string GraphTimeRemainingText(int block) {
  const std::string heading = "Time Remaining: ";
  // The checks run in order: an idle block shows zeros, an incubating one " Forever" with a
  // leading blank, and a missing or non-positive time left shows "Forever".
  if (!IsBusy(block)) {
    return heading + "00:00:00";
  }
  if (IsIncubating(block)) {
    return heading + " Forever";
  }
  const std::string_view left = FieldView(StatusTexts(block).TimeLeftText);
  if (StatusSlotNumber(left).value_or(0.0) <= 0.0) {
    return heading + "Forever";
  }
  return heading + ClockText(left);
}

std::string GraphSpanText(int zoom) {
  // Converts the seconds across the plot at this zoom into minutes and seconds, so 754 s prints
  // "T=12:34".
  const int seconds = zoom * kSpanSecondsAtZoom1;
  char text[32];
  std::snprintf(text, sizeof text, "T=%02d:%02d", seconds / 60, seconds % 60);
  return text;
}

void DrawGraphPlot(ui::Canvas& canvas, const ui::Rect& area, int block, const GraphLegend& legend) {
  // Fills from 0,0 with the area's size only, because drawing is relative to the area.
  canvas.Fill(ui::Rect{0, 0, area.Width(), area.Height()}, kWhite);
  canvas.SetFont(ui::Font{"Courier", 10, 400});
  DrawAxes(canvas);
  DrawLegend(canvas, legend);
  const BlockGraph* graph = GraphOf(block);
  // With no graph for the block, the axes, legend and texts are still drawn, the texts from a
  // default header.
  if (graph != nullptr) {
    DrawCursor(canvas, graph->Header);
    DrawTraces(canvas, *graph);
  }
  DrawTexts(canvas, block, graph != nullptr ? graph->Header : GraphHeader{});
}

}  // namespace calvex
