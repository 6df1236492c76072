/*
 * Implements the control socket: Open makes a non-blocking Unix listening socket at a path, Accept
 * adds each new connection with an empty buffer, and Service reads what has arrived. Each
 * connection carries one command. Once a line end arrives, the text grows past kMaxCommandBytes or
 * the client closes its side, Finish writes one answer and closes the connection. connections_
 * maps each open descriptor to its unfinished text. Close ends them all and removes the path.
 */
#include "simulator/SimControlSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "simulator/SimControlAddress.h"

SimControlSocket::~SimControlSocket() {
  Close();
}

bool SimControlSocket::Open(const std::string& path, std::string* message) {
  sockaddr_un address{};
  if (!ControlSocketAddress(path, &address)) {
    *message = path + ": not usable as a socket path";
    return false;
  }
  struct stat existing {};
  // lstat looks at the path itself, not what a link points to. Only an existing socket is removed;
  // any other file makes Open fail.
  if (lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      *message = path + ": exists and is not a socket";
      return false;
    }
    unlink(path.c_str());  // left by a simulator that did not stop cleanly
  }
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0 ||
      bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listen_fd_, 8) != 0) {
    *message = path + ": cannot listen: " + std::strerror(errno);
    Close();
    return false;
  }
  path_ = path;
  return true;
}

void SimControlSocket::Close() {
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

std::vector<int> SimControlSocket::ConnectionFds() const {
  std::vector<int> fds;
  for (const auto& connection : connections_) {
    fds.push_back(connection.first);
  }
  return fds;
}

void SimControlSocket::Accept() {
  const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) {
    connections_[fd] = std::string();
  }
}

void SimControlSocket::Service(int fd) {
  const auto found = connections_.find(fd);
  if (found == connections_.end()) {
    return;
  }
  char buffer[512];
  const ssize_t count = read(fd, buffer, sizeof(buffer));
  // EAGAIN and EINTR keep the connection open for the next poll. Any other read error falls
  // through to the count <= 0 branch and is handled like a close.
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
    return;
  }
  if (count > 0) {
    found->second.append(buffer, static_cast<std::size_t>(count));
  }
  std::string& received = found->second;
  // Only the text before the first line end is run; anything after it is dropped with the
  // connection.
  const std::size_t end = received.find('\n');
  if (end != std::string::npos) {
    Finish(fd, commands_.Execute(received.substr(0, end)));
  } else if (received.size() > kMaxCommandBytes) {
    Finish(fd, "ERROR command too long");
  } else if (count <= 0) {
    // The client closed its side: what it sent is the whole command.
    Finish(fd, received.empty() ? std::string("ERROR empty command") : commands_.Execute(received));
  }
}

void SimControlSocket::Finish(int fd, const std::string& answer) {
  const std::string text = answer + "\n";
  // Answers are small; a client that does not read loses the rest.
  const ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
  close(fd);
  connections_.erase(fd);
}
