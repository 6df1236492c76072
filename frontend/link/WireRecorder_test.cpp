/*
 * Defines the link request functions as free functions, routed to the single WireRecorder held in
 * g_recorder, along with that recorder's own methods. Constructing a recorder registers it and
 * resets the link address and the lock owner; destroying it clears the registration. A recorder
 * must exist before any send, exchange or lock call, because those go through Recorder(), which
 * asserts. Each send is logged with the clock time and the current port. An exchange sends, pauses
 * 100 ms, then answers from the scripted reply queue for that exact text, and the lock calls keep
 * PollState's LinkOwner and count misuse.
 */
#include "frontend/link/WireRecorder_test.h"

#include <cassert>

#include "frontend/link/LinkRequests.h"
#include "frontend/state/PollState.h"
#include "platform/clock/Clock.h"

namespace calvex {

namespace {

// The one live recorder: set by the constructor and cleared by the destructor.
testing::WireRecorder* g_recorder = nullptr;

testing::WireRecorder& Recorder() {
  assert(g_recorder != nullptr);
  return *g_recorder;
}

}  // namespace

// ---- The stand-in request functions ----

LinkAddress& TheLinkAddress() {
  // A function-local static, so every caller shares one address; the recorder's constructor resets
  // it.
  static LinkAddress address;
  return address;
}

// Opening and closing work without a recorder too (a shut-down after the
// test's recorder has gone).
int OpenLinkOfPort(int port) {
  // With no recorder, opening succeeds and nothing is recorded.
  if (g_recorder == nullptr) {
    return 0;
  }
  if (g_recorder->OpensFail()) {
    return 10;
  }
  g_recorder->SetPortOpen(port, true);
  return 0;
}
int CloseLinkOfPort(int port) {
  if (g_recorder != nullptr) {
    g_recorder->SetPortOpen(port, false);
  }
  return 0;
}

int SendText(const std::string& text) {
  return Recorder().Send(text);
}

// Plain reads never yield a reply and always return -1.
int ReadReply(std::string& reply, int) {
  reply.clear();
  return -1;
}

int CountedRead(std::string& reply, int) {
  reply.clear();
  return 10;
}

int PausedRead(std::string& reply, int) {
  reply.clear();
  return 10;
}

// A send failure (-4) becomes 10 here, and no reply is looked up.
int Exchange(const std::string& text, std::string& reply, int max_length) {
  reply.clear();
  if (Recorder().Send(text) != 0) {
    return 10;
  }
  // The pause before every reply read.
  platform::CurrentClock().SleepMs(100);
  return Recorder().Answer(text, reply, max_length);
}

// While the lock is made to fail, the owner is forced free and "<lock failed>" is logged. Taking a
// lock already held by the user still succeeds but counts one lock error.
bool GetLinkLock() {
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

int FreeLinkLock() {
  PollState& poll = ThePollState();
  // The release is logged before the check, so a release without a hold still shows in Events.
  Recorder().Record("<free>");
  if (poll.LinkOwner != kLinkUser) {
    Recorder().CountLockError();
    return 10;
  }
  poll.LinkOwner = kLinkFree;
  return 0;
}

namespace testing {

WireRecorder::WireRecorder() {
  assert(g_recorder == nullptr);
  g_recorder = this;
  TheLinkAddress() = LinkAddress{};
  ThePollState().LinkOwner = kLinkFree;
}

WireRecorder::~WireRecorder() {
  g_recorder = nullptr;
}

// A new script replaces any earlier queue for the same query.
void WireRecorder::Reply(const std::string& query, std::vector<std::string> replies) {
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
  const auto found = open_ports_.find(port);
  return found != open_ports_.end() && found->second;
}

void WireRecorder::SetPortOpen(int port, bool open) {
  open_ports_[port] = open;
}

std::vector<std::string> WireRecorder::Texts() const {
  std::vector<std::string> texts;
  for (const WireEvent& event : events_) {
    // Any event whose text starts with "<" is dropped, so a sent text starting with "<" is left
    // out as well; empty texts are kept.
    if (event.text.empty() || event.text.front() != '<') {
      texts.push_back(event.text);
    }
  }
  return texts;
}

std::vector<WireEvent> WireRecorder::Events() const {
  return events_;
}

int WireRecorder::LockErrors() const {
  return lock_errors_;
}

// The scripted replies, the open ports and the failure switches survive a clear.
void WireRecorder::Clear() {
  events_.clear();
  lock_errors_ = 0;
}

int WireRecorder::Send(const std::string& text) {
  Record(text);
  return fail_sends_ ? -4 : 0;
}

// With replies {"a","b"}, successive asks get "a", "b", "b" and so on, because the last reply is
// never popped.
int WireRecorder::Answer(const std::string& query, std::string& reply, int max_length) {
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
  // The port is whatever the link address holds at the moment of recording.
  events_.push_back({platform::CurrentClock().NowMs(), TheLinkAddress().port, text});
}

void WireRecorder::CountLockError() {
  ++lock_errors_;
}

}  // namespace testing
}  // namespace calvex
