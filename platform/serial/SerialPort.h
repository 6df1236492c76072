#pragma once

#include <termios.h>

#include <cstdint>
#include <string_view>

namespace platform::serial {

// The parity scheme of the line. Unchanged keeps what the port reports.
enum class Parity { kUnchanged, kNone, kOdd, kEven };

// The line settings of a port: what the system reads from a port, changes
// and writes back. Reading fills every field from the port.
struct LineSettings {
  std::uint32_t baud_rate = 9600;  // 0 when the port runs at a rate not listed here
  std::uint8_t data_bits = 8;      // 5 to 8
  Parity parity = Parity::kNone;
  bool parity_check = false;   // check the parity of received bytes (INPCK)
  std::uint8_t stop_bits = 1;  // 1 or 2
  bool hardware_flow = false;  // RTS/CTS (CRTSCTS)
  bool software_flow = false;  // XON/XOFF in both directions (IXON | IXOFF)
};

// Time-outs of reads and writes, in milliseconds, with the meaning the
// system's ports have always had:
// - a read ends when the buffer is full, when read_interval_ms pass between
//   two bytes once bytes have started to arrive, or when the read total
//   (read_total_multiplier_ms × length + read_total_constant_ms) has passed
//   since the read began; a zero interval or a zero total is not used;
// - read_interval_ms = kNoWait with both read totals zero makes a read
//   return at once with whatever has arrived;
// - a write ends when every byte is written or its total has passed.
// A read or write that has no limit at all still never blocks longer than
// kLongestStallMs without a byte moving: it then ends with what it has, so
// that a silent or stuck line cannot hold its caller for ever.
struct Timeouts {
  static constexpr std::uint32_t kNoWait = 0xFFFFFFFFu;

  std::uint32_t read_interval_ms = 0;
  std::uint32_t read_total_multiplier_ms = 0;
  std::uint32_t read_total_constant_ms = 0;
  std::uint32_t write_total_multiplier_ms = 0;
  std::uint32_t write_total_constant_ms = 0;
};

// The state of a modem-control output line when settings are applied.
enum class ModemLine { kUnchanged, kOn, kOff };

// Which buffered bytes a purge discards.
enum class Queues { kInput, kOutput, kBoth };

// What a wait for input found. Port wins when both are ready.
enum class Ready { kNeither, kPort, kWake };

// A serial port over termios. Every operation returns 0 or an errno value.
// The descriptor is non-blocking; reads and writes wait with poll() under
// the port's time-outs. A read and a write may run on two threads at once;
// open, close and settings changes must not overlap other operations.
class SerialPort {
 public:
  // The longest a read or write waits without a byte moving when its
  // time-outs set no limit.
  static constexpr std::uint32_t kLongestStallMs = 1000;

  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the host device at path for reading and writing. Only a device
  // that exists is opened; it must be a terminal; no other descriptor may
  // hold it (TIOCEXCL, and flock for processes that TIOCEXCL lets through).
  // EBUSY when this object already holds a port.
  int Open(std::string_view path);
  bool IsOpen() const { return descriptor_ >= 0; }
  // Releases the port. The descriptor is gone afterwards even when close
  // reports an error (Linux never keeps it).
  int Close();

  int ReadSettings(LineSettings& settings) const;
  // Writes settings to the port in binary (raw) mode: no echo, no line
  // editing, no signals, no translation of bytes, receiver on, modem status
  // lines ignored. EINVAL for a rate, data bit count or stop bit count that
  // is not supported.
  int WriteSettings(const LineSettings& settings);

  // Sets the DTR and RTS outputs. A port without modem-control lines (a
  // pty) has nothing to set; that is not an error.
  int SetModemLines(ModemLine dtr, ModemLine rts);
  // Whether the port has modem-control lines at all.
  bool HasModemLines() const;

  int ReadTimeouts(Timeouts& timeouts) const;
  int WriteTimeouts(const Timeouts& timeouts);

  // Reads up to length bytes within the time-outs; count receives the
  // number read, which is 0 when nothing arrived in time. EIO when the line
  // has hung up.
  int Read(std::uint8_t* buffer, std::uint32_t length, std::uint32_t& count);
  // Like Read, but done as soon as some bytes have come and no more are
  // waiting: the time-outs bound only the wait for the first byte. A reader
  // that recognises whole messages itself (the link's network layer) takes
  // a complete reply at once instead of waiting out the time-out for bytes
  // that will not come.
  int ReadWhatHasCome(std::uint8_t* buffer, std::uint32_t length, std::uint32_t& count);
  // Writes length bytes within the time-outs; count receives the number
  // written, which is less than length when the time ran out.
  int Write(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t& count);

  // Discards bytes received and not read, or written and not sent.
  int Purge(Queues queues);

  // Waits up to timeout_ms for the port to have bytes to read (or to hang
  // up, which the next read reports), or for wake_descriptor (-1: none) to
  // become readable; reads from neither. It lets an idle reader sleep in
  // the kernel instead of polling the line. A signal does not end the wait
  // early. 0, EBADF when no port is open, or errno of a failed poll.
  int WaitReadable(int wake_descriptor, std::uint32_t timeout_ms, Ready& ready) const;

  int Descriptor() const { return descriptor_; }

 private:
  int ReadWithin(std::uint8_t* buffer, std::uint32_t length, std::uint32_t& count,
                 bool end_when_drained);

  int descriptor_ = -1;
  Timeouts timeouts_;
};

// The termios speed of a baud rate, or B0 when it is not supported.
speed_t SpeedOf(std::uint32_t baud_rate);
// The baud rate of a termios speed, or 0 when it is not listed.
std::uint32_t BaudRateOf(speed_t speed);

}  // namespace platform::serial
