/*
 * Checks UniRandom against first values computed separately and against a separately written ran1
 * reference, then checks that the seed selects the sequence and that values stay in [0, 1) with a
 * mean near 0.5.
 */
#include "utilities/OSWrappers/UniRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The generator written out again in the style of its first publication, on
// its own: a negative idum selects the sequence.
class Ran1Reference {
 public:
  explicit Ran1Reference(long idum) {
    // Callers pass minus the seed, so kC1 - idum adds the seed as UniRandom::Seed does; seed 5
    // gives idum -5 and ix1_ = 54778 before the first step.
    ix1_ = (kC1 - idum) % kM1;
    ix1_ = (kA1 * ix1_ + kC1) % kM1;
    ix2_ = ix1_ % kM2;
    ix1_ = (kA1 * ix1_ + kC1) % kM1;
    ix3_ = ix1_ % kM3;
    for (int j = 1; j <= 97; ++j) {
      ix1_ = (kA1 * ix1_ + kC1) % kM1;
      ix2_ = (kA2 * ix2_ + kC2) % kM2;
      r_[j] = (static_cast<double>(ix1_) + static_cast<double>(ix2_) * kR2) * kR1;
    }
  }

  double operator()() {
    ix1_ = (kA1 * ix1_ + kC1) % kM1;
    ix2_ = (kA2 * ix2_ + kC2) % kM2;
    ix3_ = (kA3 * ix3_ + kC3) % kM3;
    const long j = 1 + (97 * ix3_) / kM3;
    const double temp = r_[j];
    r_[j] = (static_cast<double>(ix1_) + static_cast<double>(ix2_) * kR2) * kR1;
    return temp;
  }

 private:
  static constexpr long kM1 = 259200, kA1 = 7141, kC1 = 54773;
  static constexpr long kM2 = 134456, kA2 = 8121, kC2 = 28411;
  static constexpr long kM3 = 243000, kA3 = 4561, kC3 = 51349;
  static constexpr double kR1 = 1.0 / kM1;
  static constexpr double kR2 = 1.0 / kM2;
  long ix1_, ix2_, ix3_;
  double r_[98] = {};
};

TEST(UniRandom, FirstValuesMatchValuesComputedSeparately) {
  // Computed separately from the recurrences, with doubles.
  struct Case {
    std::int64_t seed;
    double first[3];
  };
  const Case cases[] = {
      {0, {0.27427201522210765, 0.5690608566896821, 0.32530293731755466}},
      {12345, {0.14444817251588843, 0.5430696868019425, 0.5110078163277243}},
  };
  for (const Case& c : cases) {
    UniRandom random(c.seed);
    for (double expected : c.first) {
      EXPECT_DOUBLE_EQ(random.Next(), expected) << "seed " << c.seed;
    }
  }
}

TEST(UniRandom, FollowsThePublishedGenerator) {
  for (const long seed : {0L, 1L, 97L, 12345L, 259199L, 987654321L}) {
    UniRandom random(seed);
    // The reference takes a negative idum, so the seed is negated to select the same sequence; for
    // these seeds kC1 - idum stays positive.
    Ran1Reference reference(-seed);
    for (int i = 0; i < 5000; ++i) {
      // Exact equality holds because both sides evaluate the same double expression in the same
      // order.
      ASSERT_EQ(random.Next(), reference()) << "seed " << seed << ", value " << i;
    }
  }
}

TEST(UniRandom, SeedSelectsTheSequence) {
  auto first_values = [](UniRandom& random) {
    std::vector<double> values;
    for (int i = 0; i < 200; ++i) {
      values.push_back(random.Next());
    }
    return values;
  };
  UniRandom a(4711);
  const std::vector<double> sequence = first_values(a);

  // The sign of the seed does not matter, nor does a multiple of 259200.
  UniRandom negative(-4711);
  EXPECT_EQ(first_values(negative), sequence);
  // Seed reduces the magnitude modulo 259200, so adding three multiples of it leaves the starting
  // x1_ unchanged.
  UniRandom wrapped(4711 + 3 * 259200);
  EXPECT_EQ(first_values(wrapped), sequence);
  // Seeding again restarts the sequence.
  a.Seed(4711);
  EXPECT_EQ(first_values(a), sequence);
  UniRandom other(4712);
  EXPECT_NE(first_values(other), sequence);
}

TEST(UniRandom, ValuesStayInTheHalfOpenUnitRange) {
  // The most negative seed checks that its magnitude, 2^63, is taken without signed overflow.
  for (const std::int64_t seed : {std::int64_t{0}, std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max()}) {
    UniRandom random(seed);
    double sum = 0;
    constexpr int kDraws = 100000;
    for (int i = 0; i < kDraws; ++i) {
      const double value = random.Next();
      ASSERT_GE(value, 0.0);
      ASSERT_LT(value, 1.0);
      sum += value;
    }
    // The uniform mean is 0.5 with a standard error near 0.0009 over 100000 draws, so 0.01 leaves
    // a wide margin.
    EXPECT_NEAR(sum / kDraws, 0.5, 0.01) << "seed " << seed;
  }
}

}  // namespace
