#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "CommLibrary/Mediums/PhysicalMedium.h"
#include "CommLibrary/Mediums/ThreadErrorRecords.h"
#include "platform/serial/SerialPort.h"

// The serial port medium: a COM port ("COM1:" to "COM4:", or a device path)
// with the line settings and time-outs of the link's settings block. It is
// opened once in its life: opened is set by the first successful open and
// never cleared, and a second open is refused even after a close.
//
// Errors of the operating system are recorded as external errors carrying
// errno. Each thread sees the record of its own last operation (see
// ThreadErrorRecords).
class WindowsSerialPort : public PhysicalMedium {
 public:
  // Codes.
  static constexpr std::uint32_t kDone = 0;
  static constexpr std::uint32_t kNoSettings = 2;
  static constexpr std::uint32_t kOpenedBefore = 49;
  static constexpr std::uint32_t kBaudRateNotAllowed = 50;
  static constexpr std::uint32_t kDataBitsNotAllowed = 51;
  static constexpr std::uint32_t kParityValueNotAllowed = 52;
  static constexpr std::uint32_t kStopBitsNotAllowed = 53;
  static constexpr std::uint32_t kFlowControlNotAllowed = 54;
  static constexpr std::uint32_t kPortNotOpen = 55;
  static constexpr std::uint32_t kShortWrite = 56;
  static constexpr std::uint32_t kCloseRefused = 58;

  // Positions in the medium's settings (the medium part of the link's
  // settings block).
  enum Position : std::size_t {
    kPortName = 0,  // text up to the baud rate
    kBaudRate = 132,
    kDataBits = 136,
    kFlowControl = 137,  // 0 none, 1 hardware, 2 software
    kParityCheck = 138,  // 0 or 1 off, 2 on
    kStopBits = 139,     // 1 or 2
    kReadIntervalUnit = 140,
    kReadTotalTimeout = 144,   // ms
    kWriteTotalTimeout = 148,  // ms
  };
  static constexpr std::size_t kPortNameWidth = kBaudRate;
  // Settings shorter than this hold no complete set of port settings.
  static constexpr std::size_t kSettingsSize = kWriteTotalTimeout + 4;

  // Creates the medium and opens the port at once. A failed open leaves
  // its code in the error record; every later operation then answers 55.
  explicit WindowsSerialPort(std::span<const std::uint8_t> settings);
  // Closes the port if it is open.
  ~WindowsSerialPort() override;

  int Open(std::span<const std::uint8_t> settings) override;
  std::uint32_t IsOpen() override;
  int Close() override;
  InternalError& Error() override;
  // The destination is ignored: a serial line has one peer.
  int Write(const std::uint8_t* bytes, std::uint32_t length, const char* destination) override;
  int Read(std::uint8_t* buffer, std::uint32_t& length) override;
  // Accepts every request and changes nothing.
  int Control(MediumControl& request) override;
  // Waits on the open port with poll(); kMaybe when no port is open or the
  // poll fails, so that the caller's reads report why.
  Readiness WaitReadable(int wake_descriptor, std::uint32_t timeout_ms) override;

  // The read interval time-out of a read interval unit: unit × 100 + 10 ms.
  static std::uint32_t ReadIntervalMs(std::uint32_t unit);

  // The line settings and time-outs that the last successful open wrote
  // to the port.
  const platform::serial::LineSettings& DeviceControlBlock() const { return device_control_; }
  const platform::serial::Timeouts& PortTimeouts() const { return timeouts_; }

 private:
  // Checks and writes the settings to the open port; on a refusal returns
  // false with the code recorded.
  bool ApplySettings(std::span<const std::uint8_t> settings, InternalError& error);

  platform::serial::SerialPort port_;
  platform::serial::LineSettings device_control_;
  platform::serial::Timeouts timeouts_;
  ThreadErrorRecords errors_;
};
