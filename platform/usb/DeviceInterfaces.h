#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::usb {

// The instrument's USB device interfaces are the entries of one directory:
// $CALVEX_USB_DIR, by default /dev/calvex-usb. Each entry (a character
// device, a pty, or a link to one) is one engine; their order is the order
// of their names. Names that begin with "." are not interfaces.

// The directory of the device interfaces.
std::string DeviceDirectory();

// Fills paths with the path of every interface present now, in name
// order. Returns 0, or the errno of a directory that cannot be read
// (ENOENT when it does not exist).
int ListDeviceInterfaces(std::vector<std::string>& paths);

// The path of the interface with the given index (0 is the first). Returns
// 0; ENODEV when fewer interfaces are present; or the errno of the listing.
int DeviceInterfacePath(std::uint32_t index, std::string& path);

}  // namespace platform::usb
