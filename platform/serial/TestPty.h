#pragma once

// Test support: a pseudo-terminal pair standing in for a serial line or a
// USB device interface. The code under test opens the slave by its name, as
// it would open /dev/ttyS0; the test plays the instrument on the master.
// Link with -lutil.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace calvex_test {

class TestPty {
 public:
  // Opens a pair in raw mode, so that no echo or line editing changes the
  // bytes before the code under test sets the line itself.
  TestPty() {
    char name[128] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
      master_ = slave_ = -1;
      return;
    }
    slave_name_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~TestPty() {
    CloseMaster();
    if (slave_ >= 0) {
      ::close(slave_);
    }
  }
  TestPty(const TestPty&) = delete;
  TestPty& operator=(const TestPty&) = delete;

  bool Ok() const { return master_ >= 0; }
  const std::string& SlaveName() const { return slave_name_; }
  int Master() const { return master_; }
  // The test's own descriptor of the slave: it keeps the line up while the
  // code under test has the slave closed, and shows the terminal settings.
  int Slave() const { return slave_; }

  // Hangs the line up, as an instrument that goes away does.
  void CloseMaster() {
    if (master_ >= 0) {
      ::close(master_);
      master_ = -1;
    }
  }

  // Writes all of text to the master (the line's far end).
  bool Send(const std::string& text) const {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t put = ::write(master_, text.data() + done, text.size() - done);
      if (put > 0) {
        done += static_cast<std::size_t>(put);
      } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
        return false;
      } else {
        pollfd ready{master_, POLLOUT, 0};
        ::poll(&ready, 1, 100);
      }
    }
    return true;
  }

  // Reads from the master until want bytes have come or limit has passed.
  std::string Receive(std::size_t want,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 10) <= 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, want - got.size()));
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        break;
      }
    }
    return got;
  }

  // Waits until the slave holds at least count unread bytes.
  bool AwaitPendingInput(int count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      int pending = 0;
      if (::ioctl(slave_, FIONREAD, &pending) == 0 && pending >= count) {
        return true;
      }
      ::usleep(1000);
    }
    return false;
  }

  termios SlaveAttributes() const {
    termios attributes{};
    ::tcgetattr(slave_, &attributes);
    return attributes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
};

}  // namespace calvex_test
