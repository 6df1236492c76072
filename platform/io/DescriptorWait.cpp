/*
 * Implements PollUntil over ppoll, working out the time left before each call so that a wait cut
 * short by a signal resumes toward the same deadline.
 */
#include "platform/io/DescriptorWait.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace platform::io {

int PollUntil(std::span<pollfd> watched, std::chrono::steady_clock::time_point deadline) {
  using SteadyClock = std::chrono::steady_clock;
  for (;;) {
    // A deadline that has already passed becomes zero, so ppoll checks the descriptors without
    // blocking.
    const auto left = std::max(deadline - SteadyClock::now(), SteadyClock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>(nanoseconds.count())};
    const int found = ::ppoll(watched.data(), static_cast<nfds_t>(watched.size()), &wait, nullptr);
    if (found < 0 && errno == EINTR) {
      continue;  // the deadline stays where it was
    }
    return found;
  }
}

}  // namespace platform::io
