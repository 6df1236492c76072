#pragma once
// engine-sim as a separate process for the end-to-end tests: started on a
// configuration text, ready once it has printed its links, driven through
// its control socket, ended with SIGTERM.

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace calvex::e2e {

class EngineSimProcess {
 public:
  EngineSimProcess() = default;
  ~EngineSimProcess() { Stop(); }
  EngineSimProcess(const EngineSimProcess&) = delete;
  EngineSimProcess& operator=(const EngineSimProcess&) = delete;

  // Writes config to config_path, starts the simulator on it and waits
  // until it has printed one line for each of its links (it prints them
  // once every link and the control socket exist). False, with the reason
  // in Error(), when it could not be started or ended early.
  bool Start(const std::string& program, const std::string& config_path, const std::string& config,
             int links, const std::string& control_path) {
    control_path_ = control_path;
    std::ofstream(config_path) << config;
    int out[2];
    if (pipe(out) != 0) {
      error_ = "pipe failed";
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<std::string> args = {program, config_path};
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      pid_ = 0;
      error_ = "cannot start " + program;
      return false;
    }
    // A blocking read: each link line comes once the simulator is up; the
    // end of the pipe comes if it stopped instead.
    std::FILE* stream = fdopen(out[0], "r");
    char line[512];
    int seen = 0;
    while (seen < links && std::fgets(line, sizeof line, stream) != nullptr) {
      output_ += line;
      ++seen;
    }
    std::fclose(stream);
    if (seen < links) {
      error_ = "engine-sim ended before its links were up: " + output_;
      Stop();
      return false;
    }
    return true;
  }

  // One control command; the answer ("OK..." or "ERROR ...").
  std::string Control(const std::string& command) const {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
      return "ERROR no socket";
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, control_path_.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return "ERROR cannot connect";
    }
    const std::string line = command + "\n";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      close(fd);
      return "ERROR cannot write";
    }
    std::string answer;
    char buffer[1024];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
      answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return answer;
  }

  // The "key=value" lines of "state E".
  std::map<std::string, std::string> State(const std::string& engine) const {
    std::map<std::string, std::string> values;
    std::istringstream lines(Control("state " + engine));
    std::string line;
    while (std::getline(lines, line)) {
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) {
        values[line.substr(0, equals)] = line.substr(equals + 1);
      }
    }
    return values;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = 0;
    }
  }

  const std::string& Error() const { return error_; }

 private:
  pid_t pid_ = 0;
  std::string control_path_;
  std::string output_;
  std::string error_;
};

}  // namespace calvex::e2e
