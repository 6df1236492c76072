// Program texts from anywhere (as the run history keeps what was
// downloaded): expanded into the steps the engine runs, drawn as a setpoint
// line and measured against samples made from the same bytes. The list
// stays within its limit, every step is a real step number with a finite
// setpoint, the line's time never runs backwards, and the figures keep one
// entry per hold or gradient that samples reached.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "frontend/history/SetpointProfile.h"

using namespace calvex::history;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<ProfileStep> steps = ExpandProgram(text);
  if (steps.size() > kMaxProfileSteps) {
    std::abort();
  }
  for (const ProfileStep& step : steps) {
    if (step.step_number < 1 || !std::isfinite(step.Setpoint()) || step.hold_s < 0.0) {
      std::abort();
    }
  }
  const std::vector<ProfilePoint> line = ProfileLine(steps, 25.0);
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (!(line[i].t_s >= line[i - 1].t_s)) {
      std::abort();
    }
  }
  std::vector<StatusSample> samples;
  for (std::size_t i = 0; i < size && i < 256; ++i) {
    StatusSample sample;
    sample.elapsed_s = static_cast<double>(i);
    sample.step_number = data[i] % 8;
    sample.block_temp = static_cast<double>(data[i]) - 20.0;
    samples.push_back(sample);
  }
  const std::vector<StepFigures> figures = HoldFigures(steps, samples, 1);
  if (figures.size() > steps.size()) {
    std::abort();
  }
  return 0;
}
