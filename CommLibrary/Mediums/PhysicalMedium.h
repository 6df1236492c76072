#pragma once

#include <cstdint>
#include <span>

#include "utilities/InternalError.h"

// A medium-specific request of the control operation. The request code goes
// in code; a medium that answers in the same byte (USB request 2) writes its
// answer there, one that answers with a text (the socket's address
// requests) writes a terminated text of at most answer_size bytes into answer.
struct MediumControl {
  std::uint8_t code = 0;
  char* answer = nullptr;
  std::uint32_t answer_size = 0;
};

// Moves raw bytes over one link; knows nothing of messages. The network layer
// drives it: write from the transport's send thread, read from its receive
// thread. Operations answer 1 for success and 0 for failure, with the cause
// in the medium's error record; code 41 from read means no data now.
class PhysicalMedium {
 public:
  static constexpr std::uint32_t kNoData = 41;

  // What a wait for bytes found.
  enum class Readiness {
    kMaybe,     // the medium cannot wait: a read may or may not find bytes
    kReadable,  // a read will find bytes, or the failure that ended the line
    kWoken,     // the wake descriptor became readable first
    kTimedOut,  // neither within the time-out
  };

  PhysicalMedium() = default;
  virtual ~PhysicalMedium() = default;
  PhysicalMedium(const PhysicalMedium&) = delete;
  PhysicalMedium& operator=(const PhysicalMedium&) = delete;

  // settings is the medium part of the link's settings block.
  virtual int Open(std::span<const std::uint8_t> settings) = 0;
  virtual std::uint32_t IsOpen() = 0;
  virtual int Close() = 0;
  virtual InternalError& Error() { return error_; }
  // destination: the message's destination address, or nullptr; only
  // mediums that address peers use it.
  virtual int Write(const std::uint8_t* bytes, std::uint32_t length, const char* destination) = 0;
  // On success length becomes the number of bytes read (at least 1).
  virtual int Read(std::uint8_t* buffer, std::uint32_t& length) = 0;
  virtual int Control(MediumControl& request) = 0;
  // Blocks for at most timeout_ms of real time until a read would find
  // bytes, or until wake_descriptor (a descriptor of the caller's, or -1
  // for none) becomes readable; it does not read either. A medium with
  // nothing to wait on answers kMaybe at once, which leaves the caller to
  // pace its reads as it would without a wait.
  virtual Readiness WaitReadable(int /*wake_descriptor*/, std::uint32_t /*timeout_ms*/) {
    return Readiness::kMaybe;
  }

 protected:
  std::uint32_t opened_ = 0;
  InternalError error_;
};
