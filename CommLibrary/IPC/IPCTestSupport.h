#pragma once

// Test support for the IPC interface and medium tests: a segment of the
// test process's own, and the peer program as the second process.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ipcq/Ipcq.h"
#include "platform/process/Process.h"

namespace ipc_test {

// Real time allowed for the peer; it gives up after the same time itself.
inline constexpr std::chrono::seconds kWatchdogTime{20};

// Every test process uses a segment of its own, so that tests running at the
// same time never meet. The peer inherits the choice with the environment.
inline void UseOwnSegment() {
  const std::string base = "calvex-ipc-test-" + std::to_string(::getpid());
  ::setenv(platform::ipcq::kBaseNameVariable, base.c_str(), 1);
}

inline pid_t StartPeer(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {CALVEX_IPC_PEER_PATH, CALVEX_IPCQ_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return platform::process::Start(CALVEX_IPC_PEER_PATH, argv);
}

// The peer's exit status, or -1 when it did not end in time (it is then
// killed) or ended by a signal.
inline int WaitForPeer(pid_t peer) {
  auto status = platform::process::WaitForExit(peer, kWatchdogTime);
  if (!status) {
    platform::process::Kill(peer, SIGKILL);
    platform::process::WaitForExit(peer, kWatchdogTime);
    return -1;
  }
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// Calls attempt until it succeeds or the watchdog time has passed; for the
// peer's messages, which offer nothing to wait on.
template <class Attempt>
bool Eventually(Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + kWatchdogTime;
  while (!attempt()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    ::usleep(1000);
  }
  return true;
}

}  // namespace ipc_test
