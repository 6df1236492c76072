/*
 * Checks the view rules on a BlockGraph held on the heap. IndexedGraph stores each sample's own
 * index in trace 0, so SampleOf tells which sample a point shows by inverting the scale: y is
 * bottom less 5 less twice the degrees.
 */
#include "frontend/state/GraphView.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>

namespace calvex {
namespace {

// Left edge 20, bottom 245: a point at x 20 sits on the plot's left edge.
constexpr PlotOrigin kOrigin{20, 245};

// A graph whose block trace holds its own index at every sample, so that a
// point's height tells which sample it shows.
std::unique_ptr<BlockGraph> IndexedGraph() {
  auto graph = std::make_unique<BlockGraph>();
  for (int k = 0; k < kGraphSamples; ++k) {
    graph->Traces[kTraceBlock].Samples[k] = k;
  }
  return graph;
}

// The sample a point was drawn from, read back from its height.
int SampleOf(const GraphPoint& point) {
  return (kOrigin.bottom - 5 - point.y) / 2;
}

TEST(GraphViewTest, ZoomStaysWithinOneToThirtyTwo) {
  struct Case {
    std::int32_t zoom;
    bool in_accepted;
    std::int32_t after_in;
    bool out_accepted;
    std::int32_t after_out;
  };
  const Case cases[] = {
      {1, false, 1, true, 2},
      {2, true, 1, true, 4},
      {16, true, 8, true, 32},
      {32, true, 16, false, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    GraphHeader in;
    in.Zoom = c.zoom;
    EXPECT_EQ(ZoomGraphIn(in), c.in_accepted);
    EXPECT_EQ(in.Zoom, c.after_in);
    GraphHeader out;
    out.Zoom = c.zoom;
    EXPECT_EQ(ZoomGraphOut(out), c.out_accepted);
    EXPECT_EQ(out.Zoom, c.after_out);
  }
}

// Accepted while MinutesBack is under 120 and Latest less 30 times the new MinutesBack is at least
// 465. For 1000 at 16: 1000 less 510 is 490, accepted; at 17, 1000 less 540 is 460, refused.
TEST(GraphViewTest, ScrollBackNeedsAPageBehindTheView) {
  struct Case {
    std::int32_t latest;
    std::int32_t minutes_back;
    bool accepted;
    std::int32_t after;
  };
  const Case cases[] = {
      {494, 0, false, 0},  // 464 behind the view after the step
      {495, 0, true, 1},   // 465
      {1000, 16, true, 17},
      {1000, 17, false, 17},
      {kGraphSamples - 1, 119, true, 120},
      {kGraphSamples - 1, 120, false, 120},  // the limit, with samples to spare
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.latest << " " << c.minutes_back);
    GraphHeader header;
    header.Latest = c.latest;
    header.MinutesBack = c.minutes_back;
    EXPECT_EQ(ScrollGraphBack(header), c.accepted);
    EXPECT_EQ(header.MinutesBack, c.after);
  }
}

TEST(GraphViewTest, ScrollForwardStopsAtTheNewestSamples) {
  GraphHeader header;
  header.MinutesBack = 1;
  EXPECT_TRUE(ScrollGraphForward(header));
  EXPECT_EQ(header.MinutesBack, 0);
  EXPECT_FALSE(ScrollGraphForward(header));
  EXPECT_EQ(header.MinutesBack, 0);
}

// The two lines after the toggle do by hand what each held tick does.
TEST(GraphViewTest, HoldOffJumpsBackToTheNewestSamples) {
  GraphHeader header;
  header.Latest = 600;
  ToggleGraphHold(header);
  EXPECT_EQ(header.Hold, 1);
  header.Latest += 7;  // seven samples arrive while held
  header.HoldOffset -= 7;
  EXPECT_EQ(GraphViewStart(header), 600);
  ToggleGraphHold(header);
  EXPECT_EQ(header.Hold, 0);
  EXPECT_EQ(header.HoldOffset, 0);
  EXPECT_EQ(GraphViewStart(header), 607);
}

// Full width at zoom 1: view start 1000 is past 465, so no shift; the first point is x 485 with
// sample 1000, the last x 21 with sample 536. At zoom 4, 1000/4 is 250, so the trace shifts 215
// right: 251 points from x 270 down to 20, cursor 250. A start below 0 is clamped to 0: one point
// at the left edge.
TEST(GraphViewTest, TracePointsAndCursor) {
  struct Case {
    const char* what;
    std::int32_t latest;
    std::int32_t zoom;
    std::int32_t minutes_back;
    std::int32_t hold_offset;
    int count;
    int first_x;
    int first_sample;
    int last_x;
    int last_sample;
    std::int32_t cursor;
  };
  const Case cases[] = {
      {"short trace ends at its newest sample", 100, 1, 0, 0, 101, 120, 100, 20, 0, 465},
      {"full width", 1000, 1, 0, 0, 465, 485, 1000, 21, 536, 465},
      {"zoom 2 fills the plot", 1000, 2, 0, 0, 465, 485, 1000, 21, 72, 465},
      {"zoom 4", 1000, 4, 0, 0, 251, 270, 1000, 20, 0, 250},
      {"zoom 4, short", 100, 4, 0, 0, 26, 45, 100, 20, 0, 116},
      {"zoom 32, the store full", kGraphSamples - 1, 32, 0, 0, 204, 223, 6509, 20, 13, 203},
      {"scrolled back two minutes", 1000, 1, 2, 0, 465, 485, 940, 21, 476, 465},
      {"held ten samples ago", 1000, 1, 0, -10, 465, 485, 990, 21, 526, 465},
      {"scrolled past the first sample", 10, 1, 1, 0, 1, 20, 0, 20, 0, 465},
  };
  const std::unique_ptr<BlockGraph> graph = IndexedGraph();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    graph->Header.Latest = c.latest;
    graph->Header.Zoom = c.zoom;
    graph->Header.MinutesBack = c.minutes_back;
    graph->Header.HoldOffset = c.hold_offset;
    std::array<GraphPoint, kPlotWidth> points{};
    const int count = GraphTracePoints(*graph, kTraceBlock, kOrigin, points);
    ASSERT_EQ(count, c.count);
    EXPECT_EQ(points[0].x, c.first_x);
    EXPECT_EQ(SampleOf(points[0]), c.first_sample);
    EXPECT_EQ(points[static_cast<std::size_t>(count - 1)].x, c.last_x);
    EXPECT_EQ(SampleOf(points[static_cast<std::size_t>(count - 1)]), c.last_sample);
    // One pixel apart, zoom samples apart.
    if (count > 1) {
      EXPECT_EQ(points[1].x, points[0].x - 1);
      EXPECT_EQ(SampleOf(points[1]), c.first_sample - c.zoom);
    }
    EXPECT_EQ(GraphCursorOffset(graph->Header), c.cursor);
  }
}

// Only samples 0 and 1 are drawn since Latest is 1. Sample 1, -100, lands 200 units past the zero
// line; sample 0, int32 max, is clamped to int32 min instead of overflowing.
TEST(GraphViewTest, SamplesOffTheScaleStayInRange) {
  const std::unique_ptr<BlockGraph> graph = IndexedGraph();
  graph->Traces[kTraceLid].Samples[0] = std::numeric_limits<std::int32_t>::max();
  graph->Traces[kTraceLid].Samples[1] = kGraphNoSample;
  graph->Header.Latest = 1;
  std::array<GraphPoint, kPlotWidth> points{};
  ASSERT_EQ(GraphTracePoints(*graph, kTraceLid, kOrigin, points), 2);
  EXPECT_EQ(points[0].y, kOrigin.bottom - 5 + 200);  // -100: below the plot
  EXPECT_EQ(points[1].y, std::numeric_limits<std::int32_t>::min());
}

}  // namespace
}  // namespace calvex
