#include "CommLibrary/Mediums/SocketMedium.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CommLibrary/LinkSettings.h"
#include "platform/clock/TestClock.h"
#include "utilities/OSWrappers/TestWatchdog.h"

namespace {

using calvex_test::Eventually;

// Puts the address text into the medium-address field, at the width the medium reads it with, so
// that MediumPart() of the block can be passed to the constructor or to Open.
LinkSettings AddressSettings(const std::string& address) {
  LinkSettings block;
  block.SetText(LinkSettings::kMediumAddress, SocketMedium::kAddressWidth, address);
  return block;
}

// A plain socket of the test: a listener, or a client bound to a chosen
// loopback address so that the medium sees different peers.
class TestSocket {
 public:
  // A negative descriptor from a failed socket() is kept as is, and Close skips it.
  TestSocket() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  explicit TestSocket(int socket) : socket_(socket) {}
  ~TestSocket() { Close(); }
  TestSocket(const TestSocket&) = delete;
  TestSocket& operator=(const TestSocket&) = delete;

  // Listens on any address and a port of the system's choosing.
  std::uint16_t Listen() {
    // SO_REUSEADDR lets the test rebind a port soon after an earlier socket on it has closed.
    const int on = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof local;
    // The port is left at zero, so bind takes any free port; getsockname then reports which port
    // it was.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(socket_, 8) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
      // Zero means failure, because a real listening port is never zero; the fixtures assert on
      // this.
      return 0;
    }
    return ntohs(local.sin_port);
  }
  std::unique_ptr<TestSocket> Accept() const {
    // Waits up to 20 s for a client and gives nullptr if none comes, so a medium that never
    // connects fails the test instead of hanging it.
    pollfd ready{socket_, POLLIN, 0};
    if (::poll(&ready, 1, 20000) != 1) {
      return nullptr;
    }
    return std::make_unique<TestSocket>(::accept(socket_, nullptr, nullptr));
  }
  bool Connect(std::uint16_t port, const char* from = "127.0.0.1") {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
    return ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
           ::connect(socket_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
  }
  bool Send(const std::string& text) const {
    return ::send(socket_, text.data(), text.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(text.size());
  }
  // Receives up to want bytes, waiting up to limit_ms for the first.
  std::string Receive(std::size_t want, int limit_ms = 20000) const {
    // An empty result means either nothing came within limit_ms or the peer closed (recv gives 0);
    // the tests use the second case to see that a connection was closed.
    pollfd ready{socket_, POLLIN, 0};
    if (::poll(&ready, 1, limit_ms) != 1) {
      return {};
    }
    std::string buffer(want, '\0');
    const ssize_t got = ::recv(socket_, buffer.data(), want, 0);
    // A negative recv result also yields an empty string rather than a negative size.
    buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return buffer;
  }
  void Close() {
    if (socket_ >= 0) {
      ::close(socket_);
      socket_ = -1;
    }
  }

 private:
  int socket_;
};

// A port nobody listens on now.
std::uint16_t FreePort() {
  // The probe's port is freed when probe is destroyed on return, so a medium can then connect to
  // it and be refused, or listen on it.
  TestSocket probe;
  return probe.Listen();
}

int Write(SocketMedium& medium, const std::string& text, const char* destination = nullptr) {
  return medium.Write(reinterpret_cast<const std::uint8_t*>(text.data()),
                      static_cast<std::uint32_t>(text.size()), destination);
}

// Reads until something comes or the code is not 41.
std::string ReadSome(SocketMedium& medium) {
  // Stays empty when the read stopped on an error, so callers check Error() for the reason.
  std::string got;
  Eventually([&] {
    char buffer[512];
    std::uint32_t length = sizeof buffer;
    if (medium.Read(reinterpret_cast<std::uint8_t*>(buffer), length) == 1) {
      got.assign(buffer, length);
      return true;
    }
    // Any code other than kNoData ends the retries, for example 71 when the peer closed.
    return medium.Error().Code() != PhysicalMedium::kNoData;
  });
  return got;
}

std::string Address(SocketMedium& medium, std::uint8_t code, int* result = nullptr) {
  char answer[16] = "unchanged";
  MediumControl request;
  request.code = code;
  request.answer = answer;
  request.answer_size = sizeof answer;
  const int done = medium.Control(request);
  if (result != nullptr) {
    *result = done;
  }
  return answer;
}

class ConnectedSocketTest : public ::testing::Test {
 protected:
  // The listener is already listening before the medium is built, so the medium's connect in its
  // constructor succeeds, and Accept then finds it waiting.
  void SetUp() override {
    port_ = listener_.Listen();
    ASSERT_NE(port_, 0);
    block_ = AddressSettings(">127.0.0.1:" + std::to_string(port_));
    medium_ = std::make_unique<SocketMedium>(block_.MediumPart());
    ASSERT_EQ(medium_->Error().Code(), 0u) << medium_->Error().Text();
    // peer_ is the test's end of the medium's one connection.
    peer_ = listener_.Accept();
    ASSERT_NE(peer_, nullptr);
  }

  TestSocket listener_;
  std::uint16_t port_ = 0;
  LinkSettings block_;
  std::unique_ptr<SocketMedium> medium_;
  std::unique_ptr<TestSocket> peer_;
  calvex_test::Watchdog watchdog_{"connected socket test"};
};

TEST_F(ConnectedSocketTest, ExchangesBytesWithThePeer) {
  EXPECT_EQ(medium_->IsOpen(), 1u);
  // A write returns 1 on success and 0 on failure, with the reason in Error().
  ASSERT_EQ(Write(*medium_, "*IDN?\r\n"), 1);
  EXPECT_EQ(peer_->Receive(64), "*IDN?\r\n");
  ASSERT_TRUE(peer_->Send("CALVEX\r\n"));
  EXPECT_EQ(ReadSome(*medium_), "CALVEX\r\n");
  std::uint8_t buffer[8];
  std::uint32_t length = sizeof buffer;
  EXPECT_EQ(medium_->Read(buffer, length), 0);
  EXPECT_EQ(medium_->Error().Code(), PhysicalMedium::kNoData);
  // An empty write still counts as done.
  EXPECT_EQ(Write(*medium_, ""), 1);
}

// The transport writes from its send thread while its receive thread reads.
TEST_F(ConnectedSocketTest, SendAndReceiveThreadsShareTheConnection) {
  // Each "PING\r\n" is 6 bytes, so 200 messages make 1200 bytes, which both the echo loop and the
  // reader count towards.
  constexpr int kMessages = 200;
  std::thread echo([this] {
    std::size_t echoed = 0;
    // Stream reads can merge or split messages, so the echo counts bytes rather than messages.
    while (echoed < kMessages * 6u) {
      const std::string got = peer_->Receive(4096);
      if (got.empty()) {
        break;
      }
      echoed += got.size();
      peer_->Send(got);
    }
  });
  std::thread sender([this] {
    for (int i = 0; i < kMessages; ++i) {
      EXPECT_EQ(Write(*medium_, "PING\r\n"), 1);
    }
  });
  std::string received;
  // The main thread reads while the sender thread writes, which puts a Read and a Write on the
  // medium at the same time.
  while (received.size() < kMessages * 6u) {
    const std::string part = ReadSome(*medium_);
    if (part.empty()) {
      ADD_FAILURE() << medium_->Error().Text();
      break;
    }
    received += part;
  }
  sender.join();
  echo.join();
  EXPECT_EQ(received.size(), kMessages * 6u);
}

TEST_F(ConnectedSocketTest, NamesBothEndsAndRefusesOtherRequests) {
  int result = 0;
  EXPECT_EQ(Address(*medium_, SocketMedium::kLocalAddress, &result), "127.0.0.1");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Address(*medium_, SocketMedium::kPeerAddress, &result), "127.0.0.1");
  EXPECT_EQ(result, 1);
  Address(*medium_, 3, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(medium_->Error().Code(), SocketMedium::kUnsupportedRequest);
  MediumControl no_room;
  no_room.code = SocketMedium::kPeerAddress;
  EXPECT_EQ(medium_->Control(no_room), 0);
  EXPECT_EQ(medium_->Error().Code(), SocketMedium::kNoArgument);
}

TEST_F(ConnectedSocketTest, ThePeerClosingGives71ThenEveryOperation70) {
  // A second Open on an open medium fails with kOpenedTwice and leaves the connection as it was;
  // the reads after it still see the peer.
  EXPECT_EQ(medium_->Open(block_.MediumPart()), 0);
  EXPECT_EQ(medium_->Error().Code(), SocketMedium::kOpenedTwice);

  // Once the peer's close is read, the medium counts as closed: later reads, writes, controls and
  // Close all report kNotOpen, and Close returns 0.
  peer_->Close();
  EXPECT_EQ(ReadSome(*medium_), "");
  EXPECT_EQ(medium_->Error().Code(), SocketMedium::kPeerClosed);
  EXPECT_EQ(medium_->IsOpen(), 0u);

  std::uint8_t buffer[8];
  std::uint32_t length = sizeof buffer;
  EXPECT_EQ(medium_->Read(buffer, length), 0);
  EXPECT_EQ(medium_->Error().Code(), SocketMedium::kNotOpen);
  EXPECT_EQ(Write(*medium_, "x"), 0);
  EXPECT_EQ(medium_->Error().Code(), SocketMedium::kNotOpen);
  int result = 1;
  Address(*medium_, SocketMedium::kPeerAddress, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(medium_->Error().Code(), SocketMedium::kNotOpen);
  EXPECT_EQ(medium_->Close(), 0);
  EXPECT_EQ(medium_->Error().Code(), SocketMedium::kNotOpen);
}

TEST_F(ConnectedSocketTest, SendingToAPeerThatHasGoneFailsWithoutASignal) {
  peer_->Close();
  // The first send may still be taken by the kernel; the ones after the
  // reset fail with EPIPE (or ECONNRESET) instead of killing the process.
  int result = 1;
  // At most 100 tries, 1 ms apart, give the reset time to arrive. The loop stops at the first
  // failed write.
  for (int i = 0; i < 100 && result == 1; ++i) {
    result = Write(*medium_, "STATUS?\r\n");
    if (result == 1) {
      ::usleep(1000);
    }
  }
  EXPECT_EQ(result, 0);
  const std::uint32_t code = medium_->Error().Code();
  EXPECT_TRUE(code == static_cast<std::uint32_t>(EPIPE) ||
              code == static_cast<std::uint32_t>(ECONNRESET))
      << medium_->Error().Text();
}

TEST_F(ConnectedSocketTest, APeerThatTakesNothingFailsTheSendInsteadOfHoldingTheMedium) {
  // 64 MiB (67,108,864 bytes) is more than the socket buffers can hold, and the peer reads none of
  // it, so the send stalls until the medium gives up with ETIMEDOUT.
  const std::string flood(64 << 20, 'f');
  EXPECT_EQ(Write(*medium_, flood), 0);
  EXPECT_EQ(medium_->Error().Code(), static_cast<std::uint32_t>(ETIMEDOUT))
      << medium_->Error().Text();
  // The medium is free again: the peer's bytes still come in.
  ASSERT_TRUE(peer_->Send("still here"));
  EXPECT_EQ(ReadSome(*medium_), "still here");
}

TEST_F(ConnectedSocketTest, AnUnresolvableDestinationFailsTheWriteAndKeepsTheConnection) {
  EXPECT_EQ(Write(*medium_, "lost\r\n", "nohost.invalid"), 0);
  EXPECT_EQ(medium_->Error().Code(), SocketMedium::kNoConnection);
  EXPECT_EQ(medium_->IsOpen(), 1u);
  ASSERT_EQ(Write(*medium_, "kept\r\n"), 1);
  EXPECT_EQ(peer_->Receive(64), "kept\r\n");
  ASSERT_EQ(Write(*medium_, "same\r\n", "127.0.0.1"), 1);
  EXPECT_EQ(peer_->Receive(64), "same\r\n");
}

TEST_F(ConnectedSocketTest, AnotherDestinationHostReconnectsOnTheSamePort) {
  // The listener takes every loopback address; 127.0.0.2 is another host.
  ASSERT_EQ(Write(*medium_, "moved\r\n", "127.0.0.2"), 1) << medium_->Error().Text();
  const auto second = listener_.Accept();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Receive(64), "moved\r\n");
  EXPECT_EQ(Address(*medium_, SocketMedium::kPeerAddress), "127.0.0.2");
  // An empty result here means recv found the old connection closed, not that the wait timed out,
  // since the medium had already closed it.
  EXPECT_EQ(peer_->Receive(64), "");  // the old connection was closed

  // A host where nobody listens: the reconnection fails and closes all.
  listener_.Close();
  EXPECT_EQ(Write(*medium_, "gone\r\n", "127.0.0.3"), 0);
  EXPECT_EQ(medium_->Error().Code(), static_cast<std::uint32_t>(NetSockets::kOpenConnectFailed));
  EXPECT_EQ(medium_->IsOpen(), 0u);
}

TEST(SocketMediumOpenTest, FailuresToOpenAreExternalCodes) {
  // Each failing address gives the external code from NetSockets. Port 99999 is above 65535, so it
  // is not a valid address.
  struct Case {
    std::string address;
    int code;
  } const cases[] = {
      {">127.0.0.1:" + std::to_string(FreePort()), NetSockets::kOpenConnectFailed},
      {">nohost.invalid:23", NetSockets::kOpenNoAddress},
      {"<127.0.0.1:99999", NetSockets::kOpenNoAddress},
      {">127.0.0.1:23;1;6;4;9", NetSockets::kOpenNoAddress},
  };
  for (const Case& c : cases) {
    const LinkSettings block = AddressSettings(c.address);
    SocketMedium medium(block.MediumPart());
    EXPECT_EQ(medium.Error().Code(), static_cast<std::uint32_t>(c.code)) << c.address;
    // rfind at position 0 is a prefix test: the text must begin with "External Error:" followed by
    // the code.
    EXPECT_EQ(
        std::string(medium.Error().Text()).rfind("External Error:" + std::to_string(c.code), 0), 0u)
        << medium.Error().Text();
    EXPECT_EQ(medium.IsOpen(), 0u);
  }
}

TEST(SocketMediumOpenTest, ASocketWithoutDirectionHasNoPeerToName) {
  const LinkSettings block = AddressSettings("127.0.0.1:" + std::to_string(FreePort()));
  SocketMedium medium(block.MediumPart());
  ASSERT_EQ(medium.Error().Code(), 0u) << medium.Error().Text();
  int result = 0;
  EXPECT_EQ(Address(medium, SocketMedium::kLocalAddress, &result), "127.0.0.1");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Address(medium, SocketMedium::kPeerAddress, &result), "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(medium.Error().Code(), SocketMedium::kUnsupportedRequest);
  EXPECT_EQ(medium.Close(), 1);
  EXPECT_EQ(medium.Close(), 0);
  EXPECT_EQ(medium.Error().Code(), SocketMedium::kNotOpen);
}

TEST_F(ConnectedSocketTest, WaitReadableEndsAtBytesAWakeOrItsTimeOutAndReadsNothing) {
  // A nonblocking eventfd plays the wake descriptor: writing 1 makes it readable until it is read
  // back.
  const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(wake, 0);
  const auto start = std::chrono::steady_clock::now();
  // Neither bytes nor a wake arrived, so the wait lasts at least its 30 ms and reports kTimedOut.
  EXPECT_EQ(medium_->WaitReadable(wake, 30), PhysicalMedium::Readiness::kTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  const std::uint64_t one = 1;
  ASSERT_EQ(::write(wake, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  EXPECT_EQ(medium_->WaitReadable(wake, 600000), PhysicalMedium::Readiness::kWoken);
  std::uint64_t count = 0;
  // Reading the eventfd clears its count; without this the next wait would report kWoken again
  // instead of kReadable.
  ASSERT_EQ(::read(wake, &count, sizeof count), static_cast<ssize_t>(sizeof count));
  ASSERT_TRUE(peer_->Send("OK\r\n"));
  EXPECT_EQ(medium_->WaitReadable(wake, 600000), PhysicalMedium::Readiness::kReadable);
  EXPECT_EQ(ReadSome(*medium_), "OK\r\n");
  // Closed: nothing to wait on.
  EXPECT_EQ(medium_->Close(), 1);
  // With nothing open to wait on, the wait answers kMaybe at once and does not wait out the 600 s
  // limit.
  EXPECT_EQ(medium_->WaitReadable(wake, 600000), PhysicalMedium::Readiness::kMaybe);
  ::close(wake);
}

// A listening medium on the test clock: its accept thread takes one pass
// each time the test lets 50 ms pass.
class ListeningSocketTest : public ::testing::Test {
 protected:
  // The free port must still be unused when the medium listens on it; failing that, the error
  // check below fails the set-up.
  void SetUp() override {
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    // Per the test below, these settings give three connection slots.
    const LinkSettings block = AddressSettings("<127.0.0.1:" + std::to_string(port_) + ";1;6;3");
    medium_ = std::make_unique<SocketMedium>(block.MediumPart());
    ASSERT_EQ(medium_->Error().Code(), 0u) << medium_->Error().Text();
  }

  // Lets the accept thread make one pass and waits until it rests again.
  bool StepAccept() {
    // Waits until the accept thread rests on the clock, then moves the clock to its deadline. For
    // example, a rest due at time 1000 ends at 1000, a pass runs, and the thread rests again with
    // 1050 as its next deadline.
    if (!clock_.AwaitWaiters(1)) {
      return false;
    }
    const std::uint64_t deadline = clock_.NextDeadline();
    clock_.AdvanceTo(deadline);
    // Returns only once the thread is resting again, so the pass it made is complete before the
    // test goes on.
    return Eventually(
        [&] { return clock_.NextDeadline() == deadline + SocketMedium::kAcceptPeriodMs; });
  }

  std::unique_ptr<TestSocket> Client(const char* from = "127.0.0.1") {
    auto client = std::make_unique<TestSocket>();
    EXPECT_TRUE(client->Connect(port_, from));
    return client;
  }

  // clock_ and scope_ are built before medium_, so the accept thread starts on the test clock.
  // Members are destroyed in reverse order, so the medium is closed before the clock is taken
  // away.
  platform::TestClock clock_;
  platform::ScopedClock scope_{clock_};
  std::uint16_t port_ = 0;
  std::unique_ptr<SocketMedium> medium_;
  calvex_test::Watchdog watchdog_{"listening socket test"};
};

TEST_F(ListeningSocketTest, BacklogThreeRefusesAFourthClientUntilASlotIsFree) {
  std::vector<std::unique_ptr<TestSocket>> clients;
  // All four connects succeed in the kernel's listen queue, but only three slots exist, so the
  // fourth pass leaves client 3 waiting unaccepted.
  for (int i = 0; i < 4; ++i) {
    clients.push_back(Client());
    ASSERT_TRUE(StepAccept());
  }
  for (std::size_t i = 0; i < clients.size(); ++i) {
    ASSERT_TRUE(clients[i]->Send("c" + std::to_string(i)));
  }
  // The three accepted clients are read in turn; the fourth is not heard.
  std::vector<std::string> heard;
  for (int i = 0; i < 3; ++i) {
    heard.push_back(ReadSome(*medium_));
  }
  // The order of the three reads depends on the turn over the slots, so only the set of messages
  // is compared.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"c0", "c1", "c2"}));
  // Another accept pass with every slot full takes no one, and client 3's bytes stay unheard.
  ASSERT_TRUE(StepAccept());
  std::uint8_t buffer[8];
  std::uint32_t length = sizeof buffer;
  EXPECT_EQ(medium_->Read(buffer, length), 0);
  EXPECT_EQ(medium_->Error().Code(), PhysicalMedium::kNoData);

  // One leaves; its slot is freed by the read that finds it closed, and the
  // waiting client takes it at a later pass.
  clients[1]->Close();
  std::string got;
  // Each failed read either finds client 1 closed, which frees its slot, or finds nothing. Each
  // step after that offers the waiting client 3 the free slot, until its "c3" is read.
  ASSERT_TRUE(Eventually([&] {
    length = sizeof buffer;
    if (medium_->Read(buffer, length) == 1) {
      got.assign(reinterpret_cast<const char*>(buffer), length);
      return true;
    }
    StepAccept();
    return false;
  }));
  EXPECT_EQ(got, "c3");
}

TEST_F(ListeningSocketTest, ReadsTakeTurnsOverTheSlots) {
  auto first = Client();
  ASSERT_TRUE(StepAccept());
  auto second = Client("127.0.0.2");
  ASSERT_TRUE(StepAccept());
  // Loopback delivers a send before it returns: both slots hold bytes.
  ASSERT_TRUE(first->Send("a1"));
  // "a1" stays queued in slot 0 while slot 1 answers twice. The second read takes "a1" and not
  // "b2", which shows that reads take turns rather than picking the newest bytes.
  ASSERT_TRUE(second->Send("b1"));
  // The slot after the current one (slot 0) goes first, then the turn
  // wraps round to slot 0.
  EXPECT_EQ(ReadSome(*medium_), "b1");
  EXPECT_EQ(Address(*medium_, SocketMedium::kPeerAddress), "127.0.0.2");
  ASSERT_TRUE(second->Send("b2"));
  EXPECT_EQ(ReadSome(*medium_), "a1");
  EXPECT_EQ(Address(*medium_, SocketMedium::kPeerAddress), "127.0.0.1");
  EXPECT_EQ(ReadSome(*medium_), "b2");
}

TEST_F(ListeningSocketTest, WritesGoToTheSlotWhosePeerIsTheDestination) {
  // Different source addresses let a write pick its slot by the peer's address.
  auto near = Client("127.0.0.1");
  ASSERT_TRUE(StepAccept());
  auto far = Client("127.0.0.5");
  ASSERT_TRUE(StepAccept());

  ASSERT_EQ(Write(*medium_, "to far\r\n", "127.0.0.5"), 1) << medium_->Error().Text();
  EXPECT_EQ(far->Receive(64), "to far\r\n");
  // With no destination, the test expects the bytes at near, the client in slot 0.
  ASSERT_EQ(Write(*medium_, "to anyone\r\n"), 1);
  EXPECT_EQ(near->Receive(64), "to anyone\r\n");
  EXPECT_EQ(Write(*medium_, "to nobody\r\n", "127.0.0.9"), 0);
  EXPECT_EQ(medium_->Error().Code(), SocketMedium::kNoConnection);
  EXPECT_EQ(Write(*medium_, "to nowhere\r\n", "nohost.invalid"), 0);
  EXPECT_EQ(medium_->Error().Code(), SocketMedium::kNoConnection);

  ASSERT_TRUE(far->Send("from far"));
  EXPECT_EQ(ReadSome(*medium_), "from far");
  EXPECT_EQ(Address(*medium_, SocketMedium::kPeerAddress), "127.0.0.5");
}

// A wait that began with no client hears one accepted while it waits.
TEST_F(ListeningSocketTest, WaitReadableHearsAClientAcceptedDuringTheWait) {
  // A wake descriptor of -1 means the wait ends only on bytes, a change it restarts over, or its
  // 600 s limit.
  auto waiting =
      std::async(std::launch::async, [this] { return medium_->WaitReadable(-1, 600000); });
  auto client = Client();
  ASSERT_TRUE(StepAccept());
  // Accepting alone brings no bytes: the wait goes on.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  // Only bytes from the newly accepted client can end the wait, and the 20 s limit keeps a wait
  // that never restarted from hanging the test.
  ASSERT_TRUE(client->Send("c0"));
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), PhysicalMedium::Readiness::kReadable);
  EXPECT_EQ(ReadSome(*medium_), "c0");
}

TEST_F(ListeningSocketTest, WithNoClientThereIsNoConnectionToWriteOrName) {
  EXPECT_EQ(Write(*medium_, "x"), 0);
  EXPECT_EQ(medium_->Error().Code(), SocketMedium::kNoConnection);
  int result = 1;
  Address(*medium_, SocketMedium::kPeerAddress, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(medium_->Error().Code(), SocketMedium::kNoConnection);
  // Close stops the accept thread without the clock moving.
  EXPECT_EQ(medium_->Close(), 1);
  // Close returning 1 shows the accept thread stopped although the test clock never moved past its
  // deadline.
  EXPECT_EQ(medium_->IsOpen(), 0u);
}

}  // namespace
