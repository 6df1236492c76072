// What the web view costs the front end: 8 engines on one shared line at
// 9600 baud (engine-sim in a process of its own), found by discovery, a
// long hold started on every block, and polled by the status poll on its timer period with the web view's copy
// taken after every tick and the web server running, as calvex runs them.
// Two phases of the same length, one after the other in this run: first no
// web client; then 50 clients on the event stream and 200 requests a second
// on /api/blocks, all from a client process of their own, so that their
// processor time is not counted as the front end's. For each phase: the
// poll ticks' lateness (from when the timer was due, one period after the
// previous tick ended) and duration, median and worst, and this process's
// processor time in % of a core; and what the clients got. Goal: the poll's
// timing unchanged within noise, the processor time stated.
// Prints one JSON object.
//   web_bench [--seconds N]   (each phase, default 20)

#include <poll.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/FrontEndRig.h"
#include "frontend/link/Discovery.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/state/PollState.h"
#include "frontend/status/PollServices.h"
#include "frontend/status/StatusPoll.h"
#include "frontend/web/WebServer.h"
#include "frontend/web/WebSnapshot.h"
#include "frontend/web/WebTesting.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"

namespace {

namespace ui = platform::ui;
using Steady = std::chrono::steady_clock;

constexpr int kEngines = 8;
constexpr unsigned kWireBaud = 9600;
constexpr int kStreams = 50;
constexpr int kRequestsPerSecond = 200;
// Connections that share the requests, each keeping its connection open.
constexpr int kRequesters = 4;

// What the client process reports at the end.
struct ClientCounts {
  long streams_open = 0;  // streams that got their first event
  long events = 0;
  long requests = 0;      // answered 200
  long failed = 0;        // refused or failed
  double seconds = 0;     // how long they were counted
};

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Reads size bytes within limit; false on time-out or end.
bool ReadAll(int fd, void* data, std::size_t size, std::chrono::milliseconds limit) {
  char* bytes = static_cast<char*>(data);
  const Steady::time_point give_up = Steady::now() + limit;
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Steady::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    const ssize_t got = ::read(fd, bytes, size);
    if (got <= 0) {
      return false;
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The client process: waits for the port, opens the streams and paces the
// requests, says when every stream has had its first event (or 10 s have
// passed), runs until told to stop, then reports its counts.
[[noreturn]] void RunClients(int commands, int answers) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  int port = 0;
  if (!ReadAll(commands, &port, sizeof port, std::chrono::minutes(10))) {
    ::_exit(1);
  }
  std::atomic<bool> stop{false};
  std::atomic<long> opened{0};
  std::atomic<long> events{0};
  std::atomic<long> requests{0};
  std::atomic<long> failed{0};
  std::vector<std::unique_ptr<httplib::Client>> streams;
  std::vector<std::thread> threads;
  for (int i = 0; i < kStreams; ++i) {
    streams.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
    httplib::Client* client = streams.back().get();
    client->set_connection_timeout(5, 0);
    client->set_read_timeout(30, 0);
    threads.emplace_back([&, client] {
      bool first = true;
      std::string pending;  // an event's start may come in two pieces
      client->Get("/api/events", [&](const char* data, std::size_t length) {
        pending.append(data, length);
        for (std::size_t at = pending.find("event: blocks"); at != std::string::npos;
             at = pending.find("event: blocks", at + 1)) {
          ++events;
          if (first) {
            first = false;
            ++opened;
          }
        }
        const std::size_t keep = std::min<std::size_t>(pending.size(), 12);
        pending.erase(0, pending.size() - keep);
        return !stop;
      });
    });
  }
  for (int i = 0; i < kRequesters; ++i) {
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_connection_timeout(5, 0);
      client.set_read_timeout(5, 0);
      client.set_keep_alive(true);
      const auto period = std::chrono::microseconds(1'000'000 * kRequesters / kRequestsPerSecond);
      Steady::time_point next = Steady::now();
      while (!stop) {
        const httplib::Result result = client.Get("/api/blocks");
        if (result && result->status == 200) {
          ++requests;
        } else {
          ++failed;
        }
        next += period;
        std::this_thread::sleep_until(next);
      }
    });
  }
  const Steady::time_point give_up = Steady::now() + std::chrono::seconds(10);
  while (opened < kStreams && Steady::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const char ready = 'r';
  WriteAll(answers, &ready, 1);
  // The counts of the measured phase: from "go" to "stop".
  char command = 0;
  ReadAll(commands, &command, 1, std::chrono::minutes(10));
  events = 0;
  requests = 0;
  failed = 0;
  const Steady::time_point from = Steady::now();
  ReadAll(commands, &command, 1, std::chrono::minutes(10));
  ClientCounts counts{opened.load(), events.load(), requests.load(), failed.load(),
                      std::chrono::duration<double>(Steady::now() - from).count()};
  stop = true;
  for (auto& stream : streams) {
    stream->stop();
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  WriteAll(answers, &counts, sizeof counts);
  ::_exit(0);
}

// engine-sim's engines in a process of their own: up until the pipe from
// the front end closes.
[[noreturn]] void RunEngines(int until_closed, int ready) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::SimConfig config;
  std::string message;
  if (!::SimConfig::Parse(bench::SharedLine(getenv("CALVEX_COM1"), kEngines, kWireBaud), &config,
                          &message)) {
    std::fprintf(stderr, "web_bench: %s\n", message.c_str());
    ::_exit(1);
  }
  ::Simulator simulator(config);
  if (!simulator.Start(&message)) {
    std::fprintf(stderr, "web_bench: %s\n", message.c_str());
    ::_exit(1);
  }
  const char up = 'u';
  WriteAll(ready, &up, 1);
  char byte = 0;
  while (::read(until_closed, &byte, 1) > 0) {
  }
  simulator.Stop();
  ::_exit(0);
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Spread {
  double median = 0;
  double worst = 0;
};

Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) {
    return {};
  }
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.back()};
}

struct Phase {
  Spread late_ms;
  Spread tick_ms;
  double cpu_percent = 0;
  std::size_t ticks = 0;
  std::uint32_t replies = 0;
};

// Runs the poll as the frame's timer does (due one period after the end of
// the previous tick) for the given time; the ticks' lateness and duration.
Phase PollFor(ui::WindowHandle frame, int seconds) {
  calvex::PollState& poll = calvex::ThePollState();
  std::vector<double> late_ms;
  std::vector<double> tick_ms;
  const std::uint32_t replies = poll.StatusReplies;
  const double cpu_from = CpuSeconds();
  const Steady::time_point from = Steady::now();
  const Steady::time_point until = from + std::chrono::seconds(seconds);
  Steady::time_point due = from;
  while (Steady::now() < until) {
    std::this_thread::sleep_until(due);
    const Steady::time_point start = Steady::now();
    calvex::PollTimerTick(frame);
    const Steady::time_point end = Steady::now();
    late_ms.push_back(std::chrono::duration<double, std::milli>(start - due).count());
    tick_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    due = end + std::chrono::milliseconds(calvex::kPollPeriodMs);
  }
  const double elapsed_s = std::chrono::duration<double>(Steady::now() - from).count();
  Phase phase;
  phase.cpu_percent = (CpuSeconds() - cpu_from) / elapsed_s * 100.0;
  phase.late_ms = SpreadOf(late_ms);
  phase.tick_ms = SpreadOf(tick_ms);
  phase.ticks = late_ms.size();
  phase.replies = poll.StatusReplies - replies;
  return phase;
}

std::string PhaseJson(const Phase& phase) {
  char text[400];
  std::snprintf(text, sizeof text,
                "{\"ticks\": %zu, \"status_replies\": %u, "
                "\"tick_late_ms\": {\"median\": %.2f, \"worst\": %.2f}, "
                "\"tick_ms\": {\"median\": %.1f, \"worst\": %.1f}, \"cpu_percent_of_a_core\": %.2f}",
                phase.ticks, phase.replies, phase.late_ms.median, phase.late_ms.worst,
                phase.tick_ms.median, phase.tick_ms.worst, phase.cpu_percent);
  return text;
}

void EndChild(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 20;
  if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0) {
    seconds = std::max(1, std::atoi(argv[2]));
  }
  const bench::ScratchInstallation installation("calvex-web-bench");
  if (!installation.Valid()) {
    return 1;
  }
  // Both helper processes are made before this one starts a thread.
  int to_clients[2];
  int from_clients[2];
  int engines_alive[2];
  int engines_up[2];
  if (::pipe(to_clients) != 0 || ::pipe(from_clients) != 0 || ::pipe(engines_alive) != 0 ||
      ::pipe(engines_up) != 0) {
    return 1;
  }
  const pid_t clients = ::fork();
  if (clients == 0) {
    ::close(engines_alive[1]);
    RunClients(to_clients[0], from_clients[1]);
  }
  const pid_t engines = ::fork();
  if (engines == 0) {
    ::close(to_clients[1]);
    ::close(engines_alive[1]);
    RunEngines(engines_alive[0], engines_up[1]);
  }
  char up = 0;
  if (clients < 0 || engines < 0 ||
      !ReadAll(engines_up[0], &up, 1, std::chrono::seconds(30))) {
    std::fprintf(stderr, "web_bench: the engines did not start\n");
    return 1;
  }

  ui::WindowSystem system;
  ui::ScopedWindowSystem scoped_system(system);
  system.RegisterClass("WEBBENCH", [](const ui::Message& m) { return ui::System().DefaultProc(m); });
  ui::WindowParams params;
  params.class_name = "WEBBENCH";
  params.caption = "Calvex";
  const ui::WindowHandle frame = system.CreateWindow(params);

  bench::FrontEndRig rig;
  if (!rig.StartLink(kEngines)) {
    return 1;
  }
  calvex::Discovery();
  const int blocks = calvex::TheDiscoveryState().BlocksFound;
  // A long hold running on every block: its time left counts down, so the
  // copy changes at nearly every tick and the streams carry events.
  std::filesystem::create_directories(installation.Drive() + "/MAIN");
  std::ofstream(installation.Drive() + "/MAIN/LONG.PRG")
      << "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 3000;\r\nEND\r\n";
  int running = 0;
  if (platform::paths::SetCurrentDirectory("C:\\MAIN")) {
    for (int block = 1; block <= calvex::kMaxBlocks; ++block) {
      if (calvex::Block(block).Present != 0 && calvex::StartProgramRun("LONG.PRG", block) == 0) {
        ++running;
      }
    }
  }
  calvex::ThePollServices().PollTicked = calvex::web::TakeWebSnapshot;
  calvex::ThePollState().PollingEnabled = true;
  calvex::web::TakeWebSnapshot();
  const int port = calvex::web::testing::FreeLoopbackPort();
  calvex::web::WebServerConfig config;
  config.port = port;
  if (calvex::web::StartWebServer(config) != calvex::web::WebServerStart::kStarted) {
    std::fprintf(stderr, "web_bench: the web server did not start on %d\n", port);
    return 1;
  }

  // A round of the poll first, so that both phases see the same blocks.
  PollFor(frame, 4);
  const Phase quiet = PollFor(frame, seconds);

  // The clients connect while the poll goes on, then the measure starts.
  WriteAll(to_clients[1], &port, sizeof port);
  std::atomic<bool> answered{false};
  bool connected = false;
  std::thread waiter([&] {
    char ready = 0;
    connected = ReadAll(from_clients[0], &ready, 1, std::chrono::seconds(30));
    answered = true;
  });
  while (!answered) {
    PollFor(frame, 1);
  }
  waiter.join();
  if (!connected) {
    std::fprintf(stderr, "web_bench: the clients did not connect\n");
    calvex::web::StopWebServer();
    return 1;
  }
  const char go = 'g';
  WriteAll(to_clients[1], &go, 1);
  const Phase busy = PollFor(frame, seconds);
  const char stop = 's';
  WriteAll(to_clients[1], &stop, 1);
  ClientCounts counts;
  const bool reported = ReadAll(from_clients[0], &counts, sizeof counts, std::chrono::seconds(30));

  calvex::web::StopWebServer();
  calvex::ThePollServices().PollTicked = nullptr;
  rig.Stop();
  ::close(engines_alive[1]);
  EndChild(engines);
  EndChild(clients);
  if (!reported) {
    std::fprintf(stderr, "web_bench: the clients did not report\n");
    return 1;
  }
  std::printf(
      "{\"bench\": \"web\", \"blocks\": %d, \"running\": %d, \"baud\": %u, \"seconds_each\": %d,\n"
      " \"no_clients\": %s,\n"
      " \"with_clients\": %s,\n"
      " \"clients\": {\"streams\": %d, \"streams_open\": %ld, \"events\": %ld, "
      "\"events_per_stream_per_second\": %.2f, "
      "\"requests_per_second_asked\": %d, \"requests_answered\": %ld, "
      "\"requests_per_second\": %.1f, \"requests_failed\": %ld},\n"
      " \"late_worst_ratio\": %.2f, \"tick_median_ratio\": %.3f, \"cpu_added_percent\": %.2f,\n"
      " \"goal\": \"poll timing unchanged within noise (median tick and lateness within 10%%"
      " or 2 ms); processor time stated\", \"goal_met\": %s}\n",
      blocks, running, kWireBaud, seconds, PhaseJson(quiet).c_str(), PhaseJson(busy).c_str(), kStreams,
      counts.streams_open, counts.events,
      counts.seconds > 0 ? static_cast<double>(counts.events) / kStreams / counts.seconds : 0.0,
      kRequestsPerSecond, counts.requests,
      counts.seconds > 0 ? static_cast<double>(counts.requests) / counts.seconds : 0.0,
      counts.failed,
      quiet.late_ms.worst > 0 ? busy.late_ms.worst / quiet.late_ms.worst : 0.0,
      quiet.tick_ms.median > 0 ? busy.tick_ms.median / quiet.tick_ms.median : 0.0,
      busy.cpu_percent - quiet.cpu_percent,
      busy.tick_ms.median <= std::max(quiet.tick_ms.median * 1.1, quiet.tick_ms.median + 2.0) &&
              busy.late_ms.median <= std::max(quiet.late_ms.median * 1.1, quiet.late_ms.median + 2.0)
          ? "true"
          : "false");
  return 0;
}
