#include "frontend/link/WireRecorder.h"

#include <cassert>
#include <utility>

#include "frontend/state/PollState.h"
#include "platform/clock/Clock.h"

namespace calvex {

namespace {

testing::WireRecorder* g_recorder = nullptr;

testing::WireRecorder& Recorder() {
  assert(g_recorder != nullptr);
  return *g_recorder;
}

// ---- The recorder's entries in the link's request table ----

// Opening and closing let a recorder that has gone pass (a shut-down that
// overlaps the recorder's going).
int RecordedOpenLinkOfPort(int port) {
  if (g_recorder == nullptr) {
    return 0;
  }
  if (g_recorder->OpensFail()) {
    return 10;
  }
  g_recorder->SetPortOpen(port, true);
  return 0;
}
int RecordedCloseLinkOfPort(int port) {
  if (g_recorder != nullptr) {
    g_recorder->SetPortOpen(port, false);
  }
  return 0;
}

int RecordedSendText(const std::string& text) {
  return Recorder().Send(text);
}

int NoReply(std::string& reply, int) {
  reply.clear();
  return -1;
}

int FailedRead(std::string& reply, int) {
  reply.clear();
  return 10;
}

int RecordedExchange(const std::string& text, std::string& reply, int max_length) {
  reply.clear();
  if (Recorder().Send(text) != 0) {
    return 10;
  }
  // The pause before every reply read.
  platform::CurrentClock().SleepMs(100);
  return Recorder().Answer(text, reply, max_length);
}

bool RecordedGetLinkLock() {
  PollState& poll = ThePollState();
  if (Recorder().LockFails()) {
    poll.LinkOwner = kLinkFree;
    Recorder().Record("<lock failed>");
    return false;
  }
  if (poll.LinkOwner == kLinkUser) {
    Recorder().CountLockError();
  }
  poll.LinkOwner = kLinkUser;
  Recorder().Record("<lock>");
  return true;
}

int RecordedFreeLinkLock() {
  PollState& poll = ThePollState();
  Recorder().Record("<free>");
  if (poll.LinkOwner != kLinkUser) {
    Recorder().CountLockError();
    return 10;
  }
  poll.LinkOwner = kLinkFree;
  return 0;
}

// The direct line is the recorder's host (flushing finds it there); the
// communications window's counters have no recorded wire: they fail as a
// closed link does.
int HostFlushInput() {
  return 0;
}
// The line reads and writes of the direct line go to the recorder's host.
int RecordedReadLine(std::string& reply, int max_length, int& semicolons, bool& ended) {
  return Recorder().TakeHostLine(reply, max_length, semicolons, ended);
}
int RecordedWriteLine(const std::string& text) {
  Recorder().RecordHostWrite(text);
  return 0;
}
int ClosedGetCounters(int, LinkCounterValues&) {
  return 10;
}
int ClosedSetCounters(int, const LinkCounterValues&) {
  return 10;
}

// The link counters would move between the block table and the
// communications window, which the recorder stands in for: there are none
// to move, and the lock is not taken for them.
int NoCountersToMove(int) {
  return 0;
}

// The failure accounting is left empty, so it stays that of the table
// below: the program's own.
constexpr LinkRequestTable kRecordedRequests{
    .OpenLinkOfPort = RecordedOpenLinkOfPort,
    .CloseLinkOfPort = RecordedCloseLinkOfPort,
    .SendText = RecordedSendText,
    .ReadReply = NoReply,
    .CountedRead = FailedRead,
    .PausedRead = FailedRead,
    .Exchange = RecordedExchange,
    .GetLinkLock = RecordedGetLinkLock,
    .FreeLinkLock = RecordedFreeLinkLock,
    .FlushInput = HostFlushInput,
    .ReadLine = RecordedReadLine,
    .WriteLine = RecordedWriteLine,
    .GetCounters = ClosedGetCounters,
    .SetCounters = ClosedSetCounters,
    .FetchLinkCounters = NoCountersToMove,
    .SendLinkCounters = NoCountersToMove,
};

}  // namespace

namespace testing {

WireRecorder::WireRecorder() {
  assert(g_recorder == nullptr);
  g_recorder = this;
  TheLinkAddress() = LinkAddress{};
  ThePollState().LinkOwner = kLinkFree;
  link_.emplace(kRecordedRequests);
}

WireRecorder::~WireRecorder() {
  link_.reset();
  g_recorder = nullptr;
}

void WireRecorder::Reply(const std::string& query, std::vector<std::string> replies) {
  const std::lock_guard lock(mutex_);
  replies_[query] = std::deque<std::string>(replies.begin(), replies.end());
}

void WireRecorder::FailSends(bool fail) {
  fail_sends_ = fail;
}

void WireRecorder::FailLock(bool fail) {
  fail_lock_ = fail;
}

void WireRecorder::FailOpens(bool fail) {
  fail_opens_ = fail;
}

bool WireRecorder::PortOpen(int port) const {
  const std::lock_guard lock(mutex_);
  const auto found = open_ports_.find(port);
  return found != open_ports_.end() && found->second;
}

void WireRecorder::SetPortOpen(int port, bool open) {
  const std::lock_guard lock(mutex_);
  open_ports_[port] = open;
}

void WireRecorder::HostSends(std::vector<std::string> lines) {
  const std::lock_guard lock(mutex_);
  host_lines_.insert(host_lines_.end(), lines.begin(), lines.end());
}

std::vector<std::string> WireRecorder::HostWrites() const {
  const std::lock_guard lock(mutex_);
  return host_writes_;
}

int WireRecorder::TakeHostLine(std::string& reply, int max_length, int& semicolons,
                               bool& ended) {
  const std::lock_guard lock(mutex_);
  reply.clear();
  semicolons = 0;
  ended = false;
  if (host_lines_.empty()) {
    return 0;
  }
  std::string line = std::move(host_lines_.front());
  host_lines_.pop_front();
  const int result = max_length > 0 && line.size() >= static_cast<std::size_t>(max_length) ? -2 : static_cast<int>(line.size());
  if (result < 0) {
    line.resize(static_cast<std::size_t>(max_length - 1));
  }
  for (const char c : line) {
    semicolons += c == ';' ? 1 : 0;
  }
  ended = result >= 0;
  reply = std::move(line);
  return result;
}

void WireRecorder::RecordHostWrite(const std::string& text) {
  const std::lock_guard lock(mutex_);
  host_writes_.push_back(text);
}

std::vector<std::string> WireRecorder::Texts() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const WireEvent& event : events_) {
    if (event.text.empty() || event.text.front() != '<') {
      texts.push_back(event.text);
    }
  }
  return texts;
}

std::vector<WireEvent> WireRecorder::Events() const {
  const std::lock_guard lock(mutex_);
  return events_;
}

int WireRecorder::LockErrors() const {
  return lock_errors_;
}

void WireRecorder::Clear() {
  const std::lock_guard lock(mutex_);
  events_.clear();
  host_writes_.clear();
  lock_errors_ = 0;
}

int WireRecorder::Send(const std::string& text) {
  Record(text);
  return fail_sends_ ? -4 : 0;
}

int WireRecorder::Answer(const std::string& query, std::string& reply, int max_length) {
  const std::lock_guard lock(mutex_);
  const auto found = replies_.find(query);
  if (found == replies_.end() || found->second.empty()) {
    return 10;
  }
  std::deque<std::string>& queue = found->second;
  const std::string next = queue.front();
  if (queue.size() > 1) {
    queue.pop_front();
  }
  // A reply as long as the maximum or longer is discarded.
  if (static_cast<int>(next.size()) >= max_length) {
    return 10;
  }
  reply = next;
  return 0;
}

void WireRecorder::Record(const std::string& text) {
  WireEvent event{platform::CurrentClock().NowMs(), TheLinkAddress().port, text};
  const std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

void WireRecorder::CountLockError() {
  ++lock_errors_;
}

}  // namespace testing
}  // namespace calvex
