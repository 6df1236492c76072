#pragma once
// The graph window (GRAPH, or GRAPH1 on a desktop PC): the recent
// temperatures of one block from the graphs' sample store
// (frontend/state/GraphStore.h), with the run status line and run buttons
// of the main status window, whose menu it carries and passes on. A modal
// dialog over the main status window; the main status window opens it
// through its services.

#include <string>

#include "frontend/status/MainStatusText.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Types.h"

namespace calvex {

inline constexpr const char* kGraphDialogName = "GRAPH";

// Runs the graph window over owner until "Status" or Escape closes it;
// nothing opens while the graphs' buffers are missing.
void RunGraphWindow(platform::ui::WindowHandle owner);
// The open graph window shows block (after a run or an incubation starts).
void GraphFollowBlock(int block);
// The graph window while it is open (the poll rebuilds its block list
// after a bay change), else none.
platform::ui::WindowHandle OpenGraphWindowHandle();

// The window's status line for a block: a running program reads
// " Program: " with its name and " - Active" or " - Paused"; otherwise the
// main status window's line.
StatusLine GraphStatusLineOf(int block);
// "Time Remaining: " with the time left, "Forever" when that is 0 or less,
// " Forever" while incubating, "00:00:00" for a block that is not busy.
std::string GraphTimeRemainingText(int block);
// What the plot's width spans at a zoom, as "T=%02d:%02d" (minutes and
// seconds).
std::string GraphSpanText(int zoom);

// Where the plot's legend lines go: under the check boxes, in the area's
// units (left, right and height of each line; empty when a box is absent).
struct GraphLegend {
  platform::ui::Rect block;
  platform::ui::Rect sample;
  platform::ui::Rect lid;
};

// Paints the plot of block's graph into the area's canvas: the axes, the
// grid, the cursor, the visible traces, the legend and the texts under the
// plot.
void DrawGraphPlot(platform::ui::Canvas& canvas, const platform::ui::Rect& area, int block,
                   const GraphLegend& legend);

}  // namespace calvex
