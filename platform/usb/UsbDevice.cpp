/*
 * Drives one non-blocking descriptor so that writes and reads can be left pending and finished
 * later. Write pushes bytes until the descriptor refuses, then reports EINPROGRESS; the caller
 * waits with WaitWritable and calls Write again from the offset kept in written. Reads keep one
 * outstanding request in read_pending_ and read_size_: StartRead makes the first attempt, and
 * CheckRead polls without waiting and retries through TryRead. Completed bytes land in buffer_,
 * with read_count_ giving their number. WaitReadable watches for input and a wake descriptor but
 * changes no read state.
 */
#include "platform/usb/UsbDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <span>
#include <string>

#include "platform/io/DescriptorWait.h"

namespace platform::usb {

// Releases the descriptor when the object goes; the result of Close is dropped here.
UsbDevice::~UsbDevice() {
  if (IsOpen()) {
    Close();
  }
}

int UsbDevice::Open(std::string_view path) {
  if (IsOpen()) {
    return EBUSY;
  }
  const std::string host_path(path);
  // O_NONBLOCK makes read and write return EAGAIN instead of blocking, which is what turns them
  // into pending results; O_NOCTTY keeps a terminal device such as a pty from becoming the
  // controlling terminal.
  const int descriptor = ::open(host_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    return errno;
  }
  descriptor_ = descriptor;
  read_pending_ = false;
  // ReadData is empty until a read completes on this descriptor.
  read_count_ = 0;
  return 0;
}

int UsbDevice::Close() {
  if (!IsOpen()) {
    return EBADF;
  }
  const int result = ::close(descriptor_);
  // errno is saved before anything can change it; the descriptor is given up even when close
  // fails, so the object counts as closed either way.
  const int error = errno;
  descriptor_ = -1;
  read_pending_ = false;
  return result == 0 ? 0 : error;
}

int UsbDevice::Write(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t& written) {
  if (!IsOpen()) {
    return EBADF;
  }
  std::uint32_t done = 0;
  while (done < length) {
    // Each pass writes only what is left, starting past the bytes already taken.
    const ssize_t put = ::write(descriptor_, bytes + done, length - done);
    if (put > 0) {
      done += static_cast<std::uint32_t>(put);
      continue;
    }
    // An interrupted write took nothing and is simply tried again.
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0 && errno != EAGAIN) {
      written += done;
      return errno;
    }
    // A return of 0, or EAGAIN, means the device takes no more for now: the partial count is added
    // and the write is left pending.
    written += done;
    return EINPROGRESS;
  }
  written += done;
  return 0;
}

int UsbDevice::WaitWritable(std::uint32_t timeout_ms) {
  if (!IsOpen()) {
    return EBADF;
  }
  using SteadyClock = std::chrono::steady_clock;
  // The deadline is fixed once, so a retry after EINTR polls only for the time that is left.
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  pollfd ready{descriptor_, POLLOUT, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(deadline - SteadyClock::now(), SteadyClock::duration::zero()));
    // The remaining time is truncated to whole milliseconds, so 1 is added to keep poll from
    // returning before the deadline: with 2.7 ms left, poll gets 3.
    const int count = ::poll(&ready, 1, static_cast<int>(left.count()) + 1);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (count == 0) {
      return ETIMEDOUT;
    }
    // An invalid descriptor is reported before error and hang-up, which both become EIO.
    if ((ready.revents & POLLNVAL) != 0) {
      return EBADF;
    }
    if ((ready.revents & (POLLERR | POLLHUP)) != 0) {
      return EIO;
    }
    return 0;
  }
}

int UsbDevice::WaitReadable(int wake_descriptor, std::uint32_t timeout_ms, Ready& ready) const {
  ready = Ready::kNeither;
  if (!IsOpen()) {
    return EBADF;
  }
  pollfd watched[2] = {{descriptor_, POLLIN, 0}, {wake_descriptor, POLLIN, 0}};
  // With no wake descriptor only the device is polled, so the second entry is never looked at.
  const std::size_t count = wake_descriptor >= 0 ? 2 : 1;
  if (io::PollUntil(std::span<pollfd>(watched, count),
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms)) < 0) {
    return errno;
  }
  // The device is checked first, so it wins when both are ready.
  if (watched[0].revents != 0) {
    ready = Ready::kDevice;
  } else if (count == 2 && watched[1].revents != 0) {
    ready = Ready::kWake;
  }
  return 0;
}

int UsbDevice::StartRead(std::uint32_t max) {
  if (!IsOpen()) {
    return EBADF;
  }
  if (read_pending_) {
    return EBUSY;
  }
  // The size is held between 1 and 64: a request for 1000 reads 64, and a request for 0 reads 1.
  read_size_ = std::clamp<std::uint32_t>(max, 1, kReadSize);
  read_count_ = 0;
  read_pending_ = true;
  // A read that has data waiting completes at once, without a CheckRead.
  return TryRead();
}

int UsbDevice::CheckRead() {
  if (!read_pending_) {
    return EINVAL;
  }
  if (!IsOpen()) {
    read_pending_ = false;
    return EBADF;
  }
  pollfd ready{descriptor_, POLLIN, 0};
  // A zero time-out makes this a check only.
  const int count = ::poll(&ready, 1, 0);
  if (count < 0 && errno != EINTR) {
    read_pending_ = false;
    return errno;
  }
  // No event, or an interrupted poll, leaves the read outstanding.
  if (count <= 0) {
    return EINPROGRESS;
  }
  // Data, or a hang-up: the read itself tells which.
  return TryRead();
}

int UsbDevice::TryRead() {
  for (;;) {
    // Reads into the start of buffer_, replacing the bytes of the previous read.
    const ssize_t got = ::read(descriptor_, buffer_.data(), read_size_);
    if (got > 0) {
      read_count_ = static_cast<std::uint32_t>(got);
      read_pending_ = false;
      return 0;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0 && errno == EAGAIN) {
      return EINPROGRESS;
    }
    // End of file: the device has gone away.
    read_pending_ = false;
    // A read of 0 bytes becomes EIO; either way the read is no longer outstanding.
    return got == 0 ? EIO : errno;
  }
}

}  // namespace platform::usb
