#pragma once

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The thin wrapper over IPv4 sockets that the socket medium uses: one textual
// form for a socket address, opening a socket from it as a listener, as a
// connection or as a plain bound socket, and small operations for waiting,
// closing and naming the ends of a connection.
//
// The address text is
//
//   [direction] host [":" port] [";" type [";" protocol [";" backlog]]]
//
// where direction is "<" (listen) or ">" (connect), the host runs up to the
// first ":" or ";", and an empty field keeps its default. Socket types and
// protocols are the numbers the address texts have always carried: type 1
// stream and 2 datagram, protocol 6 TCP and 17 UDP. Linux uses the same
// numbers, so they go to the socket call unchanged.
class NetSockets {
 public:
  static constexpr std::size_t kHostCapacity = 256;  // characters, without the terminator
  static constexpr char kListen = '<';
  static constexpr char kConnect = '>';
  static constexpr char kNeither = '\0';

  // Results of Open.
  static constexpr int kOpenNoAddress =
      -1;  // no text, a malformed text, an unknown host, no socket
  static constexpr int kOpenBindFailed = -2;
  static constexpr int kOpenConnectFailed = -3;
  static constexpr int kOpenListenFailed = -4;

  // The parsed form of an address text.
  struct Address {
    std::array<char, kHostCapacity + 1> host{};  // empty means this machine
    std::uint32_t spare = 0;
    std::int32_t socket_type = 1;  // stream
    std::int32_t protocol = 6;     // TCP
    std::int32_t backlog = 1;      // listen queue length and the medium's connection slots
    std::uint16_t port = 0;
    char direction = kNeither;

    bool operator==(const Address&) const = default;
  };

  // Which end of a connection AddressText names.
  enum class End { kLocal, kPeer };

  // Linux needs no start-up of its socket library; the operations stay so
  // that every user starts and stops the library the same way. Returns 0.
  static int Startup();
  static int Cleanup();

  // Parses text into record (a null record parses into a scratch record, so
  // the call only checks the text). Returns 0 for a well-formed text. A text
  // that breaks the grammar returns -1 and still leaves a definite record:
  // a host longer than 256 characters is cut at 256, and a field that is not
  // a plain decimal number in its range (a port above 65535, a sign, a
  // letter) or a field after the third keeps its default. A null text
  // parses as an empty one.
  static int ParseAddress(const char* text, Address* record);

  // Writes record as an address text: the direction (if any), the host, ":"
  // and the port, then ";" with each of socket type, protocol and backlog.
  // Returns the size the text needs, its length plus 1, which is all it
  // does when text is null. When size is smaller than that, text receives
  // an empty text (if size allows) rather than a cut address.
  static std::size_t FormatAddress(const Address& record, char* text, std::size_t size);

  // Opens a socket from record; returns the socket or one of the kOpen codes.
  // An empty host stands for 127.0.0.1. A listening socket is bound with
  // SO_REUSEADDR, so a port can be listened on again at once after its last
  // listener closed. Every failure closes the socket it made; LastError()
  // then tells why.
  static int Open(const Address& record);
  // Parses text and opens it; a null or malformed text returns kOpenNoAddress.
  static int Open(const char* text);

  // Fills out with an IPv4 address: the given host address (null: any) and
  // port, both in network byte order. Returns 16, the size of the address,
  // or -1 when out is null.
  static int MakeAddress(sockaddr_in* out, const in_addr* host, std::uint16_t port);

  // The first IPv4 address of host, as a socket opened from it would use.
  // Returns false when the name does not resolve (names in the reserved
  // domain "invalid" are refused without asking a name server).
  static bool ResolveHost(const std::string& host, in_addr* address);

  // Waits until socket is readable (a closed or failed connection counts as
  // readable, since a read then returns at once) or the time has passed.
  // Returns the count of ready sockets (1), 0 on time-out, -1 on failure,
  // including a socket that is not open. A negative time does not wait.
  static int WaitReadable(int socket, double seconds);

  // Writes the IPv4 address of the socket's own end or of its peer as
  // "%d.%d.%d.%d". Returns 0; -1 when there is no output or it cannot hold
  // the whole text (16 characters are always enough); -2 when the address
  // cannot be read (not an IPv4 socket, no peer).
  static int AddressText(char* output, std::size_t size, int socket, End end);

  // Closes socket; returns 0 or -1 as close does.
  static int Close(int socket);

  // The error code (errno) of the calling thread's last failed operation.
  static int LastError();
};
