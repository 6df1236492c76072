#include "CommLibrary/Mediums/USBMedium.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "CommLibrary/LinkSettings.h"
#include "platform/clock/TestClock.h"
#include "platform/serial/AnsweringPeer.h"
#include "platform/serial/TestPty.h"
#include "utilities/OSWrappers/TestWatchdog.h"

namespace {

using calvex_test::AnsweringPeer;
using calvex_test::Eventually;
using calvex_test::TestPty;

LinkSettings DeviceSettings(const std::string& path) {
  LinkSettings block;
  block.SetText(LinkSettings::kMediumAddress, USBMedium::kDevicePathWidth, path);
  return block;
}

std::uint8_t Ask(USBMedium& medium, std::uint8_t code) {
  MediumControl request;
  request.code = code;
  EXPECT_EQ(medium.Control(request), 1);
  return request.code;
}

class USBMediumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok());
    block_ = DeviceSettings(pty_.SlaveName());
    medium_ = std::make_unique<USBMedium>(block_.MediumPart());
    ASSERT_EQ(medium_->Error().Code(), 0u) << medium_->Error().Text();
  }

  int Write(const std::string& text) {
    return medium_->Write(reinterpret_cast<const std::uint8_t*>(text.data()),
                          static_cast<std::uint32_t>(text.size()), nullptr);
  }

  // One read; the bytes, or nothing with the code left in the error record.
  std::string ReadOnce(std::uint32_t room = 512) {
    std::string buffer(room, '\0');
    std::uint32_t length = room;
    if (medium_->Read(reinterpret_cast<std::uint8_t*>(buffer.data()), length) == 0) {
      return {};
    }
    buffer.resize(length);
    return buffer;
  }

  // Reads until want bytes have come; 41 answers are expected on the way.
  std::string ReadBytes(std::size_t want, std::uint32_t room = 512) {
    std::string got;
    while (got.size() < want) {
      const std::string part = ReadOnce(room);
      if (part.empty() && medium_->Error().Code() != PhysicalMedium::kNoData) {
        ADD_FAILURE() << medium_->Error().Text();
        break;
      }
      got += part;
    }
    return got;
  }

  TestPty pty_;
  LinkSettings block_;
  std::unique_ptr<USBMedium> medium_;
  calvex_test::Watchdog watchdog_{"usb medium test"};
};

TEST_F(USBMediumTest, AReadBeforeAnyWriteAnswers41WithoutTouchingTheDevice) {
  ASSERT_TRUE(pty_.Send("unasked"));
  ASSERT_TRUE(pty_.AwaitPendingInput(7));
  std::uint8_t buffer[64];
  std::uint32_t length = sizeof buffer;
  EXPECT_EQ(medium_->Read(buffer, length), 0);
  EXPECT_EQ(medium_->Error().Code(), PhysicalMedium::kNoData);
  EXPECT_EQ(length, 0u);
  // The bytes are still waiting in the device.
  EXPECT_TRUE(pty_.AwaitPendingInput(7));
  EXPECT_EQ(Ask(*medium_, USBMedium::kAskReplyExpected), 0);
}

TEST_F(USBMediumTest, ACommandGetsItsReplyAndReplyExpectedFollowsTheExchange) {
  AnsweringPeer peer(pty_.Master(), AnsweringPeer::Instrument);
  ASSERT_EQ(Write("*IDN?\r\n"), 1);
  EXPECT_EQ(medium_->Error().Code(), 0u);
  EXPECT_EQ(Ask(*medium_, USBMedium::kAskReplyExpected), 1);
  const std::string reply = AnsweringPeer::Instrument("*IDN?\r\n");
  EXPECT_EQ(ReadBytes(reply.size()), reply);

  // The network layer has cut the message out: no more reads of the device.
  EXPECT_EQ(Ask(*medium_, USBMedium::kReplyExpectedOff), USBMedium::kReplyExpectedOff);
  EXPECT_EQ(Ask(*medium_, USBMedium::kAskReplyExpected), 0);
  EXPECT_EQ(ReadOnce(), "");
  EXPECT_EQ(medium_->Error().Code(), PhysicalMedium::kNoData);
  Ask(*medium_, USBMedium::kReplyExpectedOn);
  EXPECT_EQ(Ask(*medium_, USBMedium::kAskReplyExpected), 1);
}

// The transport writes from its send thread while its receive thread reads.
TEST_F(USBMediumTest, SendAndReceiveThreadsShareTheDevice) {
  AnsweringPeer peer(pty_.Master(), AnsweringPeer::Instrument);
  constexpr int kCommands = 50;
  std::thread sender([this] {
    for (int i = 0; i < kCommands; ++i) {
      EXPECT_EQ(Write("STATUS?\r\n"), 1);
      EXPECT_EQ(medium_->Error().Code(), 0u);
    }
  });
  const std::string reply = AnsweringPeer::Instrument("STATUS?\r\n");
  std::string expected;
  for (int i = 0; i < kCommands; ++i) {
    expected += reply;
  }
  // Until the first write has gone out, reads answer 41 without a device read.
  EXPECT_EQ(ReadBytes(expected.size()), expected);
  sender.join();
}

TEST_F(USBMediumTest, AnOutstandingReadIsCollectedByALaterCall) {
  ASSERT_EQ(Write("STATUS?\r\n"), 1);
  EXPECT_EQ(pty_.Receive(9), "STATUS?\r\n");
  // The reply has not come: the read started by this call stays outstanding.
  EXPECT_EQ(ReadOnce(), "");
  EXPECT_EQ(medium_->Error().Code(), PhysicalMedium::kNoData);
  EXPECT_EQ(ReadOnce(), "");
  EXPECT_EQ(medium_->Error().Code(), PhysicalMedium::kNoData);

  // A second read started while one is outstanding would fail the call;
  // the later calls collect the reply through the first one, a packet at a
  // time.
  const std::string reply(100, 'r');
  ASSERT_TRUE(pty_.Send(reply));
  ASSERT_TRUE(pty_.AwaitPendingInput(100));
  EXPECT_EQ(ReadOnce(), reply.substr(0, 64));
  EXPECT_EQ(ReadOnce(), reply.substr(64));
}

TEST_F(USBMediumTest, ASmallBufferGetsThePacketInPiecesWithoutLosingBytes) {
  ASSERT_EQ(Write("*IDN?\r\n"), 1);
  const std::string reply = "0123456789ABCDEFGHIJ\r\n";
  ASSERT_TRUE(pty_.Send(reply));
  ASSERT_TRUE(pty_.AwaitPendingInput(static_cast<int>(reply.size())));
  EXPECT_EQ(ReadBytes(reply.size(), 8), reply);
}

TEST_F(USBMediumTest, OpenCloseAndIsOpenFollowTheOpenedFlag) {
  EXPECT_EQ(medium_->IsOpen(), 1u);
  EXPECT_EQ(medium_->Open(block_.MediumPart()), 0);
  EXPECT_EQ(medium_->Error().Code(), USBMedium::kOpenedTwice);
  EXPECT_EQ(medium_->Close(), 1);
  EXPECT_EQ(medium_->Error().Code(), 0u);
  // The flag stays; the device is gone.
  EXPECT_EQ(medium_->IsOpen(), 1u);
  EXPECT_EQ(Write("x"), 0);
  EXPECT_EQ(medium_->Error().Code(), static_cast<std::uint32_t>(EBADF));
  EXPECT_EQ(medium_->Open(block_.MediumPart()), 0);
  EXPECT_EQ(medium_->Error().Code(), USBMedium::kOpenedTwice);
}

TEST_F(USBMediumTest, UnknownControlRequestsAnswer42) {
  for (const int code : {3, 4, 200, 255}) {
    MediumControl request;
    request.code = static_cast<std::uint8_t>(code);
    EXPECT_EQ(medium_->Control(request), 0);
    EXPECT_EQ(medium_->Error().Code(), USBMedium::kUnsupportedRequest);
  }
}

TEST_F(USBMediumTest, TheDeviceGoingAwayFailsReadsAndWritesWithExternalErrors) {
  ASSERT_EQ(Write("*IDN?\r\n"), 1);
  pty_.CloseMaster();
  EXPECT_EQ(ReadOnce(), "");
  EXPECT_EQ(medium_->Error().Code(), static_cast<std::uint32_t>(EIO)) << medium_->Error().Text();
  EXPECT_EQ(std::string(medium_->Error().Text()).rfind("External Error:5:", 0), 0u);
  EXPECT_EQ(Write("STATUS?\r\n"), 0);
  EXPECT_EQ(medium_->Error().Code(), static_cast<std::uint32_t>(EIO));
}

// A write the device cannot take is waited for; each failed wait is
// followed by a 10 ms pause on the clock, and the tenth failure ends it.
TEST_F(USBMediumTest, AWriteThatNeverCompletesFailsAfterTenFailedWaits) {
  platform::TestClock clock(platform::TestClock::Sleeps::kAutoAdvance);
  platform::ScopedClock scope(clock);
  const std::string big(1 << 20, 'w');
  EXPECT_EQ(Write(big), 0);
  EXPECT_EQ(medium_->Error().Code(), static_cast<std::uint32_t>(ETIMEDOUT))
      << medium_->Error().Text();
  EXPECT_EQ(clock.NowMs(), 90u);  // nine pauses between ten waits
  EXPECT_EQ(Ask(*medium_, USBMedium::kAskReplyExpected), 0);
}

TEST_F(USBMediumTest, AWriteTheDeviceTakesLateCompletes) {
  const std::string big(1 << 16, 'w');
  std::string drained;
  std::thread drain([this, &drained, &big] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    drained = pty_.Receive(big.size());
  });
  EXPECT_EQ(Write(big), 1) << medium_->Error().Text();
  drain.join();
  EXPECT_EQ(drained, big);
  EXPECT_EQ(Ask(*medium_, USBMedium::kAskReplyExpected), 1);
}

TEST(USBMediumOpenTest, AMissingDeviceIsAnExternalErrorAndCloseAnswers80) {
  const LinkSettings block = DeviceSettings("/dev/calvex-usb-test/none");
  USBMedium medium(block.MediumPart());
  EXPECT_EQ(medium.Error().Code(), static_cast<std::uint32_t>(ENOENT));
  EXPECT_EQ(std::string(medium.Error().Text()).rfind("External Error:2:", 0), 0u);
  EXPECT_EQ(medium.IsOpen(), 0u);
  EXPECT_EQ(medium.Close(), 0);
  EXPECT_EQ(medium.Error().Code(), USBMedium::kNotOpened);
  std::uint8_t byte = 'x';
  EXPECT_EQ(medium.Write(&byte, 1, nullptr), 0);
  EXPECT_EQ(medium.Error().Code(), static_cast<std::uint32_t>(EBADF));

  USBMedium unset({});
  EXPECT_EQ(unset.Error().Code(), USBMedium::kNoSettings);
}

}  // namespace
