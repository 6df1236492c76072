#include "platform/process/Process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace platform::process {
namespace {

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    ok_ = posix_spawnattr_init(&attributes_) == 0;
    ok_ = posix_spawn_file_actions_init(&actions_) == 0 && ok_;
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Closes every descriptor above standard error in the child, and puts its
  // signal mask and the dispositions of the standard signals back to the
  // defaults (an ignored signal would otherwise stay ignored across exec).
  int Prepare() {
    if (!ok_) {
      return ENOMEM;
    }
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number = 1; signal_number < 32; ++signal_number) {
      if (signal_number != SIGKILL && signal_number != SIGSTOP) {
        sigaddset(&defaults, signal_number);
      }
    }
    int result = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    if (result == 0) {
      result = posix_spawnattr_setsigmask(&attributes_, &empty);
    }
    if (result == 0) {
      result = posix_spawnattr_setsigdefault(&attributes_, &defaults);
    }
    if (result == 0) {
      result = posix_spawnattr_setflags(
          &attributes_, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    }
    return result;
  }

  const posix_spawnattr_t* Attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }

 private:
  bool ok_ = false;
  posix_spawnattr_t attributes_{};
  posix_spawn_file_actions_t actions_{};
};

// The wait status that waitpid would report for what waitid found.
int StatusOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) {
    return (info.si_status & 0xFF) << 8;
  }
  return info.si_status & 0x7F;
}

// Looks once, without blocking, whether the child has ended.
std::optional<int> CheckEnded(pid_t pid, Reap reap, bool& failed) {
  siginfo_t info{};
  const int options = WEXITED | WNOHANG | (reap == Reap::kNo ? WNOWAIT : 0);
  int result;
  do {
    result = waitid(P_PID, static_cast<id_t>(pid), &info, options);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    failed = true;
    return std::nullopt;
  }
  if (info.si_pid == 0) {
    return std::nullopt;
  }
  return StatusOf(info);
}

// Blocks until pid's descriptor reports its end or the time runs out.
// Returns false when no process descriptor is available on this system.
bool AwaitWithDescriptor(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  // Called through syscall: the glibc header of pidfd_open lacks C linkage
  // for C++ in this release.
  const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (descriptor < 0) {
    return false;
  }
  pollfd entry{descriptor, POLLIN, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // poll takes an int of milliseconds; a longer wait goes round again.
    const int wait_ms = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60000));
    const int result = poll(&entry, 1, wait_ms);
    if (result > 0 || (result < 0 && errno != EINTR) ||
        std::chrono::steady_clock::now() >= deadline) {
      break;
    }
  }
  close(descriptor);
  return true;
}

}  // namespace

pid_t Start(const std::string& host_path, std::span<const std::string> argv) {
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 2);
  for (const std::string& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  if (arguments.empty()) {
    arguments.push_back(const_cast<char*>(host_path.c_str()));
  }
  arguments.push_back(nullptr);

  SpawnSetup setup;
  int result = setup.Prepare();
  pid_t pid = 0;
  if (result == 0) {
    // glibc reports a failed exec (a missing program, one that may not be
    // executed) as the result of posix_spawn itself.
    result = posix_spawn(&pid, host_path.c_str(), setup.Actions(), setup.Attributes(),
                         arguments.data(), environ);
  }
  return result == 0 ? pid : -result;
}

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout, Reap reap) {
  if (pid <= 0) {
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool failed = false;
  std::optional<int> status = CheckEnded(pid, reap, failed);
  if (status || failed) {
    return status;
  }
  if (AwaitWithDescriptor(pid, deadline)) {
    return CheckEnded(pid, reap, failed);
  }
  // Without process descriptors, look again every few milliseconds.
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    status = CheckEnded(pid, reap, failed);
    if (status || failed) {
      return status;
    }
  }
  return std::nullopt;
}

void ReapInBackground(pid_t pid) {
  if (pid <= 0) {
    return;
  }
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until this process ends,
    // which is harmless beyond the process table entry it keeps.
  }
}

int RestartThisProgram(std::span<const std::string> argv) {
  if (argv.empty()) {
    return EINVAL;
  }
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);
  // Nothing this run opened may outlive it: a port still open would stand
  // in the way of the new run.
  if (close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    return errno;
  }
  execv("/proc/self/exe", arguments.data());
  return errno;
}

int Kill(pid_t pid, int signal) {
  if (pid <= 0) {
    return EINVAL;
  }
  return kill(pid, signal) == 0 ? 0 : errno;
}

}  // namespace platform::process
