#pragma once
// The request functions through which every caller on the GUI thread talks
// to the engines: each fills the one CommRequest record, sends the
// communications window its operation code and waits for the record to be
// marked done. Also the link lock that orders user actions against the
// status poll, and the addressing state that block selection sets.
//
// Results: 0 done, -1 no reply, -2 line too long, -3 line not ended in time,
// -4 send failed or no answer from the communications window, -5 reply too
// long, 10 link not open (and the general failure of a counted read).
//
// The seam: every request function (and the failure accounting of counted
// reads) calls the entry of the same name in the current LinkRequestTable,
// one indirect call. By default the entries are the real functions over the
// communications window. A ScopedLinkRequests installs other entries at run
// time and puts the previous ones back when it goes; entries it leaves empty
// keep those of the table it covers. Tests install the wire recorder
// (WireRecorder.h, library calvex_link_testing) this way and link the
// ordinary libraries, so the program and its tests run the same code above
// the request functions.

#include <cstdint>
#include <string>

namespace calvex {

// Who the following requests go to. Block selection sets them: the port
// (unit number, or device index + 1 on USB) whose device carries the
// exchange, the addressed block (the block last selected for the link) and
// that block's position (0 single, 1 block A, 2 block B).
struct LinkAddress {
  int port = 1;
  int addressed_block = 1;
  int position = 0;
};
LinkAddress& TheLinkAddress();

int OpenLinkOfPort(int port);   // 2000
int CloseLinkOfPort(int port);  // 2001
// Sends the text on the current port (2002); its line feeds are removed,
// the link's message format adds "\r\n".
int SendText(const std::string& text);
// Takes one received message of fewer than max_length characters (2003).
int ReadReply(std::string& reply, int max_length);
// A read reply after the 100 ms pause, with the failure accounting of lost
// blocks; 10 on any failure.
int CountedRead(std::string& reply, int max_length);
// The read of a counted read without its accounting: the 100 ms pause, then
// the reply; 10 at once without an instrument. For a caller that judges the
// reply before it is counted (AccountCountedRead).
int PausedRead(std::string& reply, int max_length);
// Send, then counted read.
int Exchange(const std::string& text, std::string& reply, int max_length);

// The link lock: taken by a user action around its exchanges. Get returns
// false when the status poll could not be made to let go; Free returns 0,
// or 10 when the lock was not held.
bool GetLinkLock();
int FreeLinkLock();

// How long a request waits for the communications window: 2000 ms, and
// 5000 ms for reply reads.
inline constexpr std::uint32_t kRequestWaitMs = 2000;
inline constexpr std::uint32_t kReadWaitMs = 5000;
// The pause before a reply is read; it paces the instrument.
inline constexpr std::uint32_t kReplyPauseMs = 100;
// How long a user action lets the status poll finish before taking the link.
inline constexpr std::uint32_t kLinkLockWaitMs = 200;

// Direct serial diagnostics on the current port (COM1 or COM2): discard
// pending input (2004); read one line of fewer than max_length bytes
// (2005), semicolons receiving the number of ";" in it and ended whether a
// line feed ended it (an empty line; nothing read leaves it false). A read error (-1)
// or a failed write closes the direct port, and the next request opens it
// again: a host that hung up and came back (a new pseudo-terminal at the
// same name) is served again.
int FlushInput();
int ReadLine(std::string& reply, int max_length, int& semicolons, bool& ended);
// Writes text as it stands (its line end included) to the current port's
// direct line (2010), leaving the input that waits there: how the remote
// window answers its host. 0, or 10 when the port cannot be opened or the
// write fails.
int WriteLine(const std::string& text);

// The link counters of a block as the communications window keeps them.
struct LinkCounterValues {
  int TOut1 = 0;
  int TOut2 = 0;
  int TOut3 = 0;
  int TimeoutTotal = 0;
};
// Fetches (2008) or sets (2009) them.
int GetCounters(int block, LinkCounterValues& values);
int SetCounters(int block, const LinkCounterValues& values);
// Under the link lock: fetches the block's link counters into its
// Timeouts1 to Timeouts3 and the global time-out total; or sends those
// back. 0, -4, or 10 when the lock could not be had.
int FetchLinkCounters(int block);
int SendLinkCounters(int block);

// The failure accounting of a counted read, given the read's result:
// 0 for a good read, else 10. A failed read from a directly addressed
// block counts towards its removal; once discovery has finished, a second
// failure in a row removes the block and its partner, raises the link
// time-out flag and adds "RECONFIG" to "RECONFIG.TXT" (which keeps its
// last 1000 entries, ReconfigFile.h). While a link time-out or a
// reconfiguration is pending every read fails; without an instrument
// (NoCycler) every read fails and nothing is counted.
int AccountCountedRead(int read_result);

// The entries the functions above dispatch through, in their order.
struct LinkRequestTable {
  int (*OpenLinkOfPort)(int port) = nullptr;
  int (*CloseLinkOfPort)(int port) = nullptr;
  int (*SendText)(const std::string& text) = nullptr;
  int (*ReadReply)(std::string& reply, int max_length) = nullptr;
  int (*CountedRead)(std::string& reply, int max_length) = nullptr;
  int (*PausedRead)(std::string& reply, int max_length) = nullptr;
  int (*Exchange)(const std::string& text, std::string& reply, int max_length) = nullptr;
  bool (*GetLinkLock)() = nullptr;
  int (*FreeLinkLock)() = nullptr;
  int (*FlushInput)() = nullptr;
  int (*ReadLine)(std::string& reply, int max_length, int& semicolons, bool& ended) = nullptr;
  int (*WriteLine)(const std::string& text) = nullptr;
  int (*GetCounters)(int block, LinkCounterValues& values) = nullptr;
  int (*SetCounters)(int block, const LinkCounterValues& values) = nullptr;
  int (*FetchLinkCounters)(int block) = nullptr;
  int (*SendLinkCounters)(int block) = nullptr;
  int (*AccountCountedRead)(int read_result) = nullptr;
};

// The table in use: the innermost ScopedLinkRequests, else the real one.
// The real entries reach one another through it too, so a table that
// replaces one entry changes it for the real entries that use it.
const LinkRequestTable& TheLinkRequests();

// Installs a table for its lifetime, its empty entries filled from the
// table in use; the previous table comes back when it goes. Installers
// nest and go in the reverse order of their making. Make and end them
// while no other thread is inside a request function (before the GUI
// thread starts, after it ends, or while it waits): the switch is atomic,
// but a call under way keeps using the table it started with.
class ScopedLinkRequests {
 public:
  explicit ScopedLinkRequests(const LinkRequestTable& table);
  ~ScopedLinkRequests();
  ScopedLinkRequests(const ScopedLinkRequests&) = delete;
  ScopedLinkRequests& operator=(const ScopedLinkRequests&) = delete;

 private:
  LinkRequestTable table_;
  const LinkRequestTable* previous_;
};

}  // namespace calvex
