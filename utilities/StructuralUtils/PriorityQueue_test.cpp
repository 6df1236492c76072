/*
 * Tests PriorityQueue with GoogleTest. Parameterised cases check the head-to-tail order produced
 * by lists of priorities, and by RemoveAt at the head, middle and tail. Single tests cover refusal
 * when full or when given no entry, removal by sequence number, peeking with At, Clear, and
 * QueueEntry::Make. The Order helper also checks the backward links, the end links and Count
 * whenever it reads a queue, so every order assertion checks list consistency too.
 */
#include "utilities/StructuralUtils/PriorityQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<QueueEntry> MakeEntry(std::int32_t priority, std::uint32_t sequence_number) {
  // The first byte is the sequence number cut to 8 bits, so each test entry carries a two-byte
  // payload that Make copies.
  const std::uint8_t payload[] = {static_cast<std::uint8_t>(sequence_number), 0xAB};
  return QueueEntry::Make(priority, 0, payload, sizeof payload, sequence_number);
}

// Sequence numbers from head to tail, after checking that the backward links
// describe the same order and that the ends have no outer links.
std::vector<std::uint32_t> Order(const PriorityQueue& queue) {
  std::vector<std::uint32_t> forward;
  for (const QueueEntry* entry = queue.Head(); entry != nullptr; entry = entry->next.get()) {
    forward.push_back(entry->sequence_number);
  }
  std::vector<std::uint32_t> backward;
  for (const QueueEntry* entry = queue.Tail(); entry != nullptr; entry = entry->prev) {
    backward.push_back(entry->sequence_number);
  }
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward) << "backward links disagree with forward links";
  EXPECT_EQ(forward.size(), queue.Count());
  if (queue.Head() != nullptr) {
    EXPECT_EQ(queue.Head()->prev, nullptr);
    EXPECT_EQ(queue.Tail()->next, nullptr);
  } else {
    EXPECT_EQ(queue.Tail(), nullptr);
  }
  return forward;
}

// Inserts one entry per priority, numbered 0, 1, 2, ... in insertion order.
void InsertAll(PriorityQueue& queue, const std::vector<std::int32_t>& priorities) {
  std::uint32_t sequence_number = 0;
  for (const std::int32_t priority : priorities) {
    auto entry = MakeEntry(priority, sequence_number++);
    // An ASSERT in a void helper returns only from the helper, so the calling test carries on
    // after a failed insert.
    ASSERT_EQ(queue.Insert(entry), PriorityQueue::kInserted);
    // A successful Insert moves the entry out of the caller's pointer.
    EXPECT_EQ(entry, nullptr);
  }
}

struct OrderCase {
  const char* name;
  std::vector<std::int32_t> priorities;
  std::vector<std::uint32_t> expected;  // sequence numbers, head first
};

// Lets GoogleTest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name;
}

class PriorityOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PriorityOrderTest, HighestFirstEqualInInsertionOrder) {
  PriorityQueue queue(16);
  InsertAll(queue, GetParam().priorities);
  EXPECT_EQ(Order(queue), GetParam().expected);
}

// Trace of the first case {1,5,5,3}: entry 0 is the head, entry 1 (priority 5) goes before it,
// entry 2 goes behind its equal, and entry 3 (priority 3) goes before 0, giving 1,2,3,0. In the
// last case, 7 becomes the head and the final 5 walks past 2, 0 and 1 to the tail.
INSTANTIATE_TEST_SUITE_P(
    Cases, PriorityOrderTest,
    ::testing::Values(OrderCase{"one_five_five_three", {1, 5, 5, 3}, {1, 2, 3, 0}},
                      OrderCase{"nine_after_one", {1, 9}, {1, 0}},
                      OrderCase{"all_equal", {4, 4, 4, 4}, {0, 1, 2, 3}},
                      OrderCase{"rising", {1, 2, 3}, {2, 1, 0}},
                      OrderCase{"falling", {3, 2, 1}, {0, 1, 2}},
                      OrderCase{"signed", {-1, 0, -5, 2, INT32_MIN, INT32_MAX}, {5, 3, 1, 0, 2, 4}},
                      OrderCase{"new_head_between_equals", {5, 5, 7, 5}, {2, 0, 1, 3}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(PriorityQueueTest, RefusesEntryWhenFullAndLeavesItWithCaller) {
  PriorityQueue queue(16);
  for (std::uint32_t i = 0; i < 16; ++i) {
    auto entry = MakeEntry(0, i);
    ASSERT_EQ(queue.Insert(entry), PriorityQueue::kInserted) << "entry " << i;
  }
  // Priority 100 would become the head, so the refusal can only come from the count.
  auto seventeenth = MakeEntry(100, 16);
  EXPECT_EQ(queue.Insert(seventeenth), PriorityQueue::kFull);
  ASSERT_NE(seventeenth, nullptr);
  EXPECT_EQ(seventeenth->sequence_number, 16u);
  EXPECT_EQ(queue.Count(), 16u);
  EXPECT_EQ(queue.Head()->sequence_number, 0u);

  // Once an entry has left, the refused one can be offered again.
  EXPECT_NE(queue.RemoveAt(0), nullptr);
  // With 15 entries left the count is below capacity, and priority 100 puts this entry ahead of
  // every priority 0 entry.
  EXPECT_EQ(queue.Insert(seventeenth), PriorityQueue::kInserted);
  EXPECT_EQ(queue.Head()->sequence_number, 16u);
}

TEST(PriorityQueueTest, RefusesMissingEntry) {
  PriorityQueue queue(4);
  std::unique_ptr<QueueEntry> none;
  EXPECT_EQ(queue.Insert(none), PriorityQueue::kNoEntry);
  EXPECT_EQ(queue.Count(), 0u);
}

TEST(PriorityQueueTest, ZeroCapacityRefusesEverything) {
  PriorityQueue queue(0);
  auto entry = MakeEntry(1, 1);
  EXPECT_EQ(queue.Insert(entry), PriorityQueue::kFull);
  EXPECT_NE(entry, nullptr);
}

struct RemoveCase {
  const char* name;
  std::uint32_t index;
  std::uint32_t removed;                 // sequence number taken out
  std::vector<std::uint32_t> remaining;  // head first
};

void PrintTo(const RemoveCase& c, std::ostream* os) {
  *os << c.name;
}

class RemoveAtTest : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveAtTest, UnlinksAndKeepsEndsRight) {
  PriorityQueue queue(8);
  // These priorities already fall, so position and sequence number coincide: index i holds entry
  // i.
  InsertAll(queue, {4, 3, 2, 1});
  auto removed = queue.RemoveAt(GetParam().index);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->sequence_number, GetParam().removed);
  // Unlink clears prev, and moving next back into the list leaves it empty.
  EXPECT_EQ(removed->next, nullptr);
  EXPECT_EQ(removed->prev, nullptr);
  EXPECT_EQ(Order(queue), GetParam().remaining);
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoveAtTest,
                         ::testing::Values(RemoveCase{"head", 0, 0, {1, 2, 3}},
                                           RemoveCase{"middle", 2, 2, {0, 1, 3}},
                                           RemoveCase{"tail", 3, 3, {0, 1, 2}}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(PriorityQueueTest, RemovingTheOnlyEntryEmptiesTheQueue) {
  PriorityQueue queue(4);
  InsertAll(queue, {7});
  // The only entry is both head and tail, so Unlink empties head_ and sets tail_ to the entry's
  // null prev.
  EXPECT_NE(queue.RemoveBySequenceNumber(0), nullptr);
  EXPECT_EQ(queue.Head(), nullptr);
  EXPECT_EQ(queue.Tail(), nullptr);
  EXPECT_EQ(queue.Count(), 0u);
  // The emptied queue links new entries as from new.
  InsertAll(queue, {1, 2});
  // InsertAll numbers from 0 again, so entry 1 (priority 2) leads.
  EXPECT_EQ(Order(queue), (std::vector<std::uint32_t>{1, 0}));
}

TEST(PriorityQueueTest, RemoveAtPastTheEndGivesNone) {
  PriorityQueue queue(4);
  EXPECT_EQ(queue.RemoveAt(0), nullptr);
  InsertAll(queue, {1, 2});
  // Index 2 equals Count, so At walks off the tail and returns null, and nothing is unlinked.
  EXPECT_EQ(queue.RemoveAt(2), nullptr);
  EXPECT_EQ(queue.At(2), nullptr);
  EXPECT_EQ(queue.Count(), 2u);
}

TEST(PriorityQueueTest, RemoveBySequenceNumber) {
  PriorityQueue queue(8);
  InsertAll(queue, {1, 2, 3});

  // A number that is not queued changes nothing.
  EXPECT_EQ(queue.RemoveBySequenceNumber(42), nullptr);
  EXPECT_EQ(Order(queue), (std::vector<std::uint32_t>{2, 1, 0}));

  auto removed = queue.RemoveBySequenceNumber(1);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->priority, 2);
  EXPECT_EQ(Order(queue), (std::vector<std::uint32_t>{2, 0}));
}

TEST(PriorityQueueTest, RemoveBySequenceNumberTakesTheFirstOfEqualNumbers) {
  PriorityQueue queue(8);
  // Both entries share sequence number 9; the priority 5 one sits in front, so the search from the
  // head finds it first.
  auto low = MakeEntry(1, 9);
  auto high = MakeEntry(5, 9);
  ASSERT_EQ(queue.Insert(low), PriorityQueue::kInserted);
  ASSERT_EQ(queue.Insert(high), PriorityQueue::kInserted);
  auto removed = queue.RemoveBySequenceNumber(9);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->priority, 5);
  EXPECT_EQ(queue.Head()->priority, 1);
}

TEST(PriorityQueueTest, AtLooksWithoutUnlinking) {
  PriorityQueue queue(4);
  // The order is 1 (priority 3), 2, 0, so index 1 holds sequence number 2.
  InsertAll(queue, {1, 3, 2});
  ASSERT_NE(queue.At(1), nullptr);
  EXPECT_EQ(queue.At(1)->sequence_number, 2u);
  EXPECT_EQ(queue.Count(), 3u);
}

TEST(PriorityQueueTest, ClearFreesEveryEntryAndQueueStaysUsable) {
  PriorityQueue queue(16);
  InsertAll(queue, {1, 2, 3, 4, 5});
  EXPECT_EQ(queue.Clear(), 1);
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_EQ(queue.Head(), nullptr);
  EXPECT_EQ(queue.Tail(), nullptr);
  InsertAll(queue, {3});
  EXPECT_EQ(Order(queue), (std::vector<std::uint32_t>{0}));
}

TEST(QueueEntryTest, PayloadIsACopyOwnedByTheEntry) {
  std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
  auto entry = QueueEntry::Make(3, 1, bytes.data(), 4, 77);
  // Overwriting the source after Make shows that the entry holds its own bytes.
  bytes.assign(4, 0);
  ASSERT_NE(entry->payload, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(entry->payload.get(), entry->payload.get() + 4),
            (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(entry->payload_length, 4u);
  EXPECT_EQ(entry->priority, 3);
  EXPECT_EQ(entry->acknowledgement_required, 1u);
  EXPECT_EQ(entry->retries, 0u);
  EXPECT_EQ(entry->sequence_number, 77u);

  // A null payload with length 10 still gives no buffer and a length of 0.
  auto empty = QueueEntry::Make(0, 0, nullptr, 10, 1);
  EXPECT_EQ(empty->payload, nullptr);
  EXPECT_EQ(empty->payload_length, 0u);
}

}  // namespace
