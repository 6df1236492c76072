#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulator/SimConfig.h"
#include "simulator/SimControlCommands.h"
#include "simulator/SimControlSocket.h"
#include "simulator/SimEngine.h"
#include "simulator/SimEngineDirectory.h"
#include "simulator/SimLink.h"

// The whole simulator: every link and engine of a configuration, one thread
// that waits on the links' terminals and answers them, and the simulated
// time, which is the process clock's time since the start multiplied by the
// speed factor. The model runs only when an engine is asked something, so an
// idle simulator does not use the processor. It is the engine directory of
// its control commands.
class Simulator : public SimEngineDirectory {
 public:
  explicit Simulator(const SimConfig& config);
  ~Simulator() override;
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Sets the speed factor (before Start).
  void SetSpeed(double speed) { speed_ = speed; }

  // Creates the links and starts the thread. On failure nothing is left
  // behind and message says why.
  bool Start(std::string* message);

  // Stops the thread and removes the links. Safe to call twice.
  void Stop();

  // Simulated seconds since the start.
  double NowSeconds() const;

  // The engines, for tests and the control socket: hold Lock() while using
  // them. link_index counts the links in the order of the file, from 0.
  // Engine brings the engine's model up to the current simulated time.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
  SimEngine* Engine(std::size_t link_index, int unit) override;
  SimLink* Link(std::size_t link_index);
  std::size_t LinkCount() const override { return links_.size(); }
  std::string LinkPath(std::size_t link_index) const override;
  // The control commands (hold Lock() while calling Execute).
  SimControlCommands& Control() { return commands_; }

 private:
  void Loop();

  double speed_;
  std::string control_path_;
  std::uint64_t start_ms_ = 0;
  std::vector<std::unique_ptr<SimEngine>> engines_;
  std::vector<std::unique_ptr<SimLink>> links_;
  std::vector<std::vector<SimEngine*>> link_engines_;
  std::mutex mutex_;
  std::thread thread_;
  int wake_fds_[2] = {-1, -1};
  SimControlCommands commands_{*this};
  SimControlSocket control_socket_{commands_};
};
