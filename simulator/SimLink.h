#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/LineAssembler.h"
#include "simulator/SimConfig.h"
#include "simulator/SimEngine.h"

// One link of the simulator: a pseudo-terminal whose slave side is linked at
// the configured path, and the engines on it. The simulator's thread calls
// Service when the master side has something to read; the link cuts lines,
// picks the addressed engine and writes its answers back.
class SimLink {
 public:
  // The longest reply line, its CR LF included.
  static constexpr std::size_t kMaxReplyBytes = 240;

  // now gives the simulated time in seconds; it is asked for every line, so
  // that a line is carried out at the time it was read.
  SimLink(LinkKind kind, std::string path, std::vector<SimEngine*> engines,
          std::function<double()> now);
  ~SimLink();
  SimLink(const SimLink&) = delete;
  SimLink& operator=(const SimLink&) = delete;

  // Creates the pseudo-terminal in raw mode and the symbolic link. On
  // failure returns false with a message.
  bool Open(std::string* message);

  // Removes the symbolic link (when it is still ours) and closes the master.
  void Close();

  int MasterFd() const { return master_fd_; }
  const std::string& Path() const { return path_; }
  const std::string& SlaveName() const { return slave_name_; }

  // Reads whatever has arrived and answers it.
  void Service();

  // Handles one received line, as Service does with each; replies are
  // written to the master. Used by Service and by the fuzz target.
  void HandleLine(std::string_view line, double now_s);

  // The far side closed its end: what it did not read is thrown away, and
  // the link waits (HungUp) until somebody opens it again.
  void HangUp();
  bool HungUp() const { return hung_up_; }
  // Checks whether the far side is back; clears HungUp when it is.
  void CheckReopened();

  // The engine the next command goes to, or none.
  SimEngine* Addressed();

  std::size_t RepliesDropped() const { return replies_dropped_; }

  // Answers held back by a slow engine: when the next is due (process clock
  // milliseconds; kNeverMs when none) and sending those that are due.
  std::uint64_t NextDueMs() const;
  void SendDue();

  // Sends replies to sink instead of the terminal (for the fuzz target).
  void SetReplySink(std::function<void(const std::string& line)> sink) { sink_ = std::move(sink); }

 private:
  bool UnitCommand(const SimCommand& command);
  void Reply(const std::string& text, const EngineFaults& faults);
  void WriteBytes(const std::string& bytes);

  LinkKind kind_;
  std::string path_;
  std::vector<SimEngine*> engines_;
  int master_fd_ = -1;
  std::string slave_name_;
  bool hung_up_ = false;
  int selected_unit_ = 0;  // 0: no engine addressed
  std::function<double()> now_;
  LineAssembler assembler_;
  std::size_t replies_dropped_ = 0;
  std::function<void(const std::string& line)> sink_;
  std::deque<std::pair<std::uint64_t, std::string>> delayed_;  // due time, bytes
  std::uint32_t garbage_seed_ = 12345;
};
