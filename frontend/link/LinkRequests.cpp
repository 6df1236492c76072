/*
 * Carries out each request on the GUI thread by addressing the single CommRequest record, handing
 * it to the communications window with an operation code and reading the result back out of the
 * record. The real functions sit in one constant table. Every public request function looks up the
 * current table and calls its entry, and the real functions call the public names too, so layered
 * calls such as Exchange, CountedRead and PausedRead pass through whatever table is installed. The
 * shared state is the record, the link address, the port table and the poll state, whose LinkOwner
 * field serves as the link lock.
 */
#include "frontend/link/LinkRequests.h"

#include <atomic>

#include "frontend/link/CommRequest.h"
#include "frontend/link/CommWindow.h"
#include "frontend/link/DirectSerial.h"
#include "frontend/link/FailedReads.h"
#include "frontend/link/PortOpenFailure.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/DebugFile.h"
#include "frontend/state/PollState.h"
#include "platform/clock/Clock.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The result of a request that the communications window did not carry
// out: no window, no record, or no answer in time.
constexpr int kNoAnswer = -4;
// The same value FailedReads.cpp returns for a failed counted read, so both halves of a counted
// read agree on failure.
constexpr int kNotOpen = 10;

bool WithoutCycler() {
  return TheSettings().NoCycler != 0;
}

// Ports 1 to 8 are the only indexes written to or read from PortTable here.
bool IsPortNumber(int port) {
  return port >= 1 && port <= 8;
}

// Fills the addressing fields from the current link address.
void Address(CommRequest& request) {
  // The address is read when the request is built, so a block selection made between two requests
  // changes where the second one goes.
  const LinkAddress& address = TheLinkAddress();
  request.Port = address.port;
  request.Unit = address.addressed_block;
  request.Position = address.position;
}

// A request that comes back marked Restarted had its direct link
// restarted: whatever the poll was in the middle of is gone with it.
void TakeRestarted(CommRequest& request) {
  // This runs only after the window answered; a request that timed out (-4) leaves the poll state
  // untouched.
  if (request.Restarted != 0) {
    PollState& poll = ThePollState();
    poll.ReplyAwaited = false;
    poll.LinkOwner = kLinkFree;
    poll.LinkWaiting = false;
    request.Restarted = 0;
  }
}

// Sends the code and waits; the record's result, or -4.
int Perform(int code, CommRequest& request, std::uint32_t wait_ms) {
  if (!SendCommRequest(code, request, wait_ms)) {
    return kNoAnswer;
  }
  TakeRestarted(request);
  return request.Result;
}

// ---- The real request functions: the default entries of the table ----
// They call one another by their public names, through the table.

int RealOpenLinkOfPort(int port) {
  if (WithoutCycler()) {
    return 0;
  }
  CommRequest* request = TheCommRequest();
  int result = kNoAnswer;
  // What a failed open records describes this open, never an earlier one.
  ClearPortOpenFailure(port);
  if (request != nullptr) {
    request->Port = port;
    request->Unit = TheLinkAddress().addressed_block;
    request->TextLength = 0;
    result = Perform(kOpenLink, *request, kRequestWaitMs);
  }
  if (IsPortNumber(port)) {
    // On success the window returns the handle in Length. For example, port 3 opened with Length 7
    // stores 7; any failure, -4 included, stores -1, which marks the port closed. Ports outside 1
    // to 8 still return the result but store nothing.
    const int handle = result == 0 && request != nullptr ? request->Length : -1;
    PortTable()[static_cast<std::size_t>(port)].store(handle);
  }
  return result;
}

int RealCloseLinkOfPort(int port) {
  // A port whose stored handle is already -1 is taken as closed, so closing twice sends nothing
  // the second time.
  if (WithoutCycler() || !IsPortNumber(port) ||
      PortTable()[static_cast<std::size_t>(port)].load() == -1) {
    return 0;
  }
  if (CommRequest* request = TheCommRequest()) {
    request->Port = port;
    request->Unit = TheLinkAddress().addressed_block;
    Perform(kCloseLink, *request, kRequestWaitMs);
  }
  // The port is marked closed whatever the window answered, and the result is always 0.
  PortTable()[static_cast<std::size_t>(port)].store(-1);
  return 0;
}

int RealSendText(const std::string& text) {
  CommRequest* request = TheCommRequest();
  if (WithoutCycler() || request == nullptr) {
    return kNoAnswer;
  }
  Address(*request);
  SetRequestText(*request, text);
  return Perform(kSendText, *request, kRequestWaitMs);
}

int RealReadReply(std::string& reply, int max_length) {
  reply.clear();
  CommRequest* request = TheCommRequest();
  if (WithoutCycler() || request == nullptr) {
    return kNoAnswer;
  }
  Address(*request);
  request->Length = max_length;
  request->ReadTimeout = max_length;
  request->Reply[0] = '\0';
  // Perform is not used here because it waits only 2000 ms and runs TakeRestarted before Count3
  // can be looked at; this path copies the reply, checks Count3, then takes the restart.
  if (!SendCommRequest(kReadReply, *request, kReadWaitMs)) {
    return kNoAnswer;
  }
  reply.assign(ReplyOf(*request));
  if (request->Count3 != 0) {
    // The window gave up on the link: the poll reconfigures the system.
    ThePollState().LinkTimeout = request->Count3;
    ++Block(TheLinkAddress().addressed_block).LinkRestarts;
  }
  TakeRestarted(*request);
  return request->Result;
}

int RealPausedRead(std::string& reply, int max_length) {
  if (WithoutCycler()) {
    reply.clear();
    return kNotOpen;
  }
  platform::CurrentClock().SleepMs(kReplyPauseMs);
  // The read goes through the table, so an installed ReadReply also serves paused reads.
  return ReadReply(reply, max_length);
}

int RealCountedRead(std::string& reply, int max_length) {
  // Both steps go through the table: a table may replace either the read or the accounting alone,
  // and CountedRead still combines them.
  return AccountCountedRead(PausedRead(reply, max_length));
}

int RealExchange(const std::string& text, std::string& reply, int max_length) {
  // The send's result is not looked at, so a failed send still leads to a read, and that read's
  // accounting decides the result.
  SendText(text);
  return CountedRead(reply, max_length);
}

int RealFlushInput() {
  CommRequest* request = TheCommRequest();
  if (WithoutCycler() || request == nullptr) {
    return kNoAnswer;
  }
  Address(*request);
  return Perform(kFlushInput, *request, kRequestWaitMs);
}

int RealReadLine(std::string& reply, int max_length, int& semicolons, bool& ended) {
  reply.clear();
  semicolons = 0;
  ended = false;
  CommRequest* request = TheCommRequest();
  if (WithoutCycler() || request == nullptr) {
    return kNoAnswer;
  }
  Address(*request);
  request->Length = max_length;
  request->Reply[0] = '\0';
  const int result = Perform(kReadLine, *request, kRequestWaitMs);
  // On -4 the outputs keep the empty, 0 and false values set above. Otherwise Length carries the
  // semicolon count back, and Count2 is 1 only when a line feed ended the line.
  if (result != kNoAnswer) {
    reply.assign(ReplyOf(*request));
    semicolons = request->Length;
    ended = request->Count2 == 1;
  }
  return result;
}

int RealWriteLine(const std::string& text) {
  CommRequest* request = TheCommRequest();
  if (WithoutCycler() || request == nullptr) {
    return kNoAnswer;
  }
  Address(*request);
  SetRequestText(*request, text);
  return Perform(kWriteLine, *request, kRequestWaitMs);
}

int RealGetCounters(int block, LinkCounterValues& values) {
  CommRequest* request = TheCommRequest();
  if (WithoutCycler() || request == nullptr) {
    return kNoAnswer;
  }
  request->Unit = block;
  const int result = Perform(kGetCounters, *request, kRequestWaitMs);
  // The window returns the four values in Length, Count2, Count3 and Count4; SetCounters sends
  // them in the same fields. On any other result the values are left unchanged.
  if (result == 0) {
    values.TOut1 = request->Length;
    values.TOut2 = request->Count2;
    values.TOut3 = request->Count3;
    values.TimeoutTotal = request->Count4;
  }
  return result;
}

int RealSetCounters(int block, const LinkCounterValues& values) {
  CommRequest* request = TheCommRequest();
  if (WithoutCycler() || request == nullptr) {
    return kNoAnswer;
  }
  request->Unit = block;
  request->Length = values.TOut1;
  request->Count2 = values.TOut2;
  request->Count3 = values.TOut3;
  request->Count4 = values.TimeoutTotal;
  return Perform(kSetCounters, *request, kRequestWaitMs);
}

int RealFetchLinkCounters(int block) {
  // The lock is freed on every path after it was taken, success or failure, so a failed fetch
  // never leaves the poll locked out.
  if (!GetLinkLock()) {
    return kNotOpen;
  }
  LinkCounterValues values;
  const int result = GetCounters(block, values);
  if (result == 0) {
    BlockInfo& info = Block(block);
    // The signed values from the window are stored unsigned; SendLinkCounters casts them back on
    // the way out.
    info.Timeouts1 = static_cast<std::uint32_t>(values.TOut1);
    info.Timeouts2 = static_cast<std::uint32_t>(values.TOut2);
    info.Timeouts3 = static_cast<std::uint32_t>(values.TOut3);
    TheDiagnosticTotals().TimeoutTotal = static_cast<std::uint32_t>(values.TimeoutTotal);
  }
  FreeLinkLock();
  return result;
}

int RealSendLinkCounters(int block) {
  if (!GetLinkLock()) {
    return kNotOpen;
  }
  const BlockInfo& info = Block(block);
  LinkCounterValues values;
  values.TOut1 = static_cast<int>(info.Timeouts1);
  values.TOut2 = static_cast<int>(info.Timeouts2);
  values.TOut3 = static_cast<int>(info.Timeouts3);
  values.TimeoutTotal = static_cast<int>(TheDiagnosticTotals().TimeoutTotal);
  const int result = SetCounters(block, values);
  FreeLinkLock();
  return result;
}

bool RealGetLinkLock() {
  PollState& poll = ThePollState();
  // Only the poll owning the link causes a wait. A free link, or one the user already holds, is
  // taken at once without any check for nesting.
  if (poll.LinkOwner == kLinkPoll) {
    // Let the poll read its reply first: one tick of its timer, now.
    poll.LinkWaiting = true;
    platform::CurrentClock().SleepMs(kLinkLockWaitMs);
    const ui::WindowHandle frame = MainWindow();
    if (frame) {
      // A synchronous timer message with id 1 runs the poll's timer handling now, which lets it
      // finish its read and release the link before the owner is checked again.
      ui::System().Send(frame, ui::msg::kTimer, 1, 0);
    }
    if (poll.LinkOwner == kLinkPoll) {
      WriteDebugEntry("GetComm Error");
      ++Block(TheLinkAddress().addressed_block).GetLinkErrors;
      // The lock is forced free and the user action is refused, so neither side keeps the link.
      poll.LinkOwner = kLinkFree;
      poll.LinkWaiting = false;
      return false;
    }
  }
  poll.LinkWaiting = false;
  poll.LinkOwner = kLinkUser;
  return true;
}

int RealFreeLinkLock() {
  PollState& poll = ThePollState();
  // A free without a matching get is counted against the addressed block and logged, and ownership
  // is left as it is.
  if (poll.LinkOwner == kLinkFree) {
    WriteDebugEntry("FreeComm Error");
    ++Block(TheLinkAddress().addressed_block).FreeLinkErrors;
    return kNotOpen;
  }
  poll.LinkOwner = kLinkFree;
  return 0;
}

// Every entry is set, so the bottom of any stack of installed tables has no empty entries for Fill
// to pass on.
constexpr LinkRequestTable kRealLinkRequests{
    .OpenLinkOfPort = RealOpenLinkOfPort,
    .CloseLinkOfPort = RealCloseLinkOfPort,
    .SendText = RealSendText,
    .ReadReply = RealReadReply,
    .CountedRead = RealCountedRead,
    .PausedRead = RealPausedRead,
    .Exchange = RealExchange,
    .GetLinkLock = RealGetLinkLock,
    .FreeLinkLock = RealFreeLinkLock,
    .FlushInput = RealFlushInput,
    .ReadLine = RealReadLine,
    .WriteLine = RealWriteLine,
    .GetCounters = RealGetCounters,
    .SetCounters = RealSetCounters,
    .FetchLinkCounters = RealFetchLinkCounters,
    .SendLinkCounters = RealSendLinkCounters,
    .AccountCountedRead = RealAccountCountedRead,
};

// The installed table; none means the real one. Atomic because the GUI
// thread reads it while the thread that made a table waits for it.
std::atomic<const LinkRequestTable*> g_installed{nullptr};

// An empty entry takes the one of the table below.
template <typename Entry>
void Fill(Entry& entry, Entry below) {
  // Only empty entries are filled, so an entry the installer set is kept even where the table
  // below has its own.
  if (entry == nullptr) {
    entry = below;
  }
}

}  // namespace

LinkAddress& TheLinkAddress() {
  // Defaults are port 1, block 1 and position 0 until a block selection changes them.
  static LinkAddress address;
  return address;
}

const LinkRequestTable& TheLinkRequests() {
  // Acquire pairs with the release store of the installers, so a table seen here is already fully
  // filled.
  const LinkRequestTable* installed = g_installed.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : kRealLinkRequests;
}

ScopedLinkRequests::ScopedLinkRequests(const LinkRequestTable& table)
    : table_(table), previous_(g_installed.load(std::memory_order_acquire)) {
  // The table below is the one in use now, so the entries stack. For example, an outer table that
  // sets ReadReply and an inner one that sets only SendText leave the inner table with the outer
  // table's ReadReply.
  const LinkRequestTable& below = TheLinkRequests();
  Fill(table_.OpenLinkOfPort, below.OpenLinkOfPort);
  Fill(table_.CloseLinkOfPort, below.CloseLinkOfPort);
  Fill(table_.SendText, below.SendText);
  Fill(table_.ReadReply, below.ReadReply);
  Fill(table_.CountedRead, below.CountedRead);
  Fill(table_.PausedRead, below.PausedRead);
  Fill(table_.Exchange, below.Exchange);
  Fill(table_.GetLinkLock, below.GetLinkLock);
  Fill(table_.FreeLinkLock, below.FreeLinkLock);
  Fill(table_.FlushInput, below.FlushInput);
  Fill(table_.ReadLine, below.ReadLine);
  Fill(table_.WriteLine, below.WriteLine);
  Fill(table_.GetCounters, below.GetCounters);
  Fill(table_.SetCounters, below.SetCounters);
  Fill(table_.FetchLinkCounters, below.FetchLinkCounters);
  Fill(table_.SendLinkCounters, below.SendLinkCounters);
  Fill(table_.AccountCountedRead, below.AccountCountedRead);
  // The table is published only after every entry is filled, so no reader sees an empty entry.
  g_installed.store(&table_, std::memory_order_release);
}

ScopedLinkRequests::~ScopedLinkRequests() {
  // The saved previous table is restored, not the one below at the time of destruction; destroying
  // installers out of order would bring back a table whose installer has already gone.
  g_installed.store(previous_, std::memory_order_release);
}

// ---- The request functions: one indirect call each ----

int OpenLinkOfPort(int port) {
  // Each public function only dispatches, so the table is looked up again on every call, including
  // the calls the real entries make to one another.
  return TheLinkRequests().OpenLinkOfPort(port);
}

int CloseLinkOfPort(int port) {
  return TheLinkRequests().CloseLinkOfPort(port);
}

int SendText(const std::string& text) {
  return TheLinkRequests().SendText(text);
}

int ReadReply(std::string& reply, int max_length) {
  return TheLinkRequests().ReadReply(reply, max_length);
}

int PausedRead(std::string& reply, int max_length) {
  return TheLinkRequests().PausedRead(reply, max_length);
}

int CountedRead(std::string& reply, int max_length) {
  return TheLinkRequests().CountedRead(reply, max_length);
}

int Exchange(const std::string& text, std::string& reply, int max_length) {
  return TheLinkRequests().Exchange(text, reply, max_length);
}

int FlushInput() {
  return TheLinkRequests().FlushInput();
}

int ReadLine(std::string& reply, int max_length, int& semicolons, bool& ended) {
  return TheLinkRequests().ReadLine(reply, max_length, semicolons, ended);
}

int WriteLine(const std::string& text) {
  return TheLinkRequests().WriteLine(text);
}

int GetCounters(int block, LinkCounterValues& values) {
  return TheLinkRequests().GetCounters(block, values);
}

int SetCounters(int block, const LinkCounterValues& values) {
  return TheLinkRequests().SetCounters(block, values);
}

int FetchLinkCounters(int block) {
  return TheLinkRequests().FetchLinkCounters(block);
}

int SendLinkCounters(int block) {
  return TheLinkRequests().SendLinkCounters(block);
}

bool GetLinkLock() {
  return TheLinkRequests().GetLinkLock();
}

int FreeLinkLock() {
  return TheLinkRequests().FreeLinkLock();
}

int AccountCountedRead(int read_result) {
  // By default this reaches RealAccountCountedRead in FailedReads.cpp.
  return TheLinkRequests().AccountCountedRead(read_result);
}

}  // namespace calvex
