/*
 * Models when bytes arrive at the far end of one direction of a serial wire. Put queues a burst
 * that starts no earlier than the arrival of the last byte already queued. ArrivalUs works out
 * each byte's arrival from its burst's start. TakeByte, TakeArrived and NextArrivalUs all read the
 * front burst at its taken index.
 */
#include "simulator/SimWire.h"

#include <algorithm>

namespace {

// Bits on the wire for each byte: start, eight data bits, stop.
constexpr std::uint64_t kBitsPerByte = 10;
constexpr std::uint64_t kMicrosPerSecond = 1000000;

}  // namespace

// A byte arrives at the end of its 10 bits, hence index + 1. Multiplying before dividing keeps the
// precision: at 9600 baud, byte 0 of a burst starting at 100 arrives at 100 + 10000000 / 9600 =
// 1141.
std::uint64_t SimWire::ArrivalUs(const Burst& burst, std::size_t index) const {
  if (baud_ == 0) {
    return burst.start_us;
  }
  // Counted from the start of the burst, so that rounding does not add up
  // over a long reply.
  return burst.start_us + (static_cast<std::uint64_t>(index) + 1) * kBitsPerByte *
                              kMicrosPerSecond / baud_;
}

std::uint64_t SimWire::Put(std::string bytes, std::uint64_t ready_us) {
  if (bytes.empty()) {
    return ready_us;
  }
  std::uint64_t start_us = ready_us;
  if (!bursts_.empty()) {
    const Burst& last = bursts_.back();
    // At baud 0 the last byte's arrival is its burst's start, so a later burst still never arrives
    // before an earlier one.
    start_us = std::max(start_us, ArrivalUs(last, last.bytes.size() - 1));
  }
  bursts_.push_back(Burst{start_us, std::move(bytes), 0});
  return start_us;
}

bool SimWire::TakeByte(std::uint64_t now_us, char* byte, std::uint64_t* arrived_us) {
  if (bursts_.empty()) {
    return false;
  }
  Burst& front = bursts_.front();
  const std::uint64_t at_us = ArrivalUs(front, front.taken);
  if (at_us > now_us) {
    return false;
  }
  *byte = front.bytes[front.taken];
  *arrived_us = at_us;
  // The burst is dropped once its last byte is taken, so the front burst always has a byte left to
  // take.
  if (++front.taken == front.bytes.size()) {
    bursts_.pop_front();
  }
  return true;
}

std::string SimWire::TakeArrived(std::uint64_t now_us) {
  std::string arrived;
  char byte = 0;
  std::uint64_t at_us = 0;
  while (TakeByte(now_us, &byte, &at_us)) {
    arrived += byte;
  }
  return arrived;
}

std::uint64_t SimWire::NextArrivalUs() const {
  return bursts_.empty() ? kNeverUs : ArrivalUs(bursts_.front(), bursts_.front().taken);
}
