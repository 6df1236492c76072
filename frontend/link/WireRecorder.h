#pragma once
// A stand-in for the link's request functions in tests of the code above
// them (library calvex_link_testing): while it lives it is the link's
// request table (LinkRequests.h). It records every text sent (with the port
// and the clock time) and every take and release of the link lock, and
// answers queries from a script. The direct line is a scripted host
// (HostSends, HostWrites); the window's counters fail as a closed link, no
// link counters move, and the failure accounting of counted reads stays the program's own.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frontend/link/LinkRequests.h"

namespace calvex::testing {

struct WireEvent {
  std::uint64_t time_ms = 0;
  int port = 0;
  std::string text;  // the text sent, or "<lock>" / "<free>"
};

class WireRecorder {
 public:
  // Installs its entries in the link's request table (over whatever table
  // is in use) and resets the link address and the lock; one at a time.
  // Its going puts the previous table back.
  WireRecorder();
  ~WireRecorder();
  WireRecorder(const WireRecorder&) = delete;
  WireRecorder& operator=(const WireRecorder&) = delete;

  // Replies to a query text, one per ask; the last one stays for later
  // asks. An empty list, or a query without replies, fails (result 10).
  void Reply(const std::string& query, std::vector<std::string> replies);
  // Sends return -4 from now on (or succeed again).
  void FailSends(bool fail);
  // The lock cannot be had from now on: the poll keeps it, and it is forced
  // free (or it can be had again).
  void FailLock(bool fail);
  bool LockFails() const { return fail_lock_.load(); }
  // Opening a port's link fails from now on (or succeeds again); whether a
  // port's link is open.
  void FailOpens(bool fail);
  bool OpensFail() const { return fail_opens_.load(); }
  bool PortOpen(int port) const;
  void SetPortOpen(int port, bool open);

  // The host side of the direct line: lines the host sends, read one per
  // ReadLine (as the port gives them: without the line feed, the ";"
  // counted); the line reads give nothing once they are used up. And the
  // texts written back to the host (WriteLine), in order.
  void HostSends(std::vector<std::string> lines);
  std::vector<std::string> HostWrites() const;
  int TakeHostLine(std::string& reply, int max_length, int& semicolons, bool& ended);
  void RecordHostWrite(const std::string& text);

  // The texts sent, in order, without the lock events.
  std::vector<std::string> Texts() const;
  // Texts and lock events.
  std::vector<WireEvent> Events() const;
  // Lock releases without a hold, and takes while already held.
  int LockErrors() const;
  void Clear();

  // Used by its entries in the request table.
  int Send(const std::string& text);
  int Answer(const std::string& query, std::string& reply, int max_length);
  void Record(const std::string& text);
  void CountLockError();

 private:
  // The program sends from its GUI thread while the test reads what was
  // sent, and scripts replies, from its own.
  mutable std::mutex mutex_;
  std::vector<WireEvent> events_;
  std::map<std::string, std::deque<std::string>> replies_;
  std::map<int, bool> open_ports_;
  std::deque<std::string> host_lines_;
  std::vector<std::string> host_writes_;
  std::atomic<bool> fail_sends_{false};
  std::atomic<bool> fail_lock_{false};
  std::atomic<bool> fail_opens_{false};
  std::atomic<int> lock_errors_{0};
  // Installed once the recorder is ready, removed before it goes.
  std::optional<ScopedLinkRequests> link_;
};

}  // namespace calvex::testing
