/*
 * Checks the names MakeUniqueName writes: the scope prefix and an in-range number, rare repeats,
 * cutting to the buffer with a terminator, the random-to-number mapping, and whole names when
 * threads draw at once.
 */
#include "utilities/OSWrappers/MakeUniqueName.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "utilities/OSWrappers/TestWatchdog.h"

namespace {

// The number in a name of the given prefix, or -1 when the name is not of
// that form.
long long NumberIn(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) {
    return -1;
  }
  const std::string digits = name.substr(prefix.size());
  // Digits only, so a sign, a leftover '#' or any other byte marks the name malformed.
  if (digits.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  return std::stoll(digits);
}

TEST(MakeUniqueName, WritesThePrefixAndANumberFrom100) {
  struct Case {
    NameScope scope;
    const char* prefix;
  };
  const Case cases[] = {{NameScope::kGlobal, "Global\\"}, {NameScope::kLocal, "Local\\"}};
  for (const Case& c : cases) {
    std::set<long long> seen;
    // 2000 draws from 2147483548 values repeat about 2000 * 1999 / (2 * 2147483548) times, under
    // 0.001 on average, so allowing ten leaves ample room.
    constexpr int kNames = 2000;
    for (int i = 0; i < kNames; ++i) {
      std::array<char, kUniqueNameSize> name;
      // '#' is no digit, so any byte the call leaves unwritten before the terminator fails the
      // digit check.
      name.fill('#');
      ASSERT_EQ(MakeUniqueName(name, c.scope), 1u);
      const long long number = NumberIn(name.data(), c.prefix);
      ASSERT_GE(number, 100) << name.data();
      ASSERT_LE(number, 2147483647LL) << name.data();
      seen.insert(number);
    }
    // Repeats are possible but must be rare.
    EXPECT_GE(seen.size(), static_cast<std::size_t>(kNames - 10));
  }
}

TEST(MakeUniqueName, NumberMappingCoversTheWholeRange) {
  struct Case {
    double r;
    std::int64_t expected;
  };
  // The range holds 2147483548 numbers: 1e-9 gives 102.147, cut to 102; 0.5 gives 1073741774 +
  // 100; the largest double below 1 gives just under 2147483648, cut to the top.
  const Case cases[] = {
      {0.0, 100},
      {1e-9, 102},
      {0.5, 1073741874},
      {std::nextafter(1.0, 0.0), 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UniqueNameNumber(c.r), c.expected) << c.r;
  }
}

TEST(MakeUniqueName, NameIsCutToFitAndTerminated) {
  std::array<char, 5> small;
  small.fill('#');
  // snprintf keeps a byte for the terminator, so 4 of the 5 bytes take "Glob", and the call still
  // returns 1.
  EXPECT_EQ(MakeUniqueName(small, NameScope::kGlobal), 1u);
  EXPECT_STREQ(small.data(), "Glob");

  std::array<char, 1> tiny = {'#'};
  EXPECT_EQ(MakeUniqueName(tiny, NameScope::kLocal), 1u);
  EXPECT_EQ(tiny[0], '\0');

  EXPECT_EQ(MakeUniqueName(std::span<char>(), NameScope::kLocal), 0u);
}

TEST(MakeUniqueName, ThreadsMayDrawAtOnce) {
  calvex_test::Watchdog watchdog("concurrent names");
  constexpr int kThreads = 4;
  std::vector<std::vector<std::string>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&names, t] {
      for (int i = 0; i < 500; ++i) {
        // Zero-filled, so the text is terminated whatever the call writes.
        std::array<char, kUniqueNameSize> name{};
        MakeUniqueName(name, NameScope::kLocal);
        names[static_cast<std::size_t>(t)].push_back(name.data());
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const auto& list : names) {
    for (const std::string& name : list) {
      // A torn or mixed name from concurrent draws fails to parse, and NumberIn's -1 fails this
      // check.
      ASSERT_GE(NumberIn(name, "Local\\"), 100) << name;
    }
  }
}

}  // namespace
