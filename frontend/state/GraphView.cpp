#include "frontend/state/GraphView.h"

#include <algorithm>
#include <limits>

namespace calvex {

namespace {

// Two units a degree, 0 degrees 5 above the bottom of the plot.
constexpr std::int32_t kUnitsPerDegree = 2;
constexpr std::int32_t kZeroAboveBottom = 5;

// A sample far off the scale is drawn at the edge of the window's range
// rather than overflowing.
std::int32_t PlotY(PlotOrigin origin, std::int32_t degrees) {
  const std::int64_t y =
      std::int64_t{origin.bottom} - kZeroAboveBottom - std::int64_t{kUnitsPerDegree} * degrees;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      y, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool ZoomGraphIn(GraphHeader& header) {
  if (header.Zoom <= kGraphZoomMin) {
    return false;
  }
  header.Zoom /= 2;
  return true;
}

bool ZoomGraphOut(GraphHeader& header) {
  if (header.Zoom >= kGraphZoomMax) {
    return false;
  }
  header.Zoom *= 2;
  return true;
}

bool ScrollGraphBack(GraphHeader& header) {
  if (header.MinutesBack >= kGraphMinutesBackLimit ||
      header.Latest - kSamplesPerMinute * (header.MinutesBack + 1) < kPlotWidth) {
    return false;
  }
  ++header.MinutesBack;
  return true;
}

bool ScrollGraphForward(GraphHeader& header) {
  if (header.MinutesBack <= 0) {
    return false;
  }
  --header.MinutesBack;
  return true;
}

void ToggleGraphHold(GraphHeader& header) {
  if (header.Hold == 0) {
    header.Hold = 1;
    return;
  }
  header.Hold = 0;
  header.HoldOffset = 0;
}

std::int32_t GraphViewStart(const GraphHeader& header) {
  return header.Latest - kSamplesPerMinute * header.MinutesBack + header.HoldOffset;
}

std::int32_t GraphCursorOffset(const GraphHeader& header) {
  const std::int32_t zoom = std::max(header.Zoom, kGraphZoomMin);
  return std::min(std::max(GraphViewStart(header), kPlotWidth) / zoom, kPlotWidth);
}

int GraphTracePoints(const BlockGraph& graph, int trace, PlotOrigin origin,
                     std::span<GraphPoint, kPlotWidth> points) {
  if (trace < 0 || trace >= kGraphTraces) {
    return 0;
  }
  const std::int32_t zoom = std::max(graph.Header.Zoom, kGraphZoomMin);
  // The view never starts past the newest sample; the bound keeps a damaged
  // header inside the trace.
  std::int32_t n = std::clamp(GraphViewStart(graph.Header), 0, kGraphSamples - 1);
  const std::int32_t offset = n / zoom <= kPlotWidth ? kPlotWidth - n / zoom : 0;
  const std::int32_t* samples = graph.Traces[trace].Samples;
  int count = 0;
  for (std::int32_t i = kPlotWidth - 1; i >= 0 && n >= 0; --i, n -= zoom) {
    points[static_cast<std::size_t>(count++)] =
        GraphPoint{origin.left + i + 1 - offset, PlotY(origin, samples[n])};
  }
  return count;
}

}  // namespace calvex
