#include "frontend/status/MainStatusText.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "frontend/state/BlockTable.h"

namespace calvex {

namespace {

// The number a status slot holds; 0 for a text that is no number.
double SlotNumber(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() ? 0.0 : value;
}

bool HasBits(int block, std::uint32_t bits) {
  return (StatusRegister(block) & bits) != 0;
}

bool IsPaused(int block) {
  return HasBits(block, kBsrActive) && HasBits(block, kBsrPaused);
}

// Paused or incubating, or no time left: the run holds without end.
bool HoldsForever(int block) {
  return IsPaused(block) || HasBits(block, kBsrIncubating) ||
         SlotNumber(FieldView(StatusTexts(block).TimeLeftText)) <= 0.0;
}

std::string ProgramNameUpToDot(int block) {
  const std::string_view name = FieldView(Block(block).ProgramName);
  return std::string(name.substr(0, name.find('.')));
}

// The temperature a step text holds the block at: "TEMP 4.0, 0" of a
// program's hold without end, "INCUBATE 37.0" of an instant incubation.
std::optional<double> HeldTemperatureOf(std::string_view step) {
  const std::size_t blank = step.find(' ');
  const std::string_view word = step.substr(0, blank);
  if (blank == std::string_view::npos ||
      (word != "TEMP" && word != "INCUBATE" && word != "INCUBATEHOT")) {
    return std::nullopt;
  }
  const std::string rest(step.substr(blank + 1));
  char* end = nullptr;
  const double degrees = std::strtod(rest.c_str(), &end);
  if (end == rest.c_str()) {
    return std::nullopt;
  }
  return degrees;
}

// A block holds without end: an instant incubation at the temperature it
// was started with, or a program's last step. The temperature the engine
// reports in its step comes first, since a program's hold has no incubate
// temperature of its own and one restored after a restart may be unknown.
std::optional<std::string> IncubatingText(int block) {
  const BlockInfo& info = Block(block);
  std::optional<double> degrees = HeldTemperatureOf(FieldView(StatusTexts(block).StepText));
  if (!degrees && info.IsIncubate != 0) {
    degrees = static_cast<double>(info.IncubateTemp);
  }
  if (!degrees) {
    return std::nullopt;
  }
  char text[40];
  std::snprintf(text, sizeof text, " Incubating at %3.1f%s", *degrees, kDegreesCelsius);
  return std::string(text);
}

}  // namespace

std::string ShownProgramName(int block) {
  return " " + ProgramNameUpToDot(block);
}

StatusLine StatusLineOf(int block) {
  const BlockInfo& info = Block(block);
  if (info.Aborted != 0) {
    return {" Program Aborted", kStatusRed};
  }
  if (HasBits(block, kBsrActive)) {
    if (HasBits(block, kBsrPaused)) {
      return {ShownProgramName(block) + " - Paused", kStatusGreen};
    }
    if (HasBits(block, kBsrIncubating)) {
      if (std::optional<std::string> text = IncubatingText(block)) {
        return {*text, kStatusGreen};
      }
    }
    return {ShownProgramName(block) + " - Active", kStatusGreen};
  }
  switch (info.EndState) {
    case kEndCompleted:
      return {"Program Completed- No Errors", kStatusBlue};
    case kEndCanceled:
      return {"Program Canceled", kStatusBlue};
    case kEndWithErrors:
      return {"Completed- With Errors", kStatusRed};
    default:
      return {" Block is Inactive", kStatusBlack};
  }
}

std::string ClockText(std::string_view seconds_text) {
  const double value = SlotNumber(seconds_text);
  // Whole seconds; a count beyond a year's worth cannot be a run's time.
  long seconds = value > 0.0 && value < 1.0e9 ? static_cast<long>(value) : 0L;
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds % 3600 / 60,
                seconds % 60);
  return text;
}

std::string TemperatureText(std::string_view reading) {
  if (reading.empty()) {
    return "";
  }
  reading.remove_suffix(1);
  return std::string(reading) + kDegreesCelsius;
}

std::string RemainingText(int block) {
  if (!IsBusy(block)) {
    return "00:00:00";
  }
  if (HoldsForever(block)) {
    return " Forever";
  }
  return ClockText(FieldView(StatusTexts(block).TimeLeftText));
}

std::string CycleFieldText(int block) {
  const StatusText& text = StatusTexts(block);
  const std::string_view cycle = FieldView(text.CycleText);
  if (SlotNumber(cycle) >= 2.0) {
    return std::string(cycle) + " of " + std::string(FieldView(text.TotalCyclesText));
  }
  return std::string(cycle);
}

std::string SampleFieldText(int block) {
  const BlockInfo& info = Block(block);
  const StatusText& text = StatusTexts(block);
  switch (info.ControlMode) {
    case kControlProbe:
      return TemperatureText(FieldView(text.ProbeTempText));
    case kControlCalculated:
      return IsIncubating(block) ? "" : TemperatureText(FieldView(text.SampleTempText));
    default:
      return "";
  }
}

std::string SampleLabelText(int block) {
  return Block(block).ControlMode == kControlProbe ? "Probe" : "Sample";
}

StatusLine StateWordOf(int block) {
  switch (DisplayState(block)) {
    case BlockState::kAborted:
      return {"Aborted", kStatusRed};
    case BlockState::kPaused:
      return {"Paused  ", kStatusGreen};
    case BlockState::kActive:
      return {"Active  ", kStatusGreen};
    case BlockState::kCompleted:
      return {"Completed", kStatusBlue};
    case BlockState::kCompletedWithErrors:
      return {"Completed", kStatusRed};
    case BlockState::kCanceled:
      return {"Canceled", kStatusBlue};
    default:
      return {"Inactive", kStatusBlack};
  }
}

std::string ProgramColumnText(int block) {
  if (IsIncubating(block)) {
    return "Incubating";
  }
  const std::string name = ProgramNameUpToDot(block);
  return name.empty() ? std::string(8, ' ') : name;
}

std::string RemainingColumnText(int block) {
  if (!IsBusy(block)) {
    return "00:00:00";
  }
  if (HoldsForever(block)) {
    return "Forever  ";
  }
  return ClockText(FieldView(StatusTexts(block).TimeLeftText));
}

std::string ElapsedColumnText(int block) {
  const std::string_view elapsed = FieldView(StatusTexts(block).ElapsedText);
  return ClockText(elapsed.substr(0, elapsed.find('.')));
}

}  // namespace calvex
