// calvex itself, headless, as a process against 8 engines on one shared
// line at 9600 baud (engine-sim in this process): the time from its start to
// the dashboard, taken as the first status answer of its poll, against the
// pauses of the exchanges before it (each answer it reads follows a 100 ms
// pause; selections and wire time, which overlap them, not counted); its
// processor time while it polls the 8 blocks (goal: at most 1% of a core);
// and its resident memory then, with the graph buffers of every block
// allocated at its start. Prints one JSON object.
//   program_bench [--seconds N]   (processor time over N s, default 20)

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/FrontEndRig.h"
#include "platform/process/Process.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr unsigned kWireBaud = 9600;
constexpr double kReadPauseMs = 100.0;
constexpr long kStatusFields = 20;

// User and system processor time of a process, in clock ticks.
long long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  // Fields after the command name in parentheses; utime and stime are the
  // 14th and 15th of the line.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) {
      utime = std::stoll(field);
    } else if (index == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return utime + stime;
}

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::atol(line.c_str() + 6);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 20;
  if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0) {
    seconds = std::max(1, std::atoi(argv[2]));
  }
  const bench::ScratchInstallation installation("calvex-program-bench");
  if (!installation.Valid()) {
    return 1;
  }
  const std::string dir = installation.Dir();
  const std::string drive = installation.Drive();
  std::filesystem::create_directories(drive + "/MAIN");
  setenv("CALVEX_USB_DIR", (dir + "/usb").c_str(), 1);
  {
    std::ofstream ini(drive + "/calvex.ini");
    ini << "UseDebugPaths 1\nGraph 1\n";
    for (int bay = 1; bay <= 8; ++bay) {
      ini << "Block " << bay << " 1\n";
    }
  }

  ::SimConfig config;
  std::string message;
  if (!::SimConfig::Parse(bench::SharedLine(dir + "/COM1", 8, kWireBaud), &config, &message)) {
    std::fprintf(stderr, "program_bench: %s\n", message.c_str());
    return 1;
  }
  ::Simulator simulator(config);
  if (!simulator.Start(&message)) {
    std::fprintf(stderr, "program_bench: %s\n", message.c_str());
    return 1;
  }
  std::atomic<int> answers_before{0};
  std::atomic<bool> dashboard{false};
  Steady::time_point dashboard_at;
  {
    auto lock = simulator.Lock();
    simulator.Link(0)->WatchAnswers([&](int, const std::string& answer, std::uint64_t) {
      if (dashboard) {
        return;
      }
      if (std::count(answer.begin(), answer.end(), ';') >= kStatusFields) {
        dashboard_at = Steady::now();
        dashboard = true;
      } else {
        ++answers_before;
      }
    });
  }

  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(drive);
  const std::string args[] = {CALVEX_PROGRAM, "--headless"};
  const Steady::time_point start = Steady::now();
  const pid_t calvex = platform::process::Start(CALVEX_PROGRAM, args);
  std::filesystem::current_path(here);
  if (calvex <= 0) {
    std::fprintf(stderr, "program_bench: cannot start calvex\n");
    return 1;
  }
  const Steady::time_point give_up = start + std::chrono::seconds(120);
  while (!dashboard && Steady::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool ok = dashboard;
  double dashboard_ms = 0;
  double cpu_percent = 0;
  long rss_kb = 0;
  if (ok) {
    dashboard_ms = std::chrono::duration<double, std::milli>(dashboard_at - start).count();
    // Past the first rounds of the poll and the windows' first paints.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long long before = CpuTicks(calvex);
    const Steady::time_point from = Steady::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long long after = CpuTicks(calvex);
    const double elapsed_s = std::chrono::duration<double>(Steady::now() - from).count();
    cpu_percent = static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
                  elapsed_s * 100.0;
    rss_kb = ResidentKb(calvex);
  }
  platform::process::Kill(calvex, SIGTERM);
  if (!platform::process::WaitForExit(calvex, std::chrono::seconds(10))) {
    platform::process::Kill(calvex, SIGKILL);
    platform::process::WaitForExit(calvex, std::chrono::seconds(5));
  }
  {
    auto lock = simulator.Lock();
    simulator.Link(0)->WatchAnswers(nullptr);
  }
  simulator.Stop();
  if (!ok) {
    std::fprintf(stderr, "program_bench: calvex never polled\n");
    return 1;
  }
  const double floor_ms = answers_before * kReadPauseMs;
  std::printf(
      "{\"bench\": \"program\", \"engines\": 8, \"baud\": %u,\n"
      " \"start_to_dashboard\": {\"elapsed_ms\": %.0f, \"answers_before\": %d, "
      "\"floor_ms\": %.0f, \"ratio\": %.3f},\n"
      " \"polling_cpu\": {\"seconds\": %d, \"percent_of_a_core\": %.2f, \"goal_percent\": 1.0},\n"
      " \"resident_kb\": %ld}\n",
      kWireBaud, dashboard_ms, answers_before.load(), floor_ms,
      floor_ms > 0 ? dashboard_ms / floor_ms : 0.0, seconds, cpu_percent, rss_kb);
  return 0;
}
