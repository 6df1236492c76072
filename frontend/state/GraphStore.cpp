/*
 * Owns the per-block graph buffers, a shared point buffer and the per-block channel state, all in
 * one static store. SetUpGraphStore must run before sampling: it allocates through the given
 * allocator, constructs the graphs and resets them. GraphStoreReady, and so GraphOf, depend on the
 * point buffer being present. TakeGraphSample reads each present block's status texts and turns
 * them into rounded temperatures with GraphTemperature. It appends them with AddGraphSample, then
 * tells the window through the notice.
 */
#include "frontend/state/GraphStore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockTable.h"

namespace calvex {

namespace {

// The two rounded block readings of a gradient step that are this close
// show that the block is level again, and the display goes back to the
// block temperature.
constexpr std::int32_t kGradientLevel = 2;

// Releases with plain operator delete, the counterpart of AllocateGraphMemory's nothrow operator
// new.
struct MemoryFree {
  void operator()(void* memory) const { ::operator delete(memory); }
};
using Memory = std::unique_ptr<void, MemoryFree>;

struct GraphStore {
  std::array<Memory, kGraphBuffers> buffers;
  Memory points;
  std::array<GraphChannel, kGraphBuffers> channels;
  GraphWindowNotice notice = nullptr;
};

GraphStore& Store() {
  static GraphStore store;
  return store;
}

void Notify(GraphChange change) {
  if (Store().notice != nullptr) {
    Store().notice(change);
  }
}

bool HasRoom(const BlockGraph& graph, int trace) {
  return graph.Traces[trace].Page < kGraphPages;
}

std::int32_t SlotTemperature(const char (&slot)[kStatusSlotSize]) {
  return GraphTemperature(FieldView(slot));
}

void SampleBlock(int n) {
  BlockGraph& graph = *GraphOf(n);
  GraphChannel& channel = GraphChannelOf(n);
  const BlockInfo& block = Block(n);
  const StatusText& text = StatusTexts(n);
  // A gradient step switches the display to sensors 3 and 1. It switches back only once the step
  // is over and the two readings are level.
  if (block.GradientStep != 0) {
    channel.GradientDisplay = 1;
  }
  // The block trace's room decides both block traces and whether the sample count moves on.
  const bool block_room = HasRoom(graph, kTraceBlock);
  if (block_room) {
    const bool gradient = channel.GradientDisplay != 0;
    const std::int32_t first = SlotTemperature(gradient ? text.Sensor3Text : text.BlockTempText);
    graph.Header.Latest = AddGraphSample(n, kTraceBlock, first);
    if (graph.Header.Hold != 0) {
      // The held view keeps its place while the newest sample moves on.
      --graph.Header.HoldOffset;
    }
    const std::int32_t second = SlotTemperature(gradient ? text.Sensor1Text : text.BlockTempText);
    AddGraphSample(n, kTraceBlockSecond, second);
    // With kGradientLevel 2, readings 41 and 42 count as level, while 40 and 42 do not.
    if (block.GradientStep == 0 && gradient && std::abs(first - second) < kGradientLevel) {
      channel.GradientDisplay = 0;
    }
  }
  if (HasRoom(graph, kTraceSample)) {
    AddGraphSample(n, kTraceSample,
                   SlotTemperature(block.ControlMode == kControlProbe ? text.ProbeTempText
                                                                      : text.SampleTempText));
  }
  if (HasRoom(graph, kTraceLid)) {
    AddGraphSample(n, kTraceLid, SlotTemperature(text.LidTempText));
  }
  if (block_room) {
    ++channel.SampleCount;
  }
}

}  // namespace

void* AllocateGraphMemory(std::size_t bytes) {
  return ::operator new(bytes, std::nothrow);
}

bool SetUpGraphStore(GraphAllocator allocate) {
  // Freeing first means a failed allocation leaves the store empty and GraphStoreReady false.
  FreeGraphStore();
  GraphStore& store = Store();
  // Buffers are gathered locally and moved into the store only once every allocation has
  // succeeded.
  std::array<Memory, kGraphBuffers> buffers;
  for (Memory& buffer : buffers) {
    buffer.reset(allocate(kGraphBufferBytes));
    if (!buffer) {
      MemoryErrorMessage(kGraphBufferMemoryError);
      return false;
    }
  }
  Memory points(allocate(kGraphPointBufferBytes));
  if (!points) {
    MemoryErrorMessage(kGraphPointsMemoryError);
    return false;
  }
  for (Memory& buffer : buffers) {
    // construct_at with no arguments value-initializes the graph in the raw memory before any
    // field is set.
    BlockGraph* graph = std::construct_at(static_cast<BlockGraph*>(buffer.get()));
    graph->Header.Visible[kTraceBlock] = 1;
    graph->Header.Visible[kTraceBlockSecond] = 1;
  }
  std::uninitialized_value_construct_n(static_cast<GraphPoint*>(points.get()), kGraphPageSamples);
  store.buffers = std::move(buffers);
  // points must be in the store before the loop below, because ResetBlockGraph reaches each graph
  // through GraphOf, which returns null until GraphStoreReady.
  store.points = std::move(points);
  store.channels.fill(GraphChannel{});
  for (int n = 0; n < kGraphBuffers; ++n) {
    // Each reset also calls the window notice, if one is set.
    ResetBlockGraph(n);
    GraphTrace& trace = GraphOf(n)->Traces[kTraceBlockSecond];
    std::fill(std::begin(trace.Samples), std::end(trace.Samples), kGraphNoSampleAtStartUp);
  }
  return true;
}

void FreeGraphStore() {
  GraphStore& store = Store();
  for (Memory& buffer : store.buffers) {
    buffer.reset();
  }
  store.points.reset();
}

bool GraphStoreReady() {
  return Store().points != nullptr;
}

BlockGraph* GraphOf(int n) {
  if (!IsTableIndex(n) || !GraphStoreReady()) {
    return nullptr;
  }
  return static_cast<BlockGraph*>(Store().buffers[static_cast<std::size_t>(n)].get());
}

GraphChannel& GraphChannelOf(int n) {
  if (!IsTableIndex(n)) {
    // Reset on every call, so anything written through an out-of-range index is lost on the next
    // call.
    static GraphChannel spare;
    spare = GraphChannel{};
    return spare;
  }
  return Store().channels[static_cast<std::size_t>(n)];
}

GraphPoint* GraphPoints() {
  return static_cast<GraphPoint*>(Store().points.get());
}

void ResetBlockGraph(int n) {
  BlockGraph* graph = GraphOf(n);
  if (graph == nullptr) {
    return;
  }
  for (GraphTrace& trace : graph->Traces) {
    trace.Position = 0;
    trace.Page = 0;
    std::fill_n(trace.Samples, kGraphPageSamples, kGraphNoSample);
  }
  GraphHeader& header = graph->Header;
  header.Latest = 0;
  header.HoldOffset = 0;
  header.Hold = 0;
  header.MinutesBack = 0;
  header.Zoom = kGraphZoomMin;
  GraphChannelOf(n).SampleCount = 0;
  Notify(GraphChange::kBlockReset);
}

std::int32_t AddGraphSample(int n, int trace, std::int32_t value) {
  BlockGraph* graph = GraphOf(n);
  if (graph == nullptr || trace < 0 || trace >= kGraphTraces || !HasRoom(*graph, trace)) {
    return 0;
  }
  GraphTrace& samples = graph->Traces[trace];
  // All pages share one array: page 1, position 0 is index kGraphPageSamples.
  const std::int32_t index = samples.Page * kGraphPageSamples + samples.Position;
  samples.Samples[index] = value;
  if (++samples.Position == kGraphPageSamples) {
    ++samples.Page;
    // A full trace keeps its last position; its page says it is full.
    samples.Position = samples.Page < kGraphPages ? 0 : kGraphPageSamples - 1;
  }
  return index;
}

std::int32_t GraphTemperature(std::string_view text) {
  const std::optional<double> value = StatusSlotNumber(text);
  if (!value.has_value() || std::isnan(*value)) {
    return 0;
  }
  // Past the range of a sample a reading is no temperature; it is kept at
  // the range's end instead of overflowing.
  const double rounded =
      std::clamp(*value + 0.5, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  // Adding 0.5 and then converting, which cuts toward zero, turns 21.6 into 22 and 21.4 into 21.
  return static_cast<std::int32_t>(rounded);
}

void TakeGraphSample() {
  if (!GraphStoreReady()) {
    return;
  }
  // Blocks are numbered from 1. Only present blocks are sampled, but the notice fires even when
  // none is present.
  for (int n = 1; n <= kMaxBlocks; ++n) {
    if (Block(n).Present != 0) {
      SampleBlock(n);
    }
  }
  Notify(GraphChange::kSampled);
}

void SetGraphWindowNotice(GraphWindowNotice notice) {
  Store().notice = notice;
}

void ResetGraphStore() {
  // Unlike FreeGraphStore, this also clears the channels and the notice, leaving the store as it
  // was at start.
  FreeGraphStore();
  Store().channels.fill(GraphChannel{});
  Store().notice = nullptr;
}

}  // namespace calvex
