#include "utilities/Sockets/NetSockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

namespace {

constexpr const char* kLocalHost = "127.0.0.1";

// Waits longer than this are cut to it; it keeps the conversion of the time
// to whole seconds well inside the range of time_t.
constexpr double kLongestWaitSeconds = 1.0e9;

// Reads a field of plain decimal digits whose value lies within [0, max].
// Signs, blanks and any other character make the field unreadable.
bool ReadNumber(std::string_view field, std::uint32_t max, std::uint32_t* value) {
  if (field.empty()) {
    return false;
  }
  std::uint32_t result = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') {
      return false;
    }
    const auto digit = static_cast<std::uint32_t>(c - '0');
    if (result > (max - digit) / 10) {
      return false;
    }
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

// Splits the field at the front of rest (up to the next ";" or the end) off
// rest, which keeps the ";" that ends the field.
std::string_view TakeField(std::string_view* rest) {
  const std::size_t end = rest->find(';');
  const std::string_view field = rest->substr(0, end);
  rest->remove_prefix(field.size());
  return field;
}

std::string_view HostOf(const NetSockets::Address& record) {
  // A record filled by hand may lack the terminator; the host never runs
  // past its capacity.
  return {record.host.data(), ::strnlen(record.host.data(), NetSockets::kHostCapacity)};
}

bool IsListedDirection(char direction) {
  return direction == NetSockets::kListen || direction == NetSockets::kConnect;
}

// Names in the reserved top-level domain "invalid" never resolve (RFC 6761),
// so they are refused here without asking a name server.
bool IsReservedInvalidName(std::string_view host) {
  if (!host.empty() && host.back() == '.') {
    host.remove_suffix(1);
  }
  constexpr std::string_view kInvalid = "invalid";
  if (host.size() < kInvalid.size()) {
    return false;
  }
  const std::string_view last = host.substr(host.size() - kInvalid.size());
  for (std::size_t i = 0; i < kInvalid.size(); ++i) {
    if ((last[i] | 0x20) != kInvalid[i]) {
      return false;
    }
  }
  return host.size() == kInvalid.size() || host[host.size() - kInvalid.size() - 1] == '.';
}

// Closes a socket that failed to open without losing the error that made it fail.
void CloseKeepingError(int socket) {
  const int error = errno;
  ::close(socket);
  errno = error;
}

// Connects socket to peer. A connect interrupted by a signal goes on in
// the background; it is waited for here so that the result is the
// connection's own.
bool Connect(int socket, const sockaddr_in& peer) {
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0) {
    return true;
  }
  if (errno != EINTR) {
    return false;
  }
  pollfd ready{socket, POLLOUT, 0};
  while (::poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  int error = 0;
  socklen_t length = sizeof(error);
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return false;
  }
  errno = error;
  return error == 0;
}

timespec MonotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// The time from now to deadline, or zero when it has passed.
timespec Remaining(const timespec& deadline) {
  const timespec now = MonotonicNow();
  timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
  if (left.tv_nsec < 0) {
    left.tv_nsec += 1000000000L;
    --left.tv_sec;
  }
  if (left.tv_sec < 0) {
    return {0, 0};
  }
  return left;
}

}  // namespace

int NetSockets::Startup() {
  return 0;
}

int NetSockets::Cleanup() {
  return 0;
}

int NetSockets::ParseAddress(const char* text, Address* record) {
  Address scratch;
  Address& out = record != nullptr ? *record : scratch;
  out = Address{};
  if (text == nullptr) {
    return 0;
  }

  bool well_formed = true;
  std::string_view rest(text);
  if (!rest.empty() && IsListedDirection(rest.front())) {
    out.direction = rest.front();
    rest.remove_prefix(1);
  }

  std::string_view host = rest.substr(0, rest.find_first_of(":;"));
  rest.remove_prefix(host.size());
  if (host.size() > kHostCapacity) {
    host = host.substr(0, kHostCapacity);
    well_formed = false;
  }
  host.copy(out.host.data(), host.size());
  out.host[host.size()] = '\0';

  if (!rest.empty() && rest.front() == ':') {
    rest.remove_prefix(1);
    const std::string_view field = TakeField(&rest);
    std::uint32_t port = 0;
    if (!field.empty()) {
      if (ReadNumber(field, std::numeric_limits<std::uint16_t>::max(), &port)) {
        out.port = static_cast<std::uint16_t>(port);
      } else {
        well_formed = false;
      }
    }
  }

  // Here rest is empty or begins with the ";" of the socket type.
  std::int32_t* const fields[] = {&out.socket_type, &out.protocol, &out.backlog};
  for (std::int32_t* const value : fields) {
    if (rest.empty()) {
      break;
    }
    rest.remove_prefix(1);
    const std::string_view field = TakeField(&rest);
    std::uint32_t number = 0;
    if (!field.empty()) {
      if (ReadNumber(field, std::numeric_limits<std::int32_t>::max(), &number)) {
        *value = static_cast<std::int32_t>(number);
      } else {
        well_formed = false;
      }
    }
  }
  if (!rest.empty()) {
    well_formed = false;  // a field after the backlog
  }
  return well_formed ? 0 : -1;
}

std::size_t NetSockets::FormatAddress(const Address& record, char* text, std::size_t size) {
  std::string formatted;
  if (IsListedDirection(record.direction)) {
    formatted += record.direction;
  }
  formatted += HostOf(record);
  formatted += ':' + std::to_string(record.port);
  formatted += ';' + std::to_string(record.socket_type);
  formatted += ';' + std::to_string(record.protocol);
  formatted += ';' + std::to_string(record.backlog);

  const std::size_t needed = formatted.size() + 1;
  if (text != nullptr) {
    if (size >= needed) {
      std::memcpy(text, formatted.c_str(), needed);
    } else if (size > 0) {
      text[0] = '\0';
    }
  }
  return needed;
}

int NetSockets::Open(const Address& record) {
  std::string host(HostOf(record));
  if (host.empty()) {
    host = kLocalHost;
  }
  in_addr host_address{};
  if (!ResolveHost(host, &host_address)) {
    // Name look-ups do not set errno; this one stands for "no such host".
    errno = EHOSTUNREACH;
    return kOpenNoAddress;
  }

  const int socket = ::socket(AF_INET, record.socket_type | SOCK_CLOEXEC, record.protocol);
  if (socket < 0) {
    return kOpenNoAddress;
  }

  if (record.direction == kListen) {
    // A listener that closes leaves its port in TIME_WAIT; without this a
    // new listener on the same port would be refused for a minute or more.
    const int on = 1;
    if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
      CloseKeepingError(socket);
      return kOpenBindFailed;
    }
  }

  sockaddr_in local{};
  if (record.direction == kConnect) {
    MakeAddress(&local, nullptr, 0);
  } else {
    MakeAddress(&local, &host_address, record.port);
  }
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
    CloseKeepingError(socket);
    return kOpenBindFailed;
  }

  if (record.direction == kConnect) {
    sockaddr_in peer{};
    MakeAddress(&peer, &host_address, record.port);
    if (!Connect(socket, peer)) {
      CloseKeepingError(socket);
      return kOpenConnectFailed;
    }
  } else if (record.direction == kListen) {
    if (::listen(socket, record.backlog) != 0) {
      CloseKeepingError(socket);
      return kOpenListenFailed;
    }
  }
  return socket;
}

int NetSockets::Open(const char* text) {
  if (text == nullptr) {
    return kOpenNoAddress;
  }
  Address record;
  if (ParseAddress(text, &record) != 0) {
    errno = EINVAL;
    return kOpenNoAddress;
  }
  return Open(record);
}

int NetSockets::MakeAddress(sockaddr_in* out, const in_addr* host, std::uint16_t port) {
  if (out == nullptr) {
    return -1;
  }
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  out->sin_addr.s_addr = host != nullptr ? host->s_addr : htonl(INADDR_ANY);
  return static_cast<int>(sizeof(sockaddr_in));
}

int NetSockets::WaitReadable(int socket, double seconds) {
  if (socket < 0) {
    errno = EBADF;
    return -1;
  }
  // The negated test also sends a NaN to no wait.
  if (!(seconds > 0.0)) {
    seconds = 0.0;
  }
  if (seconds > kLongestWaitSeconds) {
    seconds = kLongestWaitSeconds;
  }
  const auto whole_seconds = static_cast<time_t>(seconds);
  const auto nanoseconds = static_cast<long>((seconds - static_cast<double>(whole_seconds)) * 1e9);
  timespec deadline = MonotonicNow();
  deadline.tv_sec += whole_seconds;
  deadline.tv_nsec += nanoseconds;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }

  pollfd ready{socket, POLLIN, 0};
  for (;;) {
    const timespec left = Remaining(deadline);
    const int count = ::ppoll(&ready, 1, &left, nullptr);
    if (count < 0) {
      if (errno == EINTR) {
        continue;  // a signal is no reason to stop waiting early
      }
      return -1;
    }
    if (count > 0 && (ready.revents & POLLNVAL) != 0) {
      errno = EBADF;
      return -1;
    }
    return count;
  }
}

int NetSockets::AddressText(char* output, std::size_t size, int socket, End end) {
  if (output == nullptr || size == 0) {
    return -1;
  }
  output[0] = '\0';
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  const int result = end == End::kLocal ? ::getsockname(socket, generic, &length)
                                        : ::getpeername(socket, generic, &length);
  if (result != 0 || address.ss_family != AF_INET) {
    return -2;
  }
  sockaddr_in ipv4{};
  std::memcpy(&ipv4, &address, sizeof(ipv4));
  unsigned char bytes[4];
  std::memcpy(bytes, &ipv4.sin_addr, sizeof(bytes));
  char text[16];
  const int length_written =
      std::snprintf(text, sizeof(text), "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  if (length_written < 0 || static_cast<std::size_t>(length_written) >= size) {
    return -1;
  }
  std::memcpy(output, text, static_cast<std::size_t>(length_written) + 1);
  return 0;
}

int NetSockets::Close(int socket) {
  return ::close(socket);
}

int NetSockets::LastError() {
  return errno;
}

bool NetSockets::ResolveHost(const std::string& host, in_addr* address) {
  if (address == nullptr || IsReservedInvalidName(host)) {
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return false;
  }
  bool resolved = false;
  if (found->ai_family == AF_INET && found->ai_addr != nullptr &&
      found->ai_addrlen >= sizeof(sockaddr_in)) {
    sockaddr_in first{};
    std::memcpy(&first, found->ai_addr, sizeof(first));
    *address = first.sin_addr;
    resolved = true;
  }
  ::freeaddrinfo(found);
  return resolved;
}
