// Measures engine-sim from the front end's side of a real pseudo-terminal:
// status queries answered per second with eight engines on one shared line
// at speed 1 (the front end asks about three a second), against a baseline
// of the same exchange with a bare echo on a raw pseudo-terminal; and the
// processor time an idle simulator with eight engines uses, against the
// same process idling without it (before any line was opened, and again
// with runs going on after the last user closed the line). Prints one JSON
// object.
//   sim_status_bench [--seconds N]   (N: length of each idle measurement, default 10)

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "simulator/SimCommand.h"
#include "simulator/SimConfig.h"
#include "simulator/Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEngines = 8;
constexpr auto kExchangeTime = std::chrono::seconds(3);
constexpr double kFrontEndQueriesPerSecond = 3.0;
constexpr int kReplyWatchdogMs = 2000;

int OpenRaw(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    termios settings{};
    tcgetattr(fd, &settings);
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
  }
  return fd;
}

void WriteAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t count = write(fd, text.data() + sent, text.size() - sent);
    if (count <= 0) {
      return;
    }
    sent += static_cast<std::size_t>(count);
  }
}

// Reads up to and including the next LF; false when none comes in time.
bool ReadLine(int fd, std::string* pending) {
  while (true) {
    const std::size_t end = pending->find('\n');
    if (end != std::string::npos) {
      pending->erase(0, end + 1);
      return true;
    }
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, kReplyWatchdogMs) <= 0) {
      return false;
    }
    char buffer[512];
    const ssize_t count = read(fd, buffer, sizeof(buffer));
    if (count <= 0) {
      return false;
    }
    pending->append(buffer, static_cast<std::size_t>(count));
  }
}

// Status exchanges per second through the slave at path, cycling over the
// units as the status poll does ("UNITn\r" and then the query).
double ExchangesPerSecond(const std::string& path, bool select_units) {
  const int fd = OpenRaw(path);
  if (fd < 0) {
    return -1;
  }
  std::string pending;
  long exchanges = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < kExchangeTime) {
    const int unit = static_cast<int>(exchanges % kEngines) + 1;
    std::string text;
    if (select_units) {
      text = "UNIT" + std::to_string(unit) + "\r\r\n";
    }
    text += "BLOCK A;STATUS?\r\n";
    WriteAll(fd, text);
    if (!ReadLine(fd, &pending)) {
      close(fd);
      return -1;
    }
    ++exchanges;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(fd);
  return static_cast<double>(exchanges) / seconds;
}

// The baseline: a raw pseudo-terminal whose master answers every line with
// a status-sized line, without parsing anything.
double EchoExchangesPerSecond() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    return -1;
  }
  termios settings{};
  tcgetattr(master, &settings);
  cfmakeraw(&settings);
  tcsetattr(master, TCSANOW, &settings);
  const std::string answer =
      "1;95.0;-99.9;94.8;105.0;95.0;TEMP 95.0, 120;30;1;1;123.4;120;3600;96;0;0;95.0;95.0;"
      "95.0;0;0;0;0;0;0:\r\n";
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    std::string pending;
    while (!stop) {
      pollfd entry{master, POLLIN, 0};
      if (poll(&entry, 1, 50) <= 0) {
        continue;
      }
      char buffer[512];
      const ssize_t count = read(master, buffer, sizeof(buffer));
      if (count <= 0) {
        continue;
      }
      pending.append(buffer, static_cast<std::size_t>(count));
      std::size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        pending.erase(0, end + 1);
        WriteAll(master, answer);
      }
    }
  });
  const double rate = ExchangesPerSecond(ptsname(master), false);
  stop = true;
  echo.join();
  close(master);
  return rate;
}

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double IdleCpuMs(int seconds) {
  const double before = ProcessCpuMs();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return ProcessCpuMs() - before;
}

}  // namespace

int main(int argc, char** argv) {
  int idle_seconds = 10;
  if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0) {
    idle_seconds = std::atoi(argv[2]);
  }
  if (idle_seconds < 1) {
    std::fprintf(stderr, "usage: sim_status_bench [--seconds N]\n");
    return 2;
  }
  char pattern[] = "/tmp/sim-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  std::string text = "[link]\nkind = multidrop\npath = " + dir + "/COM1\n";
  for (int unit = 1; unit <= kEngines; ++unit) {
    text += "[engine]\nunit = " + std::to_string(unit) + "\n";
    if (unit % 3 == 0) {
      text += "blocks = 2\ntype = 5\n";
    }
  }
  SimConfig config;
  std::string message;
  if (!SimConfig::Parse(text, &config, &message)) {
    std::fprintf(stderr, "config: %s\n", message.c_str());
    return 1;
  }

  // The idle baseline first, before any other thread exists.
  const double baseline_idle_ms = IdleCpuMs(idle_seconds);

  Simulator simulator(config);
  if (!simulator.Start(&message)) {
    std::fprintf(stderr, "start: %s\n", message.c_str());
    return 1;
  }
  const double sim_idle_ms = IdleCpuMs(idle_seconds);

  // Half the engines run a long looping program while they are polled.
  {
    const int fd = OpenRaw(dir + "/COM1");
    for (int unit = 1; unit <= kEngines; unit += 2) {
      WriteAll(fd, "UNIT" + std::to_string(unit) +
                       "\r\r\nPROGRAM \"BENCH\"\r\nMETHOD CALC\r\nTEMP 95.0, 30;\r\n"
                       "TEMP 60.0, 30;EXT 1;\r\nTEMP 72.0, 30;INC 0.2;\r\nGOTO 1, 999;\r\n"
                       "END\r\nRUN \"BENCH\", TEST, ON\r\n");
    }
    std::string pending;
    WriteAll(fd, "BSR?\r\n");
    ReadLine(fd, &pending);
    close(fd);
  }
  const double sim_rate = ExchangesPerSecond(dir + "/COM1", true);
  // Idle again, with runs going on and the line closed by its last user:
  // the simulator then looks at the line ten times a second for its return.
  const double sim_idle_closed_ms = IdleCpuMs(idle_seconds);
  simulator.Stop();
  const double echo_rate = EchoExchangesPerSecond();
  std::error_code error;
  std::filesystem::remove_all(dir, error);

  if (sim_rate <= 0 || echo_rate <= 0) {
    std::fprintf(stderr, "an exchange got no answer\n");
    return 1;
  }
  std::printf(
      "{\"benchmark\": \"sim_status\", \"engines\": %d, \"speed\": 1, "
      "\"sim_status_exchanges_per_s\": %.0f, \"raw_pty_echo_exchanges_per_s\": %.0f, "
      "\"ratio\": %.3f, \"headroom_over_front_end\": %.0f, \"idle_seconds\": %d, "
      "\"sim_idle_cpu_ms\": %.2f, \"sim_idle_running_line_closed_cpu_ms\": %.2f, "
      "\"baseline_idle_cpu_ms\": %.2f}\n",
      kEngines, sim_rate, echo_rate, sim_rate / echo_rate, sim_rate / kFrontEndQueriesPerSecond,
      idle_seconds, sim_idle_ms, sim_idle_closed_ms, baseline_idle_ms);
  return 0;
}
