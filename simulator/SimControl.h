#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class Simulator;
class SimEngine;

// The control socket of the simulator: a Unix stream socket on which a test
// or the demo sends one command line per connection and reads the answer
// until the simulator closes the connection. The commands inject faults,
// take engines out and put them back, and report an engine's state (see
// README.md). The simulator's thread serves the socket with the engines
// locked.
class SimControl {
 public:
  static constexpr std::size_t kMaxCommandBytes = 1024;

  explicit SimControl(Simulator& simulator) : simulator_(simulator) {}
  ~SimControl();
  SimControl(const SimControl&) = delete;
  SimControl& operator=(const SimControl&) = delete;

  bool Open(const std::string& path, std::string* message);
  void Close();

  int ListenFd() const { return listen_fd_; }
  std::vector<int> ConnectionFds() const;

  // A new connection waits on the listening socket.
  void Accept();
  // Something arrived on connection fd (or it closed).
  void Service(int fd);

  // Carries out one command line; the engines must be locked. The answer
  // starts with "OK" or "ERROR".
  std::string Execute(const std::string& line);

  // The client side: sends command to the socket at path and reads the
  // answer. Returns false (answer says why) when the simulator cannot be
  // reached.
  static bool Request(const std::string& path, const std::string& command, std::string* answer);

 private:
  SimEngine* FindEngine(const std::string& name, std::size_t* link, int* block, std::string* error);
  std::string State(SimEngine& engine, std::size_t link);
  void Finish(int fd, const std::string& answer);

  Simulator& simulator_;
  std::string path_;
  int listen_fd_ = -1;
  std::map<int, std::string> connections_;  // fd, what it sent so far
};
