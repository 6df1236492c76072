#include "simulator/SimLink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/clock/Clock.h"

namespace {

std::uint64_t NowUs() {
  return platform::CurrentClock().NowMs() * 1000;
}

}  // namespace

SimLink::SimLink(LinkKind kind, std::string path, std::vector<SimEngine*> engines,
                 std::function<double()> now, unsigned baud)
    : kind_(kind),
      path_(std::move(path)),
      engines_(std::move(engines)),
      now_(std::move(now)),
      assembler_([this](std::string_view line) { HandleLineAt(line, now_(), line_arrived_us_); }),
      input_(baud),
      output_(baud) {
  // A port carries one engine, addressed from the start; on a USB entry the
  // engine is always addressed.
  if (kind_ != LinkKind::kMultiDrop && !engines_.empty()) {
    selected_unit_ = engines_.front()->Unit();
  }
}

SimLink::~SimLink() {
  Close();
}

bool SimLink::Open(std::string* message) {
  master_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_fd_ < 0 || grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0) {
    *message = path_ + ": cannot create a pseudo-terminal: " + std::strerror(errno);
    Close();
    return false;
  }
  char name[128];
  if (ptsname_r(master_fd_, name, sizeof(name)) != 0) {
    *message = path_ + ": no slave name: " + std::strerror(errno);
    Close();
    return false;
  }
  slave_name_ = name;
  // Raw mode: no echo of what the engine writes, no line discipline
  // changing CR and LF. Settings made through the master apply to the slave.
  termios settings{};
  if (tcgetattr(master_fd_, &settings) == 0) {
    cfmakeraw(&settings);
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    tcsetattr(master_fd_, TCSANOW, &settings);
  }
  std::error_code error;
  const std::filesystem::path link(path_);
  if (link.has_parent_path()) {
    std::filesystem::create_directories(link.parent_path(), error);
  }
  struct stat existing {};
  if (lstat(path_.c_str(), &existing) == 0) {
    if (!S_ISLNK(existing.st_mode)) {
      *message = path_ + ": exists and is not a symbolic link";
      Close();
      return false;
    }
    unlink(path_.c_str());
  }
  if (symlink(slave_name_.c_str(), path_.c_str()) != 0) {
    *message = path_ + ": cannot create the link: " + std::strerror(errno);
    Close();
    return false;
  }
  return true;
}

void SimLink::Close() {
  if (!slave_name_.empty()) {
    // Remove the link only when it still points at our terminal.
    char target[128];
    const ssize_t length = readlink(path_.c_str(), target, sizeof(target) - 1);
    if (length > 0) {
      target[length] = '\0';
      if (slave_name_ == target) {
        unlink(path_.c_str());
      }
    }
    slave_name_.clear();
  }
  if (master_fd_ >= 0) {
    close(master_fd_);
    master_fd_ = -1;
  }
}

void SimLink::Service() {
  char buffer[4096];
  // A bounded number of reads per call, so that one busy link cannot keep
  // the others waiting.
  for (int round = 0; round < 16; ++round) {
    const ssize_t count = read(master_fd_, buffer, sizeof(buffer));
    if (count > 0) {
      const std::uint64_t now_us = NowUs();
      input_.Put(std::string(buffer, static_cast<std::size_t>(count)), now_us);
      TakeInput(now_us);
      continue;
    }
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0 && errno == EIO) {
      HangUp();
    }
    return;
  }
}

void SimLink::HangUp() {
  hung_up_ = true;
  // What the far side wrote before it closed its end is already on the
  // wire and still reaches the engine, as on a real line: a command sent
  // just before the port was closed is carried out. Only a line left
  // unfinished is lost, and the answers nobody is there to read.
  TakeInput(SimWire::kNeverUs - 1);
  assembler_.Reset();
  input_.Clear();
  output_.Clear();
  // Replies the far side did not read stay in the terminal until somebody
  // opens it: open it briefly and throw them away, so that the next reader
  // does not take an old answer for the reply to its own question.
  const int slave = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave >= 0) {
    tcflush(slave, TCIFLUSH);
    close(slave);
  }
}

void SimLink::CheckReopened() {
  pollfd entry{master_fd_, POLLIN, 0};
  if (poll(&entry, 1, 0) >= 0 && (entry.revents & POLLHUP) == 0) {
    hung_up_ = false;
  }
}

SimEngine* SimLink::Addressed() {
  for (SimEngine* engine : engines_) {
    if (engine->Unit() == selected_unit_) {
      return engine;
    }
  }
  return nullptr;
}

bool SimLink::UnitCommand(const SimCommand& command) {
  const std::string& word = command.word;
  if (word.compare(0, 4, "UNIT") != 0) {
    return false;
  }
  std::string digits = word.substr(4);
  if (digits.empty() && command.args.size() == 1) {
    digits = command.args[0];
  }
  if (digits.size() != 1 || digits[0] < '1' || digits[0] > '8') {
    return false;
  }
  // A USB entry is one engine; the unit text means nothing there.
  if (kind_ != LinkKind::kUsb) {
    selected_unit_ = digits[0] - '0';
  }
  return true;
}

void SimLink::HandleLine(std::string_view line, double now_s) {
  HandleLineAt(line, now_s, NowUs());
}

void SimLink::HandleLineAt(std::string_view line, double now_s, std::uint64_t arrived_us) {
  std::string reply;
  for (const SimCommand& command : SimCommand::SplitLine(line)) {
    if (UnitCommand(command)) {
      continue;
    }
    SimEngine* engine = Addressed();
    if (engine == nullptr || engine->Faults().removed) {
      continue;
    }
    if (engine->Execute(command, now_s, &reply) && !engine->Faults().silent) {
      const std::uint64_t start_us = Reply(engine->Unit(), reply, engine->Faults(), arrived_us);
      if (command.word == "STATUS?") {
        engine->NoteStatusAnswer(start_us / 1000);
      }
    }
  }
}

std::uint64_t SimLink::Reply(int unit, const std::string& text, const EngineFaults& faults,
                             std::uint64_t arrived_us) {
  std::string line = text.substr(0, kMaxReplyBytes - 2);
  if (faults.garbage) {
    // Printable bytes, so that the line still ends where it should.
    for (char& c : line) {
      garbage_seed_ = garbage_seed_ * 1103515245u + 12345u;
      c = static_cast<char>('!' + (garbage_seed_ >> 16) % 94);
    }
  }
  line += "\r\n";
  if (faults.cut_bytes > 0 && static_cast<std::size_t>(faults.cut_bytes) < line.size()) {
    line.resize(static_cast<std::size_t>(faults.cut_bytes));
  }
  // The answer cannot start before its question has arrived, nor before
  // the answers ahead of it have left: answers leave in the order they were
  // made, so one held back by a slow engine holds back those after it.
  const std::uint64_t slow_us = static_cast<std::uint64_t>(std::max(0, faults.slow_ms)) * 1000;
  const std::uint64_t start_us = output_.Put(line, arrived_us + slow_us);
  if (watch_) {
    watch_(unit, line, start_us);
  }
  SendOutput(NowUs());
  return start_us;
}

void SimLink::TakeInput(std::uint64_t now_us) {
  // Byte by byte, so that each line is carried out at the time its last
  // byte arrived and its answer starts from then.
  char byte = 0;
  while (input_.TakeByte(now_us, &byte, &line_arrived_us_)) {
    ++bytes_carried_;
    assembler_.Feed(std::string_view(&byte, 1));
  }
}

void SimLink::SendOutput(std::uint64_t now_us) {
  const std::string due = output_.TakeArrived(now_us);
  bytes_carried_ += due.size();
  if (!due.empty()) {
    WriteBytes(due);
  }
}

std::uint64_t SimLink::NextDueMs() const {
  const std::uint64_t next_us = std::min(input_.NextArrivalUs(), output_.NextArrivalUs());
  return next_us == SimWire::kNeverUs ? platform::kNeverMs : (next_us + 999) / 1000;
}

void SimLink::SendDue() {
  const std::uint64_t now_us = NowUs();
  TakeInput(now_us);
  SendOutput(now_us);
}

void SimLink::WriteBytes(const std::string& line) {
  if (sink_) {
    sink_(line);
    return;
  }
  if (master_fd_ < 0) {
    return;
  }
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t count = write(master_fd_, line.data() + written, line.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) {
      continue;
    }
    // Nobody reads and the terminal is full: the reply is lost, as it
    // would be on a wire.
    ++replies_dropped_;
    return;
  }
}
