#pragma once

#include <cstdint>
#include <memory>

#include "utilities/StructuralUtils/QueueEntry.h"

// A bounded queue of entries kept in order of priority, highest first;
// entries of equal priority stay in the order in which they were inserted.
// It does not lock: its owner serialises every call.
class PriorityQueue {
 public:
  // Results of Insert.
  static constexpr std::uint32_t kInserted = 0;
  static constexpr std::uint32_t kNoEntry = 2;
  static constexpr std::uint32_t kFull = 11;

  explicit PriorityQueue(std::uint32_t capacity);
  ~PriorityQueue();
  PriorityQueue(const PriorityQueue&) = delete;
  PriorityQueue& operator=(const PriorityQueue&) = delete;

  // Links entry in behind every entry of the same or a higher priority and
  // takes it over (entry is empty afterwards). A refused entry (kNoEntry,
  // kFull) stays with the caller, so that it can be offered again later.
  std::uint32_t Insert(std::unique_ptr<QueueEntry>& entry);

  // Unlinks the entry at position index (0 = head) and hands it over with
  // its links cleared; none when index is past the end.
  std::unique_ptr<QueueEntry> RemoveAt(std::uint32_t index);

  // Unlinks the first entry, from the head, with this sequence number;
  // none when there is none.
  std::unique_ptr<QueueEntry> RemoveBySequenceNumber(std::uint32_t sequence_number);

  // The entry at position index, still linked, or none.
  QueueEntry* At(std::uint32_t index) const;

  QueueEntry* Head() const { return head_.get(); }
  QueueEntry* Tail() const { return tail_; }
  std::uint32_t Count() const { return count_; }
  std::uint32_t Capacity() const { return capacity_; }

  // Frees every entry and its payload. Returns 1.
  int Clear();

 private:
  std::unique_ptr<QueueEntry> Unlink(QueueEntry* entry);

  std::uint32_t count_ = 0;
  const std::uint32_t capacity_;
  std::unique_ptr<QueueEntry> head_;
  QueueEntry* tail_ = nullptr;
};
