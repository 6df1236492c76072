#pragma once
// Waiting on host descriptors (ptys, serial ports, device entries, sockets)
// with a deadline in real time: the time a device takes is the device's,
// not the program's clock.

#include <poll.h>

#include <chrono>
#include <span>

namespace platform::io {

// Waits until one of the descriptors shows one of its events or the
// deadline passes; a signal does not end the wait early. Returns how many
// descriptors are ready (their revents filled in), 0 at the deadline, or
// -1 with errno set.
int PollUntil(std::span<pollfd> watched, std::chrono::steady_clock::time_point deadline);

}  // namespace platform::io
