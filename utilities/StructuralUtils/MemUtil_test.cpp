/*
 * Checks MemUtil's byte helpers. Copy is tested for its count, its refusal of missing addresses,
 * and the first-to-last effect of an overlapping copy. Search is tested over a table of positions
 * near the limit n and over empty or missing inputs. ReverseByteOrder is tested for each accepted
 * size and for sizes left unchanged, and by reversing twice. The last test shows that reversal
 * puts a 32-bit number into network byte order on a little-endian host.
 */
#include "utilities/StructuralUtils/MemUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(MemUtilTest, CopyCopiesFirstToLastAndReturnsCount) {
  std::array<std::uint8_t, 5> to{};
  const std::array<std::uint8_t, 5> from = {1, 2, 3, 4, 5};
  EXPECT_EQ(MemUtil::Copy(to.data(), from.data(), 5), 5u);
  EXPECT_EQ(to, from);

  EXPECT_EQ(MemUtil::Copy(to.data(), nullptr, 0), 0u);
  EXPECT_EQ(MemUtil::Copy(nullptr, from.data(), 5), 0u);

  // Copying one byte up within the same buffer repeats the first byte,
  // which is what a first-to-last copy does.
  std::array<std::uint8_t, 5> overlap = {9, 2, 3, 4, 5};
  // Each byte is read only after the previous step wrote it, so the 9 spreads into all four later
  // slots.
  MemUtil::Copy(overlap.data() + 1, overlap.data(), 4);
  EXPECT_EQ(overlap, (std::array<std::uint8_t, 5>{9, 9, 9, 9, 9}));
}

struct SearchCase {
  const char* name;
  std::string buffer;  // the whole buffer; only the first n bytes are searched
  std::uint32_t n;
  std::string pattern;
  long expected;  // offset, or -1 for none
};

void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

class SearchTest : public ::testing::TestWithParam<SearchCase> {};

// The const overload is chosen because buffer.data() of a const vector is a const pointer.
TEST_P(SearchTest, FindsFirstWholeOccurrenceWithinN) {
  const SearchCase& c = GetParam();
  const std::vector<std::uint8_t> buffer = Bytes(c.buffer);
  const std::vector<std::uint8_t> pattern = Bytes(c.pattern);
  const std::uint8_t* found = MemUtil::Search(buffer.data(), c.n, pattern.data(),
                                              static_cast<std::uint32_t>(pattern.size()));
  if (c.expected < 0) {
    EXPECT_EQ(found, nullptr);
  } else {
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found - buffer.data(), c.expected);
  }
}

// ending_at_n: \r\n at offset 4 fits within n = 6, but with n = 5 it would need byte 5.
// repeated_prefix: the start at 0 fails on the third byte, and the start at 1 matches.
INSTANTIATE_TEST_SUITE_P(Cases, SearchTest,
                         ::testing::Values(SearchCase{"at_start", "PM_Sabc", 7, "PM_S", 0},
                                           SearchCase{"in_middle", "abPM_Ecd", 8, "PM_E", 2},
                                           SearchCase{"ending_at_n", "abcd\r\n", 6, "\r\n", 4},
                                           SearchCase{"would_run_past_n", "abcd\r\n", 5, "\r\n",
                                                      -1},
                                           SearchCase{"lies_past_n", "abcd\r\n", 4, "\r", -1},
                                           SearchCase{"first_of_several", "xaxa", 4, "a", 1},
                                           SearchCase{"one_byte_at_start", "\nabc", 4, "\n", 0},
                                           SearchCase{"repeated_prefix", "aaab", 4, "aab", 1},
                                           SearchCase{"absent", "abcdef", 6, "xyz", -1},
                                           SearchCase{"pattern_longer_than_n", "abc", 2, "abc", -1},
                                           SearchCase{"empty_buffer", "abc", 0, "a", -1},
                                           SearchCase{"empty_pattern", "abc", 3, "", -1}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(MemUtilTest, SearchWithoutBufferOrPatternFindsNothing) {
  const std::uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(MemUtil::Search(static_cast<const std::uint8_t*>(nullptr), 3, bytes, 1), nullptr);
  EXPECT_EQ(MemUtil::Search(bytes, 3, nullptr, 1), nullptr);
}

struct ReverseCase {
  const char* name;
  std::vector<std::uint8_t> value;
  std::vector<std::uint8_t> expected;
  int result;
};

void PrintTo(const ReverseCase& c, std::ostream* os) {
  *os << c.name;
}

class ReverseTest : public ::testing::TestWithParam<ReverseCase> {};

// The second call restores every case, including the sizes that return 0, since those are never
// touched.
TEST_P(ReverseTest, ReversesInPlaceAndTwiceRestores) {
  std::vector<std::uint8_t> value = GetParam().value;
  const auto size = static_cast<std::uint32_t>(value.size());
  EXPECT_EQ(MemUtil::ReverseByteOrder(value.data(), size), GetParam().result);
  EXPECT_EQ(value, GetParam().expected);
  MemUtil::ReverseByteOrder(value.data(), size);
  EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReverseTest,
    ::testing::Values(ReverseCase{"two", {0x12, 0x34}, {0x34, 0x12}, 1},
                      ReverseCase{"four", {1, 2, 3, 4}, {4, 3, 2, 1}, 1},
                      ReverseCase{"eight", {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}, 1},
                      ReverseCase{"one_unchanged", {7}, {7}, 0},
                      ReverseCase{"three_unchanged", {1, 2, 3}, {1, 2, 3}, 0},
                      ReverseCase{"six_unchanged", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(MemUtilTest, ReverseGivesNetworkOrderOfA32BitNumber) {
  if constexpr (std::endian::native != std::endian::little) {
    GTEST_SKIP() << "written for a little-endian host";
  }
  // On a little-endian host this value lies in memory as 0D 0C 0B 0A; after the reversal its bytes
  // run 0A 0B 0C 0D.
  std::uint32_t value = 0x0A0B0C0D;
  ASSERT_EQ(MemUtil::ReverseByteOrder(&value, sizeof value), 1);
  std::array<std::uint8_t, 4> bytes{};
  MemUtil::Copy(bytes.data(), &value, 4);
  // The reversed value lies most significant byte first.
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x0A, 0x0B, 0x0C, 0x0D}));
}

}  // namespace
