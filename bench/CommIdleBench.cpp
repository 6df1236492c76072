// Measures what an open device costs while it has nothing to do: the
// processor time the process uses over a stretch of real time with one
// device open on a pseudo-terminal and nothing sent or received, against
// the same process over the same stretch with no device open. The far end
// of the line stays open and silent. Opening and closing the device fall
// outside the measured stretch. Prints one JSON object.
//   comm_idle_bench [--seconds N]   (N: length of each measurement, default 10)

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "CommLibrary/ExternalInterface/DeviceConfig.h"
#include "CommLibrary/ExternalInterface/ExternalDeviceInterface.h"
#include "platform/serial/TestPty.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kDefaultSeconds = 10.0;
constexpr double kGoalPercentOfCore = 0.5;
const std::uint8_t kCrLf[] = {'\r', '\n'};

struct Usage {
  double cpu_s = 0;
  long voluntary_switches = 0;
  long involuntary_switches = 0;
};

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

Usage ProcessUsage() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return {Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

// What the process used over the stretch, and how long the stretch really
// lasted.
struct Stretch {
  double cpu_s = 0;
  double real_s = 0;
  long voluntary_switches = 0;
  long involuntary_switches = 0;
};

Stretch Idle(double seconds) {
  const Usage before = ProcessUsage();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto end = Clock::now();
  const Usage after = ProcessUsage();
  return {after.cpu_s - before.cpu_s, std::chrono::duration<double>(end - start).count(),
          after.voluntary_switches - before.voluntary_switches,
          after.involuntary_switches - before.involuntary_switches};
}

double ParseSeconds(int argc, char** argv) {
  double seconds = kDefaultSeconds;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) {
      seconds = std::atof(argv[i + 1]);
    }
  }
  return std::max(seconds, 0.1);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = ParseSeconds(argc, argv);
  calvex_test::TestPty pty;
  if (!pty.Ok()) {
    std::fprintf(stderr, "no pseudo-terminal pair\n");
    return 1;
  }

  const Stretch idle = Idle(seconds);

  // The front end's way of opening a port: device type 0, "\r\n", 256 bytes.
  ::setenv("CALVEX_COM1", pty.SlaveName().c_str(), 1);
  DeviceConfig config;
  config.device_type = DeviceConfig::kSerial9600;
  config.custom_format = 1;
  config.delimiter = kCrLf;
  config.delimiter_length = 2;
  config.maximum_length = 256;
  config.address = "COM1:";
  ExtDevHandle device = ExtDevOpen(&config);
  if (device == nullptr) {
    std::fprintf(stderr, "the device did not open on %s\n", pty.SlaveName().c_str());
    return 1;
  }
  const Stretch open = Idle(seconds);
  const std::uint32_t error_code = ExtDevGetErrorCode(device);
  ExtDevClose(device);
  if (error_code != 0) {
    std::fprintf(stderr, "the idle device reported error code %u\n", error_code);
    return 1;
  }

  const double idle_percent = 100.0 * idle.cpu_s / idle.real_s;
  const double open_percent = 100.0 * open.cpu_s / open.real_s;
  const double per_device_percent = open_percent - idle_percent;
  std::printf(
      "{\"benchmark\": \"comm_idle\", \"seconds\": %.1f, \"devices\": 1, "
      "\"idle_process\": {\"cpu_s\": %.4f, \"percent_of_core\": %.3f, "
      "\"voluntary_switches_per_s\": %.1f, \"involuntary_switches_per_s\": %.1f}, "
      "\"one_open_device\": {\"cpu_s\": %.4f, \"percent_of_core\": %.3f, "
      "\"voluntary_switches_per_s\": %.1f, \"involuntary_switches_per_s\": %.1f}, "
      "\"percent_of_core_per_device\": %.3f, \"goal_percent_of_core\": %.1f, "
      "\"goal_met\": %s}\n",
      seconds, idle.cpu_s, idle_percent, static_cast<double>(idle.voluntary_switches) / idle.real_s,
      static_cast<double>(idle.involuntary_switches) / idle.real_s, open.cpu_s, open_percent,
      static_cast<double>(open.voluntary_switches) / open.real_s,
      static_cast<double>(open.involuntary_switches) / open.real_s, per_device_percent,
      kGoalPercentOfCore, per_device_percent <= kGoalPercentOfCore ? "true" : "false");
  return 0;
}
