#pragma once
// The direct serial layer: COM1 and COM2 opened straight on the serial
// port, without a device of the communications library, for the few
// diagnostic operations that read the line byte by byte (flush, line
// reads, the restart of a stuck link). It runs on the communications
// thread only.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frontend/link/CommRequest.h"

namespace calvex {

// The direct serial handles by port number (1 to 8; entry 0 unused), -1
// when closed. Written when the direct layer opens or closes a port and by
// the open and close requests.
std::array<std::atomic<int>, 9>& PortTable();
// Marks every port closed (start-up).
void ResetPortTable();

// Only COM1 and COM2 can be opened directly.
inline constexpr int kDirectPorts = 2;
// Time-outs of a direct port: a read returns after 100 ms at most.
inline constexpr std::uint32_t kDirectReadTotalMs = 100;
// Writes go out in pieces of this size with a pause between them.
inline constexpr std::size_t kDirectWritePiece = 50;
inline constexpr std::uint32_t kDirectWritePauseMs = 100;
// Flushing reads and discards this many bytes at a time.
inline constexpr std::uint32_t kDirectFlushChunk = 30;
// A line read that has begun ends after this long without its line feed,
// so that a line cut off in the middle cannot hold the communications
// window; short enough to finish inside the caller's 2000 ms wait.
inline constexpr std::uint32_t kDirectLineBoundMs = 1500;
// The message queue is looked at this often during a long line read.
inline constexpr std::uint32_t kDirectPeekPeriodMs = 300;
// A direct read error count that reaches this aborts the unit's link.
inline constexpr int kDirectErrorsToAbort = 5;

// Opens COM1 (port 1) or COM2 (port 2) unless it is open: reading and
// writing, not shared, read total 100 ms, no write time-outs, the read
// interval kept, and the line "9600,N,8,1". Records the handle in
// PortTable. 0, or 10 when the port is not 1 or 2 or cannot be opened.
int DirectOpen(int port);
// Purges the output and closes the port; marks it closed. 0.
int DirectClose(int port);
bool DirectIsOpen(int port);
// Closes both ports (the communications window's end).
void DirectCloseAll();

// Flushes pending input, then writes text at most 50 bytes per call with a
// 100 ms pause between pieces. 0, or 10 when the port is not open or a
// write came up short.
int DirectWrite(int port, std::string_view text);
// Writes text in one piece, keeping the input that waits on the port (a
// host may have sent its next line already). 0, or 10 when the port is not
// open or the write came up short.
int DirectWriteWhole(int port, std::string_view text);
// Reads and discards 30 bytes at a time until a read returns nothing. 0,
// or 10 when the port is not open.
int DirectFlush(int port);

// Gathers a line read one byte at a time into a fixed buffer: a line feed
// ends it, ";" characters are counted, and the line is full once it holds
// length - 1 bytes (or the buffer is full). The buffer is always
// terminated.
class LineCollector {
 public:
  enum class Step { kMore, kEnded, kFull };

  LineCollector(char* buffer, std::size_t buffer_size, int length);
  Step Add(std::uint8_t byte);
  // Removes a carriage return that ends the line.
  void DropCarriageReturn();
  std::size_t Count() const { return count_; }
  int Semicolons() const { return semicolons_; }

 private:
  char* buffer_;
  std::size_t limit_;
  std::size_t count_ = 0;
  int semicolons_ = 0;
};

// One line from the port into reply (code 2005). Result: the number of
// bytes stored (0 when the first read brings nothing); -1 on a read error;
// -2 when length - 1 bytes came without a line feed (the text is cut);
// -3 when the line did not end within kDirectLineBoundMs of its first
// byte. semicolons receives the number of ";" seen. 10 when the port is
// not open. line_ended, when given, tells whether a line feed ended the
// read: an empty line and a silent line both store nothing.
int DirectReadLine(int port, int length, char* reply, std::size_t reply_size, int& semicolons,
                   bool* line_ended = nullptr);

// The timed line read of the diagnostics: a line within request.ReadTimeout
// milliseconds, at most request.Length - 1 bytes, into request.Reply with
// its carriage return removed. 0; -5 for an empty line; -1 on a read error
// (TOut1, the link is restarted); -2 for a line too long (TOut2, 100 ms
// pause, flush); -3 when time ran out (TOut3 and the time-out total). With
// Position 2 or more the result also goes through the error count of
// CountDirectResult.
int DirectTimedReadLine(CommRequest& request);

// The consecutive error count of direct reads: a non-zero result raises it,
// 0 clears it; at the fifth error in a row the unit's Aborts and the abort
// total rise, the count starts again and, unless the request is a probe
// and when it names a notify window, the link-abort flag is raised.
void CountDirectResult(CommRequest& request, int result);

// Closes and reopens the request's port, waits 50 ms, selects its unit
// again ("UNIT%d\r", with "\n" on a desktop PC), sends "\n" twice,
// flushes, and marks the request Restarted. 0, or 10 when the port could
// not be reopened.
int DirectRestart(CommRequest& request);

// The link-abort flag: raised by the fifth direct error in a row, handed
// back to the caller with the next reply read.
int LinkAbortFlag();
void SetLinkAbortFlag(int value);

}  // namespace calvex
