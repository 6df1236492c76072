#pragma once

#include <string>
#include <vector>

// The client of the control socket: what "engine-sim --ctl PATH COMMAND..."
// runs, and what tests use to send a command to a running simulator.
class SimControlClient {
 public:
  // Real time a request may wait for its answer before it counts as failed.
  static constexpr int kWatchdogMs = 5000;

  // Sends command to the socket at path and reads the answer, without its
  // last line end. Returns false (answer says why) when the simulator cannot
  // be reached or does not answer in time.
  static bool Request(const std::string& path, const std::string& command, std::string* answer);

  // Sends the words as one command line and prints the answer on standard
  // output, or why there is none on standard error. Returns the exit status:
  // 0 for an "OK" answer, 1 for an error, 2 when the simulator cannot be
  // reached.
  static int Run(const std::string& path, const std::vector<std::string>& words);
};
