#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "CommLibrary/IPC/IPCInterface.h"
#include "CommLibrary/Mediums/PhysicalMedium.h"
#include "CommLibrary/Mediums/ThreadErrorRecords.h"

// A link over the message queues of the IPC interface: the medium receives
// from a queue of its own, which it creates when it is made and removes when
// it goes, and sends each write to the queue that the message's destination
// names. The interface belongs to whoever set up the link and must outlive
// the medium.
//
// There is nothing to open or close: open, is open, close and control answer
// code 42 with result 0.
//
// The medium moves bytes, not messages: a message longer than the buffer of
// a read is handed over in pieces, the rest kept for the next reads.
class IPCMedium : public PhysicalMedium {
 public:
  // Codes.
  static constexpr std::uint32_t kDone = 0;
  static constexpr std::uint32_t kNoSettings = 2;
  static constexpr std::uint32_t kUnsupported = 42;

  // Positions in the medium's settings.
  static constexpr std::size_t kOwnQueueName = 0;  // text
  static constexpr std::size_t kOwnQueueNameWidth = 128;
  static constexpr std::size_t kQueueParameter = 128;  // 32-bit, handed to queue creation
  static constexpr std::size_t kInterfaceKey = 132;    // SettingsAddresses key of the interface

  // Creates the own queue through the interface the settings name. Without
  // an interface the code is 2 and every later operation answers 2.
  explicit IPCMedium(std::span<const std::uint8_t> settings);
  ~IPCMedium() override;

  int Open(std::span<const std::uint8_t> settings) override;
  std::uint32_t IsOpen() override;
  int Close() override;
  InternalError& Error() override;
  // Sends the bytes as one message to the queue named destination. Writing
  // 0 bytes sends nothing and succeeds.
  int Write(const std::uint8_t* bytes, std::uint32_t length, const char* destination) override;
  int Read(std::uint8_t* buffer, std::uint32_t& length) override;
  int Control(MediumControl& request) override;

 private:
  int Unsupported();

  IPCInterface* interface_ = nullptr;  // not owned
  std::string own_name_;
  bool own_queue_made_ = false;
  // The rest of a message that was longer than a read's buffer; only the
  // receive thread reads.
  std::vector<std::uint8_t> held_;
  std::size_t held_begin_ = 0;
  ThreadErrorRecords errors_;
};
