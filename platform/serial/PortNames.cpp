/*
 * Turns a system port name into a host device path: ComPortNumber recognises COM1 to COM4 in any
 * case, with or without a trailing colon, and HostPortPath then takes the matching CALVEX_COMn
 * variable or a /dev/ttyS default.
 */
#include "platform/serial/PortNames.h"

#include <cstdlib>

namespace platform::serial {

namespace {

// The number 1 to 4 of a name "COMn" or "COMn:", or 0 for any other name.
int ComPortNumber(std::string_view name) {
  if (!name.empty() && name.back() == ':') {
    name.remove_suffix(1);
  }
  if (name.size() != 4) {
    return 0;
  }
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  if (upper(name[0]) != 'C' || upper(name[1]) != 'O' || upper(name[2]) != 'M') {
    return 0;
  }
  return name[3] >= '1' && name[3] <= '4' ? name[3] - '0' : 0;
}

}  // namespace

std::string HostPortPath(std::string_view port_name) {
  const int number = ComPortNumber(port_name);
  if (number == 0) {
    return std::string(port_name);
  }
  const std::string variable = "CALVEX_COM" + std::to_string(number);
  const char* configured = std::getenv(variable.c_str());
  if (configured != nullptr && configured[0] != '\0') {
    return configured;
  }
  // The number is one-based and the device zero-based: COM1 gives /dev/ttyS0 and COM4 gives
  // /dev/ttyS3.
  return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace platform::serial
