#pragma once
// Serial ports that the communications window could not open, and the
// message that tells the user which port it was and which host device it
// stands for. The library still makes a device for a port that does not
// open (every send on it then fails); the window drops such a device at
// once, so that nobody waits on a line that is not there.

#include <optional>
#include <string>
#include <string_view>

class InternalError;

namespace calvex {

struct PortOpenFailure {
  std::string port_name;  // the system's name: "COM1:"
  std::string host_path;  // the host device it stands for: "/dev/ttyS0"
  int error = 0;          // errno of the failed open; 0 when the port refused its settings
};

// The failure of a port name from the medium's error record (an
// operating-system error carries errno).
PortOpenFailure DescribePortOpenFailure(std::string_view port_name, const InternalError& error);

// Kept per port or unit number (1 to 8) of an open request: the
// communications window clears it when an open starts and records it when
// the port does not open; the GUI thread reads it after the request.
void ClearPortOpenFailure(int port);
void RecordPortOpenFailure(int port, const PortOpenFailure& failure);
std::optional<PortOpenFailure> PortOpenFailureOf(int port);

// "Serial port COM1 (/dev/ttyS0) cannot be opened: it does not exist."
std::string PortOpenFailureText(const PortOpenFailure& failure);

}  // namespace calvex
