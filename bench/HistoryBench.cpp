// What the run history costs: 8 blocks running for 24 simulated hours, their
// statuses taken by the status poll as calvex takes them (one status every
// two poll ticks, the blocks in turn) with the link's requests answered by
// the wire recorder and a clock whose sleeps move it on, so that a day
// passes without real waiting. The same day is polled without the history,
// with it, and without it again, in this one run.
//
// Figures: the poll's real time per status with and without the history
// (the baseline is the better of the two runs without), the size of the
// database per block-day, and the records the writer had to drop.
// Goals: recording adds under 5 microseconds to the poll's time per
// status. The poll's own processor time per status is a microsecond or two
// here, where the link's waits take no time; on the wire a status takes
// 600 ms of the poll's period, so 5 us is under 0.001% of it, and a
// fraction of the bare processor time would be no useful goal. The
// database grows by under 4 MB per block-day (a status every 4.8 s per
// block; at that size a year of one block running every day is about
// 1.4 GB, which the retention keys are there to bound). Nothing is dropped.
// Prints one JSON object.
//   history_bench [--hours N]   (default 24)

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/FrontEndRig.h"
#include "frontend/history/RunHistory.h"
#include "frontend/link/WireRecorder.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/StatusPoll.h"
#include "platform/clock/TestClock.h"
#include "platform/ui/WindowSystem.h"

namespace {

constexpr int kBlocks = 8;
// Statuses between flushes of the writer: the bench feeds a day in seconds,
// far faster than a poll would, and the writer's bounded queue must not be
// what the figures measure. The flushes are outside the timed part.
constexpr int kFlushEvery = 2000;

// The status the stand-in read gives: a block holding near 60 degrees with
// the figures of a running program, changing from one status to the next
// as a real block's do.
std::uint64_t g_status = 0;

int StatusRead(std::string& reply, int max_length) {
  const std::uint64_t n = g_status++;
  char text[256];
  const double wobble = static_cast<double>(n % 7) * 0.03;
  std::snprintf(text, sizeof text,
                "x;%.2f;-99.0;%.2f;105.0;x;TEMP 60.0, 36000;1;1;1;%llu;%llu;36000;96;x;x;s1;s2;s3;"
                "x;x;x;x;0;0:",
                60.0 + wobble, 59.8 + wobble, static_cast<unsigned long long>(n / kBlocks),
                static_cast<unsigned long long>(36000 - (n / kBlocks) % 36000));
  reply = text;
  return static_cast<int>(reply.size()) < max_length ? 0 : 10;
}

struct Phase {
  double seconds = 0.0;  // real time spent in the poll's steps
  std::uint64_t statuses = 0;
};

// Polls statuses statuses, timing only the poll's own steps. The recorder's
// list of what was sent is emptied between chunks, so that it does not grow
// for a day.
Phase Poll(std::uint64_t statuses, calvex::testing::WireRecorder& wire) {
  Phase phase;
  calvex::PollState& poll = calvex::ThePollState();
  while (phase.statuses < statuses) {
    const std::uint64_t chunk = std::min<std::uint64_t>(kFlushEvery, statuses - phase.statuses);
    const std::uint32_t before = poll.StatusReplies;
    const auto start = std::chrono::steady_clock::now();
    while (poll.StatusReplies - before < chunk) {
      calvex::PollStep();
    }
    phase.seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    phase.statuses += chunk;
    calvex::FlushRunHistory();
    wire.Clear();
  }
  return phase;
}

std::uintmax_t FileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

}  // namespace

int main(int argc, char** argv) {
  double hours = 24.0;
  if (argc == 3 && std::strcmp(argv[1], "--hours") == 0) {
    hours = std::max(0.1, std::atof(argv[2]));
  }
  const bench::ScratchInstallation installation("calvex-history-bench");
  if (!installation.Valid()) {
    return 1;
  }
  platform::TestClock clock(platform::TestClock::Sleeps::kAutoAdvance, 1000);
  platform::ScopedClock scoped_clock(clock);
  platform::ui::WindowSystem system;
  platform::ui::ScopedWindowSystem scoped_system(system);
  calvex::testing::WireRecorder wire;
  calvex::SetStatusReader(StatusRead);

  for (int n = 1; n <= kBlocks; ++n) {
    calvex::BlockInfo& info = calvex::Block(n);
    info.Present = 1;
    info.Unit = static_cast<std::uint8_t>(n);
    calvex::CopyToField(info.ProgramName, "LONG.PRG");
    calvex::CopyToField(info.UserName, "BENCH");
    info.ControlMode = calvex::kControlBlock;
    info.RunPhase = calvex::kRunReported;
  }
  calvex::ThePollState().PollingEnabled = true;

  // Two poll ticks a status, the blocks in turn.
  const double status_period_s = 2.0 * calvex::kPollPeriodMs / 1000.0;
  const auto statuses = static_cast<std::uint64_t>(hours * 3600.0 / status_period_s);

  const Phase before = Poll(statuses, wire);
  if (calvex::OpenRunHistory() != calvex::HistoryOpenResult::kOpened) {
    std::fprintf(stderr, "history_bench: the history did not open\n");
    return 1;
  }
  for (int n = 1; n <= kBlocks; ++n) {
    calvex::RecordRunStart(n, calvex::history::RunSource::kRunDialog);
  }
  const Phase with = Poll(statuses, wire);
  const std::uint64_t dropped = calvex::RunHistoryDropped();
  const std::string path = calvex::RunHistoryPath();
  calvex::CloseRunHistory();
  const std::uintmax_t bytes = FileSize(path) + FileSize(path + "-wal");
  const Phase after = Poll(statuses, wire);

  const double base_us = std::min(before.seconds / static_cast<double>(before.statuses),
                                  after.seconds / static_cast<double>(after.statuses)) *
                         1e6;
  const double with_us = with.seconds / static_cast<double>(with.statuses) * 1e6;
  const double block_days = kBlocks * hours / 24.0;
  const double mb_per_block_day = static_cast<double>(bytes) / 1e6 / block_days;
  const double added_us = with_us - base_us;
  std::printf(
      "{\"bench\": \"history\", \"blocks\": %d, \"simulated_hours\": %.1f, \"statuses\": %llu,\n"
      " \"poll_us_per_status\": {\"without\": %.2f, \"without_before\": %.2f, "
      "\"without_after\": %.2f, \"with\": %.2f},\n"
      " \"added_us\": %.2f, \"added_ratio\": %.2f, \"added_us_goal\": 5.0,\n"
      " \"database_bytes\": %llu, \"mb_per_block_day\": %.2f, \"mb_per_block_day_goal\": 4.0,\n"
      " \"dropped\": %llu,\n"
      " \"goal\": \"added under the goal, the database under its goal per block-day, nothing "
      "dropped\", \"met\": %s}\n",
      kBlocks, hours, static_cast<unsigned long long>(statuses), base_us,
      before.seconds / static_cast<double>(before.statuses) * 1e6,
      after.seconds / static_cast<double>(after.statuses) * 1e6, with_us, added_us,
      with_us / base_us,
      static_cast<unsigned long long>(bytes), mb_per_block_day,
      static_cast<unsigned long long>(dropped),
      added_us < 5.0 && mb_per_block_day < 4.0 && dropped == 0 ? "true" : "false");
  return 0;
}
