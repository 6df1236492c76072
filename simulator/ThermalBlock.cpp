#include "simulator/ThermalBlock.h"

#include <algorithm>
#include <cmath>

namespace {

// How fast the block closes the gap to its drive, per second, before the
// heating and cooling limits cut in. With 1.5 a column settles to within a
// tenth of a degree about two seconds after its ramp ends.
constexpr double kBlockGain = 1.5;
// An idle block, or a lid that is off, drifts to ambient with these time
// constants.
constexpr double kBlockDrift_s = 90.0;
constexpr double kLidDrift_s = 150.0;
constexpr double kLidGain = 0.5;
constexpr double kLidHeatRate = 1.0;
constexpr double kLidCoolRate = 0.3;
constexpr double kSettled = 0.001;

}  // namespace

ThermalBlock::ThermalBlock() {
  column_.fill(kAmbient);
}

void ThermalBlock::Step(const Drive& drive, double dt_s) {
  for (std::size_t i = 0; i < column_.size(); ++i) {
    double change = 0.0;
    if (drive.block_on) {
      change =
          std::clamp(kBlockGain * (drive.column[i] - column_[i]), -kCoolRate, kHeatRate) * dt_s;
    } else {
      change = (kAmbient - column_[i]) * std::min(1.0, dt_s / kBlockDrift_s);
    }
    column_[i] += change;
  }
  sample_ += (BlockTemp() - sample_) * std::min(1.0, dt_s / sample_lag_s_);
  if (drive.lid_on) {
    lid_ += std::clamp(kLidGain * (drive.lid - lid_), -kLidCoolRate, kLidHeatRate) * dt_s;
  } else {
    lid_ += (kAmbient - lid_) * std::min(1.0, dt_s / kLidDrift_s);
  }
}

bool ThermalBlock::Settled(const Drive& drive) const {
  for (std::size_t i = 0; i < column_.size(); ++i) {
    const double target = drive.block_on ? drive.column[i] : kAmbient;
    if (std::fabs(target - column_[i]) > kSettled) {
      return false;
    }
  }
  const double lid_target = drive.lid_on ? drive.lid : kAmbient;
  return std::fabs(BlockTemp() - sample_) <= kSettled && std::fabs(lid_target - lid_) <= kSettled;
}

double ThermalBlock::BlockTemp() const {
  double sum = 0.0;
  for (const double t : column_) {
    sum += t;
  }
  return sum / kColumns;
}
