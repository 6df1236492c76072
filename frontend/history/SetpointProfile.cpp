/*
 * Turns a program's text into the sequence of setpoint steps a run would pass through, with GOTO
 * loops unrolled. It then turns those steps into a time and temperature line, and measures how
 * closely recorded samples held each step. ExpandProgram cuts each line with CutLine, reads it
 * into a Step with ReadStep, and walks the steps with a program counter. ProfileLine and
 * HoldFigures both take ExpandProgram's output. HoldFigures matches samples to profile steps by
 * the step number the engine reported, reading the controlled temperature through ControlledTemp.
 */
#include "frontend/history/SetpointProfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace calvex::history {

namespace {

// A '\r' is also stripped at the back, so lines split on '\n' from CRLF text lose it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Leading '+' is removed because from_chars rejects it. Text after a number is ignored, so "95.0x"
// reads as 95.0. Empty, non-numeric, out-of-range, infinite or NaN text gives nullopt.
std::optional<double> ReadNumber(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// "WORD a, b, c;OPT x;OPT y;" cut into its arguments and its options.
struct StepLine {
  std::string word;
  std::vector<std::optional<double>> args;
  std::vector<std::pair<std::string, std::optional<double>>> options;
};

// Only the word is upper-cased. For example, "temp 95.0, 30;RATE 2.5;EXT 1" gives word TEMP, args
// {95, 30} and options {(RATE, 2.5), (EXT, 1)}. An option with no space after its name gets no
// value.
StepLine CutLine(std::string_view line) {
  StepLine cut;
  line = Trim(line);
  const std::size_t blank = line.find(' ');
  const std::string_view word = line.substr(0, blank);
  for (const char c : word) {
    cut.word += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  std::string_view rest = blank == std::string_view::npos ? std::string_view{} : line.substr(blank);
  const std::size_t semicolon = rest.find(';');
  std::string_view args = rest.substr(0, semicolon);
  rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
  // An empty or unreadable argument becomes nullopt, so later arguments keep their positions:
  // "1,,2" gives {1, none, 2}.
  while (!args.empty()) {
    const std::size_t comma = args.find(',');
    cut.args.push_back(ReadNumber(args.substr(0, comma)));
    args = comma == std::string_view::npos ? std::string_view{} : args.substr(comma + 1);
  }
  while (!Trim(rest).empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view option = Trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const std::size_t space = option.find(' ');
    std::string name(option.substr(0, space));
    cut.options.emplace_back(name, space == std::string_view::npos
                                       ? std::nullopt
                                       : ReadNumber(option.substr(space + 1)));
  }
  return cut;
}

// For a hold, a is the temperature. For a gradient, a and b are its two ends. For a ramp, a is the
// target and rate the rate. For GOTO, target and passes are its step number and repeat count.
struct Step {
  enum class Kind { kNone, kHold, kGradient, kRamp, kGoto } kind = Kind::kNone;
  double a = 0.0, b = 0.0, time_s = 0.0, rate = 0.0, inc = 0.0, ext = 0.0;
  int target = 0;
  int passes = 0;
};

// Gives the first option with this name that has a readable value, or 0. A missing RATE, INC or
// EXT therefore means 0.
double Option(const StepLine& line, const char* name) {
  for (const auto& [option, value] : line.options) {
    if (option == name && value) {
      return *value;
    }
  }
  return 0.0;
}

// An unknown word, or one missing a required argument, stays kNone. It still takes a step number
// but yields no profile step. GOTO's values are clamped to 0 through 1e6 before the int cast.
Step ReadStep(const StepLine& line) {
  Step step;
  const auto arg = [&](std::size_t i) -> std::optional<double> {
    return i < line.args.size() ? line.args[i] : std::nullopt;
  };
  if (line.word == "TEMP" && arg(0) && arg(1)) {
    step.kind = Step::Kind::kHold;
    step.a = *arg(0);
    step.time_s = *arg(1);
    step.rate = Option(line, "RATE");
    step.inc = Option(line, "INC");
    step.ext = Option(line, "EXT");
  } else if (line.word == "GRAD" && arg(0) && arg(1) && arg(2)) {
    step.kind = Step::Kind::kGradient;
    step.a = *arg(0);
    step.b = *arg(1);
    step.time_s = *arg(2);
    step.ext = Option(line, "EXT");
  } else if (line.word == "RAMP" && arg(0) && arg(1)) {
    step.kind = Step::Kind::kRamp;
    step.rate = *arg(0);
    step.a = *arg(1);
  } else if (line.word == "GOTO" && arg(0) && arg(1)) {
    step.kind = Step::Kind::kGoto;
    step.target = static_cast<int>(std::clamp(*arg(0), 0.0, 1e6));
    step.passes = static_cast<int>(std::clamp(*arg(1), 0.0, 1e6));
  }
  return step;
}

}  // namespace

// Blank lines are skipped, METHOD and LID lines are passed over, and END stops the reading. Step
// numbers are positions among the remaining lines, counted from 1.
std::vector<ProfileStep> ExpandProgram(std::string_view text) {
  // The step lines: everything after the METHOD and LID lines up to END.
  std::vector<Step> steps;
  std::size_t line_index = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty()) {
      continue;
    }
    const StepLine cut = CutLine(line);
    ++line_index;
    if (cut.word == "METHOD" || cut.word == "LID") {
      continue;
    }
    if (cut.word == "END") {
      break;
    }
    steps.push_back(ReadStep(cut));
  }
  std::vector<ProfileStep> out;
  // passes counts how often each step has been emitted. A loops_left of -1 marks a GOTO not yet
  // entered.
  std::vector<int> passes(steps.size(), 0);
  std::vector<int> loops_left(steps.size(), -1);
  std::size_t pc = 0;
  // kMaxProfileSteps bounds the output when loop counts are large or nested.
  while (pc < steps.size() && out.size() < kMaxProfileSteps) {
    const Step& step = steps[pc];
    const int number = static_cast<int>(pc) + 1;
    if (step.kind == Step::Kind::kGoto) {
      if (loops_left[pc] < 0) {
        loops_left[pc] = step.passes;
      }
      // Only a backward target is taken. With steps 1 TEMP, 2 TEMP, 3 GOTO 1,2, steps 1 and 2 are
      // emitted three times, with passes 0, 1 and 2, before the GOTO falls through.
      if (loops_left[pc] > 0 && step.target >= 1 && step.target < number) {
        --loops_left[pc];
        pc = static_cast<std::size_t>(step.target - 1);
      } else {
        loops_left[pc] = -1;  // an outer loop runs this one afresh
        ++pc;
      }
      continue;
    }
    if (step.kind != Step::Kind::kNone) {
      const int pass = passes[pc]++;
      ProfileStep p;
      p.step_number = number;
      p.pass = pass;
      p.rate = step.rate;
      if (step.kind == Step::Kind::kRamp) {
        p.kind = StepKind::kRamp;
        p.target = step.a;
      } else {
        p.kind = step.kind == Step::Kind::kHold ? StepKind::kHold : StepKind::kGradient;
        // INC and EXT grow with each pass. For example, TEMP 60,30;INC -0.5;EXT 2 on pass 2 gives
        // a target of 59 and a hold of 34 s. A hold never drops below 0.
        p.target = step.a + step.inc * pass;
        p.upper = step.b;
        // A time of zero or less holds for ever, so nothing after this step is reached and the
        // loop stops at 989.
        p.endless = step.time_s <= 0.0;
        p.hold_s = p.endless ? 0.0 : std::max(0.0, step.time_s + step.ext * pass);
      }
      out.push_back(p);
      if (p.endless) {
        break;
      }
    }
    ++pc;
  }
  return out;
}

// Each step adds a ramp point after |setpoint−temp|/rate. The rate falls back to nominal_rate and
// is floored at 0.01. Holds and gradients then add a flat segment of hold_s, or forever_s when
// endless. For example, a start of 25, a rate of 2 and TEMP 95,30 give points at 0, 35 and 65.
std::vector<ProfilePoint> ProfileLine(const std::vector<ProfileStep>& steps, double start_temp,
                                      double nominal_rate, double forever_s) {
  std::vector<ProfilePoint> points{{0.0, start_temp}};
  double t = 0.0;
  double temp = start_temp;
  for (const ProfileStep& step : steps) {
    const double setpoint = step.Setpoint();
    const double rate = step.rate > 0.0 ? step.rate : nominal_rate;
    t += std::abs(setpoint - temp) / std::max(rate, 0.01);
    temp = setpoint;
    points.push_back({t, temp});
    if (step.kind != StepKind::kRamp) {
      t += step.endless ? forever_s : step.hold_s;
      points.push_back({t, temp});
    }
  }
  return points;
}

// Control mode 0 reads the sample temperature, mode 2 the probe temperature, and any other mode
// the block temperature.
std::optional<double> ControlledTemp(const StatusSample& sample, int control_mode) {
  switch (control_mode) {
    case 0:
      return sample.sample_temp;
    case 2:
      return sample.probe_temp;
    default:
      return sample.block_temp;
  }
}

// next only moves forward, so a repeated step number maps to its next pass. With profile numbers
// 1,2,1,2 and reported numbers 1,1,2,2,1, the samples go to profile indices 0, 0, 1, 1 and 2. at
// stands in for elapsed time when a sample has none.
std::vector<StepFigures> HoldFigures(const std::vector<ProfileStep>& steps,
                                     const std::vector<StatusSample>& samples, int control_mode) {
  std::vector<StepFigures> figures;
  // Samples of each step in turn: a change of the reported step number
  // moves on to the next profile step with that number.
  std::size_t at = 0;
  std::size_t next = 0;
  std::optional<double> before;  // the temperature as the step began
  int current = -1;
  std::vector<std::pair<double, double>> points;  // elapsed, temperature
  const auto close = [&] {
    if (current < 0) {
      return;
    }
    const ProfileStep& step = steps[static_cast<std::size_t>(current)];
    // Ramps get no figures; their samples are only skipped.
    if (step.kind == StepKind::kRamp) {
      return;
    }
    StepFigures f;
    f.step = step;
    f.samples = points.size();
    f.entered_s = points.empty() ? 0.0 : points.front().first;
    const double setpoint = step.Setpoint();
    // A step approached from above counts overshoot downward.
    const double direction = before && *before > setpoint ? -1.0 : 1.0;
    std::size_t reached = points.size();
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (std::abs(points[i].second - setpoint) <= kDeviationLimit) {
        reached = i;
        break;
      }
    }
    if (reached < points.size()) {
      f.reach_s = points[reached].first - f.entered_s;
    } else if (!points.empty()) {
      // A block that never came within the limit still held somewhere: its
      // hold is taken from where it settled, the temperature it ended the
      // step at, so that the figures say how far off it held.
      const double settled = points.back().second;
      reached = 0;
      // This loop ends at the latest by the last point, which equals settled. reach_s stays empty
      // on this path.
      while (std::abs(points[reached].second - settled) > kDeviationLimit) {
        ++reached;
      }
    }
    if (reached < points.size()) {
      double sum = 0.0;
      double worst = 0.0;
      for (std::size_t i = reached; i < points.size(); ++i) {
        const double deviation = points[i].second - setpoint;
        sum += std::abs(deviation);
        worst = std::max(worst, std::abs(deviation));
        f.overshoot = std::max(f.overshoot, deviation * direction);
      }
      f.mean_deviation = sum / static_cast<double>(points.size() - reached);
      f.worst_deviation = worst;
    }
    // With no points, reach_s is empty, so the || never reads the unset worst_deviation.
    f.flagged = !f.reach_s || *f.worst_deviation > kDeviationLimit;
    figures.push_back(f);
  };
  for (const StatusSample& sample : samples) {
    const std::optional<double> temp = ControlledTemp(sample, control_mode);
    // Samples without a step or without the controlled temperature are skipped and do not advance
    // at.
    if (sample.step_number <= 0 || !temp) {
      continue;
    }
    if (current < 0 ||
        sample.step_number != steps[static_cast<std::size_t>(current)].step_number) {
      std::size_t found = next;
      while (found < steps.size() && steps[found].step_number != sample.step_number) {
        ++found;
      }
      if (found == steps.size()) {
        // The current step stays open, and its later samples still join it.
        continue;  // a step the program does not have: the engine went its own way
      }
      close();
      // The starting temperature is the last temperature of the previous step or, for the first
      // step, the first sample's own temperature.
      before = points.empty() ? before : std::optional<double>(points.back().second);
      if (!before) {
        before = temp;
      }
      points.clear();
      current = static_cast<int>(found);
      next = found + 1;
    }
    points.emplace_back(sample.elapsed_s.value_or(static_cast<double>(at)), *temp);
    ++at;
  }
  // The last step is closed here, since no step change follows it.
  close();
  return figures;
}

}  // namespace calvex::history
