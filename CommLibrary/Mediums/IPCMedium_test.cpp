/*
 * Tests the IPC medium over real queues, using one interface that each test's fixture registers
 * and whose key the settings blocks carry. The tests cover an exchange between two mediums and the
 * splitting of a long message over small reads. They also cover the four unsupported operations,
 * construction that fails, who removes a queue, writes without a receiver, an echo through a
 * second process, and one thread writing while another reads.
 */
#include "CommLibrary/Mediums/IPCMedium.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "CommLibrary/IPC/IPCTestSupport.h"
#include "CommLibrary/LinkSettings.h"
#include "platform/ipcq/Ipcq.h"
#include "utilities/OSWrappers/TestWatchdog.h"

namespace {

// The medium's positions are those of the link settings block.
static_assert(LinkSettings::kMediumPart + IPCMedium::kOwnQueueName == LinkSettings::kMediumAddress);
// The fixture writes at LinkSettings positions while the medium reads at its own offsets within
// the medium part; these checks keep the two layouts in line.
static_assert(LinkSettings::kMediumPart + IPCMedium::kQueueParameter ==
              LinkSettings::kQueueParameter);
static_assert(LinkSettings::kMediumPart + IPCMedium::kInterfaceKey ==
              LinkSettings::kBaudRateOrInterface);

// A failed read comes back as an empty string; callers read the medium's code to tell "no data"
// (41) from other failures.
std::string ReadAll(IPCMedium& medium, std::uint32_t buffer_size) {
  std::string buffer(buffer_size, '\0');
  std::uint32_t length = buffer_size;
  if (medium.Read(reinterpret_cast<std::uint8_t*>(buffer.data()), length) == 0) {
    return {};
  }
  buffer.resize(length);
  return buffer;
}

int Write(IPCMedium& medium, const std::string& text, const char* destination) {
  return medium.Write(reinterpret_cast<const std::uint8_t*>(text.data()),
                      static_cast<std::uint32_t>(text.size()), destination);
}

// One interface on the message-queue library, registered for the settings
// blocks of the mediums a test makes.
class IPCMediumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ipc_test::UseOwnSegment();
    ipc_ = std::make_unique<IPCInterface>(CALVEX_IPCQ_PATH, IPCInterface::TrackQueues::kYes);
    ASSERT_TRUE(ipc_->Loaded());
    // The key goes into each settings block at the interface position, where the constructor looks
    // it up; TearDown withdraws it.
    key_ = SettingsAddresses::Register(ipc_.get());
  }
  void TearDown() override { SettingsAddresses::Withdraw(key_); }

  // The parameter defaults to 4096 because creating the queue with 0 fails, as SettingsAddresses'
  // test of parameter 0 shows.
  LinkSettings Settings(const char* own_name, std::uint32_t parameter = 4096) const {
    LinkSettings settings;
    settings.SetText(LinkSettings::kMediumAddress, IPCMedium::kOwnQueueNameWidth, own_name);
    settings.SetU32(LinkSettings::kQueueParameter, parameter);
    settings.SetU32(LinkSettings::kBaudRateOrInterface, key_);
    return settings;
  }

  std::unique_ptr<IPCInterface> ipc_;
  std::uint32_t key_ = 0;
};

TEST_F(IPCMediumTest, BytesWrittenToAQueueAreReadFromIt) {
  IPCMedium a(Settings("a").MediumPart());
  IPCMedium b(Settings("b").MediumPart());
  ASSERT_EQ(a.Error().Code(), IPCMedium::kDone);
  ASSERT_EQ(b.Error().Code(), IPCMedium::kDone);
  // Each medium writes to the other's queue, so one read on each side sees exactly the other's
  // message.
  EXPECT_EQ(Write(a, "STATUS?\r\n", "b"), 1);
  EXPECT_EQ(Write(b, "RUNNING\r\n", "a"), 1);
  EXPECT_EQ(ReadAll(b, 64), "STATUS?\r\n");
  EXPECT_EQ(ReadAll(a, 64), "RUNNING\r\n");

  std::uint8_t buffer[8] = {};
  std::uint32_t length = sizeof buffer;
  // Both messages are already consumed, so this read finds an empty queue.
  EXPECT_EQ(b.Read(buffer, length), 0);
  EXPECT_EQ(b.Error().Code(), PhysicalMedium::kNoData);
  EXPECT_EQ(length, sizeof buffer) << "no data leaves the length alone";

  // The empty write sends nothing, so b still finds no data afterwards.
  EXPECT_EQ(Write(a, "", "b"), 1) << "nothing to send";
  EXPECT_EQ(b.Read(buffer, length), 0);
  EXPECT_EQ(b.Error().Code(), PhysicalMedium::kNoData);
}

TEST_F(IPCMediumTest, AMessageLongerThanTheBufferIsHandedOverInPieces) {
  IPCMedium a(Settings("a").MediumPart());
  IPCMedium b(Settings("b").MediumPart());
  const std::string long_message(100, 'L');
  ASSERT_EQ(Write(a, long_message, "b"), 1);
  ASSERT_EQ(Write(a, "next", "b"), 1);
  std::string received;
  // Four reads of 30 bytes take 30, 30, 30 and 10 bytes of the 100-byte message; the last piece
  // stops at the message's end and does not run into "next".
  for (int piece = 0; piece < 4; ++piece) {
    received += ReadAll(b, 30);
  }
  EXPECT_EQ(received, long_message);
  EXPECT_EQ(ReadAll(b, 30), "next");
  // The queue is empty now, so ReadAll answers empty and the code is 41.
  EXPECT_EQ(ReadAll(b, 30), "");
  EXPECT_EQ(b.Error().Code(), PhysicalMedium::kNoData);
}

TEST_F(IPCMediumTest, OpenIsOpenCloseAndControlAnswer42) {
  IPCMedium medium(Settings("m").MediumPart());
  const LinkSettings settings = Settings("m");
  MediumControl request;
  struct Case {
    const char* what;
    std::uint32_t result;
    std::uint32_t code;
  };
  const auto code = [&] { return medium.Error().Code(); };
  // The elements of a braced list are evaluated in order, so each code() reads the code the call
  // just before it left.
  const Case cases[] = {
      {"open", static_cast<std::uint32_t>(medium.Open(settings.MediumPart())), code()},
      {"is open", medium.IsOpen(), code()},
      {"close", static_cast<std::uint32_t>(medium.Close()), code()},
      {"control", static_cast<std::uint32_t>(medium.Control(request)), code()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, 0U) << c.what;
    EXPECT_EQ(c.code, IPCMedium::kUnsupported) << c.what;
  }
}

TEST_F(IPCMediumTest, SettingsThatCannotMakeTheQueue) {
  LinkSettings no_interface = Settings("x");
  no_interface.SetU32(LinkSettings::kBaudRateOrInterface, 0);
  // The interface position no longer names the registered interface, so construction answers 2,
  // and so does every write and read after it, because interface_ stays null.
  IPCMedium without(no_interface.MediumPart());
  EXPECT_EQ(without.Error().Code(), IPCMedium::kNoSettings);
  EXPECT_EQ(Write(without, "x", "y"), 0);
  EXPECT_EQ(without.Error().Code(), IPCMedium::kNoSettings);
  EXPECT_EQ(ReadAll(without, 8), "");
  EXPECT_EQ(without.Error().Code(), IPCMedium::kNoSettings);

  IPCMedium parameter_zero(Settings("x", 0).MediumPart());
  // The failure to create the queue is chained from the interface, so its code is the interface's
  // kMissingArgument, not one of the medium's own.
  EXPECT_EQ(parameter_zero.Error().Code(), IPCInterface::kMissingArgument);
}

TEST_F(IPCMediumTest, AMediumKeepsItsQueueUntilItGoes) {
  auto first = std::make_unique<IPCMedium>(Settings("own").MediumPart());
  {
    // Creating a second queue of the same name fails with the library's code, so this medium
    // records no queue of its own.
    IPCMedium same_name(Settings("own").MediumPart());
    EXPECT_EQ(same_name.Error().Code(),
              static_cast<std::uint32_t>(platform::ipcq::kIpcqQueueExists));
  }
  // The failed medium's destructor has run by now; had it removed "own", the count would be 0.
  EXPECT_EQ(ipc_->CountSharesNamed("own"), 1) << "a medium that made no queue removes none";
  first.reset();
  EXPECT_EQ(ipc_->CountSharesNamed("own"), 0);
  // After counting no queue of that name, the interface's own record holds kNoShare.
  EXPECT_EQ(ipc_->Error().Code(), IPCInterface::kNoShare);
}

TEST_F(IPCMediumTest, WritesToAQueueThatDoesNotExistFail) {
  IPCMedium medium(Settings("m").MediumPart());
  EXPECT_EQ(Write(medium, "x", "nobody"), 0);
  // The library's "no queue" code reaches the caller through the chained error.
  EXPECT_EQ(medium.Error().Code(), static_cast<std::uint32_t>(platform::ipcq::kIpcqNoQueue));
  // A null destination is refused before anything is sent, with the medium's code 2.
  EXPECT_EQ(Write(medium, "x", nullptr), 0);
  EXPECT_EQ(medium.Error().Code(), IPCMedium::kNoSettings);
}

// The medium against a second process that echoes what it receives.
TEST_F(IPCMediumTest, ARoundTripThroughAnotherProcess) {
  IPCMedium medium(Settings("parent").MediumPart());
  ASSERT_EQ(medium.Error().Code(), IPCMedium::kDone);
  const pid_t peer = ipc_test::StartPeer({"echo", "child", "parent"});
  ASSERT_GT(peer, 0);
  // Retried because the peer's queue "child" may not exist yet when the first write is tried.
  EXPECT_TRUE(ipc_test::Eventually([&] { return Write(medium, "*IDN?\n", "child") == 1; }));
  std::string answer;
  EXPECT_TRUE(ipc_test::Eventually([&] {
    answer = ReadAll(medium, 64);
    return !answer.empty();
  }));
  EXPECT_EQ(answer, "echo:*IDN?\n");
  EXPECT_EQ(ipc_test::WaitForPeer(peer), 0);
}

// As the network layer uses it: the transport's send thread writes while
// its receive thread reads, on the same medium. Here the far end echoes
// every message back.
TEST_F(IPCMediumTest, OneThreadWritesWhileAnotherReads) {
  constexpr int kMessages = 300;
  const std::string message = "MEASURE?\r\n";
  const std::size_t total = kMessages * message.size();
  IPCMedium medium(Settings("near", 256).MediumPart());
  IPCMedium far_end(Settings("far", 256).MediumPart());
  calvex_test::Watchdog watchdog("the echo exchange");
  const auto deadline = std::chrono::steady_clock::now() + ipc_test::kWatchdogTime;
  const auto in_time = [&] { return std::chrono::steady_clock::now() < deadline; };

  std::thread sender([&] {
    for (int sent = 0; sent < kMessages && in_time();) {
      if (Write(medium, message, "far") == 1) {
        ++sent;
      } else {
        ASSERT_EQ(medium.Error().Code(),
                  static_cast<std::uint32_t>(platform::ipcq::kIpcqQueueFull));
        std::this_thread::yield();
      }
    }
  });
  std::string received;
  std::thread receiver([&] {
    while (received.size() < total && in_time()) {
      // Seven-byte reads take each 10-byte message as a 7-byte piece and then a 3-byte rest.
      const std::string piece = ReadAll(medium, 7);
      if (piece.empty()) {
        ASSERT_EQ(medium.Error().Code(), PhysicalMedium::kNoData);
        std::this_thread::yield();
      }
      received += piece;
    }
  });
  std::size_t echoed = 0;
  std::string pending;
  // pending is kept until its write succeeds, so a full "near" queue delays the echo without
  // losing it.
  while (echoed < total && in_time()) {
    if (pending.empty()) {
      pending = ReadAll(far_end, 64);
    }
    if (pending.empty() || Write(far_end, pending, "near") == 0) {
      std::this_thread::yield();
      continue;
    }
    echoed += pending.size();
    pending.clear();
  }
  // The deadline ends all three loops, so the joins return even if the exchange stalls.
  sender.join();
  receiver.join();
  std::string expected;
  for (int i = 0; i < kMessages; ++i) {
    expected += message;
  }
  EXPECT_EQ(received, expected);
}

}  // namespace
