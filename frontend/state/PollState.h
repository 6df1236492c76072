#pragma once
// The process-wide state of status polling and of the link lock that the
// poll shares with user actions: which block is polled next, whether a
// status reply is awaited, who holds the link, the switches that enable or
// stop polling, and the flags through which failed reads lead to a
// reconfiguration. Read and written on the GUI thread only.

#include <cstdint>

namespace calvex {

// Who holds the link.
inline constexpr int kLinkFree = 0;
inline constexpr int kLinkUser = 1;  // a foreground operation
inline constexpr int kLinkPoll = 2;  // the status poll, between its send and read

// The first block index of a poll cycle (block 8); the poll counts down to
// index 0 (block 1).
inline constexpr int kFirstPollIndex = 7;

// The poll timer of the frame window: its id and its period.
inline constexpr std::uint64_t kPollTimer = 1;
inline constexpr std::uint32_t kPollPeriodMs = 300;

// Failed reads in a row after which a directly addressed block is removed.
inline constexpr std::uint32_t kFailStreakLimit = 2;

struct PollState {
  // Block index to poll next, 7 down to 0 (index 0 is block 1).
  int NextBlock = kFirstPollIndex;
  // A status query has been sent and its reply not yet read.
  bool ReplyAwaited = false;
  // kLinkFree, kLinkUser or kLinkPoll.
  int LinkOwner = kLinkFree;
  // A foreground operation waits for the poll to let go of the link.
  bool LinkWaiting = false;

  // Normal polling (main status window, service "Block Status" window).
  bool PollingEnabled = false;
  // Held on by the service "Block Temp" window while it is open.
  bool BlockTempPolling = false;
  // The command window's "Kill Status" switch.
  bool KillStatus = false;

  // The link time-out flag: non-zero once the link has timed out and the
  // system must reconfigure. It takes the value of the link-abort flag of a
  // reply read; 2 means reconfigure without the warning message.
  int LinkTimeout = 0;
  // A reconfiguration has been asked for: polling is stopped for good and
  // every counted read fails until the restart.
  bool ReconfigRequest = false;
  // Engine discovery has finished; until then failed reads never remove a
  // block.
  bool DiscoveryDone = false;
  // Fitted bays (bit n for bay n) whose serial port the last discovery
  // could not open. It told the user so, naming the port; the check of
  // the bays does not report them again one by one.
  std::uint32_t UnopenedBays = 0;
  // Counted reads that failed in a row, over all blocks.
  std::uint32_t ConsecutiveFailures = 0;

  // "Status To File": every raw status reply is appended to "Status.txt".
  bool StatusToFile = false;
  // Status replies read since start-up.
  std::uint32_t StatusReplies = 0;
  // Tick count of the last alarm beep.
  std::uint32_t LastBeepTick = 0;
  // Poll timer ticks since the last repeat check (0 to 51).
  int RepeatTicks = 0;
  // Repeat runs issued, over all blocks.
  std::uint32_t RepeatTotal = 0;
  // Bay-change sequence: 0 while not running, else the ticks counted so far.
  int BayChangeCount = 0;
  // The first poll tick after start-up has been handled.
  bool FirstTickDone = false;
};

// The one poll state of the process.
PollState& ThePollState();

// Back to the start-up values (start-up and tests).
void ResetPollState();

}  // namespace calvex
