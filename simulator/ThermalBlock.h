#pragma once

#include <array>

// The temperatures of one sample block: its twelve columns, the sample in
// the wells, and the heated lid. The controller of the block (SimBlock) sets
// what each part drives towards; Step moves the temperatures by a short
// interval of simulated time.
class ThermalBlock {
 public:
  static constexpr int kColumns = 12;
  static constexpr double kAmbient = 22.0;
  static constexpr double kHeatRate = 3.0;  // fastest heating, degrees per second
  static constexpr double kCoolRate = 2.0;  // fastest cooling, degrees per second

  struct Drive {
    bool block_on = false;                  // off: the block drifts to ambient
    std::array<double, kColumns> column{};  // where each column is driven to
    bool lid_on = false;                    // off: the lid drifts to ambient
    double lid = kAmbient;                  // lid target when on
  };

  ThermalBlock();

  // The sample's time constant in seconds (vessel and volume).
  void SetSampleLag(double seconds) { sample_lag_s_ = seconds; }

  void Step(const Drive& drive, double dt_s);

  // True when another Step with the same drive would change nothing that
  // shows in one decimal: the model may then skip ahead in one go.
  bool Settled(const Drive& drive) const;

  double BlockTemp() const;  // mean of the columns
  double Column(int index) const { return column_[static_cast<std::size_t>(index)]; }
  double MiddleTemp() const { return (column_[5] + column_[6]) / 2.0; }
  double SampleTemp() const { return sample_; }
  double LidTemp() const { return lid_; }

 private:
  std::array<double, kColumns> column_{};
  double sample_ = kAmbient;
  double lid_ = kAmbient;
  double sample_lag_s_ = 5.0;
};
