/*
 * Tests WindowsSerialPort, built directly and also through SerialMedium, against a test pty. The
 * tests cover how settings are checked and written to the line's termios, the read interval
 * formula, the rule that a port opens once in its life, what happens on a missing device or
 * missing settings, and COM names resolved through the environment. They also run write and read
 * exchanges with an answering peer, including partial reads, silent lines, short writes, hang-ups
 * and writes from another thread. PortConfig fills the link's settings block through the block's
 * own positions, so that the positions the medium reads are checked against the block.
 */
#include "CommLibrary/Mediums/WindowsSerialPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "CommLibrary/LinkSettings.h"
#include "CommLibrary/Mediums/SerialMedium.h"
#include "platform/serial/AnsweringPeer.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/TestPty.h"
#include "utilities/OSWrappers/TestWatchdog.h"

namespace {

using calvex_test::AnsweringPeer;
using calvex_test::TestPty;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The serial part of a link's settings block, filled through the block's
// own positions so that the medium's positions are checked against them.
struct PortConfig {
  std::string port;
  // The defaults pass every range check: 9600 baud, 8 data bits, no flow control, no parity check
  // and 1 stop bit.
  std::uint32_t baud_rate = 9600;
  std::uint8_t data_bits = 8;
  std::uint8_t flow_control = 0;
  std::uint8_t parity_check = 0;
  std::uint8_t stop_bits = 1;
  // A unit of 1 gives a read interval of 1 × 100 + 10 = 110 ms.
  std::uint32_t read_interval_unit = 1;
  std::uint32_t read_total_ms = 1;
  std::uint32_t write_total_ms = 1000;

  LinkSettings Block() const {
    LinkSettings block;
    // 132 is the width of the port name field, the same as WindowsSerialPort::kPortNameWidth.
    block.SetText(LinkSettings::kMediumAddress, 132, port);
    block.SetU32(LinkSettings::kBaudRateOrInterface, baud_rate);
    block.SetU8(LinkSettings::kDataBits, data_bits);
    block.SetU8(LinkSettings::kFlowControl, flow_control);
    block.SetU8(LinkSettings::kParityCheck, parity_check);
    block.SetU8(LinkSettings::kStopBits, stop_bits);
    block.SetU32(LinkSettings::kReadIntervalUnit, read_interval_unit);
    block.SetU32(LinkSettings::kReadTotalTimeout, read_total_ms);
    block.SetU32(LinkSettings::kWriteTotalTimeout, write_total_ms);
    return block;
  }
};

std::string ExternalPrefix(int errno_code) {
  return "External Error:" + std::to_string(errno_code) + ":";
}

// Whether the path can be opened as a port now, that is: nobody holds it.
bool PortIsFree(const std::string& path) {
  // The probe is a separate SerialPort. If it opens the path, the medium under test has let go of
  // it.
  platform::serial::SerialPort probe;
  return probe.Open(path) == 0;
}

TEST(WindowsSerialPortTest, OpensWithTheDeviceDefaultsOfBothSerialTypes) {
  struct Case {
    std::uint32_t baud_rate;
    std::uint32_t write_total_ms;
    speed_t speed;
  } const cases[] = {{9600, 1000, B9600}, {57600, 1, B57600}};
  for (const Case& c : cases) {
    TestPty pty;
    ASSERT_TRUE(pty.Ok());
    PortConfig config{pty.SlaveName()};
    config.baud_rate = c.baud_rate;
    config.write_total_ms = c.write_total_ms;
    const LinkSettings block = config.Block();
    SerialMedium port(block.MediumPart());
    EXPECT_EQ(port.Error().Code(), 0u) << port.Error().Text();
    EXPECT_EQ(port.IsOpen(), 1u);

    const termios applied = pty.SlaveAttributes();
    EXPECT_EQ(::cfgetospeed(&applied), c.speed);
    // With the default flow control 0 and 1 stop bit, neither CSTOPB nor CRTSCTS may be set.
    EXPECT_EQ(applied.c_cflag & (CSTOPB | CRTSCTS), 0u);
    // A parity value of 0 and flow control 0 leave input parity checking and both directions of
    // XON/XOFF off.
    EXPECT_EQ(applied.c_iflag & (INPCK | IXON | IXOFF), 0u);
    // The line is expected raw, without canonical input or echo, whichever baud rate was chosen.
    EXPECT_EQ(applied.c_lflag & (ICANON | ECHO), 0u);

    const platform::serial::Timeouts& timeouts = port.PortTimeouts();
    // The interval comes from the default unit of 1: 1 × 100 + 10 = 110.
    EXPECT_EQ(timeouts.read_interval_ms, 110u);
    EXPECT_EQ(timeouts.read_total_multiplier_ms, 0u);
    // The read total is taken as given, 1 ms, and both multipliers are always written as 0.
    EXPECT_EQ(timeouts.read_total_constant_ms, 1u);
    EXPECT_EQ(timeouts.write_total_multiplier_ms, 0u);
    EXPECT_EQ(timeouts.write_total_constant_ms, c.write_total_ms);
  }
}

TEST(WindowsSerialPortTest, ReadIntervalIsTheUnitTimesOneHundredPlusTen) {
  struct Case {
    std::uint32_t unit;
    std::uint32_t interval_ms;
  } const cases[] = {
      {0, 10}, {1, 110}, {5, 510}, {42949672, 4294967210u}, {0xFFFFFFFFu, 0xFFFFFFFEu}};
  for (const Case& c : cases) {
    EXPECT_EQ(WindowsSerialPort::ReadIntervalMs(c.unit), c.interval_ms) << c.unit;
  }
}

TEST(WindowsSerialPortTest, RefusesSettingsOutsideTheirRangesAndReleasesThePort) {
  struct Case {
    const char* what;
    void (*change)(PortConfig&);
    std::uint32_t code;
  } const cases[] = {
      {"baud 2400", [](PortConfig& c) { c.baud_rate = 2400; }, 50},
      {"baud 0", [](PortConfig& c) { c.baud_rate = 0; }, 50},
      {"baud 230400", [](PortConfig& c) { c.baud_rate = 230400; }, 50},
      {"data bits 4", [](PortConfig& c) { c.data_bits = 4; }, 51},
      {"data bits 9", [](PortConfig& c) { c.data_bits = 9; }, 51},
      {"parity 3", [](PortConfig& c) { c.parity_check = 3; }, 52},
      {"stop bits 0", [](PortConfig& c) { c.stop_bits = 0; }, 53},
      {"stop bits 3", [](PortConfig& c) { c.stop_bits = 3; }, 53},
      {"flow 3", [](PortConfig& c) { c.flow_control = 3; }, 54},
  };
  // Each case changes one field and leaves the others valid, so the code shows which single check
  // refused it.
  for (const Case& c : cases) {
    TestPty pty;
    ASSERT_TRUE(pty.Ok());
    PortConfig config{pty.SlaveName()};
    c.change(config);
    const LinkSettings block = config.Block();
    // Each check runs after the port is opened, so a refusal has to close the port again.
    WindowsSerialPort port(block.MediumPart());
    EXPECT_EQ(port.Error().Code(), c.code) << c.what;
    // IsOpen follows the port itself, so it reads 0 after the refused open closed the port.
    EXPECT_EQ(port.IsOpen(), 0u) << c.what;
    // The refused open must not keep the pty held.
    EXPECT_TRUE(PortIsFree(pty.SlaveName())) << c.what;
    std::uint8_t byte = 'x';
    // Any call on an unopened port answers kPortNotOpen, whatever the reason the open failed.
    EXPECT_EQ(port.Write(&byte, 1, nullptr), 0);
    EXPECT_EQ(port.Error().Code(), WindowsSerialPort::kPortNotOpen) << c.what;
  }
}

TEST(WindowsSerialPortTest, AppliesFlowControlStopBitsAndTheParityCheckSwitch) {
  struct Case {
    std::uint8_t flow_control;
    std::uint8_t parity_check;
    std::uint8_t stop_bits;
    bool rts_cts;
    bool xon_xoff;
    bool input_parity_check;
  } const cases[] = {
      {0, 0, 1, false, false, false}, {1, 0, 1, true, false, false},  {2, 0, 1, false, true, false},
      {0, 2, 1, false, false, true},  {0, 1, 2, false, false, false}, {1, 2, 2, true, false, true},
  };
  for (const Case& c : cases) {
    TestPty pty;
    ASSERT_TRUE(pty.Ok());
    PortConfig config{pty.SlaveName()};
    config.flow_control = c.flow_control;
    config.parity_check = c.parity_check;
    config.stop_bits = c.stop_bits;
    const LinkSettings block = config.Block();
    WindowsSerialPort port(block.MediumPart());
    ASSERT_EQ(port.Error().Code(), 0u) << port.Error().Text();
    const termios applied = pty.SlaveAttributes();
    const int flow = c.flow_control;
    EXPECT_EQ((applied.c_cflag & CRTSCTS) != 0, c.rts_cts) << flow;
    EXPECT_EQ((applied.c_iflag & IXON) != 0, c.xon_xoff) << flow;
    EXPECT_EQ((applied.c_iflag & IXOFF) != 0, c.xon_xoff) << flow;
    EXPECT_EQ((applied.c_iflag & INPCK) != 0, c.input_parity_check) << flow;
    EXPECT_EQ((applied.c_cflag & CSTOPB) != 0, c.stop_bits == 2) << flow;
    // The start and stop characters are expected at 0x11 and 0x13 in every case, even when
    // software flow is off.
    EXPECT_EQ(applied.c_cc[VSTART], 0x11);
    EXPECT_EQ(applied.c_cc[VSTOP], 0x13);
  }
}

// Only a parity check value of 2 turns checking on, so 1 must leave every termios field and
// control character the same as 0.
TEST(WindowsSerialPortTest, ParityValueOneBehavesExactlyLikeZero) {
  termios applied[2] = {};
  for (const int parity : {0, 1}) {
    TestPty pty;
    ASSERT_TRUE(pty.Ok());
    PortConfig config{pty.SlaveName()};
    config.parity_check = static_cast<std::uint8_t>(parity);
    const LinkSettings block = config.Block();
    WindowsSerialPort port(block.MediumPart());
    ASSERT_EQ(port.Error().Code(), 0u);
    applied[parity] = pty.SlaveAttributes();
  }
  EXPECT_EQ(applied[0].c_iflag, applied[1].c_iflag);
  EXPECT_EQ(applied[0].c_oflag, applied[1].c_oflag);
  EXPECT_EQ(applied[0].c_cflag, applied[1].c_cflag);
  EXPECT_EQ(applied[0].c_lflag, applied[1].c_lflag);
  EXPECT_EQ(std::memcmp(applied[0].c_cc, applied[1].c_cc, sizeof applied[0].c_cc), 0);
}

// IsOpen follows the port, while the opened flag is never cleared. After Close, IsOpen reads 0 but
// Open still answers kOpenedBefore.
TEST(WindowsSerialPortTest, OpensOnceInItsLife) {
  TestPty pty;
  ASSERT_TRUE(pty.Ok());
  const LinkSettings block = PortConfig{pty.SlaveName()}.Block();
  WindowsSerialPort port(block.MediumPart());
  ASSERT_EQ(port.IsOpen(), 1u);
  EXPECT_FALSE(PortIsFree(pty.SlaveName()));

  EXPECT_EQ(port.Open(block.MediumPart()), 0);
  EXPECT_EQ(port.Error().Code(), WindowsSerialPort::kOpenedBefore);
  EXPECT_EQ(port.Close(), 1);
  EXPECT_EQ(port.Error().Code(), 0u);
  EXPECT_EQ(port.IsOpen(), 0u);
  EXPECT_TRUE(PortIsFree(pty.SlaveName()));
  // A second close finds no open port and answers kPortNotOpen.
  EXPECT_EQ(port.Close(), 0);
  EXPECT_EQ(port.Error().Code(), WindowsSerialPort::kPortNotOpen);
  EXPECT_EQ(port.Open(block.MediumPart()), 0);
  EXPECT_EQ(port.Error().Code(), WindowsSerialPort::kOpenedBefore);
  EXPECT_EQ(port.IsOpen(), 0u);
}

TEST(WindowsSerialPortTest, NoSettingsAnswersCodeTwo) {
  // Empty settings are shorter than kSettingsSize, so Open stops before reading any field.
  WindowsSerialPort port({});
  EXPECT_EQ(port.Error().Code(), WindowsSerialPort::kNoSettings);
  // Codes set by the medium itself are written to the error text with the "Error Code:" prefix.
  // Errors from the operating system use "External Error:" instead.
  EXPECT_EQ(std::string(port.Error().Text()).rfind("Error Code:2:", 0), 0u);
  EXPECT_EQ(port.IsOpen(), 0u);
}

TEST(WindowsSerialPortTest, AMissingDeviceLeavesAUsableObjectThatAnswers55) {
  const LinkSettings block = PortConfig{"/dev/calvex-no-such-port"}.Block();
  WindowsSerialPort port(block.MediumPart());
  // The open failure keeps its errno, here ENOENT, as an external error.
  EXPECT_EQ(port.Error().Code(), static_cast<std::uint32_t>(ENOENT));
  EXPECT_EQ(std::string(port.Error().Text()).rfind(ExternalPrefix(ENOENT), 0), 0u)
      << port.Error().Text();
  EXPECT_EQ(port.IsOpen(), 0u);

  std::uint8_t buffer[8] = {};
  std::uint32_t length = sizeof buffer;
  EXPECT_EQ(port.Write(buffer, 1, nullptr), 0);
  EXPECT_EQ(port.Error().Code(), WindowsSerialPort::kPortNotOpen);
  // Each call clears the record first, so the code seen next comes from that call alone.
  port.Error().Clear();
  EXPECT_EQ(port.Read(buffer, length), 0);
  EXPECT_EQ(port.Error().Code(), WindowsSerialPort::kPortNotOpen);
  port.Error().Clear();
  EXPECT_EQ(port.Close(), 0);
  EXPECT_EQ(port.Error().Code(), WindowsSerialPort::kPortNotOpen);
  MediumControl request;
  // Control accepts a request even with no port open.
  EXPECT_EQ(port.Control(request), 1);
}

TEST(WindowsSerialPortTest, ComPortNamesReachTheirConfiguredDevices) {
  TestPty pty;
  ASSERT_TRUE(pty.Ok());
  ::setenv("CALVEX_COM2", pty.SlaveName().c_str(), 1);
  const LinkSettings block = PortConfig{"COM2:"}.Block();
  WindowsSerialPort port(block.MediumPart());
  ::unsetenv("CALVEX_COM2");
  EXPECT_EQ(port.Error().Code(), 0u) << port.Error().Text();
  EXPECT_EQ(port.IsOpen(), 1u);
  EXPECT_FALSE(PortIsFree(pty.SlaveName()));
}

// An open port on a pty, with the instrument's end in the test's hands.
class SerialExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok());
    PortConfig config{pty_.SlaveName()};
    // A read total of 20 ms lets a silent line answer kNoData quickly instead of blocking.
    config.read_total_ms = 20;
    block_ = config.Block();
    port_ = std::make_unique<SerialMedium>(block_.MediumPart());
    ASSERT_EQ(port_->Error().Code(), 0u) << port_->Error().Text();
  }

  int Write(const std::string& text) {
    return port_->Write(reinterpret_cast<const std::uint8_t*>(text.data()),
                        static_cast<std::uint32_t>(text.size()), nullptr);
  }

  // Reads until a line end has come, taking 41 (nothing yet) in its stride.
  std::string ReadLine() {
    std::string line;
    // A read may hand over any part of a line, so parts are joined until a line end arrives.
    // kNoData means only that nothing has come yet.
    while (line.find('\n') == std::string::npos) {
      std::uint8_t buffer[512];
      std::uint32_t length = sizeof buffer;
      if (port_->Read(buffer, length) == 1) {
        line.append(reinterpret_cast<const char*>(buffer), length);
      } else if (port_->Error().Code() != PhysicalMedium::kNoData) {
        ADD_FAILURE() << port_->Error().Text();
        break;
      }
    }
    return line;
  }

  TestPty pty_;
  LinkSettings block_;
  std::unique_ptr<SerialMedium> port_;
  calvex_test::Watchdog watchdog_{"serial exchange test"};
};

TEST_F(SerialExchangeTest, ACommandGetsItsReplyLine) {
  AnsweringPeer peer(pty_.Master(), AnsweringPeer::Instrument);
  for (const char* command : {"*IDN?\r\n", "STATUS?\r\n", "UNIT 1\r\n"}) {
    ASSERT_EQ(Write(command), 1);
    EXPECT_EQ(port_->Error().Code(), 0u);
    EXPECT_EQ(ReadLine(), AnsweringPeer::Instrument(command));
  }
}

// The network layer finds whole messages in what a read gives it, so a read
// hands over the bytes that have come without waiting for the rest of its
// buffer. With time-outs longer than the watchdog allows, only such a read
// gets through; the first bytes are still waited for.
TEST(SerialMediumReadTest, HandsOverWhatHasComeWithoutWaitingOutItsTimeOuts) {
  TestPty pty;
  ASSERT_TRUE(pty.Ok());
  PortConfig config{pty.SlaveName()};
  // A unit of 2000 gives 2000 × 100 + 10 = 200010 ms between bytes, and the read total is 200 s.
  // Both are far beyond the 60 s watchdog, so a read that waited them out would fail the test.
  config.read_interval_unit = 2000;  // 200 s between bytes
  config.read_total_ms = 200000;
  LinkSettings block = config.Block();
  SerialMedium port(block.MediumPart());
  ASSERT_EQ(port.Error().Code(), 0u) << port.Error().Text();
  calvex_test::Watchdog watchdog{"serial medium read", std::chrono::seconds(60)};
  ASSERT_TRUE(pty.Send("OK\r\n"));
  ASSERT_TRUE(pty.AwaitPendingInput(4));
  std::uint8_t buffer[512];
  std::uint32_t length = sizeof buffer;
  ASSERT_EQ(port.Read(buffer, length), 1) << port.Error().Text();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), length), "OK\r\n");

  // The reply is sent 50 ms late. Each Read must still return 1, so the read waits for the first
  // bytes instead of answering kNoData.
  std::thread late([&pty] {
    std::this_thread::sleep_for(milliseconds(50));
    pty.Send("22.5\r\n");
  });
  std::string reply;
  while (reply.find('\n') == std::string::npos) {
    length = sizeof buffer;
    ASSERT_EQ(port.Read(buffer, length), 1) << port.Error().Text();
    reply.append(reinterpret_cast<const char*>(buffer), length);
  }
  late.join();
  EXPECT_EQ(reply, "22.5\r\n");
}

TEST_F(SerialExchangeTest, ASilentLineAnswers41AfterTheReadTotalWithTheLengthUnchanged) {
  std::uint8_t buffer[64];
  std::uint32_t length = sizeof buffer;
  const auto start = steady_clock::now();
  EXPECT_EQ(port_->Read(buffer, length), 0);
  // The silent read lasts at least the 20 ms read total.
  EXPECT_GE(steady_clock::now() - start, milliseconds(20));
  EXPECT_EQ(port_->Error().Code(), PhysicalMedium::kNoData);
  // A read that gets nothing leaves length at the buffer size instead of setting it to 0.
  EXPECT_EQ(length, sizeof buffer);
}

TEST_F(SerialExchangeTest, WritingNothingSucceeds) {
  port_->Error().Clear();
  // A null pointer with length 0 is accepted, and the write succeeds.
  EXPECT_EQ(port_->Write(nullptr, 0, nullptr), 1);
  EXPECT_EQ(port_->Error().Code(), 0u);
  EXPECT_EQ(std::string(port_->Error().Text()).rfind("Error Code:0:", 0), 0u);
}

TEST_F(SerialExchangeTest, AWriteTheLineCannotTakeInTimeIsShort) {
  // Nobody reads the far end: the line fills and the write total runs out.
  TestPty unread;
  ASSERT_TRUE(unread.Ok());
  PortConfig config{unread.SlaveName()};
  // Nothing drains this pty, so a 1 MiB write fills the line. After the 20 ms write total, fewer
  // bytes than asked have been written, which answers kShortWrite.
  config.write_total_ms = 20;
  const LinkSettings block = config.Block();
  SerialMedium port(block.MediumPart());
  const std::string big(1 << 20, 'w');
  EXPECT_EQ(port.Write(reinterpret_cast<const std::uint8_t*>(big.data()),
                       static_cast<std::uint32_t>(big.size()), nullptr),
            0);
  EXPECT_EQ(port.Error().Code(), WindowsSerialPort::kShortWrite);
}

TEST_F(SerialExchangeTest, TheInstrumentHangingUpMidExchangeFailsWithAnExternalError) {
  ASSERT_EQ(Write("*IDN?\r\n"), 1);
  EXPECT_EQ(pty_.Receive(7), "*IDN?\r\n");
  // The part of the reply that was sent is handed over first. The loop then ends at the first
  // failed read, which carries EIO.
  ASSERT_TRUE(pty_.Send("CALVEX EN"));  // part of the reply, then the line goes
  pty_.CloseMaster();
  std::string got;
  std::uint8_t buffer[64];
  for (;;) {
    std::uint32_t length = sizeof buffer;
    if (port_->Read(buffer, length) == 0) {
      break;
    }
    got.append(reinterpret_cast<const char*>(buffer), length);
  }
  EXPECT_EQ(port_->Error().Code(), static_cast<std::uint32_t>(EIO)) << port_->Error().Text();
  EXPECT_EQ(std::string(port_->Error().Text()).rfind(ExternalPrefix(EIO), 0), 0u);
  EXPECT_EQ(Write("STATUS?\r\n"), 0);
  EXPECT_EQ(port_->Error().Code(), static_cast<std::uint32_t>(EIO));
  // The hang-up leaves the port itself open, so Close still succeeds.
  EXPECT_EQ(port_->Close(), 1);
}

// The network layer writes from the send thread while the receive thread
// reads; each sees its own outcome in the error record.
TEST_F(SerialExchangeTest, SendAndReceiveThreadsShareThePort) {
  AnsweringPeer peer(pty_.Master(), AnsweringPeer::Instrument);
  constexpr int kCommands = 50;
  std::thread sender([this] {
    for (int i = 0; i < kCommands; ++i) {
      EXPECT_EQ(Write("STATUS?\r\n"), 1);
      EXPECT_EQ(port_->Error().Code(), 0u);
    }
  });
  const std::string reply = AnsweringPeer::Instrument("STATUS?\r\n");
  std::string received;
  // Only kNoData is allowed as a failure here. A code left by the sender thread would show up as
  // another code if records were shared between threads.
  while (received.size() < reply.size() * kCommands) {
    std::uint8_t buffer[512];
    std::uint32_t length = sizeof buffer;
    if (port_->Read(buffer, length) == 1) {
      received.append(reinterpret_cast<const char*>(buffer), length);
    } else {
      ASSERT_EQ(port_->Error().Code(), PhysicalMedium::kNoData);
    }
  }
  sender.join();
  std::string expected;
  for (int i = 0; i < kCommands; ++i) {
    expected += reply;
  }
  // The replies arrive whole and in order, as one stream of 50 copies.
  EXPECT_EQ(received, expected);
}

}  // namespace
