#pragma once

#include <array>
#include <cstdint>

// One row of a packetized link's type table: what a message of this type
// asks of the transport. The table belongs to whoever configures the link;
// messages only point at it. Bytes 0-3 are the caller's own and are never
// read by a message.
struct MessageTypeEntry {
  std::array<std::uint8_t, 4> reserved{};
  std::uint8_t priority = 0;
  std::array<std::uint8_t, 3> unused{};
  std::uint32_t acknowledgement_required = 0;
};

static_assert(sizeof(MessageTypeEntry) == 12, "a type table row is 12 bytes");
