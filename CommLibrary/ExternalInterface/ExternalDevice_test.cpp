/*
 * Tests the device through the flat functions and directly. Serial cases use a pty whose master
 * end is written by an AnsweringPeer or by the test itself, under a TestClock that ClockPump moves
 * forward. Environment variables point COM1 and the USB directory at test paths. The tests cover
 * exchanges, time-outs, ordering, discarded input, buffer and error-text limits, type defaults,
 * the caller's settings, USB lookup and a link whose retries run out.
 */
#include "CommLibrary/ExternalInterface/ExternalDevice.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommLibrary/ExternalInterface/ExternalDeviceInterface.h"
#include "CommLibrary/Mediums/ThreadErrorRecords.h"
#include "CommLibrary/MessageFormats/DelimitedMessage.h"
#include "CommLibrary/NetworkAndTransport/NetworkLayer.h"
#include "platform/clock/TestClock.h"
#include "platform/serial/AnsweringPeer.h"
#include "platform/serial/TestPty.h"
#include "utilities/OSWrappers/TestWatchdog.h"

namespace {

using calvex_test::AnsweringPeer;
using calvex_test::Eventually;
using calvex_test::TestPty;

// SerialConfig uses these two bytes as its delimiter, so every line the tests send or expect ends
// with them.
const std::uint8_t kCrLf[] = {'\r', '\n'};

// Moves the test clock to the next deadline of a blocked thread, over and
// over, so that the link threads' pauses and the caller's time-outs run in
// clock time. The instrument at the far end of a pty answers in real time,
// so the clock is never let ahead of real time: otherwise a caller's
// time-out could pass before a prompt answer had time to cross the pty.
// A link with nothing real at its far end may run as fast as its threads.
class ClockPump {
 public:
  enum class Pace { kRealTime, kFree };

  // Example in kRealTime: the clock started at 1000 ms and 300 ms of real time have passed, so the
  // clock may go up to 1300. A deadline at 1250 is advanced to; one at 1400 makes the thread sleep
  // 200 µs and look again. In kFree, any deadline is taken at once.
  explicit ClockPump(platform::TestClock& clock, Pace pace = Pace::kRealTime)
      : thread_([this, &clock, pace] {
          const auto real_start = std::chrono::steady_clock::now();
          const std::uint64_t clock_start_ms = clock.NowMs();
          while (!stop_) {
            const auto real_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - real_start)
                                     .count();
            const std::uint64_t allowed_ms =
                pace == Pace::kFree ? platform::kNeverMs
                                    : clock_start_ms + static_cast<std::uint64_t>(real_ms);
            // A thread may stop waiting after its deadline was read; the
            // clock then moves only to that deadline, never to a later one.
            const std::uint64_t next_ms = clock.NextDeadline();
            if (next_ms != platform::kNeverMs && next_ms <= allowed_ms) {
              // The max keeps the clock from going back when a deadline has already passed.
              clock.AdvanceTo(std::max(next_ms, clock.NowMs()));
            } else {
              std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
          }
        }) {}
  // stop_ must be set before the join, or the loop would never end.
  ~ClockPump() {
    stop_ = true;
    thread_.join();
  }
  ClockPump(const ClockPump&) = delete;
  ClockPump& operator=(const ClockPump&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is saved so that the destructor can restore it, or unset the variable if there
  // was none.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = ::getenv(name);
    had_ = old != nullptr;
    if (had_) {
      old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// The front end's way of opening a port: device type 0, carriage return
// and line feed, 256 bytes.
DeviceConfig SerialConfig(const char* port) {
  DeviceConfig config;
  config.device_type = DeviceConfig::kSerial9600;
  config.custom_format = 1;
  config.delimiter = kCrLf;
  config.delimiter_length = 2;
  config.maximum_length = 256;
  config.address = port;
  return config;
}

// A receive that returns 0 bytes gives an empty string.
std::string ReceiveText(ExtDevHandle device, float timeout_s, std::uint32_t wait = 1) {
  std::uint8_t buffer[256] = {};
  const std::uint32_t n = ExtDevReceive(device, buffer, sizeof buffer, wait, timeout_s);
  return std::string(reinterpret_cast<const char*>(buffer), n);
}

// Always flushes, so a send has left the queue by the time it returns 1.
std::uint32_t SendText(ExtDevHandle device, const std::string& text) {
  return ExtDevSend(device, reinterpret_cast<const std::uint8_t*>(text.data()),
                    static_cast<std::uint16_t>(text.size()), 1);
}

// Member order matters: clock_scope_ needs clock_, and com1_ needs pty_'s slave name. TearDown
// closes the device before pump_ is destroyed. Closing a null handle is harmless when Open was
// never called.
class SerialDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.Ok()); }
  void TearDown() override { ExtDevClose(device_); }

  // Opens COM1, which is the pty's slave, and runs the clock.
  void Open() {
    const DeviceConfig config = SerialConfig("COM1:");
    device_ = ExtDevOpen(&config);
    ASSERT_NE(device_, nullptr);
    EXPECT_EQ(ExtDevGetErrorCode(device_), 0u);
    // The pump starts only after the open, so the building thread runs before the clock moves.
    pump_ = std::make_unique<ClockPump>(clock_);
  }

  calvex_test::Watchdog watchdog_{"external device test"};
  platform::TestClock clock_;
  platform::ScopedClock clock_scope_{clock_};
  TestPty pty_;
  ScopedEnv com1_{"CALVEX_COM1", pty_.SlaveName()};
  ExtDevHandle device_ = nullptr;
  std::unique_ptr<ClockPump> pump_;
};

TEST_F(SerialDeviceTest, ExchangesWithTheInstrument) {
  AnsweringPeer instrument(pty_.Master(), &AnsweringPeer::Instrument);
  Open();
  const struct {
    const char* command;
    const char* reply;
  } exchanges[] = {
      {"*IDN?", "CALVEX ENGINE,MODEL 96,SN 1234,V1.00"},
      {"STATUS?", "STATUS,IDLE,25.0,25.0"},
      {"UNIT 1", "OK"},
  };
  for (const auto& exchange : exchanges) {
    SCOPED_TRACE(exchange.command);
    ASSERT_EQ(SendText(device_, exchange.command), 1u);
    EXPECT_EQ(ReceiveText(device_, 1.0f), exchange.reply);
    EXPECT_EQ(ExtDevIsDisconnected(device_), 0u);
  }
  // Each command arrives with the CR LF delimiter added by the message.
  EXPECT_EQ(instrument.Lines(),
            (std::vector<std::string>{"*IDN?\r\n", "STATUS?\r\n", "UNIT 1\r\n"}));
  EXPECT_EQ(ExtDevClose(device_), 1u);
  device_ = nullptr;
}

TEST_F(SerialDeviceTest, ReceiveTimesOutWithoutAnAnswerUntilAMessageArrives) {
  // An empty reply means the peer answers nothing.
  AnsweringPeer silent(pty_.Master(), [](const std::string&) { return std::string(); });
  Open();
  ASSERT_EQ(SendText(device_, "STATUS?"), 1u);
  const std::uint64_t start_ms = clock_.NowMs();
  // 0.5 s becomes a 500 ms deadline in clock time; the 600 ms bound allows for the pump's steps.
  EXPECT_EQ(ReceiveText(device_, 0.5f), "");
  const std::uint64_t waited_ms = clock_.NowMs() - start_ms;
  EXPECT_GE(waited_ms, 500u);
  EXPECT_LT(waited_ms, 600u);
  EXPECT_EQ(ExtDevGetErrorCode(device_), ExternalDevice::kNothingReceived);
  EXPECT_EQ(ExtDevIsDisconnected(device_), 1u);

  ASSERT_TRUE(pty_.Send("LATE\r\n"));
  // The arrival sets kStateArrived, which clears the lost state left by the time-out.
  ASSERT_TRUE(Eventually([&] { return ExtDevIsDisconnected(device_) == 0; }));
  EXPECT_EQ(ReceiveText(device_, 0.0f, 0), "LATE");
}

TEST_F(SerialDeviceTest, ReceiveWithoutWaitOnAnEmptyListAnswersAtOnce) {
  Open();
  const std::uint64_t start_ms = clock_.NowMs();
  // wait 0 returns at once on an empty list; the 1.0 s time-out is not used.
  EXPECT_EQ(ReceiveText(device_, 1.0f, 0), "");
  EXPECT_EQ(ExtDevGetErrorCode(device_), ExternalDevice::kNothingReceived);
  EXPECT_LT(clock_.NowMs() - start_ms, 100u);
  // A receive that does not wait leaves the state at none.
  EXPECT_EQ(ExtDevIsDisconnected(device_), 0u);
}

TEST_F(SerialDeviceTest, MessagesComeOutOldestFirst) {
  Open();
  ASSERT_TRUE(pty_.Send("ONE\r\nTWO\r\n"));
  ASSERT_TRUE(Eventually([&] { return device_->ReceivedCount() == 2; }));
  EXPECT_EQ(ReceiveText(device_, 1.0f), "ONE");
  EXPECT_EQ(ReceiveText(device_, 1.0f), "TWO");
}

// Input left from an earlier exchange, whole or half arrived, is dropped,
// and what arrives afterwards is taken on its own.
TEST_F(SerialDeviceTest, DiscardedInputNeverReachesTheNextReceive) {
  Open();
  // "HALF OF" is 7 bytes with no delimiter, so the network layer holds them as a partial message.
  ASSERT_TRUE(pty_.Send("OLD ONE\r\nOLD TWO\r\nHALF OF"));
  ASSERT_TRUE(Eventually([&] {
    return device_->ReceivedCount() == 2 && device_->Transport()->Network()->HeldBytes() == 7;
  }));
  EXPECT_EQ(ExtDevDiscardInput(device_), 2u);
  EXPECT_EQ(device_->Transport()->Network()->HeldBytes(), 0u);
  EXPECT_EQ(ReceiveText(device_, 1.0f, 0), "");
  ASSERT_TRUE(pty_.Send("NEW\r\n"));
  EXPECT_EQ(ReceiveText(device_, 1.0f), "NEW");
  EXPECT_EQ(ExtDevDiscardInput(device_), 0u);
  EXPECT_EQ(ExtDevDiscardInput(nullptr), 0u);
}

TEST_F(SerialDeviceTest, NoTimeLimitWaitsForTheMessage) {
  Open();
  std::thread late([&] {
    // Well past any time-out the front end uses.
    const std::uint64_t start_ms = clock_.NowMs();
    // Clock time only moves through the pump, so this waits for 300 ms of it to pass.
    Eventually([&] { return clock_.NowMs() > start_ms + 300; });
    pty_.Send("AT LAST\r\n");
  });
  // A 0.0 s time-out is at or below 0.001 s, so the receive waits without limit.
  EXPECT_EQ(ReceiveText(device_, 0.0f), "AT LAST");
  late.join();
}

TEST_F(SerialDeviceTest, ReceiveCopiesNoMoreThanTheBufferHolds) {
  Open();
  ASSERT_TRUE(pty_.Send("0123456789\r\n"));
  std::uint8_t buffer[8];
  std::memset(buffer, 'X', sizeof buffer);
  // size is 4 though the buffer holds 8, so only "0123" of the 10-byte body is written.
  EXPECT_EQ(ExtDevReceive(device_, buffer, 4, 1, 1.0f), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 8), "0123XXXX");
}

TEST_F(SerialDeviceTest, ErrorTextCopiesExactlyTheBytesAskedFor) {
  Open();
  // A non-waiting receive on an empty list sets code 100.
  ReceiveText(device_, 0.0f, 0);  // code 100 with its text
  std::string text(2048, '\0');
  const std::uint32_t length = ExtDevGetErrorText(device_, text.data(), 2048);
  text.resize(length);
  ASSERT_GT(length, 10u);
  EXPECT_EQ(text.rfind("Error Code:100:", 0), 0u);
  // The cases cover the edges around the text length; the '#' fill shows any byte written past the
  // count.
  for (const std::uint32_t n : {0u, 1u, 5u, length - 1, length, length + 10}) {
    SCOPED_TRACE(n);
    std::string buffer(length + 20, '#');
    const std::uint32_t copied = ExtDevGetErrorText(device_, buffer.data(), n);
    const std::uint32_t expected = std::min(n, length);
    EXPECT_EQ(copied, expected);
    EXPECT_EQ(buffer.substr(0, expected), text.substr(0, expected));
    EXPECT_EQ(buffer.substr(expected), std::string(buffer.size() - expected, '#'));
  }
  // Clearing leaves code 0 and answers the length of its text.
  const std::uint32_t cleared = ExtDevClearError(device_);
  EXPECT_EQ(ExtDevGetErrorCode(device_), 0u);
  EXPECT_EQ(cleared, static_cast<std::uint32_t>(std::strlen(device_->CallError().Text())));
  EXPECT_GT(cleared, 0u);
}

TEST_F(SerialDeviceTest, SendRefusesABodyTooLongAndKeepsNothingOfIt) {
  AnsweringPeer instrument(pty_.Master(), &AnsweringPeer::Instrument);
  Open();
  // 300 bytes is more than the 256-byte maximum. The instrument's log shows that nothing of the
  // refused body went out with the next send.
  const std::string too_long(300, 'A');
  EXPECT_EQ(SendText(device_, too_long), 0u);
  EXPECT_NE(ExtDevGetErrorCode(device_), 0u);
  ASSERT_EQ(SendText(device_, "*IDN?"), 1u);
  EXPECT_EQ(ReceiveText(device_, 1.0f), "CALVEX ENGINE,MODEL 96,SN 1234,V1.00");
  EXPECT_EQ(instrument.Lines(), std::vector<std::string>{"*IDN?\r\n"});
}

TEST_F(SerialDeviceTest, InstrumentThatHangsUpLeavesTheCallerWithATimeOut) {
  Open();
  // The send still returns 1, because it only queues the message; the receive that follows times
  // out and marks the link lost.
  pty_.CloseMaster();
  EXPECT_EQ(SendText(device_, "STATUS?"), 1u);
  EXPECT_EQ(ReceiveText(device_, 0.5f), "");
  EXPECT_EQ(ExtDevIsDisconnected(device_), 1u);
}

TEST(ExternalDeviceInterfaceTest, NullHandlesAreAnsweredWithoutUse) {
  std::uint8_t body[4] = {'A', 'B', 'C', 'D'};
  EXPECT_EQ(ExtDevClose(nullptr), 0u);
  EXPECT_EQ(ExtDevSend(nullptr, body, 4, 1), 0u);
  EXPECT_EQ(ExtDevReceive(nullptr, body, 4, 1, 1.0f), 0u);
  EXPECT_EQ(ExtDevGetErrorCode(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(ExtDevIsDisconnected(nullptr), 1u);
  EXPECT_EQ(ExtDevClearError(nullptr), 0u);
  char text[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(ExtDevGetErrorText(nullptr, text, 4), 0u);
  EXPECT_EQ(text[0], '\0');
  // Only the first byte is written for a null handle.
  EXPECT_EQ(text[1], 'x');
}

TEST(ExternalDeviceInterfaceTest, OpenRefusesUnknownDeviceTypes) {
  // ExtDevOpen refuses these before any device is made.
  for (const std::uint32_t type : {4u, 5u, 0xFFFFFFFFu}) {
    DeviceConfig config = SerialConfig("COM1:");
    config.device_type = type;
    EXPECT_EQ(ExtDevOpen(&config), nullptr);
  }
  EXPECT_EQ(ExtDevOpen(nullptr), nullptr);
  {
    // Made directly, the device says why and builds no link.
    DeviceConfig config = SerialConfig("COM1:");
    // Built directly, the device records kUnsupportedType from SetMedium and makes no transport.
    config.device_type = 7;
    ExternalDevice device(config);
    EXPECT_EQ(device.CallError().Code(), ExternalDevice::kUnsupportedType);
    EXPECT_EQ(device.Transport(), nullptr);
    EXPECT_EQ(device.Connected(), 0u);
  }
  // A delimiter longer than a message can hold fails the open.
  DeviceConfig config = SerialConfig("/nonexistent/port");
  const std::uint8_t long_delimiter[12] = {};
  config.delimiter = long_delimiter;
  // The 12 is recorded in the settings while only 10 bytes are copied, and the open fails with a
  // nonzero call error.
  config.delimiter_length = 12;
  EXPECT_EQ(ExtDevOpen(&config), nullptr);
}

TEST(ExternalDeviceInterfaceTest, SerialPortThatDoesNotExistFailsItsSends) {
  calvex_test::Watchdog watchdog("missing port");
  const DeviceConfig config = SerialConfig("/nonexistent/ttyCALVEX");
  ExtDevHandle device = ExtDevOpen(&config);
  ASSERT_NE(device, nullptr);
  // The open succeeds and the send queues. The link threads report 55 only after connected_ is
  // set, and LinkError shows it.
  EXPECT_EQ(SendText(device, "*IDN?"), 1u);
  EXPECT_TRUE(Eventually([&] { return device->LinkError().Code() == 55; }));
  EXPECT_EQ(ExtDevClose(device), 1u);
}

// The device is made whether or not its port opened; it keeps the reason
// for a caller that must tell the user at once.
TEST(ExternalDeviceTest, MediumOpenErrorSaysWhyThePortDidNotOpen) {
  calvex_test::Watchdog watchdog("medium open error");
  char pattern[] = "/tmp/calvex-extdev-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::filesystem::create_directory(dir + "/folder");
  { std::ofstream(dir + "/file") << "not a port\n"; }
  TestPty pty;
  ASSERT_TRUE(pty.Ok());
  // Each expected code is the errno the port's open gives: a missing path, a directory, a plain
  // file and, with 0, a real pty slave.
  struct Case {
    std::string path;
    std::uint32_t code;
  } cases[] = {
      {dir + "/missing", ENOENT},
      {dir + "/folder", EISDIR},
      {dir + "/file", ENOTTY},
      {pty.SlaveName(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const DeviceConfig config = SerialConfig(c.path.c_str());
    ExtDevHandle device = ExtDevOpen(&config);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->MediumOpenError().Code(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(std::string(device->MediumOpenError().Text()).rfind("External Error:", 0), 0u)
          << device->MediumOpenError().Text();
    }
    EXPECT_EQ(ExtDevClose(device), 1u);
  }
  std::error_code error;
  std::filesystem::remove_all(dir, error);
}

// The settings each device type starts from, without the caller's block.
TEST(ExternalDeviceTest, DeviceTypesFillTheirSettings) {
  calvex_test::Watchdog watchdog("device types");
  struct Case {
    std::uint32_t type;
    const char* address;
    std::uint8_t medium_kind;
    std::uint32_t baud;
    std::uint32_t write_total_ms;
    double acknowledge_s;
    std::uint32_t retries;
    const char* first_host;
    const char* second_host;
  };
  // The serial cases write no socket hosts, so both fields read empty. '<' puts the host in the
  // first field and '>' in the second.
  const Case cases[] = {
      {0, "/nonexistent/a", NetworkLayer::kSerialMedium, 9600, 1000, 2.0, 3, "", ""},
      {1, "/nonexistent/b", NetworkLayer::kSerialMedium, 57600, 1, 0.001, 1, "", ""},
      {2, "<127.0.0.1:0", NetworkLayer::kSocketMedium, 0, 0, 1.0, 1, "127.0.0.1", "BUNK"},
      {2, ">localhost:1;1;6", NetworkLayer::kSocketMedium, 0, 0, 1.0, 1, "BUNK", "localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    DeviceConfig config = SerialConfig(c.address);
    config.device_type = c.type;
    // Without a custom format, the settings get the default single carriage return and 256 bytes.
    config.custom_format = 0;
    ExternalDevice device(config);
    const LinkSettings& settings = device.Settings();
    EXPECT_EQ(device.DeviceType(), c.type);
    EXPECT_EQ(settings.U8(LinkSettings::kMediumKind), c.medium_kind);
    EXPECT_EQ(settings.Text(LinkSettings::kMediumAddress, 132), c.address);
    EXPECT_EQ(settings.U32(LinkSettings::kBaudRateOrInterface), c.baud);
    EXPECT_EQ(settings.U32(LinkSettings::kWriteTotalTimeout), c.write_total_ms);
    EXPECT_EQ(settings.F64(LinkSettings::kAcknowledgeTimeout), c.acknowledge_s);
    EXPECT_EQ(settings.F64(LinkSettings::kPollPeriod), 0.001);
    EXPECT_EQ(settings.U32(LinkSettings::kRetryLimit), c.retries);
    EXPECT_EQ(settings.Text(LinkSettings::kFirstSocketHost, 64), c.first_host);
    EXPECT_EQ(settings.Text(LinkSettings::kSecondSocketHost, 64), c.second_host);
    // Without a custom format: a carriage return and 256 bytes.
    EXPECT_EQ(settings.U8(LinkSettings::kFormat), FormattedMessage::kDelimited);
    EXPECT_EQ(settings.U32(LinkSettings::kMaximumLengthOrTypeTable), 256u);
    EXPECT_EQ(settings.U8(LinkSettings::kDelimiterLength), 1u);
    // The delimiter field holds a key, and Find turns it back into the bytes the device
    // registered.
    const auto* delimiter = static_cast<const std::uint8_t*>(
        SettingsAddresses::Find(settings.U32(LinkSettings::kDelimiterOrTypeRows)));
    ASSERT_NE(delimiter, nullptr);
    EXPECT_EQ(delimiter[0], 0x0D);
  }
}

// Values set in the caller's block survive, while the address and the delimiter length of 2 come
// from the configuration.
TEST(ExternalDeviceTest, CallersSettingsKeepTheirMediumPart) {
  calvex_test::Watchdog watchdog("caller's settings");
  LinkSettings block;
  block.SetU32(LinkSettings::kBaudRateOrInterface, 19200);
  block.SetU8(LinkSettings::kDataBits, 7);
  block.SetF64(LinkSettings::kAcknowledgeTimeout, 0.25);
  block.SetU32(LinkSettings::kRetryLimit, 9);
  DeviceConfig config = SerialConfig("/nonexistent/c");
  config.use_settings = 1;
  config.settings = block.Bytes().data();
  ExternalDevice device(config);
  const LinkSettings& settings = device.Settings();
  EXPECT_EQ(settings.U32(LinkSettings::kBaudRateOrInterface), 19200u);
  EXPECT_EQ(settings.U8(LinkSettings::kDataBits), 7u);
  EXPECT_EQ(settings.F64(LinkSettings::kAcknowledgeTimeout), 0.25);
  EXPECT_EQ(settings.U32(LinkSettings::kRetryLimit), 9u);
  // The address and the format are the configuration's all the same.
  EXPECT_EQ(settings.Text(LinkSettings::kMediumAddress, 132), "/nonexistent/c");
  EXPECT_EQ(settings.U8(LinkSettings::kDelimiterLength), 2u);
}

TEST(ExternalDeviceTest, UsbDevicesAreFoundByIndexInNameOrder) {
  calvex_test::Watchdog watchdog("usb lookup");
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("calvex-usb-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  TestPty first;
  TestPty second;
  ASSERT_TRUE(first.Ok() && second.Ok());
  // The links are created b then a, so the indexes follow name order, not creation order.
  std::filesystem::create_symlink(second.SlaveName(), directory / "engine-b");
  std::filesystem::create_symlink(first.SlaveName(), directory / "engine-a");

  struct Case {
    const char* directory;
    std::uint32_t index;
    std::uint32_t code;
    std::string path;
  };
  const std::string base = directory.string();
  const Case cases[] = {
      {base.c_str(), 0, 0, base + "/engine-a"},
      {base.c_str(), 1, 0, base + "/engine-b"},
      {base.c_str(), 2, ExternalDevice::kUsbPathFailed, ""},
      {"/nonexistent/calvex-usb", 0, ExternalDevice::kUsbEnumerationFailed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.directory) + " " + std::to_string(c.index));
    ScopedEnv usb_dir("CALVEX_USB_DIR", c.directory);
    DeviceConfig config;
    config.device_type = DeviceConfig::kUsb;
    config.address = &c.index;
    ExternalDevice device(config);
    EXPECT_EQ(device.CallError().Code(), c.code) << device.CallError().Text();
    // A failed USB lookup builds no transport, so connected_ stays 0.
    EXPECT_EQ(device.Connected(), c.code == 0 ? 1u : 0u);
    EXPECT_EQ(device.Settings().Text(LinkSettings::kMediumAddress, 132), c.path);
    if (c.code == 0) {
      EXPECT_EQ(device.Settings().U8(LinkSettings::kMediumKind), NetworkLayer::kUsbMedium);
    } else {
      EXPECT_EQ(ExtDevOpen(&config), nullptr);
    }
  }
  std::filesystem::remove_all(directory);
}

TEST(ExternalDeviceTest, UsbDeviceExchangesUntilItsEntryDisappears) {
  calvex_test::Watchdog watchdog("usb exchange");
  platform::TestClock clock;
  platform::ScopedClock scope(clock);
  const std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                          ("calvex-usb-exchange-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  ScopedEnv usb_dir("CALVEX_USB_DIR", directory.string());
  auto pty = std::make_unique<TestPty>();
  ASSERT_TRUE(pty->Ok());
  std::filesystem::create_symlink(pty->SlaveName(), directory / "engine-1");
  auto instrument = std::make_unique<AnsweringPeer>(pty->Master(), &AnsweringPeer::Instrument);

  // The front end's way of opening a unit.
  const std::uint32_t index = 0;
  // The null port is replaced on the next lines by a pointer to the 32-bit index.
  DeviceConfig config = SerialConfig(nullptr);
  config.device_type = DeviceConfig::kUsb;
  config.address = &index;
  ExtDevHandle device = ExtDevOpen(&config);
  ASSERT_NE(device, nullptr);
  ClockPump pump(clock);
  ASSERT_EQ(SendText(device, "*IDN?"), 1u);
  EXPECT_EQ(ReceiveText(device, 1.0f), "CALVEX ENGINE,MODEL 96,SN 1234,V1.00");
  ASSERT_EQ(SendText(device, "STATUS?"), 1u);
  EXPECT_EQ(ReceiveText(device, 1.0f), "STATUS,IDLE,25.0,25.0");

  // The engine goes away: its entry and its line with it.
  std::filesystem::remove(directory / "engine-1");
  // With the entry, the peer and the pty gone, the next exchange can only time out.
  instrument.reset();
  pty.reset();
  EXPECT_EQ(SendText(device, "STATUS?"), 1u);
  EXPECT_EQ(ReceiveText(device, 0.5f), "");
  EXPECT_EQ(ExtDevIsDisconnected(device), 1u);
  EXPECT_EQ(ExtDevClose(device), 1u);
  std::filesystem::remove_all(directory);
}

// A medium that takes every write and never answers: the far end of a
// link whose acknowledgements never come.
class SilentMedium : public PhysicalMedium {
 public:
  int Open(std::span<const std::uint8_t> /*settings*/) override {
    opened_ = 1;
    return 1;
  }
  std::uint32_t IsOpen() override { return opened_; }
  int Close() override { return 1; }
  InternalError& Error() override { return errors_.ForThisThread(); }
  int Write(const std::uint8_t* /*bytes*/, std::uint32_t /*length*/, const char*) override {
    ++writes;
    return 1;
  }
  // Every read fails with kNoData, so no acknowledgement ever arrives.
  int Read(std::uint8_t* /*buffer*/, std::uint32_t& /*length*/) override {
    CALVEX_SET_ERROR(Error(), kNoData);
    return 0;
  }
  int Control(MediumControl& /*request*/) override { return 1; }

  // Counts every write, so the test can check how many sends the transport tried.
  std::atomic<std::uint32_t> writes{0};

 private:
  ThreadErrorRecords errors_;
};

// Type 0 without the caller's block takes the defaults' retry limit of 3, so the far end sees
// exactly 3 writes before kRetriesUsedUp.
TEST(ExternalDeviceTest, RetriesUsedUpMarkTheLinkLost) {
  calvex_test::Watchdog watchdog("retries used up");
  platform::TestClock clock;
  platform::ScopedClock scope(clock);
  DeviceConfig config = SerialConfig("unused");
  auto medium = std::make_unique<SilentMedium>();
  SilentMedium* far_end = medium.get();
  ExternalDevice device(config, std::move(medium));
  ASSERT_EQ(device.CallError().Code(), 0u);

  // A message that asks for an acknowledgement, which never comes.
  DelimitedMessage message(256, kCrLf, 2);
  message.SetField(FormattedMessage::kBody, "PING", 4);
  // The attributes ask for an acknowledgement, which SilentMedium never gives.
  const auto attributes = MessageAttributes{0, 1}.Encode();
  message.SetField(FormattedMessage::kAttributes, attributes.data(), MessageAttributes::kSize);
  ASSERT_EQ(device.Send(message, ExternalDevice::Flush::kNo), 1);
  // A caller waiting without limit is released by the lost link.
  std::atomic<int> received{-1};
  std::thread caller([&] {
    DelimitedMessage reply(256, kCrLf, 2);
    received = device.Receive(reply, ExternalDevice::Wait::kYes, 0.0);
  });
  // The test waits for kStateWaiting before starting the pump, so the caller is already blocked
  // when the transport's deadlines begin to pass.
  ASSERT_TRUE(Eventually([&] { return device.ReceiveState() == ExternalDevice::kStateWaiting; }));
  {
    // kFree lets the clock jump through every acknowledge time-out, since no real peer needs time
    // to answer.
    ClockPump pump(clock, ClockPump::Pace::kFree);
    caller.join();
  }
  EXPECT_EQ(received, 0);
  EXPECT_EQ(device.CallError().Code(), ExternalDevice::kNothingReceived);
  EXPECT_EQ(device.LinkError().Code(), TransportLayer::kRetriesUsedUp);
  EXPECT_EQ(device.ReceiveState(), ExternalDevice::kStateLost);
  EXPECT_EQ(far_end->writes, 3u);
  // Reset on used-up retries leaves nothing queued.
  EXPECT_EQ(device.Transport()->Queued(), 0u);
}

}  // namespace
