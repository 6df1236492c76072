/*
 * Serves the simulator's control socket, carries out its commands, and also provides the client
 * call that sends one. Open binds a nonblocking Unix stream listener. The caller's loop polls
 * ListenFd and ConnectionFds, calls Accept for new clients, and calls Service when a connection is
 * readable. Service gathers bytes per descriptor in connections_ until it sees a line end, an
 * overlong buffer or the client's close, then passes the text to Execute. Finish writes the answer
 * and closes the connection, so each connection carries exactly one command.
 */
#include "simulator/SimControl.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include "simulator/SimBlockReplies.h"
#include "simulator/SimCommand.h"
#include "simulator/Simulator.h"

namespace {

// A client has this long, in real time, to be answered before the request
// counts as failed.
constexpr int kRequestWatchdogMs = 5000;

// Fails when the path is empty or leaves no room for the terminating NUL in sun_path. The address
// is zeroed and its family set even on failure. The copy takes size()+1 bytes so the NUL comes
// along.
bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address->sun_path)) {
    return false;
  }
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Splits on any run of whitespace, so "slow  3\t100" gives three words and a blank line gives
// none.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    words.push_back(word);
  }
  return words;
}

// Accepts only values within low..high inclusive. Any text containing a dot is refused even when
// it parses, so "5.0" fails where "5" passes.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
  const auto value = ParseDecimal(text);
  if (!value || text.find('.') != std::string::npos || *value < low || *value > high) {
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

// Case-insensitive: "on", "On" and "ON" all give true; anything but on or off gives no value.
std::optional<bool> OnOff(const std::string& text) {
  const std::string word = UpperCase(text);
  if (word == "ON") {
    return true;
  }
  if (word == "OFF") {
    return false;
  }
  return std::nullopt;
}

// Returned for an empty line, a verb other than list with no engine name, an unknown verb, or a
// known verb with the wrong number of words.
const char* const kUsage =
    "ERROR commands: list | state E | silent E on|off | garbage E on|off | slow E MS | "
    "cut E BYTES | fault E on|off | alarm E CODE | endcodes E [CODE...] | remove E | "
    "restore E | clear E   (E: unit, link/unit, with block letter: 3B, 1/3B)";

}  // namespace

// Releases every descriptor and removes the socket file if the listener is still open.
SimControl::~SimControl() {
  Close();
}

bool SimControl::Open(const std::string& path, std::string* message) {
  sockaddr_un address{};
  if (!FillAddress(path, &address)) {
    *message = path + ": not usable as a socket path";
    return false;
  }
  struct stat existing {};
  // lstat, not stat, so a symbolic link at the path is reported as not a socket instead of being
  // followed. A leftover socket file is unlinked because bind fails on an existing path; anything
  // else at the path is left alone and Open fails.
  if (lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      *message = path + ": exists and is not a socket";
      return false;
    }
    unlink(path.c_str());  // left by a simulator that did not stop cleanly
  }
  // Nonblocking so Accept never stalls the simulator's loop, and close-on-exec keeps the
  // descriptor out of child processes. The backlog of 8 bounds clients waiting to be accepted.
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0 ||
      bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listen_fd_, 8) != 0) {
    *message = path + ": cannot listen: " + std::strerror(errno);
    // Releases any descriptor already made before reporting failure.
    Close();
    return false;
  }
  // Remembered so Close can unlink the socket file.
  path_ = path;
  return true;
}

// Safe to call twice: connections_ is emptied and listen_fd_ reset to -1, so a later call, such as
// the destructor's, closes and unlinks nothing again.
void SimControl::Close() {
  for (const auto& connection : connections_) {
    close(connection.first);
  }
  connections_.clear();
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    unlink(path_.c_str());
  }
}

// Ascending descriptor order, since connections_ is a map; the caller polls these for readability.
std::vector<int> SimControl::ConnectionFds() const {
  std::vector<int> fds;
  for (const auto& connection : connections_) {
    fds.push_back(connection.first);
  }
  return fds;
}

// A failed accept, whether no client is pending or any other error, is ignored. A new connection
// starts with an empty receive buffer, and accepted sockets are nonblocking so Service's read
// cannot block.
void SimControl::Accept() {
  const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) {
    connections_[fd] = std::string();
  }
}

// Descriptors not in connections_ are ignored, so a stale fd from the poll set does nothing.
void SimControl::Service(int fd) {
  const auto found = connections_.find(fd);
  if (found == connections_.end()) {
    return;
  }
  char buffer[512];
  // Reads at most 512 bytes per call; longer commands arrive over several calls and accumulate in
  // the per-connection buffer.
  const ssize_t count = read(fd, buffer, sizeof(buffer));
  // No data yet, or the read was interrupted: keep the connection and wait for the next readiness.
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
    return;
  }
  if (count > 0) {
    found->second.append(buffer, static_cast<std::size_t>(count));
  }
  std::string& received = found->second;
  // Only text before the first line end is executed, and the rest is dropped with the connection.
  // Example: "list\nstate 3\n" runs only list.
  const std::size_t end = received.find('\n');
  if (end != std::string::npos) {
    Finish(fd, Execute(received.substr(0, end)));
  } else if (received.size() > kMaxCommandBytes) {
    Finish(fd, "ERROR command too long");
  } else if (count <= 0) {
    // The client closed its side: what it sent is the whole command.
    Finish(fd, received.empty() ? std::string("ERROR empty command") : Execute(received));
  }
}

// Writes once on the nonblocking socket and then closes, so each connection gets exactly one
// answer. The entry must be erased so the fd is no longer polled or serviced.
void SimControl::Finish(int fd, const std::string& answer) {
  const std::string text = answer + "\n";
  // Answers are small; a client that does not read loses the rest.
  const ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
  close(fd);
  connections_.erase(fd);
}

// Parses an optional link number 1..64 before a slash (stored zero-based), then a unit 1..8 with
// an optional trailing A or B for the block. Example: "1/3b" becomes "1/3B", giving link 0, block
// 1 and unit 3, while "3" gives link 0 and block 0. The outputs are reset first, so link and block
// are defined even on failure.
SimEngine* SimControl::FindEngine(const std::string& name, std::size_t* link, int* block,
                                  std::string* error) {
  std::string rest = UpperCase(name);
  *link = 0;
  *block = 0;
  const std::size_t slash = rest.find('/');
  if (slash != std::string::npos) {
    const auto number = WholeNumber(rest.substr(0, slash), 1, 64);
    if (!number) {
      *error = "ERROR bad link number in " + name;
      return nullptr;
    }
    *link = static_cast<std::size_t>(*number - 1);
    rest = rest.substr(slash + 1);
  }
  // The letter is stripped before the unit is parsed, so "B" alone leaves an empty unit and fails
  // as no engine.
  if (!rest.empty() && (rest.back() == 'A' || rest.back() == 'B')) {
    *block = rest.back() == 'B' ? 1 : 0;
    rest.pop_back();
  }
  const auto unit = WholeNumber(rest, 1, 8);
  SimEngine* engine = unit ? simulator_.Engine(*link, *unit) : nullptr;
  if (engine == nullptr) {
    *error = "ERROR no engine " + name;
    return nullptr;
  }
  // Naming block B of a one-block engine is refused here, so the command code can index
  // Block(block) without checking.
  if (*block >= engine->BlockCount()) {
    *error = "ERROR engine " + name + " has no block B";
    return nullptr;
  }
  return engine;
}

// Builds a multi-line key=value report: engine-wide lines first, then one group of lines per
// block, each prefixed by the block's letter.
std::string SimControl::State(SimEngine& engine, std::size_t link) {
  std::ostringstream out;
  const EngineFaults& faults = engine.Faults();
  out << "OK\n";
  out << "link=" << simulator_.Link(link)->Path() << "\n";
  out << "unit=" << engine.Unit() << "\n";
  out << "blocks=" << engine.BlockCount() << "\n";
  out << "selected=" << (engine.SelectedBlock() == 0 ? "A" : "B") << "\n";
  out << "removed=" << faults.removed << "\nsilent=" << faults.silent
      << "\ngarbage=" << faults.garbage << "\nslow_ms=" << faults.slow_ms
      << "\ncut_bytes=" << faults.cut_bytes << "\n";
  out << "programs=";
  const std::vector<std::string> names = engine.ProgramNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    out << (i > 0 ? "," : "") << names[i];
  }
  out << "\nled_flashes=" << engine.LedFlashes() << "\n";
  out << "testmode=" << engine.TestMode() << "\n";
  const auto& refused = engine.RefusedPrograms();
  // Only the most recently refused program is shown, or nothing when none was refused.
  out << "refused=" << (refused.empty() ? std::string() : refused.back()) << "\n";
  out << "controls=";
  const std::vector<std::string>& controls = engine.ControlCommands();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    out << (i > 0 ? "," : "") << controls[i];
  }
  out << "\n";
  for (int i = 0; i < engine.BlockCount(); ++i) {
    SimBlock& block = engine.Block(i);
    const char letter = i == 0 ? 'A' : 'B';
    out << letter << ".register=" << block.Register() << "\n";
    out << letter << ".program=" << block.ProgramName() << "\n";
    out << letter << ".step=" << block.StepNumber() << "\n";
    out << letter << ".step_text=" << StepText(block) << "\n";
    out << letter << ".cycle=" << block.Cycle() << "\n";
    out << letter << ".cycles=" << block.TotalCycles() << "\n";
    // One snprintf writes three lines: the block temperature, then the embedded newlines start the
    // sample and lid lines with their own letter prefixes, all to one decimal place.
    char temps[96];
    std::snprintf(temps, sizeof(temps), "%.1f\n%c.sample=%.1f\n%c.lid=%.1f", block.BlockTemp(),
                  letter, block.SampleTemp(), letter, block.LidTemp());
    out << letter << ".block=" << temps << "\n";
    out << letter << ".lid_state=" << block.LidState() << "\n";
    out << letter << ".codes=" << ConditionCodes(block) << "\n";
  }
  std::string text = out.str();
  // Drops the final line end so the answer does not end in an empty line; Finish adds one back.
  text.pop_back();
  return text;
}

// Verbs are case-insensitive. LIST is handled before any engine lookup, and every other verb must
// name an engine second, so an unknown engine is reported even when the verb is also wrong.
std::string SimControl::Execute(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  if (words.empty()) {
    return kUsage;
  }
  const std::string verb = UpperCase(words[0]);
  if (verb == "LIST") {
    std::ostringstream out;
    out << "OK";
    // Scans units 1..8 on every link. Each present engine gives one line "link/unit path blocks=N
    // register=R", with link numbers shown one-based to match the names FindEngine accepts.
    for (std::size_t link = 0; link < simulator_.LinkCount(); ++link) {
      for (int unit = 1; unit <= 8; ++unit) {
        SimEngine* engine = simulator_.Engine(link, unit);
        if (engine != nullptr) {
          out << "\n"
              << link + 1 << "/" << unit << " " << simulator_.Link(link)->Path()
              << " blocks=" << engine->BlockCount() << " register=" << engine->Block(0).Register()
              << (engine->Faults().removed ? " removed" : "");
        }
      }
    }
    return out.str();
  }
  if (words.size() < 2) {
    return kUsage;
  }
  std::size_t link = 0;
  int block = 0;
  std::string error;
  SimEngine* engine = FindEngine(words[1], &link, &block, &error);
  if (engine == nullptr) {
    return error;
  }
  EngineFaults& faults = engine->Faults();
  const std::string value = words.size() > 2 ? words[2] : std::string();
  // Each verb checks its exact word count; a known verb with extra or missing words falls through
  // to the usage answer.
  if (verb == "STATE" && words.size() == 2) {
    return State(*engine, link);
  }
  if (verb == "REMOVE" && words.size() == 2) {
    engine->Remove();
    return "OK";
  }
  if (verb == "RESTORE" && words.size() == 2) {
    engine->Restore();
    return "OK";
  }
  // Resets all fault settings but keeps removed as it was, so clear never puts a removed engine
  // back. Every block also has its fault bit cleared and gets an empty end-code list.
  if (verb == "CLEAR" && words.size() == 2) {
    const bool removed = faults.removed;
    faults = EngineFaults();
    faults.removed = removed;
    for (int i = 0; i < engine->BlockCount(); ++i) {
      engine->Block(i).SetFaultBit(false);
      engine->Block(i).AddEndCodes({});
    }
    return "OK";
  }
  // The fault bit applies to the named block only, while silent and garbage apply to the whole
  // engine.
  if ((verb == "SILENT" || verb == "GARBAGE" || verb == "FAULT") && words.size() == 3) {
    const auto on = OnOff(value);
    if (!on) {
      return "ERROR " + verb + " needs on or off";
    }
    if (verb == "SILENT") {
      faults.silent = *on;
    } else if (verb == "GARBAGE") {
      faults.garbage = *on;
    } else {
      engine->Block(block).SetFaultBit(*on);
    }
    return "OK";
  }
  if ((verb == "SLOW" || verb == "CUT") && words.size() == 3) {
    // Ranges are slow 0..60000 ms and cut 0..240 bytes; zero is accepted for both.
    const auto number = WholeNumber(value, 0, verb == "SLOW" ? 60000 : 240);
    if (!number) {
      return "ERROR " + verb + (verb == "SLOW" ? " needs 0 to 60000 ms" : " needs 0 to 240 bytes");
    }
    (verb == "SLOW" ? faults.slow_ms : faults.cut_bytes) = *number;
    return "OK";
  }
  if (verb == "ALARM" && words.size() == 3) {
    const auto code = WholeNumber(value, 1, 255);
    if (!code) {
      return "ERROR alarm needs a code from 1 to 255";
    }
    engine->Block(block).RaiseCode(*code);
    return "OK";
  }
  // Takes any number of codes, including none. One bad code rejects the whole command before the
  // block is changed.
  if (verb == "ENDCODES") {
    std::vector<int> codes;
    for (std::size_t i = 2; i < words.size(); ++i) {
      const auto code = WholeNumber(words[i], 1, 255);
      if (!code) {
        return "ERROR endcodes needs codes from 1 to 255";
      }
      codes.push_back(*code);
    }
    engine->Block(block).AddEndCodes(codes);
    return "OK";
  }
  return kUsage;
}

// Client side: one connection and one command line, then reads until the simulator closes. Each
// wait for data gets kRequestWatchdogMs, so an answer arriving in several pieces can take longer
// in total.
bool SimControl::Request(const std::string& path, const std::string& command, std::string* answer) {
  sockaddr_un address{};
  if (!FillAddress(path, &address)) {
    *answer = path + ": not usable as a socket path";
    return false;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    *answer = path + ": cannot connect: " + std::strerror(errno);
    if (fd >= 0) {
      close(fd);
    }
    return false;
  }
  const std::string text = command + "\n";
  const ssize_t sent = write(fd, text.data(), text.size());
  answer->clear();
  // A short write fails the request without reading.
  bool ok = sent == static_cast<ssize_t>(text.size());
  while (ok) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, kRequestWatchdogMs) <= 0) {
      *answer = path + ": no answer";
      ok = false;
      break;
    }
    char buffer[1024];
    const ssize_t count = read(fd, buffer, sizeof(buffer));
    // End of stream or a read error ends the answer; what was read so far is kept.
    if (count <= 0) {
      break;
    }
    answer->append(buffer, static_cast<std::size_t>(count));
  }
  close(fd);
  // Strips the one line end that Finish appends.
  if (ok && !answer->empty() && answer->back() == '\n') {
    answer->pop_back();
  }
  return ok;
}
