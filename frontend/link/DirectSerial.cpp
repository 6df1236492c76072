/*
 * Drives COM1 and COM2 straight through serial::SerialPort objects held in one static array,
 * addressed by port number through PortOf. DirectOpen configures a port and records its descriptor
 * in PortTable; DirectClose purges, closes and clears that entry. The write, flush and read calls
 * all refuse with 10 unless the port is open. Byte-by-byte line reads go through LineCollector,
 * which bounds every store to the caller's buffer. The timed read feeds its result to
 * CountDirectResult, which may raise the shared link-abort flag, and on a read error it calls
 * DirectRestart to reopen the port and reselect the unit.
 */
#include "frontend/link/DirectSerial.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "frontend/link/LinkCounters.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "platform/clock/Clock.h"
#include "platform/serial/PortNames.h"
#include "platform/serial/SerialPort.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace serial = platform::serial;

namespace {

// The two direct ports, COM1 and COM2 (index 0 and 1).
std::array<serial::SerialPort, kDirectPorts>& Ports() {
  // Function-local static, so both ports exist from first use and keep their open state between
  // calls.
  static std::array<serial::SerialPort, kDirectPorts> ports;
  return ports;
}

// Maps 1 and 2 to array slots 0 and 1; any other number gives nullptr, which every caller turns
// into 10 or a no-op.
serial::SerialPort* PortOf(int port) {
  if (port < 1 || port > kDirectPorts) {
    return nullptr;
  }
  return &Ports()[static_cast<std::size_t>(port - 1)];
}

// Holds the link-abort flag behind LinkAbortFlag and SetLinkAbortFlag, stored and loaded
// atomically.
std::atomic<int> g_link_abort{0};

constexpr std::uint32_t kRestartPauseMs = 50;
constexpr std::uint32_t kTooLongPauseMs = 100;

// Reads one byte: 1 when one came, 0 when the read time-out passed
// without one, -1 on a read error.
int ReadByte(serial::SerialPort& port, std::uint8_t& byte) {
  // A read that ends with no byte is not an error: the port's 100 ms read total expired, so the
  // caller sees 0 rather than -1.
  std::uint32_t count = 0;
  if (port.Read(&byte, 1, count) != 0) {
    return -1;
  }
  return count == 1 ? 1 : 0;
}

}  // namespace

std::array<std::atomic<int>, 9>& PortTable() {
  // Every port starts closed.
  static std::array<std::atomic<int>, 9> table{-1, -1, -1, -1, -1, -1, -1, -1, -1};
  return table;
}

void ResetPortTable() {
  for (std::atomic<int>& entry : PortTable()) {
    entry.store(-1);
  }
}

int DirectOpen(int port) {
  serial::SerialPort* serial_port = PortOf(port);
  if (serial_port == nullptr) {
    return 10;
  }
  if (serial_port->IsOpen()) {
    return 0;
  }
  // PortOf has already limited port to 1 or 2, so anything but 1 is COM2.
  const std::string name = port == 1 ? "COM1" : "COM2";
  // Every failure after a successful Open closes the port again, so a half-configured port is
  // never left open and PortTable is never written.
  if (serial_port->Open(serial::HostPortPath(name)) != 0) {
    return 10;
  }
  serial::Timeouts timeouts;
  serial::LineSettings line;
  if (serial_port->ReadTimeouts(timeouts) != 0 || serial_port->ReadSettings(line) != 0) {
    serial_port->Close();
    return 10;
  }
  // The read interval stays as the port has it.
  timeouts.read_total_multiplier_ms = 0;
  timeouts.read_total_constant_ms = kDirectReadTotalMs;
  timeouts.write_total_multiplier_ms = 0;
  timeouts.write_total_constant_ms = 0;
  if (serial_port->WriteTimeouts(timeouts) != 0) {
    serial_port->Close();
    return 10;
  }
  // "9600,N,8,1" on top of what the port has.
  line.baud_rate = 9600;
  line.parity = serial::Parity::kNone;
  line.parity_check = false;
  line.data_bits = 8;
  line.stop_bits = 1;
  if (serial_port->WriteSettings(line) != 0) {
    serial_port->Close();
    return 10;
  }
  // Indexed by the port number itself (1 or 2), matching PortTable's layout where entry 0 is
  // unused.
  PortTable()[static_cast<std::size_t>(port)].store(serial_port->Descriptor());
  return 0;
}

int DirectClose(int port) {
  serial::SerialPort* serial_port = PortOf(port);
  if (serial_port != nullptr && serial_port->IsOpen()) {
    // Bytes still queued for output are discarded rather than sent before the close.
    serial_port->Purge(serial::Queues::kOutput);
    serial_port->Close();
    PortTable()[static_cast<std::size_t>(port)].store(-1);
  }
  return 0;
}

bool DirectIsOpen(int port) {
  const serial::SerialPort* serial_port = PortOf(port);
  return serial_port != nullptr && serial_port->IsOpen();
}

void DirectCloseAll() {
  for (int port = 1; port <= kDirectPorts; ++port) {
    DirectClose(port);
  }
}

int DirectFlush(int port) {
  serial::SerialPort* serial_port = PortOf(port);
  if (serial_port == nullptr || !serial_port->IsOpen()) {
    return 10;
  }
  // Each read may wait up to the 100 ms read total, so the loop ends only after a quiet interval.
  // Example: 100 pending bytes are read as 30, 30, 30, 10, then an empty read returns 0.
  std::uint8_t discard[kDirectFlushChunk];
  for (;;) {
    std::uint32_t count = 0;
    if (serial_port->Read(discard, kDirectFlushChunk, count) != 0 || count == 0) {
      return 0;
    }
  }
}

int DirectWrite(int port, std::string_view text) {
  serial::SerialPort* serial_port = PortOf(port);
  if (serial_port == nullptr || !serial_port->IsOpen()) {
    return 10;
  }
  // Input already waiting is thrown away first, so a reply read after this write cannot be a stale
  // line.
  DirectFlush(port);
  std::size_t done = 0;
  while (done < text.size()) {
    // The pause comes only between pieces. Example: 120 bytes go out as 50, 50, 20 with two 100 ms
    // pauses.
    if (done > 0) {
      platform::CurrentClock().SleepMs(kDirectWritePauseMs);
    }
    const std::size_t piece = std::min(kDirectWritePiece, text.size() - done);
    std::uint32_t written = 0;
    const int error = serial_port->Write(reinterpret_cast<const std::uint8_t*>(text.data() + done),
                                         static_cast<std::uint32_t>(piece), written);
    // A short or failed piece stops the write with 10; pieces already written stay sent.
    if (error != 0 || written != piece) {
      return 10;
    }
    done += piece;
  }
  return 0;
}

int DirectWriteWhole(int port, std::string_view text) {
  serial::SerialPort* serial_port = PortOf(port);
  if (serial_port == nullptr || !serial_port->IsOpen()) {
    return 10;
  }
  std::uint32_t written = 0;
  const int error = serial_port->Write(reinterpret_cast<const std::uint8_t*>(text.data()),
                                       static_cast<std::uint32_t>(text.size()), written);
  return error != 0 || written != text.size() ? 10 : 0;
}

// The limit is the smaller of buffer_size - 1 and length - 1, floored at 0. Example: buffer 4,
// length 8 gives 3; length 1 or less gives 0, so the first byte is refused as full.
LineCollector::LineCollector(char* buffer, std::size_t buffer_size, int length)
    : buffer_(buffer),
      limit_(std::min(buffer_size == 0 ? std::size_t{0} : buffer_size - 1,
                      length > 1 ? static_cast<std::size_t>(length - 1) : std::size_t{0})) {
  if (buffer_size > 0) {
    buffer_[0] = '\0';
  }
}

LineCollector::Step LineCollector::Add(std::uint8_t byte) {
  // The line feed itself is never stored, and it ends the line even when the buffer is already
  // full.
  if (byte == '\n') {
    return Step::kEnded;
  }
  if (count_ >= limit_) {
    return Step::kFull;
  }
  // The terminator is rewritten after each byte, so the buffer is a valid string at every step.
  buffer_[count_++] = static_cast<char>(byte);
  buffer_[count_] = '\0';
  if (byte == ';') {
    ++semicolons_;
  }
  // Full is reported on the byte that reaches the limit, not on the next one. Example: limit 4
  // with "abcdefgh" stops after "abcd".
  return count_ >= limit_ ? Step::kFull : Step::kMore;
}

void LineCollector::DropCarriageReturn() {
  if (count_ > 0 && buffer_[count_ - 1] == '\r') {
    buffer_[--count_] = '\0';
  }
}

int DirectReadLine(int port, int length, char* reply, std::size_t reply_size, int& semicolons,
                   bool* line_ended) {
  // The outputs are cleared, and the collector terminates reply, before the port check, so even a
  // 10 result leaves an empty reply and zero semicolons.
  semicolons = 0;
  if (line_ended != nullptr) {
    *line_ended = false;
  }
  LineCollector line(reply, reply_size, length);
  serial::SerialPort* serial_port = PortOf(port);
  if (serial_port == nullptr || !serial_port->IsOpen()) {
    return 10;
  }
  platform::Clock& clock = platform::CurrentClock();
  platform::ui::WindowSystem& ws = platform::ui::System();
  std::uint8_t byte = 0;
  int got = ReadByte(*serial_port, byte);
  if (got < 0) {
    return -1;
  }
  if (got == 0) {
    return 0;
  }
  // The line bound is measured from the first byte, not from the call, so a silent port returns 0
  // after one read time-out instead of waiting kDirectLineBoundMs.
  const std::uint64_t started = clock.NowMs();
  std::uint64_t next_peek = started + kDirectPeekPeriodMs;
  for (;;) {
    if (got < 0) {
      semicolons = line.Semicolons();
      return -1;
    }
    if (got == 1) {
      const LineCollector::Step step = line.Add(byte);
      semicolons = line.Semicolons();
      if (step == LineCollector::Step::kEnded) {
        if (line_ended != nullptr) {
          *line_ended = true;
        }
        return static_cast<int>(line.Count());
      }
      if (step == LineCollector::Step::kFull) {
        return -2;
      }
    }
    const std::uint64_t now = clock.NowMs();
    if (now - started >= kDirectLineBoundMs) {
      return -3;
    }
    // The message queue is peeked without removing anything, at most once every
    // kDirectPeekPeriodMs.
    if (now >= next_peek) {
      platform::ui::Message ignored;
      ws.Peek(ignored, platform::ui::Remove::kNo);
      next_peek = now + kDirectPeekPeriodMs;
    }
    got = ReadByte(*serial_port, byte);
  }
}

// Only a run of non-zero results counts: a 0 clears the run. Example: -1, -1, -1, 0, then four -1
// leave the count at 4 with no abort.
void CountDirectResult(CommRequest& request, int result) {
  LinkCounterTotals& totals = TheLinkCounterTotals();
  totals.LastResult = result;
  if (result == 0) {
    totals.ConsecutiveErrors = 0;
    return;
  }
  if (++totals.ConsecutiveErrors < kDirectErrorsToAbort) {
    return;
  }
  ++CountersOfUnit(request.Unit).Aborts;
  ++totals.AbortTotal;
  totals.ConsecutiveErrors = 0;
  if (request.Probing == 0 && NotifyWindowOf(request)) {
    SetLinkAbortFlag(1);
  }
}

int DirectTimedReadLine(CommRequest& request) {
  LinkCounters& counters = CountersOfUnit(request.Unit);
  LinkCounterTotals& totals = TheLinkCounterTotals();
  // The constructor terminates request.Reply first, so every result, 10 included, leaves a valid
  // string there.
  LineCollector line(request.Reply, kCommReplySize, request.Length);
  int result = 0;
  serial::SerialPort* serial_port = PortOf(request.Port);
  if (serial_port == nullptr || !serial_port->IsOpen()) {
    result = 10;
  } else {
    platform::Clock& clock = platform::CurrentClock();
    const std::uint64_t deadline =
        clock.NowMs() + static_cast<std::uint64_t>(std::max(request.ReadTimeout, 0));
    for (;;) {
      std::uint8_t byte = 0;
      const int got = ReadByte(*serial_port, byte);
      if (got < 0) {
        ++counters.TOut1;
        DirectRestart(request);
        result = -1;
        break;
      }
      if (got == 1) {
        const LineCollector::Step step = line.Add(byte);
        if (step == LineCollector::Step::kEnded) {
          // With the carriage return gone, "\r\n" leaves an empty line, reported as -5 rather than
          // 0.
          line.DropCarriageReturn();
          result = line.Count() == 0 ? -5 : 0;
          break;
        }
        if (step == LineCollector::Step::kFull) {
          ++counters.TOut2;
          // The rest of the over-long line is given time to arrive, then flushed, so the next read
          // starts on a fresh line.
          clock.SleepMs(kTooLongPauseMs);
          DirectFlush(request.Port);
          result = -2;
          break;
        }
      }
      if (clock.NowMs() >= deadline) {
        ++counters.TOut3;
        ++totals.TimeoutTotal;
        result = -3;
        break;
      }
    }
  }
  // Only requests at Position 2 or above feed the consecutive error count; the result is returned
  // either way.
  if (request.Position >= 2) {
    CountDirectResult(request, result);
  }
  return result;
}

int DirectRestart(CommRequest& request) {
  const int port = request.Port;
  DirectClose(port);
  if (DirectOpen(port) != 0) {
    return 10;
  }
  platform::CurrentClock().SleepMs(kRestartPauseMs);
  int unit = request.Unit;
  // A block number whose block names a unit is replaced by that unit. Example: block 5 with Unit 3
  // selects "UNIT3".
  if (IsBlockNumber(unit) && Block(unit).Unit != 0) {
    unit = Block(unit).Unit;
  }
  char select[16];
  // The longest form, "UNIT" followed by an int, a carriage return and a line feed, fits in 16
  // bytes.
  std::snprintf(select, sizeof select, "UNIT%d\r%s", unit,
                TheSettings().UsingDeskTopPC != 0 ? "\n" : "");
  // Each DirectWrite flushes input before it writes, and the final flush drops whatever the unit
  // answered to the selection.
  DirectWrite(port, select);
  DirectWrite(port, "\n");
  DirectWrite(port, "\n");
  DirectFlush(port);
  request.Restarted = 1;
  return 0;
}

int LinkAbortFlag() {
  return g_link_abort.load();
}
void SetLinkAbortFlag(int value) {
  g_link_abort.store(value);
}

}  // namespace calvex
