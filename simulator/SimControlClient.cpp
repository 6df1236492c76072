/*
 * Sends one command to a running simulator's control socket and reports its answer. Run joins the
 * words into one line, calls Request, and maps the outcome to an exit status.
 */
#include "simulator/SimControlClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "simulator/SimControlAddress.h"

bool SimControlClient::Request(const std::string& path, const std::string& command,
                               std::string* answer) {
  sockaddr_un address{};
  if (!ControlSocketAddress(path, &address)) {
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
  bool ok = sent == static_cast<ssize_t>(text.size());
  while (ok) {
    pollfd entry{fd, POLLIN, 0};
    // The watchdog covers each wait for more data, not the whole answer.
    if (poll(&entry, 1, kWatchdogMs) <= 0) {
      *answer = path + ": no answer";
      ok = false;
      break;
    }
    char buffer[1024];
    const ssize_t count = read(fd, buffer, sizeof(buffer));
    if (count <= 0) {
      break;
    }
    answer->append(buffer, static_cast<std::size_t>(count));
  }
  close(fd);
  // Drops the single line end the simulator adds after its answer.
  if (ok && !answer->empty() && answer->back() == '\n') {
    answer->pop_back();
  }
  return ok;
}

// Words are joined with single spaces, so "alarm", "3", "7" becomes the line "alarm 3 7". Any
// answer not starting with OK, including an empty one, gives status 1.
int SimControlClient::Run(const std::string& path, const std::vector<std::string>& words) {
  std::string command;
  for (std::size_t i = 0; i < words.size(); ++i) {
    command += (i > 0 ? " " : "") + words[i];
  }
  std::string answer;
  if (!Request(path, command, &answer)) {
    std::fprintf(stderr, "engine-sim: %s\n", answer.c_str());
    return 2;
  }
  std::printf("%s\n", answer.c_str());
  return answer.rfind("OK", 0) == 0 ? 0 : 1;
}
