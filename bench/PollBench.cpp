// Measures how old the status of a block is when the front end holds it:
// with 8 engines on one shared line at 9600 baud, found by discovery, the
// status poll runs on its own timer period (the poll timer's ticks, on this
// thread as the GUI thread), and for every status reply it decodes, the time
// from when the engine's answer had wholly left (the first moment the host
// could have all of it) to when the poll's read handed it over for the block
// table. The poll reads a reply on the tick after the one that sent its
// query, after the read's own pause, so its bound is one timer period plus
// that pause; the goal is a worst age within it. The age from when the
// answer started to leave is printed beside it.
// Prints one JSON object.
//   poll_bench [--ticks N]   (default 96: six rounds of the eight blocks)

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/FrontEndRig.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/StatusPoll.h"
#include "platform/ui/WindowSystem.h"

namespace {

namespace ui = platform::ui;

constexpr int kEngines = 8;
constexpr unsigned kWireBaud = 9600;
// A status answer is a line of many fields separated by ";"; the other
// answers of the poll's engines have none.
constexpr long kStatusFields = 20;
// Ten bits a byte on the wire.
constexpr std::uint64_t kByteUs = 10'000'000 / kWireBaud;

// When the poll's last status read returned (process clock microseconds).
bench::PauseCountingClock* g_clock = nullptr;
std::uint64_t g_read_done_us = 0;

int StampedRead(std::string& reply, int max_length) {
  const int result = calvex::PausedRead(reply, max_length);
  g_read_done_us = g_clock->NowUs();
  return result;
}

double Median(std::vector<double>& values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int ticks = 96;
  if (argc == 3 && std::strcmp(argv[1], "--ticks") == 0) {
    ticks = std::max(1, std::atoi(argv[2]));
  }
  const bench::ScratchInstallation installation("calvex-poll-bench");
  if (!installation.Valid()) {
    return 1;
  }

  bench::PauseCountingClock clock;
  g_clock = &clock;
  platform::ScopedClock scoped_clock(clock);
  ui::WindowSystem system;
  ui::ScopedWindowSystem scoped_system(system);
  system.RegisterClass("POLLBENCH", [](const ui::Message& m) { return ui::System().DefaultProc(m); });
  ui::WindowParams params;
  params.class_name = "POLLBENCH";
  params.caption = "Calvex";
  const ui::WindowHandle frame = system.CreateWindow(params);

  bench::FrontEndRig rig;
  if (!rig.Start(kEngines, kWireBaud)) {
    return 1;
  }
  calvex::Discovery();
  const int blocks = calvex::TheDiscoveryState().BlocksFound;

  // When each engine's last status answer started and ended to leave
  // (process clock).
  std::array<std::uint64_t, 9> started_us{};
  std::array<std::uint64_t, 9> answered_us{};
  {
    auto lock = rig.Sim().Lock();
    rig.Sim().Link(0)->WatchAnswers([&](int unit, const std::string& answer, std::uint64_t at_us) {
      if (unit >= 1 && unit <= kEngines && std::count(answer.begin(), answer.end(), ';') >= kStatusFields) {
        started_us[static_cast<std::size_t>(unit)] = at_us;
        answered_us[static_cast<std::size_t>(unit)] = at_us + answer.size() * kByteUs;
      }
    });
  }

  calvex::PollState& poll = calvex::ThePollState();
  poll.PollingEnabled = true;
  calvex::SetStatusReader(StampedRead);
  std::vector<double> ages_ms;
  std::vector<double> from_start_ms;
  const std::uint64_t start_ms = clock.NowMs();
  for (int tick = 0; tick < ticks; ++tick) {
    const std::uint64_t due_ms = start_ms + static_cast<std::uint64_t>(tick) * calvex::kPollPeriodMs;
    const std::uint64_t now_ms = clock.NowMs();
    if (due_ms > now_ms) {
      std::this_thread::sleep_for(std::chrono::milliseconds(due_ms - now_ms));
    }
    const int awaited = poll.ReplyAwaited ? poll.NextBlock + 1 : 0;
    const std::uint32_t replies = poll.StatusReplies;
    calvex::PollTimerTick(frame);
    if (awaited != 0 && poll.StatusReplies != replies) {
      const std::uint64_t held_us = g_read_done_us;
      std::uint64_t at_us = 0;
      std::uint64_t start_us = 0;
      {
        auto lock = rig.Sim().Lock();
        const auto unit = static_cast<std::size_t>(calvex::Block(awaited).Unit);
        at_us = answered_us[unit];
        start_us = started_us[unit];
      }
      if (at_us != 0 && held_us > at_us) {
        ages_ms.push_back(static_cast<double>(held_us - at_us) / 1000.0);
        from_start_ms.push_back(static_cast<double>(held_us - start_us) / 1000.0);
      }
    }
  }
  {
    auto lock = rig.Sim().Lock();
    rig.Sim().Link(0)->WatchAnswers(nullptr);
  }
  rig.Stop();
  if (ages_ms.empty()) {
    std::fprintf(stderr, "poll_bench: no status reply was read\n");
    return 1;
  }
  calvex::SetStatusReader(nullptr);
  const double median = Median(ages_ms);
  const double worst = ages_ms.back();
  const double start_median = Median(from_start_ms);
  const double start_worst = from_start_ms.back();
  const unsigned bound_ms = calvex::kPollPeriodMs + calvex::kReplyPauseMs;
  std::printf(
      "{\"bench\": \"poll\", \"blocks\": %d, \"baud\": %u, \"replies\": %zu,\n"
      " \"status_age_ms\": {\"median\": %.1f, \"worst\": %.1f},\n"
      " \"age_from_answer_start_ms\": {\"median\": %.1f, \"worst\": %.1f},\n"
      " \"bound_ms\": %u, \"goal\": \"worst at most the bound\", \"worst_ratio\": %.3f,"
      " \"goal_met\": %s}\n",
      blocks, kWireBaud, ages_ms.size(), median, worst, start_median, start_worst, bound_ms,
      worst / bound_ms, worst <= bound_ms ? "true" : "false");
  return 0;
}
