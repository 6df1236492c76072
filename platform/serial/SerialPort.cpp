/*
 * Implements SerialPort on a non-blocking termios descriptor. Open claims the device with flock
 * and TIOCEXCL, and Close gives TIOCEXCL back. WriteSettings builds a raw termios from
 * LineSettings through the kRates table and the data-bit helpers, and ReadSettings maps it back.
 * Read, ReadWhatHasCome and Write loop on non-blocking read or write, and between attempts wait in
 * poll until a deadline derived from the stored Timeouts, which only WriteTimeouts changes. Each
 * operation reports 0 or an errno value, and reads hand over bytes already received instead of an
 * error.
 */
#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "platform/io/DescriptorWait.h"

namespace platform::serial {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

struct RateEntry {
  std::uint32_t baud_rate;
  speed_t speed;
};

// Rates the port accepts. SpeedOf and BaudRateOf search this table in both directions, so a rate
// missing here is refused by WriteSettings and read back as 0.
constexpr RateEntry kRates[] = {
    {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},   {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

// Waits until descriptor shows one of events or deadline passes. Returns
// the events seen, 0 at the deadline, or -1 with errno set.
int WaitUntil(int descriptor, short events, SteadyClock::time_point deadline) {
  pollfd ready{descriptor, events, 0};
  const int count = io::PollUntil(std::span<pollfd>(&ready, 1), deadline);
  // revents is returned only when poll saw the descriptor; 0 and -1 pass through, so callers can
  // tell the deadline from a failure.
  return count <= 0 ? count : ready.revents;
}

// Whether the terminal reports a hang-up or an error condition now.
bool HungUp(int descriptor) {
  pollfd state{descriptor, POLLIN, 0};
  // A zero time-out makes this a check that never waits; POLLIN is asked for, but only the hang-up
  // and error bits decide.
  return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR)) != 0;
}

tcflag_t DataBitsFlag(std::uint8_t data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    case 8:
      return CS8;
    default:
      // All ones is no valid CSn value, so WriteSettings compares against it to refuse any count
      // outside 5 to 8, such as 4 or 9.
      return 0xFFFFFFFFu;
  }
}

std::uint8_t DataBitsOf(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    // CS8 and any other size field read as 8.
    default:
      return 8;
  }
}

}  // namespace

speed_t SpeedOf(std::uint32_t baud_rate) {
  for (const RateEntry& entry : kRates) {
    if (entry.baud_rate == baud_rate) {
      return entry.speed;
    }
  }
  // B0 serves as the not-found mark, so an unlisted rate such as 12345 is refused by
  // WriteSettings.
  return B0;
}

std::uint32_t BaudRateOf(speed_t speed) {
  for (const RateEntry& entry : kRates) {
    if (entry.speed == speed) {
      return entry.baud_rate;
    }
  }
  // 0 for a speed the table lacks, which LineSettings documents as an unlisted rate.
  return 0;
}

SerialPort::~SerialPort() {
  // The result of Close is dropped here, since a destructor has nowhere to report it.
  if (IsOpen()) {
    Close();
  }
}

int SerialPort::Open(std::string_view path) {
  if (IsOpen()) {
    // Refused before opening anything, so the descriptor already held is neither lost nor
    // replaced.
    return EBUSY;
  }
  // No O_CREAT: only a device that exists is opened. O_NOCTTY keeps the
  // port from becoming the process's controlling terminal.
  const std::string host_path(path);
  const int descriptor = ::open(host_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    return errno;
  }
  int error = 0;
  // For a plain file isatty fails with ENOTTY, which Open returns. A directory has already failed
  // in open itself with EISDIR.
  if (::isatty(descriptor) == 0) {
    error = errno;
  } else if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    // Another descriptor holds the port, even one of a process that
    // TIOCEXCL does not stop (the superuser's).
    error = errno == EWOULDBLOCK ? EBUSY : errno;
  } else if (::ioctl(descriptor, TIOCEXCL) != 0) {
    error = errno;
  }
  // If any check fails, the descriptor is closed, so a refused port leaves nothing held.
  if (error != 0) {
    ::close(descriptor);
    return error;
  }
  // descriptor_ is set only after every check has passed, so IsOpen stays false on each failure
  // path.
  descriptor_ = descriptor;
  return 0;
}

int SerialPort::Close() {
  if (!IsOpen()) {
    return EBADF;
  }
  // The exclusive mode belongs to the terminal, not to the descriptor: it
  // is taken back so that the next opener is not refused.
  ::ioctl(descriptor_, TIOCNXCL);
  const int result = ::close(descriptor_);
  // errno is saved at once, and -1 is stored whatever close reports.
  const int error = errno;
  descriptor_ = -1;
  return result == 0 ? 0 : error;
}

int SerialPort::ReadSettings(LineSettings& settings) const {
  termios attributes{};
  // On a closed port descriptor_ is -1, so tcgetattr fails with EBADF.
  if (::tcgetattr(descriptor_, &attributes) != 0) {
    return errno;
  }
  // Only the output speed is read; WriteSettings sets input and output to the same speed.
  settings.baud_rate = BaudRateOf(::cfgetospeed(&attributes));
  settings.data_bits = DataBitsOf(attributes.c_cflag);
  if ((attributes.c_cflag & PARENB) == 0) {
    settings.parity = Parity::kNone;
  } else {
    settings.parity = (attributes.c_cflag & PARODD) != 0 ? Parity::kOdd : Parity::kEven;
  }
  settings.parity_check = (attributes.c_iflag & INPCK) != 0;
  settings.stop_bits = (attributes.c_cflag & CSTOPB) != 0 ? 2 : 1;
  settings.hardware_flow = (attributes.c_cflag & CRTSCTS) != 0;
  // Software flow reads true only with both IXON and IXOFF set, which is exactly what
  // WriteSettings sets.
  settings.software_flow = (attributes.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF);
  return 0;
}

int SerialPort::WriteSettings(const LineSettings& settings) {
  const speed_t speed = SpeedOf(settings.baud_rate);
  const tcflag_t data_bits = DataBitsFlag(settings.data_bits);
  // All three checks run before the terminal is touched, so a refused setting changes nothing.
  if (speed == B0 || data_bits == 0xFFFFFFFFu ||
      (settings.stop_bits != 1 && settings.stop_bits != 2)) {
    return EINVAL;
  }
  termios attributes{};
  // The current attributes are the base, so flags not listed below, and the parity bits under
  // kUnchanged, keep their values.
  if (::tcgetattr(descriptor_, &attributes) != 0) {
    return errno;
  }

  // Binary mode: bytes pass exactly as they come. A byte with a parity
  // error is neither dropped (IGNPAR) nor marked (PARMRK).
  attributes.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                             IUCLC | IXANY | IMAXBEL | IXON | IXOFF | INPCK);
  attributes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  attributes.c_lflag &=
      ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  // Size, stop bits and RTS/CTS are cleared first, so each setting replaces the old one rather
  // than adding to it. CLOCAL ignores the modem status lines and CREAD enables the receiver.
  attributes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | CRTSCTS);
  attributes.c_cflag |= data_bits | CREAD | CLOCAL;
  if (settings.stop_bits == 2) {
    attributes.c_cflag |= CSTOPB;
  }
  switch (settings.parity) {
    case Parity::kUnchanged:
      // PARENB, PARODD and CMSPAR stay as read, so an odd or even line keeps its scheme.
      break;
    case Parity::kNone:
      attributes.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
      break;
    case Parity::kOdd:
      // CMSPAR is cleared so that PARODD means odd parity rather than mark parity.
      attributes.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
      attributes.c_cflag |= PARENB | PARODD;
      break;
    case Parity::kEven:
      attributes.c_cflag &= ~static_cast<tcflag_t>(PARODD | CMSPAR);
      attributes.c_cflag |= PARENB;
      break;
  }
  // INPCK was cleared above, so a false parity_check leaves checking off.
  if (settings.parity_check) {
    attributes.c_iflag |= INPCK;
  }
  if (settings.hardware_flow) {
    attributes.c_cflag |= CRTSCTS;
  }
  if (settings.software_flow) {
    attributes.c_iflag |= IXON | IXOFF;
  }
  // The XON and XOFF characters, used when software_flow sets IXON and IXOFF.
  attributes.c_cc[VSTART] = 0x11;
  attributes.c_cc[VSTOP] = 0x13;
  // Reads never block in the kernel (the descriptor is non-blocking): the
  // time-outs are kept with poll(). With VMIN 1 an empty line answers
  // EAGAIN rather than 0, which a hang-up answers.
  attributes.c_cc[VMIN] = 1;
  attributes.c_cc[VTIME] = 0;
  // Input and output get the same speed.
  if (::cfsetispeed(&attributes, speed) != 0 || ::cfsetospeed(&attributes, speed) != 0) {
    return errno;
  }
  if (::tcsetattr(descriptor_, TCSANOW, &attributes) != 0) {
    return errno;
  }
  return 0;
}

int SerialPort::SetModemLines(ModemLine dtr, ModemLine rts) {
  int raise = 0;
  int lower = 0;
  // kUnchanged adds the line to neither mask, so that line is left as it is.
  const auto add = [&raise, &lower](ModemLine state, int line) {
    if (state == ModemLine::kOn) {
      raise |= line;
    } else if (state == ModemLine::kOff) {
      lower |= line;
    }
  };
  add(dtr, TIOCM_DTR);
  add(rts, TIOCM_RTS);
  // Raising and lowering are separate ioctls, and each is skipped when its mask is empty. With
  // both lines kUnchanged, no ioctl runs.
  if ((raise != 0 && ::ioctl(descriptor_, TIOCMBIS, &raise) != 0) ||
      (lower != 0 && ::ioctl(descriptor_, TIOCMBIC, &lower) != 0)) {
    // A pty has no modem-control lines; it answers ENOTTY (some drivers
    // EINVAL). There is nothing to set then.
    return errno == ENOTTY || errno == EINVAL ? 0 : errno;
  }
  return 0;
}

bool SerialPort::HasModemLines() const {
  int lines = 0;
  // Only the success of TIOCMGET matters; the line states it returns are discarded.
  return ::ioctl(descriptor_, TIOCMGET, &lines) == 0;
}

int SerialPort::ReadTimeouts(Timeouts& timeouts) const {
  if (!IsOpen()) {
    return EBADF;
  }
  // Time-outs live only in this object and the terminal is not asked, but an open port is still
  // required.
  timeouts = timeouts_;
  return 0;
}

int SerialPort::WriteTimeouts(const Timeouts& timeouts) {
  if (!IsOpen()) {
    return EBADF;
  }
  timeouts_ = timeouts;
  return 0;
}

int SerialPort::Read(std::uint8_t* buffer, std::uint32_t length, std::uint32_t& count) {
  return ReadWithin(buffer, length, count, false);
}

int SerialPort::ReadWhatHasCome(std::uint8_t* buffer, std::uint32_t length,
                                std::uint32_t& count) {
  return ReadWithin(buffer, length, count, true);
}

int SerialPort::ReadWithin(std::uint8_t* buffer, std::uint32_t length, std::uint32_t& count,
                           bool end_when_drained) {
  count = 0;
  if (!IsOpen()) {
    return EBADF;
  }
  if (length == 0) {
    return 0;
  }
  const auto start = SteadyClock::now();
  // The total is computed in 64 bits, so multiplier × length cannot overflow. For example,
  // multiplier 5, constant 10 and length 4 give 30 ms.
  const std::uint64_t total_ms =
      static_cast<std::uint64_t>(timeouts_.read_total_multiplier_ms) * length +
      timeouts_.read_total_constant_ms;
  // Both conditions are needed: kNoWait together with a nonzero total still waits for the total.
  const bool no_wait = timeouts_.read_interval_ms == Timeouts::kNoWait && total_ms == 0;
  std::optional<SteadyClock::time_point> total_deadline;
  if (total_ms != 0) {
    total_deadline = start + Milliseconds(total_ms);
  }
  // last_byte starts at the read's start, so before any byte arrives the stall limit counts from
  // there.
  auto last_byte = start;
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer + count, length - count);
    if (got > 0) {
      count += static_cast<std::uint32_t>(got);
      last_byte = SteadyClock::now();
      if (count == length) {
        return 0;
      }
      // Reads again without waiting, draining what the kernel already holds.
      continue;
    }
    if (got == 0) {
      // A terminal answers 0 both when nothing has arrived (with VMIN 0)
      // and when the other end has hung up; only the latter shows in poll.
      if (HungUp(descriptor_)) {
        return count > 0 ? 0 : EIO;
      }
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN) {
      // Bytes already read are handed over; the failure shows on the next read.
      return count > 0 ? 0 : errno;
    }
    // ReadWhatHasCome ends here once some bytes have come and the last read found nothing more;
    // with no bytes yet it waits like Read.
    if (no_wait || (end_when_drained && count > 0)) {
      return 0;
    }

    // The deadline is the nearer of the total deadline and, once a byte has come, the interval
    // after the last byte; with neither, it is the stall limit after the last byte. For example,
    // interval 20 with the last byte at t and no total gives t+20 ms.
    auto deadline = SteadyClock::time_point::max();
    if (total_deadline) {
      deadline = *total_deadline;
    }
    if (count > 0 && timeouts_.read_interval_ms != 0) {
      deadline = std::min(deadline, last_byte + Milliseconds(timeouts_.read_interval_ms));
    }
    if (deadline == SteadyClock::time_point::max()) {
      deadline = last_byte + Milliseconds(kLongestStallMs);
    }
    // Checked before waiting, so an expired deadline returns at once with count as it stands.
    if (SteadyClock::now() >= deadline) {
      return 0;
    }
    const int events = WaitUntil(descriptor_, POLLIN, deadline);
    if (events < 0) {
      return count > 0 ? 0 : errno;
    }
    // The deadline passed without input: the bytes read so far, possibly none, are the result,
    // with status 0.
    if (events == 0) {
      return 0;
    }
    if ((events & POLLNVAL) != 0) {
      return count > 0 ? 0 : EBADF;
    }
    // Readable or hung up: the next read tells which.
  }
}

int SerialPort::WaitReadable(int wake_descriptor, std::uint32_t timeout_ms, Ready& ready) const {
  ready = Ready::kNeither;
  if (!IsOpen()) {
    return EBADF;
  }
  pollfd watched[2] = {{descriptor_, POLLIN, 0}, {wake_descriptor, POLLIN, 0}};
  // A negative wake descriptor is left out of the poll set, so only the port is watched.
  const std::size_t count = wake_descriptor >= 0 ? 2 : 1;
  if (io::PollUntil(std::span<pollfd>(watched, count),
                    SteadyClock::now() + Milliseconds(timeout_ms)) < 0) {
    return errno;
  }
  // The port is checked first, so it wins when both are ready. Any revents, POLLHUP included,
  // counts as the port.
  if (watched[0].revents != 0) {
    ready = Ready::kPort;
  } else if (count == 2 && watched[1].revents != 0) {
    ready = Ready::kWake;
  }
  return 0;
}

int SerialPort::Write(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t& count) {
  count = 0;
  if (!IsOpen()) {
    return EBADF;
  }
  if (length == 0) {
    return 0;
  }
  const auto start = SteadyClock::now();
  // The total is computed in 64 bits. For example, multiplier 2, constant 10 and 100 bytes give
  // 210 ms from the start.
  const std::uint64_t total_ms =
      static_cast<std::uint64_t>(timeouts_.write_total_multiplier_ms) * length +
      timeouts_.write_total_constant_ms;
  auto last_progress = start;
  for (;;) {
    const ssize_t put = ::write(descriptor_, bytes + count, length - count);
    if (put > 0) {
      count += static_cast<std::uint32_t>(put);
      last_progress = SteadyClock::now();
      if (count == length) {
        return 0;
      }
      continue;
    }
    if (put < 0 && errno == EINTR) {
      continue;
    }
    // Unlike a read, a write failing with anything other than EINTR or EAGAIN reports errno even
    // when some bytes went out; count still tells how many.
    if (put < 0 && errno != EAGAIN) {
      return errno;
    }
    // There is no interval here: the total counts from the start, and without a total the stall
    // limit counts from the last progress.
    const auto deadline = total_ms != 0 ? start + Milliseconds(total_ms)
                                        : last_progress + Milliseconds(kLongestStallMs);
    if (SteadyClock::now() >= deadline) {
      return 0;
    }
    const int events = WaitUntil(descriptor_, POLLOUT, deadline);
    if (events < 0) {
      return errno;
    }
    if (events == 0) {
      // The time ran out, so count is less than length and the status is 0.
      return 0;
    }
    if ((events & POLLNVAL) != 0) {
      return EBADF;
    }
    // Writable or failed: the next write tells which.
  }
}

int SerialPort::Purge(Queues queues) {
  const int selector = queues == Queues::kInput    ? TCIFLUSH
                       : queues == Queues::kOutput ? TCOFLUSH
                                                   : TCIOFLUSH;
  // On a closed port tcflush is given -1 and fails with EBADF.
  return ::tcflush(descriptor_, selector) == 0 ? 0 : errno;
}

}  // namespace platform::serial
