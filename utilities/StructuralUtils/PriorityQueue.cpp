/*
 * Keeps QueueEntry objects in a doubly linked list sorted by falling priority: head_ and each next
 * pointer own the following entry, while prev and tail_ are plain back pointers. Insert walks from
 * the head to find its slot, and both removal paths find an entry and pass it to Unlink, which
 * repairs both link directions, tail_ and count_. The destructor calls Clear to free the chain.
 */
#include "utilities/StructuralUtils/PriorityQueue.h"

#include <algorithm>
#include <utility>

std::unique_ptr<QueueEntry> QueueEntry::Make(std::int32_t priority,
                                             std::uint32_t acknowledgement_required,
                                             const std::uint8_t* payload,
                                             std::uint32_t payload_length,
                                             std::uint32_t sequence_number) {
  auto entry = std::make_unique<QueueEntry>();
  entry->priority = priority;
  entry->acknowledgement_required = acknowledgement_required;
  // With a null payload or a zero length the entry keeps no buffer and payload_length stays 0,
  // even when a nonzero length was passed.
  if (payload != nullptr && payload_length > 0) {
    entry->payload = std::make_unique<std::uint8_t[]>(payload_length);
    std::copy(payload, payload + payload_length, entry->payload.get());
    entry->payload_length = payload_length;
  }
  entry->sequence_number = sequence_number;
  return entry;
}

PriorityQueue::PriorityQueue(std::uint32_t capacity) : capacity_(capacity) {}

PriorityQueue::~PriorityQueue() {
  Clear();
}

std::uint32_t PriorityQueue::Insert(std::unique_ptr<QueueEntry>& entry) {
  if (!entry) {
    return kNoEntry;
  }
  // This check runs before any link is touched, so a refused entry goes back unchanged; with
  // capacity 0 every entry is refused.
  if (count_ >= capacity_) {
    return kFull;
  }
  QueueEntry* const added = entry.get();
  added->next.reset();
  added->prev = nullptr;

  // The new entry goes in front of the first entry of a strictly lower
  // priority, which keeps equal priorities in insertion order.
  QueueEntry* before = head_.get();
  while (before != nullptr && before->priority >= added->priority) {
    before = before->next.get();
  }

  if (before == nullptr) {
    added->prev = tail_;
    if (tail_ != nullptr) {
      tail_->next = std::move(entry);
    } else {
      head_ = std::move(entry);
    }
    tail_ = added;
  } else {
    QueueEntry* const after_prev = before->prev;
    // Either the predecessor's next or head_ owns before. Moving that into added->next and then
    // entry into the same slot splices added in front. Example: queue 5,5 plus a new 7 stops at
    // the first 5, link is head_, and 7 becomes the head.
    std::unique_ptr<QueueEntry>& link = after_prev != nullptr ? after_prev->next : head_;
    added->next = std::move(link);
    added->prev = after_prev;
    link = std::move(entry);
    before->prev = added;
  }
  ++count_;
  return kInserted;
}

std::unique_ptr<QueueEntry> PriorityQueue::Unlink(QueueEntry* entry) {
  QueueEntry* const prev = entry->prev;
  // link is the unique_ptr that owns entry; moving it into owned first keeps entry alive while its
  // neighbours are rewired.
  std::unique_ptr<QueueEntry>& link = prev != nullptr ? prev->next : head_;
  std::unique_ptr<QueueEntry> owned = std::move(link);
  if (owned->next != nullptr) {
    owned->next->prev = prev;
  } else {
    tail_ = prev;
  }
  link = std::move(owned->next);
  owned->prev = nullptr;
  --count_;
  return owned;
}

std::unique_ptr<QueueEntry> PriorityQueue::RemoveAt(std::uint32_t index) {
  QueueEntry* const entry = At(index);
  if (entry == nullptr) {
    return nullptr;
  }
  return Unlink(entry);
}

std::unique_ptr<QueueEntry> PriorityQueue::RemoveBySequenceNumber(std::uint32_t sequence_number) {
  for (QueueEntry* entry = head_.get(); entry != nullptr; entry = entry->next.get()) {
    if (entry->sequence_number == sequence_number) {
      return Unlink(entry);
    }
  }
  return nullptr;
}

QueueEntry* PriorityQueue::At(std::uint32_t index) const {
  QueueEntry* entry = head_.get();
  for (std::uint32_t i = 0; i < index && entry != nullptr; ++i) {
    entry = entry->next.get();
  }
  return entry;
}

int PriorityQueue::Clear() {
  // One entry at a time, so that a long chain is not freed by recursion.
  while (head_ != nullptr) {
    head_ = std::move(head_->next);
  }
  tail_ = nullptr;
  count_ = 0;
  return 1;
}
