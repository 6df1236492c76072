#pragma once

#include <cstdint>
#include <span>

#include "CommLibrary/Mediums/WindowsSerialPort.h"

// The serial port as the network layer creates it for medium kind 0.
class SerialMedium : public WindowsSerialPort {
 public:
  explicit SerialMedium(std::span<const std::uint8_t> settings) : WindowsSerialPort(settings) {}
  ~SerialMedium() override;
};
