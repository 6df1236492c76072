/*
 * Builds the Unix socket address for a control socket path, zeroing it first and refusing paths
 * with no room for the terminating NUL.
 */
#include "simulator/SimControlAddress.h"

#include <sys/socket.h>

#include <cstring>

bool ControlSocketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address->sun_path)) {
    return false;
  }
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}
