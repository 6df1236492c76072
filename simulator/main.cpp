// engine-sim: plays the engines of the cycler on pseudo-terminals.
//   engine-sim [--speed N] CONFIG
//   engine-sim --ctl SOCKET COMMAND...

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "simulator/SimCommand.h"
#include "simulator/SimConfig.h"
#include "simulator/SimControlClient.h"
#include "simulator/Simulator.h"

namespace {

// Prints both invocation forms to stderr and returns exit status 2, the same code used for bad
// arguments and for a configuration that fails to load.
int Usage() {
  std::fprintf(stderr,
               "usage: engine-sim [--speed N] CONFIG\n"
               "       engine-sim --ctl SOCKET COMMAND...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--ctl") == 0) {
    if (argc < 4) {
      return Usage();
    }
    // Control mode: argv[2] is the socket path and every later argument becomes a command word, so
    // fewer than four arguments means no command was given.
    return SimControlClient::Run(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  }
  std::string config_path;
  // Zero means no --speed was given, so SetSpeed is never called.
  double speed = 0.0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--speed" && i + 1 < argc) {
      const auto value = ParseDecimal(argv[++i]);
      if (!value || *value <= 0.0 || *value > 10000.0) {
        std::fprintf(stderr, "engine-sim: --speed needs a number above 0 and at most 10000\n");
        return 2;
      }
      speed = *value;
    } else if (arg.rfind("--", 0) == 0 || !config_path.empty()) {
      return Usage();
    } else {
      config_path = arg;
    }
  }
  if (config_path.empty()) {
    return Usage();
  }
  SimConfig config;
  std::string message;
  if (!SimConfig::Load(config_path, &config, &message)) {
    std::fprintf(stderr, "engine-sim: %s\n", message.c_str());
    return 2;
  }
  // The signals that end the program are taken by sigwait below, in this
  // thread; every thread started later inherits the blocked set.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  Simulator simulator(config);
  if (speed > 0.0) {
    simulator.SetSpeed(speed);
  }
  if (!simulator.Start(&message)) {
    std::fprintf(stderr, "engine-sim: %s\n", message.c_str());
    return 1;
  }
  // One line per link, printed only after Start succeeds; the flush matters because a parent
  // reading stdout through a pipe waits for these lines before it goes on.
  for (std::size_t i = 0; i < simulator.LinkCount(); ++i) {
    SimLink* link = simulator.Link(i);
    std::printf("engine-sim: %s -> %s\n", link->Path().c_str(), link->SlaveName().c_str());
  }
  std::fflush(stdout);
  int received = 0;
  // Blocks until SIGINT, SIGTERM or SIGHUP arrives, then stops the simulator and exits with 0.
  sigwait(&stop_signals, &received);
  simulator.Stop();
  return 0;
}
