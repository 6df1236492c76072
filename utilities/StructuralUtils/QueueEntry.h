#pragma once

#include <cstdint>
#include <memory>

// One message waiting in a PriorityQueue. The producer creates it (usually
// with Make), the queue owns it while it is linked, and whoever removes it
// from the queue owns it again.
struct QueueEntry {
  // Makes an unlinked entry that holds its own copy of length payload bytes.
  // A missing payload gives an empty one.
  static std::unique_ptr<QueueEntry> Make(std::int32_t priority,
                                          std::uint32_t acknowledgement_required,
                                          const std::uint8_t* payload, std::uint32_t payload_length,
                                          std::uint32_t sequence_number);

  // The link toward the tail owns the next entry, so a chain of entries is
  // freed with the queue that holds it; the link toward the head does not.
  std::unique_ptr<QueueEntry> next;
  QueueEntry* prev = nullptr;
  // Larger values are served first.
  std::int32_t priority = 0;
  // Nonzero: the entry stays queued after it was sent, until it is
  // acknowledged or its retries run out.
  std::uint32_t acknowledgement_required = 0;
  // How many times the entry has been sent.
  std::uint32_t retries = 0;
  std::unique_ptr<std::uint8_t[]> payload;
  std::uint32_t payload_length = 0;
  // The key by which an acknowledgement finds the entry.
  std::uint32_t sequence_number = 0;
};
