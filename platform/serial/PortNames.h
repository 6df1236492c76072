#pragma once

#include <string>
#include <string_view>

namespace platform::serial {

// The host device that stands for a port name of the system. "COM1:" to
// "COM4:" (also written without the colon, in any case) are the devices
// named by $CALVEX_COM1 to $CALVEX_COM4, by default /dev/ttyS0 to
// /dev/ttyS3. Any other name is a host path and is returned unchanged.
std::string HostPortPath(std::string_view port_name);

}  // namespace platform::serial
