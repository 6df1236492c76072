#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/LineAssembler.h"
#include "simulator/SimConfig.h"
#include "simulator/SimEngine.h"
#include "simulator/SimWire.h"

// One link of the simulator: a pseudo-terminal whose slave side is linked at
// the configured path, and the engines on it. The simulator's thread calls
// Service when the master side has something to read; the link cuts lines,
// picks the addressed engine and writes its answers back.
//
// A pseudo-terminal moves bytes at the speed of memory, so the link keeps
// the wire's time itself: at a baud rate above 0 a command counts as
// arrived only when its bytes could have crossed the wire, and an answer's
// bytes leave one by one at that rate, after any answer still leaving.
class SimLink {
 public:
  // The longest reply line, its CR LF included.
  static constexpr std::size_t kMaxReplyBytes = 240;

  // now gives the simulated time in seconds; it is asked for every line, so
  // that a line is carried out at the time it arrived. baud 0 takes no wire
  // time.
  SimLink(LinkKind kind, std::string path, std::vector<SimEngine*> engines,
          std::function<double()> now, unsigned baud);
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

  // Reads what the far side wrote; lines that have crossed the wire are
  // answered.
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

  // Bytes that have crossed the wire so far, both ways together.
  std::uint64_t BytesCarried() const { return bytes_carried_; }

  // Bytes still on the wire, either way (answers held back by a slow engine
  // among them): when the next is due (process clock milliseconds; kNeverMs
  // when none), and carrying out what is due: lines that have arrived are
  // answered, answer bytes whose time has come are written.
  std::uint64_t NextDueMs() const;
  void SendDue();

  // Tells watch of every answer as it starts to leave: the answering
  // engine's unit, the answer and the process-clock microseconds. For
  // measurements of what the far side makes of the answers.
  using AnswerWatch = std::function<void(int unit, const std::string& answer, std::uint64_t at_us)>;
  void WatchAnswers(AnswerWatch watch) { watch_ = std::move(watch); }

  // Sends replies to sink instead of the terminal (for the fuzz target).
  void SetReplySink(std::function<void(const std::string& line)> sink) { sink_ = std::move(sink); }

 private:
  bool UnitCommand(const SimCommand& command);
  void HandleLineAt(std::string_view line, double now_s, std::uint64_t arrived_us);
  // Queues an answer; when it starts to leave (process-clock microseconds).
  std::uint64_t Reply(int unit, const std::string& text, const EngineFaults& faults,
                      std::uint64_t arrived_us);
  void TakeInput(std::uint64_t now_us);
  void SendOutput(std::uint64_t now_us);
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
  std::uint64_t bytes_carried_ = 0;
  std::function<void(const std::string& line)> sink_;
  AnswerWatch watch_;
  SimWire input_;
  SimWire output_;
  std::uint64_t line_arrived_us_ = 0;  // of the line being cut
  std::uint32_t garbage_seed_ = 12345;
};
