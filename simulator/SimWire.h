#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// One direction of a serial wire: bytes put on it arrive at the far end one
// after another, each 10 bit times (start bit, eight data bits, stop bit)
// after the one before, and a burst starts only once the wire is free. At
// baud 0 the wire takes no time: a burst arrives whole at its start.
// Times are process-clock microseconds.
class SimWire {
 public:
  static constexpr std::uint64_t kNeverUs = UINT64_MAX;

  explicit SimWire(unsigned baud) : baud_(baud) {}

  unsigned Baud() const { return baud_; }

  // Puts bytes on the wire; the first starts at ready_us or, when the wire
  // is still busy then, as soon as the last byte before it has arrived.
  // Returns when they start.
  std::uint64_t Put(std::string bytes, std::uint64_t ready_us);

  // Takes the next byte when it has arrived by now_us: the byte and when
  // it arrived. False when none has.
  bool TakeByte(std::uint64_t now_us, char* byte, std::uint64_t* arrived_us);

  // Takes every byte that has arrived by now_us, in order.
  std::string TakeArrived(std::uint64_t now_us);

  // When the next byte arrives; kNeverUs when the wire is empty.
  std::uint64_t NextArrivalUs() const;

  bool Empty() const { return bursts_.empty(); }

  // Throws away everything still on the wire; the wire is free at once.
  void Clear() { bursts_.clear(); }

 private:
  struct Burst {
    std::uint64_t start_us;
    std::string bytes;
    std::size_t taken;
  };
  // When byte index (from 0) of a burst has arrived.
  std::uint64_t ArrivalUs(const Burst& burst, std::size_t index) const;

  unsigned baud_;
  std::deque<Burst> bursts_;
};
