#pragma once
// What the link benchmarks share: a real-time clock that adds up the sleeps
// of one thread (the protocol's own pauses), and the front end's link to
// engine-sim run in this process: the simulator on pseudo-terminals and the
// communications window on its thread, as calvex runs them.

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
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
#include "simulator/SimConfig.h"
#include "simulator/Simulator.h"

namespace bench {

using Steady = std::chrono::steady_clock;

// Real time, with the sleeps of one thread added up.
class PauseCountingClock final : public platform::Clock {
 public:
  std::uint64_t NowMs() const override {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start_).count());
  }
  // The same time in microseconds, for measures finer than the tick.
  std::uint64_t NowUs() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - start_).count());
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

// A scratch installation for one run of a benchmark: a folder under /tmp
// with the drive (its data folder made) and the line's path, named in
// $CALVEX_DRIVE and $CALVEX_COM1; removed at the end.
class ScratchInstallation {
 public:
  explicit ScratchInstallation(const char* name) {
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      return;
    }
    dir_ = pattern;
    std::filesystem::create_directories(Drive() + "/DATFILES");
    setenv("CALVEX_DRIVE", Drive().c_str(), 1);
    setenv("CALVEX_COM1", (dir_ + "/COM1").c_str(), 1);
  }
  ~ScratchInstallation() {
    if (!dir_.empty()) {
      std::error_code error;
      std::filesystem::remove_all(dir_, error);
    }
  }
  ScratchInstallation(const ScratchInstallation&) = delete;
  ScratchInstallation& operator=(const ScratchInstallation&) = delete;

  bool Valid() const { return !dir_.empty(); }
  const std::string& Dir() const { return dir_; }
  std::string Drive() const { return dir_ + "/drive"; }

 private:
  std::string dir_;
};

// Engines 1 to n on one shared line at path, at baud (0: no wire time).
// With room in the eight block numbers, engine 3 carries two blocks, so
// that block selections are part of the measure.
inline std::string SharedLine(const std::string& path, int engines, unsigned baud) {
  std::string text = "[link]\nkind = multidrop\npath = " + path +
                     "\nbaud = " + std::to_string(baud) + "\n";
  for (int unit = 1; unit <= engines; ++unit) {
    text += "[engine]\nunit = " + std::to_string(unit) + "\n";
    if (unit == 3 && engines < calvex::kMaxBlocks) {
      text += "blocks = 2\ntype = 5\n";
    }
  }
  return text;
}

// engine-sim on $CALVEX_COM1 and the front end's link to it, with bays 1 to
// n fitted, ready for discovery.
class FrontEndRig {
 public:
  FrontEndRig() = default;
  ~FrontEndRig() { Stop(); }
  FrontEndRig(const FrontEndRig&) = delete;
  FrontEndRig& operator=(const FrontEndRig&) = delete;

  bool Start(int engines, unsigned baud) {
    ::SimConfig config;
    std::string message;
    if (!::SimConfig::Parse(SharedLine(getenv("CALVEX_COM1"), engines, baud), &config,
                            &message)) {
      std::fprintf(stderr, "bench: %s\n", message.c_str());
      return false;
    }
    simulator_ = std::make_unique<::Simulator>(config);
    if (!simulator_->Start(&message)) {
      std::fprintf(stderr, "bench: %s\n", message.c_str());
      return false;
    }
    return StartLink(engines);
  }

  // The front end's side alone, for engines simulated elsewhere (another
  // process) on $CALVEX_COM1.
  bool StartLink(int engines) {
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
      std::fprintf(stderr, "bench: no communications window\n");
      calvex::FreeCommRequest();
      return false;
    }
    linked_ = true;
    return true;
  }

  void Stop() {
    if (linked_) {
      calvex::CloseLinkOfPort(1);
      calvex::FreeCommRequest();
      calvex::EndCommThread();
      linked_ = false;
    }
    if (simulator_) {
      simulator_->Stop();
      simulator_.reset();
    }
  }

  ::Simulator& Sim() { return *simulator_; }

  // Bytes that have crossed the shared line, both ways.
  std::uint64_t BytesCarried() {
    auto lock = simulator_->Lock();
    return simulator_->Link(0)->BytesCarried();
  }

 private:
  std::unique_ptr<::Simulator> simulator_;
  bool linked_ = false;
};

}  // namespace bench
