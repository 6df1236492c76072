/*
 * Tests CircularFifo with GoogleTest by driving rings of capacity 8 or 10 into set index
 * positions, full, straight or wrapped across the buffer end. It then compares what Peek, Read,
 * Find and the error code report. Parameterised suites run one body over a table of cases.
 * Contents reads everything held through Peek, so it never moves the read index.
 */
#include "utilities/StructuralUtils/CircularFifo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Bytes rising by one from first, so a held range shows which write it came from; Counting(3, 10)
// is 3 to 12.
std::vector<std::uint8_t> Counting(std::uint8_t first, std::uint32_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

bool Write(CircularFifo& fifo, const std::vector<std::uint8_t>& bytes) {
  return fifo.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())) == 1;
}

// Everything the fifo holds, oldest first, without taking it.
std::vector<std::uint8_t> Contents(CircularFifo& fifo) {
  std::vector<std::uint8_t> bytes(fifo.Used());
  EXPECT_EQ(fifo.Peek(bytes.data(), fifo.Used()), 1);
  return bytes;
}

// A fifo of capacity 10 whose read and write indices both stand at 3 after
// a write that filled it: the held bytes 3..12 run across the buffer's end.
void FillAcrossTheEnd(CircularFifo& fifo) {
  // Write index 7; the skip then puts the read index at 3.
  ASSERT_TRUE(Write(fifo, Counting(0, 7)));
  ASSERT_EQ(fifo.Skip(3), 1);
  // 3 bytes land at offsets 7 to 9 and 3 at 0 to 2, so the write index is 3 and 4 + 6 = 10 bytes
  // are held.
  ASSERT_TRUE(Write(fifo, Counting(7, 6)));
}

void FillStraight(CircularFifo& fifo) {
  // Read index 0 and write index 10 differ, and Used answers 10 through the full flag.
  ASSERT_TRUE(Write(fifo, Counting(3, 10)));
}

enum class Emptying { kRead, kSkip, kReset };

struct FullCase {
  const char* name;
  std::function<void(CircularFifo&)> fill;
  Emptying emptying;
};

void PrintTo(const FullCase& c, std::ostream* os) {
  *os << c.name;
}

class FullRingTest : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullRingTest, StaysFullUntilBytesLeave) {
  CircularFifo fifo(10);
  GetParam().fill(fifo);
  EXPECT_EQ(fifo.Used(), 10u);
  EXPECT_EQ(fifo.FreeSpace(), 0u);
  EXPECT_EQ(Contents(fifo), Counting(3, 10));

  const std::uint8_t one = 0xEE;
  EXPECT_EQ(fifo.Write(&one, 1), 0);
  EXPECT_EQ(fifo.Error().Code(), CircularFifo::kNoRoom);
  EXPECT_EQ(fifo.Used(), 10u);
  EXPECT_EQ(Contents(fifo), Counting(3, 10));

  // Work that moves no bytes leaves it full.
  EXPECT_EQ(fifo.Write(nullptr, 0), 1);
  // Both return before reaching full_, which any skip of one or more bytes would clear.
  EXPECT_EQ(fifo.Skip(0), 1);
  EXPECT_EQ(fifo.Used(), 10u);

  std::vector<std::uint8_t> out(10);
  switch (GetParam().emptying) {
    case Emptying::kRead:
      EXPECT_EQ(fifo.Read(out.data(), 10), 1);
      EXPECT_EQ(out, Counting(3, 10));
      break;
    case Emptying::kSkip:
      EXPECT_EQ(fifo.Skip(10), 1);
      break;
    case Emptying::kReset:
      fifo.Reset();
      break;
  }
  EXPECT_EQ(fifo.Used(), 0u);
  EXPECT_EQ(fifo.FreeSpace(), 10u);

  // The emptied ring takes a full load again.
  EXPECT_TRUE(Write(fifo, Counting(50, 10)));
  EXPECT_EQ(Contents(fifo), Counting(50, 10));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullRingTest,
    ::testing::Values(FullCase{"straight_read", FillStraight, Emptying::kRead},
                      FullCase{"straight_skip", FillStraight, Emptying::kSkip},
                      FullCase{"straight_reset", FillStraight, Emptying::kReset},
                      FullCase{"wrapped_read", FillAcrossTheEnd, Emptying::kRead},
                      FullCase{"wrapped_skip", FillAcrossTheEnd, Emptying::kSkip},
                      FullCase{"wrapped_reset", FillAcrossTheEnd, Emptying::kReset}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(CircularFifoTest, PartlyReadFullRingCountsWhatIsLeft) {
  CircularFifo fifo(10);
  FillAcrossTheEnd(fifo);
  std::vector<std::uint8_t> out(4);
  // The read index moves from 3 to 7 and the write index stays 3, so Used is 10 - (7 - 3) = 6.
  ASSERT_EQ(fifo.Read(out.data(), 4), 1);
  EXPECT_EQ(out, Counting(3, 4));
  EXPECT_EQ(fifo.Used(), 6u);
  EXPECT_EQ(fifo.FreeSpace(), 4u);
  EXPECT_EQ(Contents(fifo), Counting(7, 6));
}

TEST(CircularFifoTest, WriteEndingAtTheBufferEndGoesOnAtTheStart) {
  CircularFifo fifo(10);
  ASSERT_TRUE(Write(fifo, Counting(0, 6)));
  ASSERT_EQ(fifo.Skip(6), 1);
  // This write ends exactly at the end of the buffer.
  ASSERT_TRUE(Write(fifo, Counting(6, 4)));
  EXPECT_EQ(fifo.Used(), 4u);
  // This one does not fit behind it and goes on at offset 0.
  ASSERT_TRUE(Write(fifo, Counting(10, 3)));
  // Write index 3 now lies below read index 6, giving 10 - 3 = 7.
  EXPECT_EQ(fifo.Used(), 7u);
  EXPECT_EQ(fifo.FreeSpace(), 3u);

  // A read that ends exactly at the end of the buffer, then one from the start.
  std::vector<std::uint8_t> out(4);
  ASSERT_EQ(fifo.Read(out.data(), 4), 1);
  EXPECT_EQ(out, Counting(6, 4));
  out.resize(3);
  // Nothing lies behind index 10, so all 3 bytes come from offsets 0 to 2 and the read index
  // becomes 3, equal to the write index.
  ASSERT_EQ(fifo.Read(out.data(), 3), 1);
  EXPECT_EQ(out, Counting(10, 3));
  EXPECT_EQ(fifo.Used(), 0u);
}

TEST(CircularFifoTest, ReadsAndPeeksSplitAcrossTheBufferEnd) {
  CircularFifo fifo(8);
  ASSERT_TRUE(Write(fifo, Counting(0, 6)));
  ASSERT_EQ(fifo.Skip(5), 1);
  ASSERT_TRUE(Write(fifo, Counting(6, 5)));  // 3 bytes at the end, 2 at the start
  std::vector<std::uint8_t> out(5);
  // From read index 5 the peek copies bytes 5 to 7 from the buffer's end and bytes 8 and 9 from
  // its start.
  ASSERT_EQ(fifo.Peek(out.data(), 5), 1);
  EXPECT_EQ(out, Counting(5, 5));
  ASSERT_EQ(fifo.Read(out.data(), 5), 1);
  EXPECT_EQ(out, Counting(5, 5));
  // The read moved the read index to 2, where only byte 10 remains.
  EXPECT_EQ(Contents(fifo), Counting(10, 1));
}

struct RefusalCase {
  const char* name;
  std::function<bool(CircularFifo&)> operation;  // true when it succeeded
  std::uint32_t code;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// A fifo of capacity 10 holding 6 bytes across the end of its buffer.
TEST_P(RefusalTest, RecordsCodeAndChangesNothing) {
  CircularFifo fifo(10);
  ASSERT_TRUE(Write(fifo, Counting(0, 8)));
  ASSERT_EQ(fifo.Skip(6), 1);
  // These go to offsets 8, 9, 0 and 1 with write index 2: 6 held and 4 free, so a 5-byte write and
  // every 7-byte request are refused.
  ASSERT_TRUE(Write(fifo, Counting(8, 4)));
  const std::vector<std::uint8_t> before = Contents(fifo);

  // operation gives true on success, so every case must give false.
  EXPECT_FALSE(GetParam().operation(fifo));
  EXPECT_EQ(fifo.Error().Code(), GetParam().code);
  EXPECT_EQ(fifo.Used(), 6u);
  EXPECT_EQ(Contents(fifo), before);
}

// Large enough for every request the refusal cases make.
std::uint8_t g_scratch[32];

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"read_more_than_held",
                    [](CircularFifo& f) { return f.Read(g_scratch, 7) == 1; },
                    CircularFifo::kTooFewBytes},
        RefusalCase{"peek_more_than_held",
                    [](CircularFifo& f) { return f.Peek(g_scratch, 7) == 1; },
                    CircularFifo::kTooFewBytes},
        RefusalCase{"skip_more_than_held", [](CircularFifo& f) { return f.Skip(7) == 1; },
                    CircularFifo::kTooFewBytes},
        RefusalCase{"write_more_than_free",
                    [](CircularFifo& f) { return f.Write(g_scratch, 5) == 1; },
                    CircularFifo::kNoRoom},
        RefusalCase{"read_into_nothing", [](CircularFifo& f) { return f.Read(nullptr, 1) == 1; },
                    CircularFifo::kTooFewBytes},
        RefusalCase{"write_from_nothing", [](CircularFifo& f) { return f.Write(nullptr, 1) == 1; },
                    CircularFifo::kTooFewBytes},
        RefusalCase{"find_longer_than_held",
                    [](CircularFifo& f) { return f.Find(g_scratch, 7) != -1; },
                    CircularFifo::kTooFewBytes},
        RefusalCase{"find_missing_pattern",
                    [](CircularFifo& f) { return f.Find(nullptr, 2) != -1; },
                    CircularFifo::kTooFewBytes}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(CircularFifoTest, ErrorTextNamesCodeFileAndLine) {
  CircularFifo fifo(2);
  EXPECT_EQ(fifo.Error().Code(), 0u);
  const std::uint8_t bytes[3] = {};
  // kNoRoom, which is 4, since 3 bytes exceed capacity 2.
  ASSERT_EQ(fifo.Write(bytes, 3), 0);
  // rfind from position 0 matches only at the start, so this checks the text begins with the code
  // and file name.
  EXPECT_EQ(std::string(fifo.Error().Text()).rfind("Error Code:4:CircularFifo.cpp ", 0), 0u)
      << fifo.Error().Text();
}

struct FindCase {
  const char* name;
  std::string pattern;
  std::int64_t expected;
};

void PrintTo(const FindCase& c, std::ostream* os) {
  *os << c.name;
}

class FindTest : public ::testing::TestWithParam<FindCase> {};

// The held bytes "ab\r\ncd" stand at offsets 6, 7, 0, 1, 2, 3 of an 8-byte
// buffer; offsets 4 and 5 still hold two stale 'x' that were read before.
TEST_P(FindTest, SearchesTheHeldBytesOnly) {
  CircularFifo fifo(8);
  ASSERT_TRUE(Write(fifo, Bytes("xxxxxx")));
  ASSERT_EQ(fifo.Skip(6), 1);
  // 'a' and 'b' go to offsets 6 and 7 and the other four to 0 to 3, leaving write index 4 and read
  // index 6.
  ASSERT_TRUE(Write(fifo, Bytes("ab\r\ncd")));
  // Clearing first makes the code check below depend on Find alone.
  fifo.Error().Clear();

  const std::vector<std::uint8_t> pattern = Bytes(GetParam().pattern);
  // Starts run from 0 to 6 - m, so "dx" would need a start at 5, and the stale 'x' at offsets 4
  // and 5 are never compared.
  EXPECT_EQ(fifo.Find(pattern.data(), static_cast<std::uint32_t>(pattern.size())),
            GetParam().expected);
  EXPECT_EQ(fifo.Error().Code(), 0u);
  EXPECT_EQ(fifo.Used(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindTest,
                         ::testing::Values(FindCase{"at_the_read_index", "ab", 0},
                                           FindCase{"across_the_buffer_end", "b\r", 1},
                                           FindCase{"after_the_buffer_end", "\r\n", 2},
                                           FindCase{"at_the_last_held_byte", "d", 5},
                                           FindCase{"all_held_bytes", "ab\r\ncd", 0},
                                           FindCase{"absent", "zz", -1},
                                           FindCase{"into_stale_bytes", "dx", -1},
                                           FindCase{"stale_bytes_only", "x", -1},
                                           FindCase{"empty_pattern", "", -1}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(CircularFifoTest, FindInAFullRing) {
  CircularFifo fifo(10);
  FillAcrossTheEnd(fifo);
  const std::uint8_t pattern[] = {9, 10, 11, 12};
  // Held byte k lies k - 3 after the oldest; 9 is at buffer offset 9 and 10 to 12 at 0 to 2, so
  // this match crosses the end.
  EXPECT_EQ(fifo.Find(pattern, 4), 6);
  const std::uint8_t wrapped[] = {6, 7, 8};
  EXPECT_EQ(fifo.Find(wrapped, 3), 3);
}

TEST(CircularFifoTest, ZeroLengthOperationsSucceedAndChangeNothing) {
  CircularFifo fifo(4);
  ASSERT_TRUE(Write(fifo, Bytes("ab")));
  EXPECT_EQ(fifo.Write(nullptr, 0), 1);
  // Peek returns on zero length before its null check, so Read and Peek accept nullptr here.
  EXPECT_EQ(fifo.Read(nullptr, 0), 1);
  EXPECT_EQ(fifo.Peek(nullptr, 0), 1);
  EXPECT_EQ(fifo.Skip(0), 1);
  EXPECT_EQ(Contents(fifo), Bytes("ab"));
}

TEST(CircularFifoTest, ZeroCapacityHoldsNothing) {
  CircularFifo fifo(0);
  EXPECT_EQ(fifo.Error().Code(), 0u);
  EXPECT_EQ(fifo.Used(), 0u);
  EXPECT_EQ(fifo.FreeSpace(), 0u);
  const std::uint8_t byte = 1;
  // Free space is 0, so the room check refuses even one byte.
  EXPECT_EQ(fifo.Write(&byte, 1), 0);
  EXPECT_EQ(fifo.Error().Code(), CircularFifo::kNoRoom);
  EXPECT_EQ(fifo.Write(&byte, 0), 1);
  EXPECT_EQ(fifo.Used(), 0u);
  // Used 0 is below the pattern length, so Find gives -1.
  EXPECT_EQ(fifo.Find(&byte, 1), -1);
}

}  // namespace
