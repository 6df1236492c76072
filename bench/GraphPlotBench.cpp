// Times one repaint of the graph window's plot with all five traces full
// (6510 samples each, 465 points drawn each at zoom 1), against the same
// repaint of an empty plot (no trace shown) in the same run:
//  - recorded into a display list by the window system, without drawing;
//  - recorded and then drawn by the Qt presenter's painter into an
//    offscreen image of the area's size.
// The goal for each full repaint is under 2 ms. Each figure is the best of
// several passes. Prints one JSON object.

#include <stdlib.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "bench/BestSeconds.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/GraphStore.h"
#include "frontend/status/GraphWindow.h"
#include "platform/qt/DisplayListPainter.h"
#include "platform/ui/Canvas.h"

namespace {

namespace ui = platform::ui;

constexpr int kPasses = 200;
constexpr int kRepeats = 7;
constexpr double kGoalMs = 2.0;
// The plot area of the templates, in pixels.
constexpr ui::Rect kArea{0, 0, 528, 318};
constexpr int kFullBlock = 1;
constexpr int kEmptyBlock = 2;

// Block 1's five traces full of a saw-tooth between 20 and 100 degrees,
// all shown; block 2 shows none.
void FillStore() {
  for (const int n : {kFullBlock, kEmptyBlock}) {
    calvex::Block(n).Present = 1;
  }
  calvex::BlockGraph& full = *calvex::GraphOf(kFullBlock);
  for (int trace = 0; trace < calvex::kGraphTraces; ++trace) {
    full.Header.Visible[trace] = 1;
    for (int i = 0; i < calvex::kGraphSamples; ++i) {
      full.Header.Latest = calvex::AddGraphSample(kFullBlock, trace, 20 + (i + 7 * trace) % 80);
    }
  }
  calvex::BlockGraph& empty = *calvex::GraphOf(kEmptyBlock);
  std::fill(std::begin(empty.Header.Visible), std::end(empty.Header.Visible), std::uint8_t{0});
}

ui::DisplayList Record(int block) {
  ui::DisplayList recorded;
  ui::Canvas canvas([&recorded](ui::DisplayList&& list) { recorded = std::move(list); });
  calvex::DrawGraphPlot(canvas, kArea, block, calvex::GraphLegend{});
  canvas.End();
  return recorded;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  calvex::ResetSettings();
  calvex::ResetBlockTable();
  if (!calvex::SetUpGraphStore()) {
    std::fprintf(stderr, "the graph buffers could not be had\n");
    return 1;
  }
  FillStore();

  std::size_t full_commands = 0;
  std::size_t empty_commands = 0;
  const double full_record_s =
      bench::BestSeconds(kPasses, kRepeats, [&] { full_commands = Record(kFullBlock).size(); });
  const double empty_record_s =
      bench::BestSeconds(kPasses, kRepeats, [&] { empty_commands = Record(kEmptyBlock).size(); });

  platform::qt::DisplayListPainter painter({});
  QImage image(kArea.Width(), kArea.Height(), QImage::Format_ARGB32_Premultiplied);
  auto draw = [&](int block) {
    const ui::DisplayList list = Record(block);
    QPainter on_image(&image);
    painter.Paint(on_image, list);
  };
  const double full_qt_s = bench::BestSeconds(kPasses, kRepeats, [&] { draw(kFullBlock); });
  const double empty_qt_s = bench::BestSeconds(kPasses, kRepeats, [&] { draw(kEmptyBlock); });
  calvex::FreeGraphStore();

  // The full plot adds one polyline for each of the five traces.
  if (full_commands != empty_commands + calvex::kGraphTraces) {
    std::fprintf(stderr, "the plots drew %zu and %zu commands\n", full_commands, empty_commands);
    return 1;
  }
  const double full_record_ms = full_record_s * 1e3;
  const double full_qt_ms = full_qt_s * 1e3;
  std::printf(
      "{\"benchmark\": \"graph_plot\", \"traces\": %d, \"points_per_trace\": %d, "
      "\"record_full_ms\": %.3f, \"record_empty_ms\": %.3f, \"record_ratio\": %.1f, "
      "\"qt_full_ms\": %.3f, \"qt_empty_ms\": %.3f, \"qt_ratio\": %.1f, \"goal_ms\": %.0f, "
      "\"within_goal\": %s}\n",
      calvex::kGraphTraces, calvex::kGraphPageSamples, full_record_ms, empty_record_s * 1e3,
      full_record_s / empty_record_s, full_qt_ms, empty_qt_s * 1e3, full_qt_s / empty_qt_s, kGoalMs,
      full_record_ms < kGoalMs && full_qt_ms < kGoalMs ? "true" : "false");
  return 0;
}
