// Measures a full engine discovery of 4 and of 8 engines on one shared
// serial line (engine-sim on a pseudo-terminal, the communications window
// on its thread, as calvex runs it) against the floor that the protocol
// itself sets: the sum of the pauses it asks for on the way (100 ms before
// every reply read, 15 ms after every unit or block selection). The pauses
// are counted by the clock the discovery sleeps on, so the floor is that
// of exactly the exchanges made. Prints one JSON object; the goal is a
// ratio of at most 1.25.
//   discovery_bench

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "frontend/link/CommRequest.h"
#include "frontend/link/CommWindow.h"
#include "frontend/link/DirectSerial.h"
#include "frontend/link/Discovery.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "platform/clock/Clock.h"
#include "platform/ui/WindowSystem.h"
#include "simulator/SimConfig.h"
#include "simulator/Simulator.h"

namespace {

using Steady = std::chrono::steady_clock;

// Real time, with the sleeps of one thread added up.
class PauseCountingClock final : public platform::Clock {
 public:
  std::uint64_t NowMs() const override {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start_).count());
  }
  void SleepMs(std::uint32_t ms) override {
    if (std::this_thread::get_id() == counted_) {
      paused_ms_ += ms;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  void CountThisThread() {
    counted_ = std::this_thread::get_id();
    paused_ms_ = 0;
  }
  std::uint64_t PausedMs() const { return paused_ms_; }

 protected:
  bool WaitOnce(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                std::uint64_t deadline_ms, const std::function<bool()>&) override {
    if (deadline_ms == platform::kNeverMs) {
      cv.wait(lock);
      return true;
    }
    const Steady::time_point deadline = start_ + std::chrono::milliseconds(deadline_ms);
    return cv.wait_until(lock, deadline) == std::cv_status::no_timeout || Steady::now() < deadline;
  }

 private:
  const Steady::time_point start_ = Steady::now();
  std::thread::id counted_;
  std::atomic<std::uint64_t> paused_ms_{0};
};

struct Measurement {
  int engines = 0;
  int blocks_found = 0;
  std::uint64_t elapsed_ms = 0;
  std::uint64_t floor_ms = 0;
};

// Engines 1 to n on one line. With room in the eight block numbers,
// engine 3 carries two blocks, so that block selections are part of the
// measure.
std::string SharedLine(const std::string& path, int engines) {
  std::string text = "[link]\nkind = multidrop\npath = " + path + "\n";
  for (int unit = 1; unit <= engines; ++unit) {
    text += "[engine]\nunit = " + std::to_string(unit) + "\n";
    if (unit == 3 && engines < calvex::kMaxBlocks) {
      text += "blocks = 2\ntype = 5\n";
    }
  }
  return text;
}

bool Measure(const std::string& dir, int engines, PauseCountingClock& clock, Measurement& out) {
  const std::string line = dir + "/COM1";
  ::SimConfig config;
  std::string message;
  if (!::SimConfig::Parse(SharedLine(line, engines), &config, &message)) {
    std::fprintf(stderr, "discovery_bench: %s\n", message.c_str());
    return false;
  }
  ::Simulator simulator(config);
  if (!simulator.Start(&message)) {
    std::fprintf(stderr, "discovery_bench: %s\n", message.c_str());
    return false;
  }
  calvex::ResetSettings();
  calvex::ResetBlockTable();
  calvex::ResetPollState();
  calvex::ResetDiscoveryState();
  calvex::ResetPortTable();
  calvex::TheLinkAddress() = calvex::LinkAddress{};
  calvex::Settings& settings = calvex::TheSettings();
  settings.UseDebugPaths = 1;
  for (int bay = 1; bay <= calvex::kMaxBlocks; ++bay) {
    settings.BlockFitted[static_cast<std::size_t>(bay)] = bay <= engines ? 1 : 0;
  }
  calvex::ChooseFolders(settings);
  calvex::AllocateCommRequest();
  if (!calvex::StartCommThread()) {
    std::fprintf(stderr, "discovery_bench: no communications window\n");
    calvex::FreeCommRequest();
    return false;
  }

  clock.CountThisThread();
  const Steady::time_point start = Steady::now();
  calvex::Discovery();
  const Steady::time_point end = Steady::now();

  out.engines = engines;
  out.blocks_found = calvex::TheDiscoveryState().BlocksFound;
  out.elapsed_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
  out.floor_ms = clock.PausedMs();

  calvex::CloseLinkOfPort(1);
  calvex::FreeCommRequest();
  calvex::EndCommThread();
  simulator.Stop();
  return true;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/calvex-discovery-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    return 1;
  }
  const std::string dir = pattern;
  std::filesystem::create_directories(dir + "/drive/DATFILES");
  setenv("CALVEX_DRIVE", (dir + "/drive").c_str(), 1);
  setenv("CALVEX_COM1", (dir + "/COM1").c_str(), 1);

  PauseCountingClock clock;
  platform::ScopedClock scoped_clock(clock);
  platform::ui::WindowSystem system;
  platform::ui::ScopedWindowSystem scoped_system(system);

  Measurement four;
  Measurement eight;
  const bool ok = Measure(dir, 4, clock, four) && Measure(dir, 8, clock, eight);
  std::error_code error;
  std::filesystem::remove_all(dir, error);
  if (!ok) {
    return 1;
  }
  auto ratio = [](const Measurement& m) {
    return m.floor_ms == 0 ? 0.0
                           : static_cast<double>(m.elapsed_ms) / static_cast<double>(m.floor_ms);
  };
  std::printf(
      "{\"bench\": \"discovery\", \"goal_ratio\": 1.25,\n"
      " \"four_engines\": {\"blocks\": %d, \"elapsed_ms\": %llu, \"floor_ms\": %llu, "
      "\"ratio\": %.3f},\n"
      " \"eight_engines\": {\"blocks\": %d, \"elapsed_ms\": %llu, \"floor_ms\": %llu, "
      "\"ratio\": %.3f}}\n",
      four.blocks_found, static_cast<unsigned long long>(four.elapsed_ms),
      static_cast<unsigned long long>(four.floor_ms), ratio(four), eight.blocks_found,
      static_cast<unsigned long long>(eight.elapsed_ms),
      static_cast<unsigned long long>(eight.floor_ms), ratio(eight));
  return 0;
}
