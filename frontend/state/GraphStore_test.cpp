/*
 * Checks the graph store through its public calls alone. Each test starts from fresh program
 * state, sets the store up with the default allocator and records every notice meant for the graph
 * window. Tests then mark blocks present with status texts through Block and StatusTexts, call
 * TakeGraphSample, AddGraphSample or ResetBlockGraph, and read the buffers back through GraphOf.
 * Tests that free the store or make its set-up fail use only calls that return quietly without
 * buffers.
 */
#include "frontend/state/GraphStore.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/StateReset.h"

namespace calvex {
namespace {

// Every notice the store sends, in order; the fixture clears it so a test sees only its own calls.
std::vector<GraphChange> g_notices;

void RecordNotice(GraphChange change) {
  g_notices.push_back(change);
}

class GraphStoreTest : public testing::FreshStateTest<ResetStateFloor> {
 protected:
  GraphStoreTest() {
    g_notices.clear();
    // Without buffers GraphOf returns null and the Graph, Trace and Sample helpers below would
    // dereference it, so this set-up must succeed.
    EXPECT_TRUE(SetUpGraphStore());
    // Installed after set-up, so the recorded notices come from the test body.
    SetGraphWindowNotice(RecordNotice);
  }

  // These helpers dereference GraphOf unchecked: use them only while the store is set up.
  static BlockGraph& Graph(int n) { return *GraphOf(n); }
  static const GraphTrace& Trace(int n, int trace) { return GraphOf(n)->Traces[trace]; }
  static std::int32_t Sample(int n, int trace, int index) {
    return GraphOf(n)->Traces[trace].Samples[index];
  }

  // Block n present with the temperatures of its last status reply.
  static void SetTemperatures(int n, const char* block, const char* sample, const char* lid) {
    // Only present blocks are sampled; the texts of an absent block are ignored, as block 3 shows
    // further down.
    Block(n).Present = 1;
    CopyToField(StatusTexts(n).BlockTempText, block);
    CopyToField(StatusTexts(n).SampleTempText, sample);
    CopyToField(StatusTexts(n).LidTempText, lid);
  }
};

// The loop starts at 0, so the spare buffer of table entry 0 is checked too.
TEST_F(GraphStoreTest, StartUpStateOfEveryBuffer) {
  ASSERT_TRUE(GraphStoreReady());
  ASSERT_NE(GraphPoints(), nullptr);
  for (int n = 0; n <= kMaxBlocks; ++n) {
    SCOPED_TRACE(n);
    const GraphHeader& header = Graph(n).Header;
    EXPECT_EQ(std::vector<int>(std::begin(header.Visible), std::end(header.Visible)),
              (std::vector<int>{1, 0, 0, 0, 1}));
    EXPECT_EQ(header.Latest, 0);
    EXPECT_EQ(header.HoldOffset, 0);
    EXPECT_EQ(header.Hold, 0);
    EXPECT_EQ(header.Zoom, 1);
    EXPECT_EQ(header.MinutesBack, 0);
    for (int trace = 0; trace < kGraphTraces; ++trace) {
      SCOPED_TRACE(trace);
      EXPECT_EQ(Trace(n, trace).Position, 0);
      EXPECT_EQ(Trace(n, trace).Page, 0);
    }
    // The first page of traces 0 to 3 lies below the plot; trace 4 lies
    // lower still, all through.
    for (const int index : {0, kGraphPageSamples - 1}) {
      EXPECT_EQ(Sample(n, kTraceBlock, index), kGraphNoSample);
      EXPECT_EQ(Sample(n, kTraceUnused, index), kGraphNoSample);
    }
    // Trace 4 is checked at the start, at the first sample of page 2 and at the very end.
    for (const int index : {0, kGraphPageSamples, kGraphSamples - 1}) {
      EXPECT_EQ(Sample(n, kTraceBlockSecond, index), kGraphNoSampleAtStartUp);
    }
    EXPECT_EQ(GraphChannelOf(n).SampleCount, 0);
    EXPECT_EQ(GraphChannelOf(n).GradientDisplay, 0);
  }
  // Entries past the table and negative ones give null, not a buffer.
  EXPECT_EQ(GraphOf(kMaxBlocks + 1), nullptr);
  EXPECT_EQ(GraphOf(-1), nullptr);
}

// Fails the allocation whose number (from 1) is g_fail_at.
int g_allocations = 0;
int g_fail_at = 0;
// Counts every call, so fail_at 5 lets four allocations through and hands null to the fifth; the
// counter must be reset before each set-up.
void* FailingAllocator(std::size_t bytes) {
  return ++g_allocations == g_fail_at ? nullptr : AllocateGraphMemory(bytes);
}

TEST_F(GraphStoreTest, AFailedAllocationShowsItsNumberAndLeavesGraphsOff) {
  struct Case {
    int fail_at;
    std::string message;
  };
  // The numbering follows the allocation order: calls 1 to 9 are the nine buffers, entry 0's
  // first, and call 10 is the point buffer.
  const Case cases[] = {
      {1, "No Memory Error# 12"},   // the spare buffer
      {5, "No Memory Error# 12"},   // a block's buffer
      {9, "No Memory Error# 12"},   // block 8's buffer
      {10, "No Memory Error# 13"},  // the point buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_at);
    ScopedMessageCapture messages;
    g_allocations = 0;
    g_fail_at = c.fail_at;
    // The fixture already set the store up; a failed second set-up must still leave no buffers, as
    // the checks below show.
    EXPECT_FALSE(SetUpGraphStore(FailingAllocator));
    ASSERT_EQ(messages.Messages().size(), 1U);
    EXPECT_EQ(messages.LastText(), c.message);
    EXPECT_FALSE(GraphStoreReady());
    EXPECT_EQ(GraphOf(1), nullptr);
    EXPECT_EQ(GraphPoints(), nullptr);
    // Nothing is sampled or reset, and nothing breaks.
    SetTemperatures(1, "50.0", "40.0", "100.0");
    TakeGraphSample();
    ResetBlockGraph(1);
    EXPECT_EQ(AddGraphSample(1, kTraceBlock, 7), 0);
    EXPECT_EQ(GraphChannelOf(1).SampleCount, 0);
  }
}

// A freed store neither counts the sample nor notifies the window.
TEST_F(GraphStoreTest, FreedStoreTakesNoSamples) {
  FreeGraphStore();
  SetTemperatures(1, "50.0", "40.0", "100.0");
  TakeGraphSample();
  EXPECT_FALSE(GraphStoreReady());
  EXPECT_EQ(GraphChannelOf(1).SampleCount, 0);
  EXPECT_TRUE(g_notices.empty());
}

// A sample lands at Page times 465 plus Position, then Position advances and rolls into the next
// page at 465. With 464 samples stored the next lands at index 464, the last slot of page 0, and
// leaves Position 0 on page 1. The last sample, index 6509, sets Page to 14 and leaves Position at
// 464.
TEST_F(GraphStoreTest, AddSampleWalksPagesAndStopsAtTheEnd) {
  struct Case {
    int before;  // samples stored already
    std::int32_t index;
    std::int32_t position;
    std::int32_t page;
  };
  const Case cases[] = {
      {0, 0, 1, 0},
      {463, 463, 464, 0},
      {464, 464, 0, 1},  // the first page is full: the next one begins
      {465, 465, 1, 1},
      {13 * kGraphPageSamples - 1, 13 * kGraphPageSamples - 1, 0, 13},
      {kGraphSamples - 2, kGraphSamples - 2, 464, 13},
      {kGraphSamples - 1, kGraphSamples - 1, 464, 14},  // the last sample: full
      {kGraphSamples, 0, 464, 14},                      // full: nothing stored
      {kGraphSamples + 3, 0, 464, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // Each case starts from an emptied trace so its count of samples alone sets the indexes.
    ResetBlockGraph(3);
    for (int i = 0; i < c.before; ++i) {
      // Values i % 100 make the full trace predictable: index 6509 holds 9.
      AddGraphSample(3, kTraceLid, i % 100);
    }
    EXPECT_EQ(AddGraphSample(3, kTraceLid, -33), c.index);
    EXPECT_EQ(Trace(3, kTraceLid).Position, c.position);
    EXPECT_EQ(Trace(3, kTraceLid).Page, c.page);
    // When full, 0 is returned though index 0 is not written, so the contents are checked rather
    // than the return value.
    if (c.before < kGraphSamples) {
      EXPECT_EQ(Sample(3, kTraceLid, c.index), -33);
    } else {
      EXPECT_EQ(Sample(3, kTraceLid, 0), 0);
      EXPECT_EQ(Sample(3, kTraceLid, kGraphSamples - 1), (kGraphSamples - 1) % 100);
    }
    // Only the trace written moves.
    EXPECT_EQ(Trace(3, kTraceSample).Position, 0);
    EXPECT_EQ(Trace(4, kTraceLid).Position, 0);
  }
}

// Each text gains 0.5 and is cut towards zero: "-0.6" gives -0.1 and so 0, "25.49" gives 25.99 and
// so 25. A leading space and a plus sign are accepted, letters after the number ignored, and
// values past the int32 range saturate.
TEST_F(GraphStoreTest, TemperatureTexts) {
  struct Case {
    const char* text;
    std::int32_t degrees;
  };
  const Case cases[] = {
      {"25.3", 25},
      {"25.5", 26},
      {"25.49", 25},
      {"-5.0", -4},  // -4.5 cut towards zero
      {"-5.6", -5},
      {"-1.6", -1},
      {"-0.6", 0},
      {"-0.4", 0},
      {"", 0},
      {"abc", 0},
      {"nan", 0},
      {" +37.2", 37},
      {"95.0C", 95},  // the number the text starts with
      {"1e30", std::numeric_limits<std::int32_t>::max()},
      {"-1e30", std::numeric_limits<std::int32_t>::min()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GraphTemperature(c.text), c.degrees) << '"' << c.text << '"';
  }
}

// Block 2's first tick: "60.4" gives 60 on traces 0 and 4, "55.5" gives 56 and "104.9" gives 105.
// Block 5's empty lid text stores 0. Two ticks send two kSampled notices, one per tick rather than
// one per block.
TEST_F(GraphStoreTest, SampleTakesEveryPresentBlocksTemperatures) {
  SetTemperatures(2, "60.4", "55.5", "104.9");
  SetTemperatures(5, "-5.0", "4.0", "");
  CopyToField(StatusTexts(3).BlockTempText, "70.0");  // not present
  TakeGraphSample();
  SetTemperatures(2, "61.0", "56.0", "105.0");
  TakeGraphSample();

  EXPECT_EQ(Sample(2, kTraceBlock, 0), 60);
  EXPECT_EQ(Sample(2, kTraceBlockSecond, 0), 60);
  EXPECT_EQ(Sample(2, kTraceSample, 0), 56);
  EXPECT_EQ(Sample(2, kTraceLid, 0), 105);
  EXPECT_EQ(Sample(2, kTraceBlock, 1), 61);
  // Latest is the index of the newest sample of trace 0, so 1 after two ticks.
  EXPECT_EQ(Graph(2).Header.Latest, 1);
  EXPECT_EQ(GraphChannelOf(2).SampleCount, 2);
  EXPECT_EQ(Trace(2, kTraceUnused).Position, 0);
  EXPECT_EQ(Sample(5, kTraceBlock, 0), -4);
  EXPECT_EQ(Sample(5, kTraceLid, 0), 0);
  EXPECT_EQ(Trace(3, kTraceBlock).Position, 0);
  EXPECT_EQ(GraphChannelOf(3).SampleCount, 0);
  EXPECT_EQ(g_notices, (std::vector<GraphChange>{GraphChange::kSampled, GraphChange::kSampled}));
}

// In probe mode trace 1 takes ProbeTempText (42) in place of the sample temperature; back in block
// mode it takes 55 again.
TEST_F(GraphStoreTest, ProbeModeSamplesTheProbe) {
  SetTemperatures(1, "60.0", "55.0", "100.0");
  CopyToField(StatusTexts(1).ProbeTempText, "42.0");
  Block(1).ControlMode = kControlProbe;
  TakeGraphSample();
  Block(1).ControlMode = kControlBlock;
  TakeGraphSample();
  EXPECT_EQ(Sample(1, kTraceSample, 0), 42);
  EXPECT_EQ(Sample(1, kTraceSample, 1), 55);
}

TEST_F(GraphStoreTest, GradientDisplayShowsTheSensorsUntilTheBlockIsLevel) {
  struct Step {
    std::uint8_t gradient_step;
    const char* sensor3;
    const char* sensor1;
    std::int32_t first;   // trace 0
    std::int32_t second;  // trace 4
    std::uint8_t display_after;
  };
  const Step steps[] = {
      {0, "70.0", "60.0", 50, 50, 0},  // no gradient: the block temperature twice
      {1, "70.0", "60.0", 70, 60, 1},
      {0, "70.0", "60.0", 70, 60, 1},  // the step is over but the block is not level
      {0, "67.0", "65.0", 67, 65, 1},  // two apart is not level
      {1, "65.4", "65.0", 65, 65, 1},  // level, but still a gradient step
      {0, "66.4", "65.0", 66, 65, 0},  // level: back to the block temperature
      {0, "70.0", "60.0", 50, 50, 0},
  };
  // Block temperature 50 is what traces 0 and 4 show whenever the display is off.
  SetTemperatures(6, "50.0", "40.0", "100.0");
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(index);
    Block(6).GradientStep = step.gradient_step;
    CopyToField(StatusTexts(6).Sensor3Text, step.sensor3);
    CopyToField(StatusTexts(6).Sensor1Text, step.sensor1);
    TakeGraphSample();
    EXPECT_EQ(Sample(6, kTraceBlock, index), step.first);
    EXPECT_EQ(Sample(6, kTraceBlockSecond, index), step.second);
    EXPECT_EQ(GraphChannelOf(6).GradientDisplay, step.display_after);
    ++index;
  }
}

// Two ticks leave Latest 1. While held each tick raises Latest and lowers HoldOffset by one, so
// their sum, the view's right end, stays 1 over three ticks.
TEST_F(GraphStoreTest, HoldKeepsTheViewWhileSamplesArrive) {
  SetTemperatures(1, "50.0", "40.0", "100.0");
  TakeGraphSample();
  TakeGraphSample();
  GraphHeader& header = Graph(1).Header;
  header.Hold = 1;
  const std::int32_t view = header.Latest + header.HoldOffset;
  for (int i = 0; i < 3; ++i) {
    TakeGraphSample();
  }
  EXPECT_EQ(header.Latest, 4);
  EXPECT_EQ(header.HoldOffset, -3);
  EXPECT_EQ(header.Latest + header.HoldOffset, view);
  // Released, the view follows the newest sample again.
  header.Hold = 0;
  // Released by hand the way ToggleGraphHold does it; the next tick then leaves HoldOffset at 0.
  header.HoldOffset = 0;
  TakeGraphSample();
  EXPECT_EQ(header.HoldOffset, 0);
  EXPECT_EQ(header.Latest, 5);
}

// Trace 0 is filled through AddGraphSample, which counts nothing. With trace 0 full a tick still
// stores the sample and lid temperatures, but moves neither Latest nor HoldOffset, counts nothing
// and writes nothing to trace 4.
TEST_F(GraphStoreTest, AFullBlockTraceStopsTheViewButNotTheOtherTraces) {
  SetTemperatures(1, "50.0", "40.0", "100.0");
  for (int i = 0; i < kGraphSamples; ++i) {
    AddGraphSample(1, kTraceBlock, 20);
  }
  GraphHeader& header = Graph(1).Header;
  header.Latest = kGraphSamples - 1;
  header.Hold = 1;
  TakeGraphSample();
  EXPECT_EQ(header.Latest, kGraphSamples - 1);
  EXPECT_EQ(header.HoldOffset, 0);
  EXPECT_EQ(GraphChannelOf(1).SampleCount, 0);
  EXPECT_EQ(Trace(1, kTraceBlockSecond).Position, 0);
  // Index 0 keeps the fill value 20: a full trace is not overwritten.
  EXPECT_EQ(Sample(1, kTraceBlock, 0), 20);
  EXPECT_EQ(Sample(1, kTraceSample, 0), 40);
  EXPECT_EQ(Sample(1, kTraceLid, 0), 100);
}

// 475 ticks take blocks 4 and 7 past the first page. Resetting block 4 empties the first page of
// all five traces to -100, trace 4 included, restores the view but keeps the visible traces; block
// 7 keeps Latest 474 and a count of 475.
TEST_F(GraphStoreTest, ResetEmptiesTheFirstPageAndTheView) {
  SetTemperatures(4, "50.0", "40.0", "100.0");
  SetTemperatures(7, "50.0", "40.0", "100.0");
  for (int i = 0; i < kGraphPageSamples + 10; ++i) {
    TakeGraphSample();
  }
  GraphHeader& header = Graph(4).Header;
  header.Visible[kTraceLid] = 1;
  header.Hold = 1;
  header.Zoom = 8;
  header.MinutesBack = 3;
  GraphChannelOf(4).GradientDisplay = 1;
  // Cleared so that only the reset's notice is seen.
  g_notices.clear();

  ResetBlockGraph(4);

  EXPECT_EQ(header.Latest, 0);
  EXPECT_EQ(header.HoldOffset, 0);
  EXPECT_EQ(header.Hold, 0);
  EXPECT_EQ(header.Zoom, 1);
  EXPECT_EQ(header.MinutesBack, 0);
  EXPECT_EQ(header.Visible[kTraceLid], 1);  // the user's choice of traces stays
  EXPECT_EQ(GraphChannelOf(4).SampleCount, 0);
  for (int trace = 0; trace < kGraphTraces; ++trace) {
    SCOPED_TRACE(trace);
    EXPECT_EQ(Trace(4, trace).Position, 0);
    EXPECT_EQ(Trace(4, trace).Page, 0);
    EXPECT_EQ(Sample(4, trace, 0), kGraphNoSample);
    EXPECT_EQ(Sample(4, trace, kGraphPageSamples - 1), kGraphNoSample);
  }
  // Past the first page the old samples stay; the view never reaches them
  // before new ones are written.
  EXPECT_EQ(Sample(4, kTraceBlock, kGraphPageSamples), 50);
  EXPECT_EQ(Graph(7).Header.Latest, kGraphPageSamples + 9);
  EXPECT_EQ(GraphChannelOf(7).SampleCount, kGraphPageSamples + 10);
  EXPECT_EQ(g_notices, std::vector<GraphChange>{GraphChange::kBlockReset});
}

}  // namespace
}  // namespace calvex
