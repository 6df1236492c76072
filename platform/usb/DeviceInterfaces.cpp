/*
 * Finds device interfaces as the entries of one directory, taken from CALVEX_USB_DIR when it is
 * set and non-empty, and a fixed path otherwise. ListDeviceInterfaces reads the directory afresh
 * on each call and returns sorted full paths; DeviceInterfacePath lists again and picks one by
 * index, so an index refers to the directory's contents at the time of the call.
 */
#include "platform/usb/DeviceInterfaces.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace platform::usb {

std::string DeviceDirectory() {
  const char* configured = std::getenv("CALVEX_USB_DIR");
  if (configured != nullptr && configured[0] != '\0') {
    return configured;
  }
  return "/dev/calvex-usb";
}

int ListDeviceInterfaces(std::vector<std::string>& paths) {
  // Cleared first, so a failed listing leaves paths empty.
  paths.clear();
  std::string directory = DeviceDirectory();
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) {
    return errno;
  }
  if (directory.back() != '/') {
    directory += '/';
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on error, so errno is zeroed first and read before
  // closedir can change it.
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] != '.') {
      names.emplace_back(entry->d_name);
    }
  }
  const int error = errno;
  ::closedir(listing);
  if (error != 0) {
    return error;
  }
  // Plain byte order: engine1, engine10, engine2.
  std::sort(names.begin(), names.end());
  paths.reserve(names.size());
  for (const std::string& name : names) {
    paths.push_back(directory + name);
  }
  return 0;
}

int DeviceInterfacePath(std::uint32_t index, std::string& path) {
  std::vector<std::string> paths;
  const int error = ListDeviceInterfaces(paths);
  if (error != 0) {
    return error;
  }
  if (index >= paths.size()) {
    return ENODEV;
  }
  // path is written only on success; every error leaves it as it was.
  path = paths[index];
  return 0;
}

}  // namespace platform::usb
