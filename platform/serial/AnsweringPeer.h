#pragma once

// Test support: the instrument at the far end of a test pty. A thread reads
// the master, cuts what arrives into lines at "\n" and writes back whatever
// the answer function returns for each line (nothing for an empty answer).

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace calvex_test {

class AnsweringPeer {
 public:
  using Answer = std::function<std::string(const std::string& line)>;

  // master: the master descriptor of a TestPty, which outlives the peer.
  AnsweringPeer(int master, Answer answer)
      : master_(master), answer_(std::move(answer)), thread_([this] { Run(); }) {}
  ~AnsweringPeer() {
    stop_ = true;
    thread_.join();
  }
  AnsweringPeer(const AnsweringPeer&) = delete;
  AnsweringPeer& operator=(const AnsweringPeer&) = delete;

  // The lines received so far, each with its "\n".
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

  // A typical instrument: "*IDN?" names it, "STATUS?" reports, anything
  // else is acknowledged with "OK". Lines end in "\r\n" both ways.
  static std::string Instrument(const std::string& line) {
    if (line == "*IDN?\r\n") {
      return "CALVEX ENGINE,MODEL 96,SN 1234,V1.00\r\n";
    }
    if (line == "STATUS?\r\n") {
      return "STATUS,IDLE,25.0,25.0\r\n";
    }
    return "OK\r\n";
  }

 private:
  void Run() {
    std::string pending;
    while (!stop_) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 10) <= 0) {
        continue;
      }
      char buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          ::usleep(1000);  // the line is down; wait to be stopped
        }
        continue;
      }
      pending.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end = pending.find('\n'); end != std::string::npos;
           end = pending.find('\n')) {
        const std::string line = pending.substr(0, end + 1);
        pending.erase(0, end + 1);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          lines_.push_back(line);
        }
        const std::string reply = answer_(line);
        std::size_t done = 0;
        while (done < reply.size() && !stop_) {
          const ssize_t put = ::write(master_, reply.data() + done, reply.size() - done);
          if (put > 0) {
            done += static_cast<std::size_t>(put);
          } else {
            pollfd writable{master_, POLLOUT, 0};
            ::poll(&writable, 1, 10);
          }
        }
      }
    }
  }

  const int master_;
  const Answer answer_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

}  // namespace calvex_test
