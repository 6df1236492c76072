#pragma once
// The sample store of the temperature graphs: one buffer per block with the
// view settings of its graph and five traces of whole degrees Celsius, filled
// every second tick of the main status window's timer from the status text
// table, and a buffer of points for drawing one trace. The buffers are
// allocated when the program starts and freed when the frame window goes;
// without them graphs stay off for the rest of the run. GUI thread only.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace calvex {

// The traces of a block's graph.
inline constexpr int kGraphTraces = 5;
inline constexpr int kTraceBlock = 0;   // block temperature; sensor 3 in gradient display
inline constexpr int kTraceSample = 1;  // sample temperature; the probe's in probe mode
inline constexpr int kTraceLid = 2;
inline constexpr int kTraceUnused = 3;       // never sampled
inline constexpr int kTraceBlockSecond = 4;  // block temperature; sensor 1 in gradient display

// A trace is 14 pages of 465 samples, one page being the width of the plot.
inline constexpr int kGraphPageSamples = 465;
inline constexpr int kGraphPages = 14;
inline constexpr int kGraphSamples = kGraphPages * kGraphPageSamples;
// What a trace holds where nothing was sampled: below the plot. Trace 4 is
// filled with the lower value once, when the program starts.
inline constexpr std::int32_t kGraphNoSample = -100;
inline constexpr std::int32_t kGraphNoSampleAtStartUp = -200;
// The view scale, in samples per pixel.
inline constexpr std::int32_t kGraphZoomMin = 1;
inline constexpr std::int32_t kGraphZoomMax = 32;

// The view of a block's graph.
struct GraphHeader {
  std::uint8_t Visible[kGraphTraces] = {};  // 1 when the trace is drawn
  std::uint8_t Spare[3] = {};
  std::int32_t Latest = 0;       // index of the newest sample of trace 0
  std::int32_t HoldOffset = 0;   // view offset in samples while held; lowered by each sample
  std::int32_t Hold = 0;         // 1 while the view is held
  std::int32_t Zoom = 1;         // samples per pixel: 1, 2, 4, 8, 16 or 32
  std::int32_t MinutesBack = 0;  // how far the view is scrolled back, 0 to 119
};

struct GraphTrace {
  std::int32_t Position = 0;  // within the current page, 0 to 464
  std::int32_t Page = 0;      // 0 to 13; 14 once the trace is full
  std::int32_t Samples[kGraphSamples] = {};
};

// One block's buffer: the header, then the five traces, nothing between.
struct BlockGraph {
  GraphHeader Header;
  GraphTrace Traces[kGraphTraces];
};
static_assert(sizeof(GraphHeader) == 28);
static_assert(sizeof(GraphTrace) == 8 + 4 * kGraphSamples);
static_assert(offsetof(BlockGraph, Traces) == sizeof(GraphHeader));
static_assert(sizeof(BlockGraph) == sizeof(GraphHeader) + kGraphTraces * sizeof(GraphTrace));

// One point of a drawn trace, in window units.
struct GraphPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// What is allocated: nine buffers (blocks 1 to 8 and one for entry 0 of the
// block table, which is never sampled) and room for one page of points.
inline constexpr int kGraphBuffers = 9;
inline constexpr std::size_t kGraphBufferBytes = 130278;
inline constexpr std::size_t kGraphPointBufferBytes = 3730;
static_assert(sizeof(BlockGraph) <= kGraphBufferBytes);
static_assert(sizeof(GraphPoint) * kGraphPageSamples <= kGraphPointBufferBytes);
// The memory error numbers of a failed allocation.
inline constexpr int kGraphBufferMemoryError = 12;
inline constexpr int kGraphPointsMemoryError = 13;

// Where the buffers come from: memory from ::operator new, or null when
// there is none. Tests pass their own to make an allocation fail.
using GraphAllocator = void* (*)(std::size_t bytes);
void* AllocateGraphMemory(std::size_t bytes);

// What the sampling knows of a block besides its buffer.
struct GraphChannel {
  std::uint8_t GradientDisplay = 0;  // trace 0 and 4 show sensors 3 and 1
  std::int32_t SampleCount = 0;      // samples taken since the last reset
};

// Allocates the nine buffers and the point buffer and puts every graph in
// its start-up state: traces 0 and 4 visible, every buffer reset, every
// sample of trace 4 at -200, every channel cleared. When an allocation
// fails, "No Memory Error# 12" (a block buffer) or "No Memory Error# 13"
// (the point buffer) is shown, nothing is kept and graphs stay off until
// the program ends. Returns whether the graphs can be had.
bool SetUpGraphStore(GraphAllocator allocate = AllocateGraphMemory);
// Frees the buffers (the frame window, when it goes); graphs are then off.
void FreeGraphStore();
// Whether the buffers are there.
bool GraphStoreReady();

// The buffer of table entry n (0 to 8), or null without buffers or for any
// other n.
BlockGraph* GraphOf(int n);
// The channel of table entry n; any other n gives a spare that is cleared
// at every such call.
GraphChannel& GraphChannelOf(int n);
// The points of one drawn trace, kGraphPageSamples of them, or null without
// buffers.
GraphPoint* GraphPoints();

// A run or an incubation starts: every trace of block n back to its first
// page with that page emptied (-100), the view back to the newest samples
// at zoom 1 and not held, the sample count 0. The graph window, if open,
// repaints.
void ResetBlockGraph(int n);

// Stores value as the next sample of a trace: the index written, or 0 when
// the trace is full (14 pages) and nothing was stored.
std::int32_t AddGraphSample(int n, int trace, std::int32_t value);

// A status slot's temperature as a whole number of degrees: the number it
// starts with, plus 0.5, cut towards zero, so "-5.0" gives -4; a text that
// starts with no number gives 0.
std::int32_t GraphTemperature(std::string_view text);

// Samples every present block from its status texts (see GraphStore.cpp),
// then lets the graph window, if open, repaint and refresh its texts.
// Nothing without buffers.
void TakeGraphSample();

// What the graph window is told.
enum class GraphChange { kBlockReset, kSampled };
// The graph window installs this while it is open; null when it closes.
using GraphWindowNotice = void (*)(GraphChange change);
void SetGraphWindowNotice(GraphWindowNotice notice);

// No buffers, graphs not refused, no window told: before the start-up.
void ResetGraphStore();

}  // namespace calvex
