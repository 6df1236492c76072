#pragma once

#include <sys/un.h>

#include <string>

// Fills the Unix socket address of a control socket path. False when the
// path is empty or too long for a socket address.
bool ControlSocketAddress(const std::string& path, sockaddr_un* address);
