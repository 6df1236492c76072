/*
 * Tests SerialPort and HostPortPath against pseudo-terminals from TestPty. Table-driven cases
 * cover port naming, the opening rules, settings read back from the slave's termios, and the
 * parity, data-bit and modem-line limits of a pty. The SerialLineTest fixture opens the slave in
 * raw 9600 8N1 and checks each time-out rule of Read and Write by timing reads on a silent or
 * slowly fed line, with AnsweringPeer as the instrument where a reply is needed. WaitReadable is
 * checked case by case for the port, the wake descriptor and the time-out.
 */
#include "platform/serial/SerialPort.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/serial/AnsweringPeer.h"
#include "platform/serial/PortNames.h"
#include "platform/serial/TestPty.h"
#include "utilities/OSWrappers/TestWatchdog.h"

namespace platform::serial {
namespace {

using calvex_test::AnsweringPeer;
using calvex_test::TestPty;
using calvex_test::Watchdog;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The environment is set first because HostPortPath reads it on each call. COM1 and COM2 fall back
// to /dev/ttyS, COM3 takes its variable, and COM4's empty variable also falls back.
TEST(PortNamesTest, MapsTheFourComPortsAndPassesOtherNamesThrough) {
  ::unsetenv("CALVEX_COM1");
  ::unsetenv("CALVEX_COM2");
  ::setenv("CALVEX_COM3", "/tmp/calvex-com3", 1);
  ::setenv("CALVEX_COM4", "", 1);
  struct Case {
    const char* name;
    const char* host;
  } const cases[] = {
      {"COM1:", "/dev/ttyS0"},      {"COM2", "/dev/ttyS1"},
      {"com2:", "/dev/ttyS1"},      {"COM3:", "/tmp/calvex-com3"},
      {"COM4:", "/dev/ttyS3"},  // an empty variable counts as unset
      {"COM5:", "COM5:"},           {"COM0:", "COM0:"},
      {"COM1:x", "COM1:x"},         {"XCOM1:", "XCOM1:"},
      {"/dev/pts/7", "/dev/pts/7"}, {"", ""},
  };
  for (const Case& c : cases) {
    // The streamed name labels a failing case.
    EXPECT_EQ(HostPortPath(c.name), c.host) << c.name;
  }
  ::unsetenv("CALVEX_COM3");
  ::unsetenv("CALVEX_COM4");
}

TEST(SerialPortTest, OpensOnlyAnExistingTerminal) {
  // A temporary directory gives a missing path, a plain file and the directory itself, one for
  // each way Open refuses a path that is not a terminal.
  const std::string directory = ::testing::TempDir() + "serial_port_test_dir";
  ::mkdir(directory.c_str(), 0700);
  const std::string file = directory + "/plain";
  std::FILE* created = std::fopen(file.c_str(), "w");
  ASSERT_NE(created, nullptr);
  std::fclose(created);

  struct Case {
    std::string path;
    int error;
  } const cases[] = {
      {directory + "/missing", ENOENT},
      {file, ENOTTY},
      {directory, EISDIR},
  };
  for (const Case& c : cases) {
    SerialPort port;
    EXPECT_EQ(port.Open(c.path), c.error) << c.path;
    // Every case leaves the port closed, so a failed Open holds nothing.
    EXPECT_FALSE(port.IsOpen());
  }
  // Nothing was created where no device was.
  EXPECT_NE(::access((directory + "/missing").c_str(), F_OK), 0);
  ::unlink(file.c_str());
  ::rmdir(directory.c_str());
}

TEST(SerialPortTest, HoldsThePortExclusivelyUntilClosed) {
  TestPty pty;
  ASSERT_TRUE(pty.Ok());
  SerialPort first;
  ASSERT_EQ(first.Open(pty.SlaveName()), 0);
  // A second Open on the same object is refused before the device is touched.
  EXPECT_EQ(first.Open(pty.SlaveName()), EBUSY);

  SerialPort second;
  // Only a failure is expected, since the exclusive mode or the lock held by first refuses the
  // open, depending on privileges.
  EXPECT_NE(second.Open(pty.SlaveName()), 0);
  EXPECT_FALSE(second.IsOpen());

  EXPECT_EQ(first.Close(), 0);
  EXPECT_FALSE(first.IsOpen());
  // Close on a port that is already closed answers EBADF.
  EXPECT_EQ(first.Close(), EBADF);
  // Once Close has given back TIOCEXCL and dropped its descriptor, another object can open the
  // same slave.
  EXPECT_EQ(second.Open(pty.SlaveName()), 0);
}

// Settings written through the port show on the terminal itself.
TEST(SerialPortTest, AppliesLineSettingsToTheTerminal) {
  struct Case {
    LineSettings settings;
    speed_t speed;
    tcflag_t size;
  } const cases[] = {
      {{4800, 5, Parity::kNone, false, 1, false, false}, B4800, CS5},
      {{9600, 8, Parity::kEven, true, 2, true, false}, B9600, CS8},
      {{19200, 7, Parity::kOdd, false, 1, false, true}, B19200, CS7},
      {{38400, 6, Parity::kNone, true, 2, true, true}, B38400, CS6},
      {{57600, 8, Parity::kNone, false, 1, false, false}, B57600, CS8},
      {{115200, 8, Parity::kEven, false, 1, false, false}, B115200, CS8},
  };
  for (const Case& c : cases) {
    TestPty pty;
    ASSERT_TRUE(pty.Ok());
    SerialPort port;
    ASSERT_EQ(port.Open(pty.SlaveName()), 0);
    ASSERT_EQ(port.WriteSettings(c.settings), 0) << c.settings.baud_rate;

    const termios applied = pty.SlaveAttributes();
    const LineSettings& s = c.settings;
    EXPECT_EQ(::cfgetospeed(&applied), c.speed);
    EXPECT_EQ(::cfgetispeed(&applied), c.speed);
    // A pty keeps 8 data bits without parity whatever it is told (Linux
    // forces CS8 and clears PARENB on a pseudo-terminal); a real port
    // takes both.
    if ((applied.c_cflag & CSIZE) != CS8 || c.size == CS8) {
      EXPECT_EQ(applied.c_cflag & CSIZE, c.size);
    }
    // Parity is checked only where the terminal kept PARENB, and then the scheme must match.
    if ((applied.c_cflag & PARENB) != 0) {
      EXPECT_NE(s.parity, Parity::kNone);
      EXPECT_EQ((applied.c_cflag & PARODD) != 0, s.parity == Parity::kOdd);
    }
    EXPECT_EQ((applied.c_cflag & CSTOPB) != 0, s.stop_bits == 2);
    EXPECT_EQ((applied.c_iflag & INPCK) != 0, s.parity_check);
    EXPECT_EQ((applied.c_cflag & CRTSCTS) != 0, s.hardware_flow);
    EXPECT_EQ((applied.c_iflag & IXON) != 0, s.software_flow);
    EXPECT_EQ((applied.c_iflag & IXOFF) != 0, s.software_flow);
    // Binary mode.
    EXPECT_EQ(applied.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(applied.c_oflag & OPOST, 0u);
    EXPECT_EQ(applied.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IGNPAR | PARMRK), 0u);
    EXPECT_NE(applied.c_cflag & CREAD, 0u);
    EXPECT_NE(applied.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(applied.c_cc[VSTART], 0x11);
    EXPECT_EQ(applied.c_cc[VSTOP], 0x13);

    // Data bits and parity are not compared, because a pty may have overridden them.
    LineSettings read_back;
    ASSERT_EQ(port.ReadSettings(read_back), 0);
    EXPECT_EQ(read_back.baud_rate, s.baud_rate);
    EXPECT_EQ(read_back.parity_check, s.parity_check);
    EXPECT_EQ(read_back.stop_bits, s.stop_bits);
    EXPECT_EQ(read_back.hardware_flow, s.hardware_flow);
    EXPECT_EQ(read_back.software_flow, s.software_flow);
  }
}

TEST(SerialPortTest, UnchangedParityKeepsTheSchemeTheTerminalHas) {
  TestPty pty;
  ASSERT_TRUE(pty.Ok());
  SerialPort port;
  ASSERT_EQ(port.Open(pty.SlaveName()), 0);
  // Parity is read back rather than assumed odd, since a pty may have cleared it; the test holds
  // either way.
  ASSERT_EQ(port.WriteSettings({9600, 7, Parity::kOdd, false, 1, false, false}), 0);
  LineSettings before;
  ASSERT_EQ(port.ReadSettings(before), 0);
  // kUnchanged with parity_check on must change checking but leave the scheme alone.
  ASSERT_EQ(port.WriteSettings({9600, 8, Parity::kUnchanged, true, 1, false, false}), 0);
  LineSettings after;
  ASSERT_EQ(port.ReadSettings(after), 0);
  EXPECT_EQ(after.parity, before.parity);
  EXPECT_TRUE(after.parity_check);
}

TEST(SerialPortTest, RefusesSettingsTheLineCannotTake) {
  TestPty pty;
  ASSERT_TRUE(pty.Ok());
  SerialPort port;
  ASSERT_EQ(port.Open(pty.SlaveName()), 0);
  // Each entry breaks one rule: a rate not in the table, 4 or 9 data bits, or 0 or 3 stop bits.
  const LineSettings refused[] = {
      {12345, 8, Parity::kNone, false, 1, false, false},
      {9600, 4, Parity::kNone, false, 1, false, false},
      {9600, 9, Parity::kNone, false, 1, false, false},
      {9600, 8, Parity::kNone, false, 0, false, false},
      {9600, 8, Parity::kNone, false, 3, false, false},
  };
  for (const LineSettings& s : refused) {
    EXPECT_EQ(port.WriteSettings(s), EINVAL);
  }
  SerialPort closed;
  // Default settings are valid, so the failure comes from tcgetattr on the closed descriptor.
  EXPECT_EQ(closed.WriteSettings({}), EBADF);
}

TEST(SerialPortTest, APtyHasNoModemLinesAndThatIsNoError) {
  TestPty pty;
  ASSERT_TRUE(pty.Ok());
  SerialPort port;
  ASSERT_EQ(port.Open(pty.SlaveName()), 0);
  // TIOCMGET fails on a pty.
  EXPECT_FALSE(port.HasModemLines());
  // SetModemLines turns the pty's refusal into 0, both for raising and for lowering.
  EXPECT_EQ(port.SetModemLines(ModemLine::kOn, ModemLine::kOn), 0);
  EXPECT_EQ(port.SetModemLines(ModemLine::kOff, ModemLine::kUnchanged), 0);
}

// A pty in raw mode with an answering instrument on the master.
class SerialLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok());
    ASSERT_EQ(port_.Open(pty_.SlaveName()), 0);
    ASSERT_EQ(port_.WriteSettings({9600, 8, Parity::kNone, false, 1, false, false}), 0);
  }

  // Reads once and shrinks the buffer to the count, so a short or empty read shows as a shorter
  // string. The status goes to error when it is asked for.
  std::string ReadAll(std::uint32_t length, int* error = nullptr) {
    std::string buffer(length, '\0');
    std::uint32_t count = 0;
    const int result = port_.Read(reinterpret_cast<std::uint8_t*>(buffer.data()), length, count);
    if (error != nullptr) {
      *error = result;
    }
    buffer.resize(count);
    return buffer;
  }

  int Write(const std::string& text, std::uint32_t& count) {
    return port_.Write(reinterpret_cast<const std::uint8_t*>(text.data()),
                       static_cast<std::uint32_t>(text.size()), count);
  }

  TestPty pty_;
  SerialPort port_;
  Watchdog watchdog_{"serial line test"};
};

TEST_F(SerialLineTest, ExchangesALineWithTheInstrument) {
  AnsweringPeer peer(pty_.Master(), AnsweringPeer::Instrument);
  // The 50 ms interval ends each read after the reply pauses, and the 1000 ms write total bounds
  // the write.
  ASSERT_EQ(port_.WriteTimeouts({50, 0, 0, 0, 1000}), 0);
  std::uint32_t written = 0;
  ASSERT_EQ(Write("*IDN?\r\n", written), 0);
  EXPECT_EQ(written, 7u);
  // The interval time-out ends the read once the reply has stopped coming.
  std::string reply;
  // The reply may come in several reads, so reading repeats until the line ending has arrived.
  while (reply.find('\n') == std::string::npos) {
    reply += ReadAll(256);
  }
  EXPECT_EQ(reply, AnsweringPeer::Instrument("*IDN?\r\n"));
}

TEST_F(SerialLineTest, ASilentLineEndsTheReadAtItsTotalTimeOut) {
  // The 10 ms interval is not used before a first byte, so the 30 ms total ends the read.
  ASSERT_EQ(port_.WriteTimeouts({10, 0, 30, 0, 0}), 0);
  const auto start = steady_clock::now();
  int error = -1;
  EXPECT_EQ(ReadAll(64, &error), "");
  EXPECT_EQ(error, 0);
  EXPECT_GE(steady_clock::now() - start, milliseconds(30));
}

// Without any limit a read would wait for ever on a silent line; it ends
// after the longest stall instead, with nothing read.
TEST_F(SerialLineTest, AReadWithoutLimitsStillEndsOnASilentLine) {
  ASSERT_EQ(port_.WriteTimeouts({0, 0, 0, 0, 0}), 0);
  const auto start = steady_clock::now();
  int error = -1;
  EXPECT_EQ(ReadAll(64, &error), "");
  EXPECT_EQ(error, 0);
  // With every limit zero, the deadline falls back to kLongestStallMs after the start.
  EXPECT_GE(steady_clock::now() - start, milliseconds(SerialPort::kLongestStallMs));
}

TEST_F(SerialLineTest, TheReadTotalGrowsWithTheLengthByItsMultiplier) {
  ASSERT_EQ(port_.WriteTimeouts({0, 5, 10, 0, 0}), 0);  // 5 × 4 + 10 = 30 ms
  const auto start = steady_clock::now();
  EXPECT_EQ(ReadAll(4), "");
  EXPECT_GE(steady_clock::now() - start, milliseconds(30));
}

TEST_F(SerialLineTest, TheIntervalTimeOutEndsAReadAtAGapBetweenBytes) {
  ASSERT_EQ(port_.WriteTimeouts({20, 0, 0, 0, 0}), 0);
  // "ab" is sent at once and "cd" 300 ms later, far past the 20 ms interval.
  ASSERT_TRUE(pty_.Send("ab"));
  std::thread late([this] {
    std::this_thread::sleep_for(milliseconds(300));
    pty_.Send("cd");
  });
  // The read of 4 ends at the gap with two bytes.
  EXPECT_EQ(ReadAll(4), "ab");
  late.join();
  // A long interval lets the read wait across the gap until the buffer is full.
  ASSERT_EQ(port_.WriteTimeouts({5000, 0, 0, 0, 0}), 0);
  EXPECT_EQ(ReadAll(2), "cd");
  ASSERT_TRUE(pty_.Send("e"));
  std::thread later([this] {
    std::this_thread::sleep_for(milliseconds(50));
    pty_.Send("f");
  });
  // "e" is waiting and "f" comes 50 ms later, inside the 5000 ms interval, so the read fills both
  // bytes.
  EXPECT_EQ(ReadAll(2), "ef");
  later.join();
}

TEST_F(SerialLineTest, TheTotalTimeOutLimitsAReadWhileBytesKeepComing) {
  // A byte every 5 ms never leaves a 1000 ms gap, so only the 60 ms total can end the read.
  ASSERT_EQ(port_.WriteTimeouts({1000, 0, 60, 0, 0}), 0);
  std::atomic<bool> stop{false};
  std::thread trickle([this, &stop] {
    while (!stop) {
      pty_.Send("x");
      std::this_thread::sleep_for(milliseconds(5));
    }
  });
  const std::string got = ReadAll(100000);
  stop = true;
  trickle.join();
  EXPECT_FALSE(got.empty());
  // At one byte per 5 ms, far fewer than 100000 bytes can come in 60 ms, so a short result shows
  // that the total ended the read.
  EXPECT_LT(got.size(), 100000u);
}

TEST_F(SerialLineTest, NoWaitReturnsAtOnceWithWhatHasArrived) {
  ASSERT_EQ(port_.WriteTimeouts({Timeouts::kNoWait, 0, 0, 0, 0}), 0);
  // Nothing has arrived, so the no-wait read returns empty at once.
  EXPECT_EQ(ReadAll(16), "");
  ASSERT_TRUE(pty_.Send("xyz"));
  ASSERT_TRUE(pty_.AwaitPendingInput(3));
  EXPECT_EQ(ReadAll(16), "xyz");
}

TEST_F(SerialLineTest, PurgeDiscardsReceivedBytes) {
  ASSERT_EQ(port_.WriteTimeouts({Timeouts::kNoWait, 0, 0, 0, 0}), 0);
  ASSERT_TRUE(pty_.Send("stale"));
  ASSERT_TRUE(pty_.AwaitPendingInput(5));
  // The bytes are in the input queue before the purge, so an empty read afterwards shows the purge
  // discarded them.
  ASSERT_EQ(port_.Purge(Queues::kInput), 0);
  EXPECT_EQ(ReadAll(16), "");
  EXPECT_EQ(port_.Purge(Queues::kBoth), 0);
}

TEST_F(SerialLineTest, AWriteNobodyTakesEndsShortAtItsTotalTimeOut) {
  ASSERT_EQ(port_.WriteTimeouts({0, 0, 0, 0, 30}), 0);
  // 1 MiB is more than the pty holds while nobody reads the master, so the write stalls until its
  // 30 ms total.
  const std::string big(1 << 20, 'w');
  std::uint32_t written = 0;
  EXPECT_EQ(Write(big, written), 0);
  // Some bytes went in before the buffer filled, so the count lies strictly between 0 and the
  // length.
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, big.size());
}

TEST_F(SerialLineTest, AHungUpLineFailsReadsAndWrites) {
  ASSERT_EQ(port_.WriteTimeouts({10, 0, 1000, 0, 100}), 0);
  pty_.CloseMaster();
  int error = 0;
  // Whether the read gets EIO from read or 0 together with a hang-up in poll, SerialPort reports
  // EIO.
  EXPECT_EQ(ReadAll(16, &error), "");
  EXPECT_EQ(error, EIO);
  std::uint32_t written = 0;
  // Write returns errno directly, here EIO from the hung-up slave.
  EXPECT_EQ(Write("x", written), EIO);
}

TEST_F(SerialLineTest, ZeroLengthsMoveNothing) {
  // count starts at 7 to show that a zero length still resets it.
  std::uint32_t count = 7;
  EXPECT_EQ(port_.Read(nullptr, 0, count), 0);
  EXPECT_EQ(count, 0u);
  count = 7;
  EXPECT_EQ(port_.Write(nullptr, 0, count), 0);
  EXPECT_EQ(count, 0u);
}

// An eventfd that stands for the waiting thread's wake-up.
class WakeDescriptor {
 public:
  // The counter starts at 0, so the descriptor is not readable until Wake; EFD_NONBLOCK keeps its
  // reads and writes from blocking.
  WakeDescriptor() : descriptor_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~WakeDescriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  WakeDescriptor(const WakeDescriptor&) = delete;
  WakeDescriptor& operator=(const WakeDescriptor&) = delete;
  int Get() const { return descriptor_; }
  bool Wake() const {
    const std::uint64_t one = 1;
    // Adding one to the counter makes the eventfd readable.
    return ::write(descriptor_, &one, sizeof one) == sizeof one;
  }

 private:
  int descriptor_;
};

TEST(SerialPortTest, WaitReadableTellsWhatBecameReadyAndReadsNothing) {
  Watchdog watchdog("wait readable");
  struct Case {
    const char* name;
    bool bytes_waiting;
    bool woken;
    bool hung_up;
    bool with_wake_descriptor;
    Ready expected;
  };
  const Case cases[] = {
      {"silent line: the time-out", false, false, false, true, Ready::kNeither},
      {"silent line without a wake descriptor", false, false, false, false, Ready::kNeither},
      {"bytes waiting", true, false, false, true, Ready::kPort},
      {"woken", false, true, false, true, Ready::kWake},
      {"bytes and a wake: the port first", true, true, false, true, Ready::kPort},
      {"hung-up line: the read tells", false, false, true, true, Ready::kPort},
  };
  // The time-out is short, and every case except the kNeither ones must return well before it.
  constexpr std::uint32_t kTimeoutMs = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPty pty;
    ASSERT_TRUE(pty.Ok());
    SerialPort port;
    ASSERT_EQ(port.Open(pty.SlaveName()), 0);
    ASSERT_EQ(port.WriteSettings({9600, 8, Parity::kNone, false, 1, false, false}), 0);
    ASSERT_EQ(port.WriteTimeouts({Timeouts::kNoWait, 0, 0, 0, 0}), 0);
    WakeDescriptor wake;
    // The bytes are waiting before the wait begins, so the wait must return at once.
    if (c.bytes_waiting) {
      ASSERT_TRUE(pty.Send("OK\r\n"));
      ASSERT_TRUE(pty.AwaitPendingInput(4));
    }
    if (c.woken) {
      ASSERT_TRUE(wake.Wake());
    }
    if (c.hung_up) {
      // Closing the master makes the slave report a hang-up, which WaitReadable counts as the
      // port.
      pty.CloseMaster();
    }
    const auto start = steady_clock::now();
    // ready starts at kPort, so a kNeither result shows that WaitReadable wrote it.
    Ready ready = Ready::kPort;
    EXPECT_EQ(port.WaitReadable(c.with_wake_descriptor ? wake.Get() : -1, kTimeoutMs, ready), 0);
    EXPECT_EQ(ready, c.expected);
    if (c.expected == Ready::kNeither) {
      // A kNeither result must have waited out the whole time-out rather than returned early.
      EXPECT_GE(steady_clock::now() - start, milliseconds(kTimeoutMs));
    }
    if (c.bytes_waiting) {
      // The wait left the bytes for the read.
      std::uint8_t buffer[8] = {};
      std::uint32_t count = 0;
      // The read still gets all four bytes, so the wait consumed none.
      EXPECT_EQ(port.Read(buffer, sizeof buffer, count), 0);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), count), "OK\r\n");
    }
  }
}

TEST_F(SerialLineTest, WaitReadableReturnsWhenBytesArrive) {
  // A wait far longer than the watchdog ends when the instrument speaks.
  std::thread instrument([this] {
    std::this_thread::sleep_for(milliseconds(50));
    pty_.Send("READY\r\n");
  });
  Ready ready = Ready::kNeither;
  // A 600000 ms wait would outlast the watchdog, so returning shows that arriving bytes end the
  // wait.
  EXPECT_EQ(port_.WaitReadable(-1, 600000, ready), 0);
  instrument.join();
  EXPECT_EQ(ready, Ready::kPort);
}

TEST(SerialPortTest, OperationsOnAClosedPortAnswerEbadf) {
  SerialPort port;
  std::uint8_t byte = 0;
  std::uint32_t count = 0;
  Timeouts timeouts;
  EXPECT_EQ(port.Read(&byte, 1, count), EBADF);
  EXPECT_EQ(port.Write(&byte, 1, count), EBADF);
  EXPECT_EQ(port.ReadTimeouts(timeouts), EBADF);
  EXPECT_EQ(port.WriteTimeouts(timeouts), EBADF);
  EXPECT_EQ(port.Purge(Queues::kBoth), EBADF);
  Ready ready = Ready::kPort;
  EXPECT_EQ(port.WaitReadable(-1, 10, ready), EBADF);
  // ready is reset to kNeither even when the port is closed.
  EXPECT_EQ(ready, Ready::kNeither);
}

}  // namespace
}  // namespace platform::serial
