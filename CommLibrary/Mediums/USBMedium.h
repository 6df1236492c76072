#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "CommLibrary/Mediums/PhysicalMedium.h"
#include "CommLibrary/Mediums/ThreadErrorRecords.h"
#include "platform/usb/UsbDevice.h"

// The medium of an engine reached over USB: one device interface of the
// instrument's driver (platform::usb). A write that the device accepts
// makes a reply expected; reads touch the device only while one is, and
// keep one read outstanding across calls, so a reply that has not arrived
// yet is collected by a later call without starting a second read.
//
// The network layer turns the reply expectation off (request 0) when it
// has cut a whole message out of the bytes read, and asks for it
// (request 2) when a read found nothing, to learn whether to keep reading.
class USBMedium : public PhysicalMedium {
 public:
  // Codes.
  static constexpr std::uint32_t kDone = 0;
  static constexpr std::uint32_t kNoSettings = 2;
  static constexpr std::uint32_t kUnsupportedRequest = 42;
  static constexpr std::uint32_t kNotOpened = 80;
  static constexpr std::uint32_t kOpenedTwice = 81;

  // Control requests.
  static constexpr std::uint8_t kReplyExpectedOff = 0;
  static constexpr std::uint8_t kReplyExpectedOn = 1;
  // Answered in the request's code byte: 1 when a reply is expected, else 0.
  static constexpr std::uint8_t kAskReplyExpected = 2;

  // The device path text at position 0 of the medium's settings.
  static constexpr std::size_t kDevicePathWidth = 132;

  // A write the device cannot take at once is waited for in steps of this
  // long; a step that fails (the device refuses, or takes nothing in that
  // time) is retried after 10 ms, up to 10 failed steps.
  static constexpr std::uint32_t kWriteWaitMs = 100;
  static constexpr std::uint32_t kMostFailedWaits = 10;
  static constexpr double kFailedWaitPauseSeconds = 0.01;

  // Creates the medium and opens the device path at once.
  explicit USBMedium(std::span<const std::uint8_t> settings);
  ~USBMedium() override;

  int Open(std::span<const std::uint8_t> settings) override;
  // The opened flag: set by the first successful open, kept by close.
  std::uint32_t IsOpen() override;
  int Close() override;
  InternalError& Error() override;
  int Write(const std::uint8_t* bytes, std::uint32_t length, const char* destination) override;
  // Hands over at most length bytes. Bytes of a completed read beyond
  // length are kept for the next call, never written past the buffer.
  int Read(std::uint8_t* buffer, std::uint32_t& length) override;
  // request.code: 0 reply expected off, 1 on, 2 asks (answer in code).
  int Control(MediumControl& request) override;
  // Readable at once while bytes of a completed read are held; otherwise
  // waits on the device with poll() whether or not a reply is expected, so
  // that a reply to a write made during the wait is not missed. kMaybe
  // when no device is open or the poll fails.
  Readiness WaitReadable(int wake_descriptor, std::uint32_t timeout_ms) override;

 private:
  platform::usb::UsbDevice device_;
  // Written by the send thread's write and the receive thread's control.
  std::atomic<bool> reply_expected_{false};
  // Bytes of a completed read not yet handed over: read_buffer_[held_begin_, held_end_).
  std::array<std::uint8_t, platform::usb::UsbDevice::kReadSize> read_buffer_{};
  std::uint32_t held_begin_ = 0;
  std::uint32_t held_end_ = 0;
  ThreadErrorRecords errors_;
};
