/*
 * Renders one run's report onto a fixed logical page of 1000 by 1414 units, then writes it as an
 * A4 PDF or as a PNG of that size. Draw lays out the header lines, the program text, the hold
 * figures and the events, and calls DrawChart for the temperature plot. Draw first derives the
 * steps: a single endless hold for instant incubation, otherwise the expanded program text.
 * DrawChart turns them into a setpoint profile and scales it and the samples into one shared axis
 * range. Both writers call Draw, so the layout is the same in either output.
 */
#include "frontend/report/RunReport.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "frontend/history/HistoryExport.h"
#include "frontend/history/SetpointProfile.h"

namespace calvex::history {

namespace {

// The page is drawn in these logical units, whatever it is painted on.
constexpr int kPageWidth = 1000;
constexpr int kPageHeight = 1414;

// Every piece of run data shown on the page passes through here, so it is decoded from the local
// 8-bit encoding.
QString Q(const std::string& text) {
  return QString::fromLocal8Bit(text.c_str());
}

// Callers pass seconds, dividing millisecond stamps by 1000 first; the 19-character local-time
// format plus its terminator fits in 32 bytes.
std::string When(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
  return text;
}

// The elapsed seconds of a sample: the engine's, else from the wall clock.
double Elapsed(const StatusSample& s, std::int64_t first_ms) {
  return s.elapsed_s.value_or(static_cast<double>(s.time_ms - first_ms) / 1000.0);
}

void DrawChart(QPainter& p, const QRect& area, const RunReportData& data,
               const std::vector<ProfileStep>& steps) {
  const std::vector<StatusSample>& samples = data.samples;
  // The first sample's wall clock is time 0 for samples that lack the engine's elapsed time; with
  // no samples it stays 0 and nothing uses it.
  const std::int64_t first_ms = samples.empty() ? 0 : samples.front().time_ms;
  // The profile's first ramp starts from the first block reading, or from 25 when there is none.
  double start_temp = 25.0;
  if (!samples.empty() && samples.front().block_temp) {
    start_temp = *samples.front().block_temp;
  }
  const std::vector<ProfilePoint> profile = ProfileLine(steps, start_temp);
  // Starting at 1 rather than 0 keeps the division in x from ever being by zero.
  double t_max = 1.0;
  double lo = std::numeric_limits<double>::max();
  double hi = std::numeric_limits<double>::lowest();
  const auto widen = [&](double t, std::optional<double> v) {
    t_max = std::max(t_max, t);
    if (v) {
      lo = std::min(lo, *v);
      hi = std::max(hi, *v);
    }
  };
  for (const StatusSample& s : samples) {
    const double t = Elapsed(s, first_ms);
    widen(t, s.block_temp);
    widen(t, s.sample_temp);
    widen(t, s.lid_temp);
  }
  for (const ProfilePoint& point : profile) {
    // Profile times are capped at the larger of the samples' span and 60 s, so a long program or
    // endless hold cannot stretch the axis past the recorded data; e.g. samples to 300 s with a
    // 3600 s program give an axis ending at 300.
    widen(std::min(point.t_s, std::max(t_max, 60.0)), point.setpoint);
  }
  // No value of any kind was seen, so a 0 to 100 scale is used.
  if (lo > hi) {
    lo = 0.0;
    hi = 100.0;
  }
  lo = std::floor(lo / 10.0) * 10.0;
  // Rounds outward to tens and keeps the span above zero for y: readings 23.4 to 95.2 give 20 to
  // 100, and a flat 37 gives 30 to 50.
  hi = std::ceil(hi / 10.0) * 10.0 + (hi - lo < 10.0 ? 10.0 : 0.0);
  // Times beyond t_max, such as capped profile points, land on the right edge.
  const auto x = [&](double t) { return area.left() + area.width() * std::min(t, t_max) / t_max; };
  const auto y = [&](double v) { return area.bottom() - area.height() * (v - lo) / (hi - lo); };

  p.setPen(QPen(Qt::black, 1));
  p.drawRect(area);
  QFont small = p.font();
  small.setPixelSize(11);
  p.setFont(small);
  // The small tolerance lets the top grid line be drawn despite rounding in the repeated
  // additions.
  for (double v = lo; v <= hi + 1e-9; v += 10.0) {
    p.setPen(QPen(QColor(220, 220, 220), 1));
    p.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
    p.setPen(Qt::black);
    p.drawText(QRectF(area.left() - 45, y(v) - 8, 40, 16), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(v, 'f', 0));
  }
  // The tick spacing follows the span: an axis of 900 s gets a label every 120 s.
  const double tick = t_max > 3600 ? 600 : t_max > 600 ? 120 : t_max > 120 ? 30 : 10;
  for (double t = 0; t <= t_max; t += tick) {
    p.drawText(QRectF(x(t) - 30, area.bottom() + 4, 60, 16), Qt::AlignCenter,
               QString::number(t, 'f', 0));
  }
  p.drawText(QRectF(area.left(), area.bottom() + 20, area.width(), 16), Qt::AlignCenter,
             "elapsed seconds (engine clock); degrees C");

  const auto series = [&](auto value, const QColor& color) {
    QPainterPath path;
    bool started = false;
    double last_s = 0.0;
    for (const StatusSample& s : samples) {
      const std::optional<double> v = value(s);
      const double elapsed_s = Elapsed(s, first_ms);
      // The status read after the end has the engine's clock back at 0: it
      // belongs to no time of the run, and would draw a line back to the
      // start.
      if (!v || *v < lo || *v > hi || (started && elapsed_s < last_s)) {
        continue;
      }
      last_s = elapsed_s;
      const QPointF point(x(elapsed_s), y(*v));
      if (started) {
        path.lineTo(point);
      } else {
        path.moveTo(point);
        started = true;
      }
    }
    p.setPen(QPen(color, 2));
    p.drawPath(path);
  };
  // Series are drawn lid, sample, block, so the block line ends up on top.
  series([](const StatusSample& s) { return s.lid_temp; }, QColor(230, 140, 0));
  series([](const StatusSample& s) { return s.sample_temp; }, QColor(30, 90, 220));
  series([](const StatusSample& s) { return s.block_temp; }, QColor(210, 30, 30));
  QPainterPath setpoints;
  for (std::size_t i = 0; i < profile.size(); ++i) {
    const QPointF point(x(profile[i].t_s), y(profile[i].setpoint));
    if (i == 0) {
      setpoints.moveTo(point);
    } else {
      setpoints.lineTo(point);
    }
  }
  p.setPen(QPen(Qt::black, 2, Qt::DashLine));
  p.drawPath(setpoints);

  const struct {
    const char* name;
    QColor color;
    Qt::PenStyle style;
  } legend[] = {{"setpoint (program)", Qt::black, Qt::DashLine},
                {"block", QColor(210, 30, 30), Qt::SolidLine},
                {"sample", QColor(30, 90, 220), Qt::SolidLine},
                {"lid", QColor(230, 140, 0), Qt::SolidLine}};
  // Legend entries sit 170 units apart along the chart's top edge.
  int lx = area.left() + 10;
  for (const auto& entry : legend) {
    p.setPen(QPen(entry.color, 2, entry.style));
    p.drawLine(lx, area.top() + 12, lx + 24, area.top() + 12);
    p.setPen(Qt::black);
    p.drawText(lx + 28, area.top() + 17, entry.name);
    lx += 170;
  }
}

void Draw(QPainter& p, const RunReportData& data) {
  const RunStart& r = data.run.start;
  std::vector<ProfileStep> steps;
  if (r.incubate) {
    ProfileStep hold;
    hold.step_number = 1;
    hold.target = r.incubate_temp;
    hold.endless = true;
    steps.push_back(hold);
  } else {
    steps = ExpandProgram(r.program_text);
  }
  // The fill covers the whole logical page, giving both outputs the same white background.
  p.fillRect(QRect(0, 0, kPageWidth, kPageHeight), Qt::white);
  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  p.setFont(font);
  QFont title = font;
  title.setPixelSize(22);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::black);
  const std::string name = r.incubate ? "Instant incubation " + FixedText(r.incubate_temp) + " C"
                                      : r.program;
  p.drawText(40, 50, Q("Run " + std::to_string(r.run_id) + ": " + name));
  p.setFont(font);
  std::string end = "still running";
  if (data.run.end_state) {
    end = EndStateText(*data.run.end_state);
    if (!data.run.end_codes.empty()) {
      end += ", codes " + data.run.end_codes;
    }
    if (data.run.end_time_ms) {
      end += ", " + When(*data.run.end_time_ms / 1000);
    }
  }
  const std::string lines[] = {
      "Block " + std::to_string(r.block) + " (" + r.label + "), unit " + std::to_string(r.unit) +
          ", run number " + std::to_string(r.run_number) + ", started from the " +
          RunSourceName(r.source),
      "User " + r.user + ", folder " + r.folder + ", control mode " +
          (r.control_mode == 0 ? "calculated" : r.control_mode == 2 ? "probe" : "block"),
      "Started " + When(r.start_time) + "; ended: " + end + "; " +
          std::to_string(data.samples.size()) + " statuses recorded",
  };
  int y = 76;
  for (const std::string& line : lines) {
    p.drawText(40, y, Q(line));
    y += 18;
  }
  // The 90-unit left margin leaves room for the value labels drawn 45 units left of the chart.
  DrawChart(p, QRect(90, 140, 870, 420), data, steps);

  // The program text on the left, the hold figures on the right.
  y = 610;
  QFont bold = font;
  bold.setBold(true);
  p.setFont(bold);
  p.drawText(40, y, "Program");
  p.drawText(330, y, "Holds: time to setpoint, overshoot, deviation while holding");
  p.setFont(font);
  int py = y + 20;
  std::string text = r.program_text;
  std::size_t at = 0;
  // Program lines stop at y 1000 and are cut to 38 characters so they stay left of the figures
  // column at 330.
  while (at < text.size() && py < 1000) {
    std::size_t end_line = text.find('\n', at);
    std::string line = text.substr(at, end_line == std::string::npos ? std::string::npos
                                                                     : end_line - at);
    // Removes the carriage return of a CRLF line end so it is not drawn.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    p.drawText(40, py, Q(line.substr(0, 38)));
    py += 16;
    at = end_line == std::string::npos ? text.size() : end_line + 1;
  }
  // The figures depend on the control mode as well as on the steps and samples.
  const std::vector<StepFigures> figures = HoldFigures(steps, data.samples, r.control_mode);
  int fy = y + 20;
  p.setFont(bold);
  const int cols[] = {330, 390, 440, 520, 610, 690, 780, 860};
  const char* heads[] = {"step", "pass", "setpoint", "reach s", "oversh.", "mean dev", "worst",
                         ""};
  // The cols, heads and cells arrays each hold exactly eight entries, one per column.
  for (int i = 0; i < 8; ++i) {
    p.drawText(cols[i], fy, heads[i]);
  }
  p.setFont(font);
  for (const StepFigures& f : figures) {
    fy += 16;
    if (fy > 1000) {
      p.drawText(330, fy, "...");
      break;
    }
    const std::string cells[] = {std::to_string(f.step.step_number),
                                 std::to_string(f.step.pass + 1),
                                 FixedText(f.step.Setpoint()),
                                 f.reach_s ? FixedText(f.reach_s, 0) : "never",
                                 FixedText(f.overshoot, 2),
                                 FixedText(f.mean_deviation, 2),
                                 FixedText(f.worst_deviation, 2),
                                 f.flagged ? "> 0.5 C" : ""};
    // Flagged rows are drawn in red, and the pen is reset to black afterwards for the next row.
    p.setPen(f.flagged ? QColor(200, 0, 0) : QColor(Qt::black));
    for (int i = 0; i < 8; ++i) {
      p.drawText(cols[i], fy, Q(cells[i]));
    }
    p.setPen(Qt::black);
  }
  // Events begin 30 units below whichever of the two columns ran longer.
  y = std::max(py, fy) + 30;
  p.setFont(bold);
  p.drawText(40, y, "Events");
  p.setFont(font);
  for (const RunEvent& e : data.events) {
    y += 16;
    // Events are cut off with "..." 30 units above the page's bottom edge.
    if (y > kPageHeight - 30) {
      p.drawText(40, y, "...");
      break;
    }
    p.drawText(40, y, Q(When(e.time_ms / 1000) + "  " + e.log + " " + std::to_string(e.code) +
                        "  " + e.text));
  }
}

}  // namespace

bool WriteReportPdf(const RunReportData& data, const std::string& path) {
  QPdfWriter pdf(QString::fromStdString(path));
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setResolution(120);
  pdf.setTitle(QString::fromStdString("Run " + std::to_string(data.run.start.run_id)));
  QPainter p;
  if (!p.begin(&pdf)) {
    return false;
  }
  // The window maps the fixed logical page onto the device page.
  p.setWindow(0, 0, kPageWidth, kPageHeight);
  const QRect page = p.viewport();
  // Taking the smaller ratio keeps the page's proportions, so it fits the device page anchored at
  // the top left.
  const double scale =
      std::min(page.width() / double(kPageWidth), page.height() / double(kPageHeight));
  p.setViewport(0, 0, int(kPageWidth * scale), int(kPageHeight * scale));
  Draw(p, data);
  // The result of end, not of begin, reports whether the PDF was finished.
  return p.end();
}

bool WriteReportPng(const RunReportData& data, const std::string& path) {
  // The image uses one pixel per logical unit, so no window or viewport mapping is needed.
  QImage image(kPageWidth, kPageHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  // Antialiasing is turned on only for the bitmap output.
  p.setRenderHint(QPainter::Antialiasing);
  Draw(p, data);
  p.end();
  return image.save(QString::fromStdString(path), "PNG");
}

}  // namespace calvex::history
