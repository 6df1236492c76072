/*
 * Tests for NetSockets, in three groups: parsing and formatting address texts, opening sockets on
 * the loopback address, and the small operations for waiting, naming ends and building addresses.
 * The parse tests start each record with stale values in every field, so equality shows that
 * parsing resets what the text leaves out. The round-trip tests parse, format and parse again. The
 * open tests ask for port 0 so the kernel picks a free port, then read it back with PortOf. The
 * failure tests count the process's descriptors before and after each Open to show that no socket
 * is left open.
 */
#include "utilities/Sockets/NetSockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

using Address = NetSockets::Address;

// Shows a record in failure messages as its fields, not as raw bytes.
void PrintTo(const Address& record, std::ostream* out) {
  *out << "{dir="
       << (record.direction == '\0' ? std::string("none") : std::string(1, record.direction))
       << " host=\"" << record.host.data() << "\" port=" << record.port
       << " type=" << record.socket_type << " protocol=" << record.protocol
       << " backlog=" << record.backlog << " spare=" << record.spare << "}";
}

namespace {

// Builds the expected record one field at a time. host.copy writes no terminator; the record's
// host array starts zeroed, so the characters after the copy end it. A host of the full 256
// characters still leaves index 256 zero. spare keeps 0, as a parsed record does, so the default
// == compares equal.
Address Record(char direction, const std::string& host, std::uint16_t port,
               std::int32_t socket_type = 1, std::int32_t protocol = 6, std::int32_t backlog = 1) {
  Address record;
  record.direction = direction;
  host.copy(record.host.data(), host.size());
  record.port = port;
  record.socket_type = socket_type;
  record.protocol = protocol;
  record.backlog = backlog;
  return record;
}

// Asks for the needed size with a null buffer first, then formats into a string of exactly that
// size. For ">a:7;1;6;1" that is 11 characters: ten of text and the terminator in the last slot,
// which pop_back removes.
std::string Format(const Address& record) {
  std::string text(NetSockets::FormatAddress(record, nullptr, 0), '?');
  NetSockets::FormatAddress(record, text.data(), text.size());
  text.pop_back();  // the terminator
  return text;
}

// Counts the entries of /proc/self/fd. The iteration may hold a descriptor of its own while it
// runs; that is the same on every call, so only the difference between two counts matters.
int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Returns the port of either end in host order, or 0 when the name cannot be read. Since 0 is also
// the port a socket asks for, a nonzero result shows the kernel assigned a real one.
std::uint16_t PortOf(int socket, NetSockets::End end = NetSockets::End::kLocal) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  const int result = end == NetSockets::End::kLocal ? getsockname(socket, generic, &length)
                                                    : getpeername(socket, generic, &length);
  return result == 0 ? ntohs(address.sin_port) : 0;
}

std::string AddressTextOf(int socket, NetSockets::End end) {
  char text[16];
  if (NetSockets::AddressText(text, sizeof(text), socket, end) != 0) {
    return "<unreadable>";
  }
  return text;
}

// Closes the socket it holds when the test ends, also when an assertion failed.
class ScopedSocket {
 public:
  explicit ScopedSocket(int socket) : socket_(socket) {}
  ~ScopedSocket() {
    if (socket_ >= 0) {
      NetSockets::Close(socket_);
    }
  }
  ScopedSocket(const ScopedSocket&) = delete;
  ScopedSocket& operator=(const ScopedSocket&) = delete;
  int get() const { return socket_; }
  // Hands the socket out and stores -1, so the destructor does not close it a second time. Tests
  // use it when they close a socket themselves and check the result.
  int Release() { return std::exchange(socket_, -1); }

 private:
  int socket_;
};

// The socket of a listener's newest connection; waits at most five seconds
// for it to arrive.
int Accept(int listener) {
  // A pending connection makes a listener readable. The five-second bound turns a connection that
  // never arrives into a failed test instead of a hang.
  if (NetSockets::WaitReadable(listener, 5.0) != 1) {
    return -1;
  }
  return accept(listener, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Address texts

TEST(NetSocketsParse, WellFormedTextsFillTheRecord) {
  struct Case {
    const char* text;
    Address expected;
  };
  const Case cases[] = {
      {"<:5000;1;6;4", Record('<', "", 5000, 1, 6, 4)},
      {">plate-reader:23", Record('>', "plate-reader", 23)},
      {"bench7;;17", Record('\0', "bench7", 0, 1, 17, 1)},
      {"", Record('\0', "", 0)},
      {"bench7", Record('\0', "bench7", 0)},
      {"bench7:", Record('\0', "bench7", 0)},
      {"bench7:;2", Record('\0', "bench7", 0, 2)},
      {":;;;", Record('\0', "", 0)},
      {"10.0.0.9:502;2;17;3", Record('\0', "10.0.0.9", 502, 2, 17, 3)},
      {">;5", Record('>', "", 0, 5)},
      {"h;;;0", Record('\0', "h", 0, 1, 6, 0)},
      {"h:0080", Record('\0', "h", 80)},
      {"h:65535", Record('\0', "h", 65535)},
      {"h;2147483647", Record('\0', "h", 0, 2147483647)},
      {"<<x:1", Record('<', "<x", 1)},  // only the first character is a direction
      {"a b\t\xc3\xa9:9", Record('\0', "a b\t\xc3\xa9", 9)},
      {">>", Record('>', ">", 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Every field starts away from its default, so a field the text omits must come back as its
    // default for the comparison to hold.
    Address record = Record('>', "stale", 99, 9, 9, 9);
    EXPECT_EQ(NetSockets::ParseAddress(c.text, &record), 0);
    EXPECT_EQ(record, c.expected);
  }
}

// Each unreadable field keeps its default while the other fields are still read. For "h:80 ;2" the
// port field is "80 " and is refused, so the port stays 0, but the type is still read as 2. For
// "h:1:2;2" the port field runs to the ";" and is "1:2". Each text is also handed to Open to check
// its result for a refused text.
TEST(NetSocketsParse, GarbageIsRefusedAndLeavesADefiniteRecord) {
  const std::string long_host(300, 'a');
  const std::string cut_host(NetSockets::kHostCapacity, 'a');
  struct Case {
    std::string text;
    Address expected;
  };
  const Case cases[] = {
      {"h:65536", Record('\0', "h", 0)},
      {"h:99999999999999999999999", Record('\0', "h", 0)},
      {"h:-1", Record('\0', "h", 0)},
      {"h:+80", Record('\0', "h", 0)},
      {"h: 80", Record('\0', "h", 0)},
      {"h:80 ;2", Record('\0', "h", 0, 2)},
      {"h:8o", Record('\0', "h", 0)},
      {"h:1:2;2", Record('\0', "h", 0, 2)},
      {"h:7;stream;6;3", Record('\0', "h", 7, 1, 6, 3)},
      {"h:7;1;-6;3", Record('\0', "h", 7, 1, 6, 3)},
      {"h;2147483648", Record('\0', "h", 0)},
      {"h:7;1;6;4;", Record('\0', "h", 7, 1, 6, 4)},
      {"h:7;1;6;4;9", Record('\0', "h", 7, 1, 6, 4)},
      {"<" + long_host + ":7", Record('<', cut_host, 7)},
      {long_host, Record('\0', cut_host, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Address record;
    EXPECT_EQ(NetSockets::ParseAddress(c.text.c_str(), &record), -1);
    EXPECT_EQ(record, c.expected);
    // Garbage never reaches the socket layer.
    EXPECT_EQ(NetSockets::Open(c.text.c_str()), NetSockets::kOpenNoAddress);
  }
}

TEST(NetSocketsParse, HostOfExactlyTheCapacityIsKept) {
  const std::string host(NetSockets::kHostCapacity, 'b');
  Address record;
  // 256 characters is exactly kHostCapacity, so parsing keeps the whole host and returns 0.
  EXPECT_EQ(NetSockets::ParseAddress((host + ":1").c_str(), &record), 0);
  EXPECT_EQ(record, Record('\0', host, 1));
}

TEST(NetSocketsParse, MissingTextOrRecord) {
  Address record = Record('>', "stale", 99, 9, 9, 9);
  EXPECT_EQ(NetSockets::ParseAddress(nullptr, &record), 0);
  EXPECT_EQ(record, Address{});
  // Without a record the text is only checked.
  EXPECT_EQ(NetSockets::ParseAddress("<:5000", nullptr), 0);
  EXPECT_EQ(NetSockets::ParseAddress("h:70000", nullptr), -1);
}

// An unlisted direction such as 'x' is dropped. Negative numbers are written with their sign, even
// though the parser would refuse them.
TEST(NetSocketsFormat, WritesEveryField) {
  struct Case {
    Address record;
    const char* expected;
  };
  const Case cases[] = {
      {Record('>', "a", 7), ">a:7;1;6;1"},
      {Record('<', "", 5000, 1, 6, 4), "<:5000;1;6;4"},
      {Record('\0', "10.0.0.9", 502, 2, 17, 3), "10.0.0.9:502;2;17;3"},
      {Record('x', "h", 1), "h:1;1;6;1"},  // not a direction: written as none
      {Record('\0', "h", 1, -5, 0, -1), "h:1;-5;0;-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Format(c.record), c.expected);
  }
}

TEST(NetSocketsFormat, NeverWritesPastTheGivenSize) {
  const Address record = Record('>', "a", 7);
  const std::size_t needed = NetSockets::FormatAddress(record, nullptr, 0);
  EXPECT_EQ(needed, std::strlen(">a:7;1;6;1") + 1);

  char buffer[32];
  // Both sizes are too small. Only the first byte may change, to the terminator; the '#' in the
  // rest of the buffer shows nothing else was written.
  for (const std::size_t size : {needed - 1, std::size_t{1}}) {
    SCOPED_TRACE(size);
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(NetSockets::FormatAddress(record, buffer, size), needed);
    EXPECT_EQ(buffer[0], '\0');  // an empty text, not a cut address
    EXPECT_EQ(std::string(buffer + 1, sizeof(buffer) - 1), std::string(sizeof(buffer) - 1, '#'));
  }
  std::memset(buffer, '#', sizeof(buffer));
  // With size 0 not even the first byte is written.
  EXPECT_EQ(NetSockets::FormatAddress(record, buffer, 0), needed);
  EXPECT_EQ(buffer[0], '#');

  std::memset(buffer, '#', sizeof(buffer));
  EXPECT_EQ(NetSockets::FormatAddress(record, buffer, needed), needed);
  EXPECT_STREQ(buffer, ">a:7;1;6;1");
  // An exact fit writes the text and its terminator and stops there.
  EXPECT_EQ(buffer[needed], '#');
}

TEST(NetSocketsFormat, UnterminatedHostStopsAtTheCapacity) {
  Address record;
  // With no terminator in the array, HostOf stops at the 256-character capacity through strnlen,
  // so exactly 256 'z' characters appear.
  record.host.fill('z');  // no terminator anywhere
  EXPECT_EQ(Format(record), std::string(NetSockets::kHostCapacity, 'z') + ":0;1;6;1");
}

TEST(NetSocketsFormat, TextsRoundTripThroughTheRecord) {
  struct Case {
    const char* text;
    const char* formatted;
  };
  // Formatting normalises the text. "h:0080;;;" loses its leading zeros and gets its defaults
  // written out. Parsing the formatted text gives the same record.
  const Case cases[] = {
      {"<:5000;1;6;4", "<:5000;1;6;4"},
      {">plate-reader:23", ">plate-reader:23;1;6;1"},
      {"bench7;;17", "bench7:0;1;17;1"},
      {"", ":0;1;6;1"},
      {"h:0080;;;", "h:80;1;6;1"},
      {"<<x:1", "<<x:1;1;6;1"},
      {">>", ">>:0;1;6;1"},
      {"10.0.0.9:502;2;17;3", "10.0.0.9:502;2;17;3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Address record;
    ASSERT_EQ(NetSockets::ParseAddress(c.text, &record), 0);
    const std::string formatted = Format(record);
    EXPECT_EQ(formatted, c.formatted);
    Address again;
    EXPECT_EQ(NetSockets::ParseAddress(formatted.c_str(), &again), 0);
    EXPECT_EQ(again, record);
  }
}

// ---------------------------------------------------------------------------
// Opening sockets

TEST(NetSocketsLibrary, StartupAndCleanupSucceed) {
  EXPECT_EQ(NetSockets::Startup(), 0);
  EXPECT_EQ(NetSockets::Cleanup(), 0);
}

TEST(NetSocketsOpen, ListenerAndConnectionTalkOnLoopback) {
  // Port 0 lets the kernel choose. The backlog of 4 becomes the listen queue length.
  ScopedSocket listener(NetSockets::Open("<127.0.0.1:0;1;6;4"));
  ASSERT_GE(listener.get(), 0) << NetSockets::LastError();
  const std::uint16_t port = PortOf(listener.get());
  ASSERT_NE(port, 0);

  ScopedSocket client(NetSockets::Open((">127.0.0.1:" + std::to_string(port)).c_str()));
  ASSERT_GE(client.get(), 0) << NetSockets::LastError();
  ScopedSocket server(Accept(listener.get()));
  ASSERT_GE(server.get(), 0);

  // Nothing sent yet: the wait runs out.
  EXPECT_EQ(NetSockets::WaitReadable(server.get(), 0.05), 0);
  const char request[] = "STATUS?\n";
  ASSERT_EQ(send(client.get(), request, sizeof(request) - 1, MSG_NOSIGNAL),
            static_cast<ssize_t>(sizeof(request) - 1));
  EXPECT_EQ(NetSockets::WaitReadable(server.get(), 5.0), 1);
  char received[16] = {};
  EXPECT_EQ(recv(server.get(), received, sizeof(received), 0),
            static_cast<ssize_t>(sizeof(request) - 1));
  EXPECT_STREQ(received, request);

  for (const int socket : {client.get(), server.get()}) {
    EXPECT_EQ(AddressTextOf(socket, NetSockets::End::kLocal), "127.0.0.1");
    EXPECT_EQ(AddressTextOf(socket, NetSockets::End::kPeer), "127.0.0.1");
  }
  EXPECT_EQ(PortOf(server.get(), NetSockets::End::kPeer), PortOf(client.get()));
  EXPECT_EQ(PortOf(client.get(), NetSockets::End::kPeer), port);

  // The peer going away makes the socket readable: the read reports the end.
  EXPECT_EQ(NetSockets::Close(client.Release()), 0);
  EXPECT_EQ(NetSockets::WaitReadable(server.get(), 5.0), 1);
  EXPECT_EQ(recv(server.get(), received, sizeof(received), 0), 0);
}

TEST(NetSocketsOpen, EmptyHostIsTheLoopbackAddress) {
  ScopedSocket listener(NetSockets::Open("<:0"));
  ASSERT_GE(listener.get(), 0) << NetSockets::LastError();
  EXPECT_EQ(AddressTextOf(listener.get(), NetSockets::End::kLocal), "127.0.0.1");

  ScopedSocket client(NetSockets::Open((">:" + std::to_string(PortOf(listener.get()))).c_str()));
  EXPECT_GE(client.get(), 0) << NetSockets::LastError();
}

TEST(NetSocketsOpen, DatagramSocketsBindAndConnectWithoutListening) {
  // With no direction the socket is only bound. The ">" sender connects a datagram socket, which
  // gives it a default peer, so send needs no address.
  ScopedSocket receiver(NetSockets::Open("127.0.0.1:0;2;17"));
  ASSERT_GE(receiver.get(), 0) << NetSockets::LastError();
  const std::string port = std::to_string(PortOf(receiver.get()));
  ScopedSocket sender(NetSockets::Open((">127.0.0.1:" + port + ";2;17").c_str()));
  ASSERT_GE(sender.get(), 0) << NetSockets::LastError();

  ASSERT_EQ(send(sender.get(), "x", 1, 0), 1);
  EXPECT_EQ(NetSockets::WaitReadable(receiver.get(), 5.0), 1);
}

TEST(NetSocketsOpen, ListeningPortCanBeTakenAgainAtOnce) {
  ScopedSocket listener(NetSockets::Open("<127.0.0.1:0"));
  ASSERT_GE(listener.get(), 0);
  const std::string text = "<127.0.0.1:" + std::to_string(PortOf(listener.get()));
  {
    ScopedSocket client(NetSockets::Open((">" + text.substr(1)).c_str()));
    ASSERT_GE(client.get(), 0);
    // The server end closes first, so that side of the connection is left in TIME_WAIT. Waiting
    // until the client reads the end makes sure the close reached the peer before the listener
    // goes too.
    ScopedSocket server(Accept(listener.get()));
    ASSERT_GE(server.get(), 0);
    // Closing the listening side first leaves its port in TIME_WAIT.
    NetSockets::Close(server.Release());
    ASSERT_EQ(NetSockets::WaitReadable(client.get(), 5.0), 1);
  }
  NetSockets::Close(listener.Release());

  // The new listener binds the same port at once; SO_REUSEADDR on listeners lets this work.
  ScopedSocket again(NetSockets::Open(text.c_str()));
  EXPECT_GE(again.get(), 0) << "errno " << NetSockets::LastError();
}

// Each failure of Open returns its code, tells why through LastError and
// leaves no socket behind.
TEST(NetSocketsOpen, FailuresReturnTheirCodeAndCloseTheSocket) {
  // A port in use by a listener, and a port bound without one: connecting to
  // the latter is refused.
  ScopedSocket busy(NetSockets::Open("<127.0.0.1:0"));
  ASSERT_GE(busy.get(), 0);
  ScopedSocket bound(NetSockets::Open("127.0.0.1:0"));
  ASSERT_GE(bound.get(), 0);
  const std::string busy_port = std::to_string(PortOf(busy.get()));
  const std::string refused_port = std::to_string(PortOf(bound.get()));

  struct Case {
    std::string text;
    int expected;
    int error;
  };
  // Type 99 makes the socket call fail with EINVAL. A stream type with protocol 17 fails with
  // EPROTONOSUPPORT. Port 70000 fails in parsing, where Open sets EINVAL. A datagram socket cannot
  // listen, so it gets as far as the listen step and then fails with EOPNOTSUPP.
  const Case cases[] = {
      {">nosuch.invalid:80", NetSockets::kOpenNoAddress, EHOSTUNREACH},
      {"<Bench.Invalid.:80", NetSockets::kOpenNoAddress, EHOSTUNREACH},
      {"127.0.0.1:0;99", NetSockets::kOpenNoAddress, EINVAL},
      {"127.0.0.1:0;1;17", NetSockets::kOpenNoAddress, EPROTONOSUPPORT},
      {">127.0.0.1:70000", NetSockets::kOpenNoAddress, EINVAL},
      {"<127.0.0.1:" + busy_port, NetSockets::kOpenBindFailed, EADDRINUSE},
      {"<192.0.2.1:0", NetSockets::kOpenBindFailed, EADDRNOTAVAIL},  // not an address of ours
      {">127.0.0.1:" + refused_port, NetSockets::kOpenConnectFailed, ECONNREFUSED},
      {"<127.0.0.1:0;2;17", NetSockets::kOpenListenFailed, EOPNOTSUPP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const int descriptors = OpenDescriptorCount();
    // Clearing errno first means a value left over from an earlier case cannot pass the check.
    errno = 0;
    EXPECT_EQ(NetSockets::Open(c.text.c_str()), c.expected);
    EXPECT_EQ(NetSockets::LastError(), c.error) << std::strerror(NetSockets::LastError());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
  }
  // The cast picks the text overload of Open.
  EXPECT_EQ(NetSockets::Open(static_cast<const char*>(nullptr)), NetSockets::kOpenNoAddress);
}

// ---------------------------------------------------------------------------
// Small operations

TEST(NetSocketsWait, ZeroNegativeAndUnusableTimesDoNotWait) {
  // Nobody connects to this listener, so a wait that did take place would end with 0 only after
  // running out.
  ScopedSocket idle(NetSockets::Open("<127.0.0.1:0"));
  ASSERT_GE(idle.get(), 0);
  // A NaN and negative infinity fail the positive test in WaitReadable just as -1 does, so each of
  // them waits no time at all.
  for (const double seconds : {0.0, -1.0, std::nan(""), -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(NetSockets::WaitReadable(idle.get(), seconds), 0);
  }
}

TEST(NetSocketsWait, SocketThatIsNotOpenFails) {
  const int socket = NetSockets::Open("127.0.0.1:0;2;17");
  ASSERT_GE(socket, 0);
  NetSockets::Close(socket);
  // The closed socket is reported by poll as POLLNVAL and turned into EBADF. A negative socket is
  // refused before polling.
  for (const int closed : {socket, -1}) {
    SCOPED_TRACE(closed);
    EXPECT_EQ(NetSockets::WaitReadable(closed, 0.05), -1);
    EXPECT_EQ(NetSockets::LastError(), EBADF);
  }
}

TEST(NetSocketsAddressText, RefusesWhatItCannotReadOrHold) {
  ScopedSocket listener(NetSockets::Open("<127.0.0.1:0"));
  ASSERT_GE(listener.get(), 0);
  char text[16];

  // A listener has no peer.
  EXPECT_EQ(NetSockets::AddressText(text, sizeof(text), listener.get(), NetSockets::End::kPeer),
            -2);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(NetSockets::AddressText(text, sizeof(text), -1, NetSockets::End::kLocal), -2);

  // "127.0.0.1" needs ten characters with its terminator.
  EXPECT_EQ(NetSockets::AddressText(text, 10, listener.get(), NetSockets::End::kLocal), 0);
  EXPECT_STREQ(text, "127.0.0.1");
  std::memset(text, '#', sizeof(text));
  EXPECT_EQ(NetSockets::AddressText(text, 9, listener.get(), NetSockets::End::kLocal), -1);
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(text[9], '#');
  EXPECT_EQ(NetSockets::AddressText(nullptr, 16, listener.get(), NetSockets::End::kLocal), -1);
}

TEST(NetSocketsMakeAddress, FillsFamilyHostAndPortInNetworkOrder) {
  sockaddr_in address{};
  in_addr host{};
  ASSERT_EQ(inet_pton(AF_INET, "10.1.2.3", &host), 1);
  // With 0x1234 the two port bytes differ, so a port left in host order would fail the comparison
  // on a little-endian machine. The result 16 is sizeof(sockaddr_in).
  EXPECT_EQ(NetSockets::MakeAddress(&address, &host, 0x1234), 16);
  EXPECT_EQ(address.sin_family, AF_INET);
  EXPECT_EQ(address.sin_port, htons(0x1234));
  EXPECT_EQ(address.sin_addr.s_addr, host.s_addr);

  EXPECT_EQ(NetSockets::MakeAddress(&address, nullptr, 80), 16);
  EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_ANY));
  EXPECT_EQ(address.sin_port, htons(80));

  EXPECT_EQ(NetSockets::MakeAddress(nullptr, &host, 80), -1);
}

}  // namespace
