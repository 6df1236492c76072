/*
 * Seed starts three linear congruential recurrences from the seed's magnitude and fills a 97-entry
 * table; Next advances all three and uses the third to choose a table entry, which it returns and
 * refills from the first two.
 */
#include "utilities/OSWrappers/UniRandom.h"

void UniRandom::Seed(std::int64_t seed) {
  // |seed| can exceed the signed range (for the most negative seed); only
  // its remainder matters.
  const std::uint64_t magnitude =
      seed < 0 ? 0 - static_cast<std::uint64_t>(seed) : static_cast<std::uint64_t>(seed);
  x1_ = (54773 + static_cast<std::int64_t>(magnitude % 259200)) % 259200;
  StepFirst();
  x2_ = x1_ % 134456;
  StepFirst();
  x3_ = x1_ % 243000;
  for (std::int64_t j = 1; j <= kTableSize; ++j) {
    StepFirst();
    StepSecond();
    table_[static_cast<std::size_t>(j)] = TableValue();
  }
}

double UniRandom::Next() {
  StepFirst();
  StepSecond();
  StepThird();
  // x3_ stays below 243000, so j runs from 1 (x3_ 0) to 97 (x3_ 242999) and entry 0 is never read.
  const auto j = static_cast<std::size_t>(1 + (kTableSize * x3_) / 243000);
  const double value = table_[j];
  table_[j] = TableValue();
  return value;
}

double UniRandom::TableValue() const {
  return (static_cast<double>(x1_) + static_cast<double>(x2_) * (1.0 / 134456)) * (1.0 / 259200);
}
