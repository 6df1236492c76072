#pragma once

#include <array>
#include <cstdint>

// The random source behind unique object names: three linear congruential
// generators and a 97-entry shuffle table (the generator known as ran1 in
// the first edition of Numerical Recipes). Values lie in [0, 1). One object
// is not safe to use from several threads at once.
class UniRandom {
 public:
  explicit UniRandom(std::int64_t seed = 0) { Seed(seed); }

  // Starts the sequence that seed (taken without its sign) selects.
  void Seed(std::int64_t seed);

  // The next value, in [0, 1).
  double Next();

 private:
  static constexpr std::int64_t kTableSize = 97;

  void StepFirst() { x1_ = (7141 * x1_ + 54773) % 259200; }
  void StepSecond() { x2_ = (8121 * x2_ + 28411) % 134456; }
  void StepThird() { x3_ = (4561 * x3_ + 51349) % 243000; }
  double TableValue() const;

  std::int64_t x1_ = 0;
  std::int64_t x2_ = 0;
  std::int64_t x3_ = 0;
  // Entries 1 to 97; entry 0 is unused.
  std::array<double, kTableSize + 1> table_{};
};
