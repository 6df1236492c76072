// calvex-remote: a small remote host for calvex's remote window. It is the
// far end of calvex's port 1: a serial device (--port), or a
// pseudo-terminal it makes itself and links at a path that calvex is given
// as CALVEX_COM1 (--pty). It sends one command (--command) or a script of
// commands (--script, one a line), prints each reply, and exits non-zero
// when a reply does not come in time.
//
//   calvex-remote (--port DEVICE | --pty LINK) [--timeout-ms N]
//                 [--wait-ready SECONDS] (--command TEXT | --script FILE)...
//
// A command whose first word ends in "?" (or SETBLOCK) is answered with one
// line; the others are only sent. Script lines: blank lines and lines that
// begin with "#" are skipped; "@sleep MS" waits. With --wait-ready the tool
// first asks "BLOCKCOUNT?" every two seconds until the remote window
// answers (calvex may still be starting), then lets late answers pass.
//
// Exit codes: 0 every query answered, 1 a reply timed out, 2 bad arguments
// or the port could not be opened.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kExitTimeout = 1;
constexpr int kExitUsage = 2;
// What the tool waits for at most before it gives up on a reply.
constexpr int kDefaultTimeoutMs = 10000;
// A reply line longer than this is cut (the window's replies are shorter).
constexpr std::size_t kLongestReply = 4096;

using Clock = std::chrono::steady_clock;

struct Options {
  std::string port;
  std::string pty_link;
  int timeout_ms = kDefaultTimeoutMs;
  int wait_ready_s = 0;
  std::vector<std::string> commands;
};

void Usage() {
  std::cerr << "usage: calvex-remote (--port DEVICE | --pty LINK) [--timeout-ms N]\n"
               "                     [--wait-ready SECONDS] (--command TEXT | --script FILE)...\n";
}

bool ReadScript(const std::string& path, std::vector<std::string>& commands) {
  std::ifstream in(path);
  if (!in) {
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
      line.pop_back();
    }
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line[start] == '#') {
      continue;
    }
    commands.push_back(line.substr(start));
  }
  return true;
}

bool PositiveNumber(const char* text, int& value) {
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < 0 || number > 3600000) {
    return false;
  }
  value = static_cast<int>(number);
  return true;
}

bool ParseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (i + 1 >= argc) {
      return false;
    }
    const char* value = argv[++i];
    if (argument == "--port") {
      options.port = value;
    } else if (argument == "--pty") {
      options.pty_link = value;
    } else if (argument == "--timeout-ms") {
      if (!PositiveNumber(value, options.timeout_ms)) {
        return false;
      }
    } else if (argument == "--wait-ready") {
      if (!PositiveNumber(value, options.wait_ready_s)) {
        return false;
      }
    } else if (argument == "--command") {
      options.commands.emplace_back(value);
    } else if (argument == "--script") {
      if (!ReadScript(value, options.commands)) {
        std::cerr << "calvex-remote: cannot read " << value << "\n";
        return false;
      }
    } else {
      return false;
    }
  }
  return options.port.empty() != options.pty_link.empty() && !options.commands.empty();
}

void MakeRaw(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) == 0) {
    cfmakeraw(&settings);
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    tcsetattr(fd, TCSANOW, &settings);
  }
}

// The host's end of the line.
class HostLine {
 public:
  ~HostLine() {
    if (!link_.empty()) {
      ::unlink(link_.c_str());
    }
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  bool OpenDevice(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      std::cerr << "calvex-remote: " << path << ": " << std::strerror(errno) << "\n";
      return false;
    }
    MakeRaw(fd_);
    return true;
  }

  // A new pseudo-terminal, its slave linked at link (an old link there is
  // replaced; anything else there is left alone).
  bool OpenPty(const std::string& link) {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128];
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0 ||
        ptsname_r(fd_, name, sizeof name) != 0) {
      std::cerr << "calvex-remote: cannot make a pseudo-terminal: " << std::strerror(errno)
                << "\n";
      return false;
    }
    MakeRaw(fd_);
    struct stat existing{};
    if (::lstat(link.c_str(), &existing) == 0) {
      if (!S_ISLNK(existing.st_mode)) {
        std::cerr << "calvex-remote: " << link << " exists and is not a link\n";
        return false;
      }
      ::unlink(link.c_str());
    }
    if (::symlink(name, link.c_str()) != 0) {
      std::cerr << "calvex-remote: " << link << ": " << std::strerror(errno) << "\n";
      return false;
    }
    link_ = link;
    return true;
  }

  bool Send(const std::string& command) {
    const std::string line = command + "\n";
    std::size_t done = 0;
    const auto give_up = Clock::now() + std::chrono::seconds(5);
    while (done < line.size()) {
      const ssize_t written = ::write(fd_, line.data() + done, line.size() - done);
      if (written > 0) {
        done += static_cast<std::size_t>(written);
      } else if (Clock::now() > give_up) {
        return false;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return true;
  }

  // The next line from the far end, without its "\r\n"; false when none is
  // complete by the deadline. A pseudo-terminal whose far end is not open
  // yet reads as silence.
  bool ReadLine(std::string& line, Clock::time_point deadline) {
    for (;;) {
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        while (!line.empty() && line.back() == '\r') {
          line.pop_back();
        }
        return true;
      }
      const auto now = Clock::now();
      if (now >= deadline) {
        return false;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      pollfd entry{fd_, POLLIN, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 100)));
      if (ready > 0 && (entry.revents & POLLIN) != 0) {
        char buffer[512];
        const ssize_t count = ::read(fd_, buffer, sizeof buffer);
        if (count > 0) {
          pending_.append(buffer, static_cast<std::size_t>(count));
          if (pending_.size() > kLongestReply && pending_.find('\n') == std::string::npos) {
            pending_.resize(kLongestReply);
            pending_ += '\n';
          }
          continue;
        }
      }
      if (ready > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0) {
        // No far end yet (or it went): wait without spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }

  void DropInput(std::chrono::milliseconds quiet) {
    std::string ignored;
    while (ReadLine(ignored, Clock::now() + quiet)) {
    }
    pending_.clear();
  }

 private:
  int fd_ = -1;
  std::string link_;
  std::string pending_;
};

std::string FirstWord(const std::string& command) {
  std::string word = command.substr(0, command.find(' '));
  for (char& c : word) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return word;
}

bool Answered(const std::string& command) {
  const std::string word = FirstWord(command);
  return (!word.empty() && word.find('?') != std::string::npos) || word == "SETBLOCK";
}

bool WaitReady(HostLine& line, int seconds) {
  const auto give_up = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < give_up) {
    line.Send("BLOCKCOUNT?");
    std::string reply;
    if (line.ReadLine(reply, std::min(give_up, Clock::now() + std::chrono::seconds(2)))) {
      // Answers to earlier asks may still come: one line per window tick.
      line.DropInput(std::chrono::milliseconds(1000));
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, options)) {
    Usage();
    return kExitUsage;
  }
  HostLine line;
  if (!(options.port.empty() ? line.OpenPty(options.pty_link) : line.OpenDevice(options.port))) {
    return kExitUsage;
  }
  if (options.wait_ready_s > 0 && !WaitReady(line, options.wait_ready_s)) {
    std::cerr << "calvex-remote: the remote window did not answer within "
              << options.wait_ready_s << " s\n";
    return kExitTimeout;
  }
  for (const std::string& command : options.commands) {
    if (command.rfind("@sleep ", 0) == 0) {
      int ms = 0;
      if (PositiveNumber(command.c_str() + 7, ms)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      }
      continue;
    }
    std::cout << "> " << command << std::endl;
    if (!line.Send(command)) {
      std::cerr << "calvex-remote: cannot send " << command << "\n";
      return kExitTimeout;
    }
    if (!Answered(command)) {
      continue;
    }
    std::string reply;
    if (!line.ReadLine(reply, Clock::now() + std::chrono::milliseconds(options.timeout_ms))) {
      std::cerr << "calvex-remote: no reply to " << command << " within " << options.timeout_ms
                << " ms\n";
      return kExitTimeout;
    }
    std::cout << reply << std::endl;
  }
  return 0;
}
