#pragma once

#include <cstdint>

// How a caller asks ExtDevOpen for a link. It is read only during the call;
// nothing in it needs to outlive it.
struct DeviceConfig {
  // Device types.
  static constexpr std::uint32_t kSerial9600 = 0;
  static constexpr std::uint32_t kSerial57600 = 1;
  static constexpr std::uint32_t kSocket = 2;
  static constexpr std::uint32_t kUsb = 3;
  static constexpr std::uint32_t kTypeCount = 4;

  std::uint32_t device_type = kSerial9600;
  // Nonzero: the delimiter and maximum length below are used; otherwise a
  // carriage return and 256 bytes.
  std::uint32_t custom_format = 0;
  const std::uint8_t* delimiter = nullptr;
  // Only the low byte counts; at most 10.
  std::uint32_t delimiter_length = 0;
  // Only the low 16 bits count.
  std::uint32_t maximum_length = 0;
  // Types 0 and 1: the port name text ("COM1:"); type 2: the socket address
  // text ("host:port", optionally led by "<" or ">", then ";" fields); type
  // 3: the address of a 32-bit device index.
  const void* address = nullptr;
  // Nonzero: the 400-byte settings block below is copied and its medium
  // settings kept instead of the device type's defaults.
  std::uint32_t use_settings = 0;
  const std::uint8_t* settings = nullptr;
};
