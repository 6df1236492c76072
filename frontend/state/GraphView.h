#pragma once
// The view of a block's graph: the zoom, scroll and hold rules of the graph
// window's buttons, and where the samples of a trace fall on the plot. Pure
// functions over a block's buffer; the window draws and beeps.

#include <cstdint>
#include <span>

#include "frontend/state/GraphStore.h"

namespace calvex {

// The plot is one page wide, one pixel a sample at zoom 1; the display
// assumes a sample every 2 s.
inline constexpr std::int32_t kPlotWidth = kGraphPageSamples;
inline constexpr std::int32_t kSamplesPerMinute = 30;
// Scrolling back stops here, in minutes.
inline constexpr std::int32_t kGraphMinutesBackLimit = 120;

// Zoom in halves the samples per pixel, zoom out doubles them, within 1
// to 32; false (and nothing changed) when the zoom is at that end.
bool ZoomGraphIn(GraphHeader& header);
bool ZoomGraphOut(GraphHeader& header);
// One minute further back, while MinutesBack is below 120 and a page of
// samples lies behind the view after the step; false otherwise.
bool ScrollGraphBack(GraphHeader& header);
// One minute forward; false when the view is at the newest samples.
bool ScrollGraphForward(GraphHeader& header);
// Hold on keeps the view where it is while samples arrive; off goes back
// to the newest samples.
void ToggleGraphHold(GraphHeader& header);

// The index of the sample at the right end of the view: the newest, less
// the minutes scrolled back, less the samples taken while held.
std::int32_t GraphViewStart(const GraphHeader& header);
// The cursor's distance from the plot's left edge, 0 to 465.
std::int32_t GraphCursorOffset(const GraphHeader& header);

// The plot's left edge and bottom, in window units.
struct PlotOrigin {
  std::int32_t left = 0;
  std::int32_t bottom = 0;
};

// The points of one trace as drawn, from the right end of the view back,
// one a pixel, zoom samples apart, two units a degree from 5 above the
// bottom; they stop at the first sample. A trace shorter than the plot at
// this zoom ends at its newest sample, left of the right edge. Writes at
// most kPlotWidth points and returns how many.
int GraphTracePoints(const BlockGraph& graph, int trace, PlotOrigin origin,
                     std::span<GraphPoint, kPlotWidth> points);

}  // namespace calvex
