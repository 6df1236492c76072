#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "simulator/SimControlCommands.h"

// The control socket of the simulator: a Unix stream socket on which a test
// or the demo sends one command line per connection and reads the answer
// until the simulator closes the connection. The simulator's thread polls
// the descriptors it lists and calls Accept and Service, with the engines
// locked; the commands themselves are SimControlCommands'.
class SimControlSocket {
 public:
  static constexpr std::size_t kMaxCommandBytes = 1024;

  explicit SimControlSocket(SimControlCommands& commands) : commands_(commands) {}
  ~SimControlSocket();
  SimControlSocket(const SimControlSocket&) = delete;
  SimControlSocket& operator=(const SimControlSocket&) = delete;

  // Listens at path, replacing a socket left there. On failure returns
  // false with a message and leaves nothing behind.
  bool Open(const std::string& path, std::string* message);
  // Closes every connection and the listening socket, and removes the path.
  void Close();

  int ListenFd() const { return listen_fd_; }
  std::vector<int> ConnectionFds() const;

  // A new connection waits on the listening socket.
  void Accept();
  // Something arrived on connection fd (or it closed): once the command
  // line is whole it is carried out, answered and the connection closed.
  void Service(int fd);

 private:
  void Finish(int fd, const std::string& answer);

  SimControlCommands& commands_;
  std::string path_;
  int listen_fd_ = -1;
  std::map<int, std::string> connections_;  // fd, what it sent so far
};
