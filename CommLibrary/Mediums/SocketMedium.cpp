#include "CommLibrary/Mediums/SocketMedium.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "CommLibrary/LinkSettings.h"
#include "platform/clock/Clock.h"
#include "platform/io/DescriptorWait.h"

namespace {

bool PeerAddress(int socket, in_addr& address) {
  sockaddr_in peer{};
  socklen_t length = sizeof(peer);
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
      peer.sin_family != AF_INET) {
    return false;
  }
  address = peer.sin_addr;
  return true;
}

// Sends every byte; 0 or the errno of the failure. A peer that has gone
// away answers EPIPE instead of raising SIGPIPE. A peer that takes nothing
// for kLongestSendStallMs fails the send with ETIMEDOUT: the medium's lock
// is held meanwhile, and a send must not hold the other threads for ever.
int SendAll(int socket, const std::uint8_t* bytes, std::uint32_t length) {
  std::uint32_t done = 0;
  while (done < length) {
    const ssize_t sent = ::send(socket, bytes + done, length - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) {
      done += static_cast<std::uint32_t>(sent);
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return errno;
    }
    pollfd writable{socket, POLLOUT, 0};
    const int ready = ::poll(&writable, 1, static_cast<int>(SocketMedium::kLongestSendStallMs));
    if (ready == 0) {
      return ETIMEDOUT;
    }
    if (ready < 0 && errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

std::uint32_t AsCode(int negative_result) {
  return static_cast<std::uint32_t>(negative_result);
}

}  // namespace

SocketMedium::SocketMedium(std::span<const std::uint8_t> settings)
    : changed_descriptor_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  const int started = NetSockets::Startup();
  if (started != 0) {
    CALVEX_SET_EXTERNAL_ERROR(Error(), static_cast<std::uint32_t>(started));
    return;
  }
  library_started_ = true;
  Open(settings);
}

SocketMedium::~SocketMedium() {
  StopAcceptThread();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    CloseSocketsLocked();
  }
  if (library_started_) {
    NetSockets::Cleanup();
  }
  if (changed_descriptor_ >= 0) {
    ::close(changed_descriptor_);
  }
}

InternalError& SocketMedium::Error() {
  return errors_.ForThisThread();
}

int SocketMedium::Open(std::span<const std::uint8_t> settings) {
  InternalError& error = Error();
  std::lock_guard<std::mutex> lock(mutex_);
  if (opened_ != 0) {
    CALVEX_SET_ERROR(error, kOpenedTwice);
    return 0;
  }
  if (settings.empty()) {
    CALVEX_SET_ERROR(error, kNoArgument);
    return 0;
  }
  const std::string text(LinkSettings::ReadText(settings, 0, kAddressWidth));
  // A text that breaks the address grammar is not opened half-understood.
  if (NetSockets::ParseAddress(text.c_str(), &address_) != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, AsCode(NetSockets::kOpenNoAddress));
    return 0;
  }
  const int socket = NetSockets::Open(address_);
  if (socket < 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, AsCode(socket));
    return 0;
  }
  main_socket_ = socket;
  current_ = 0;
  connections_.clear();
  if (Listening()) {
    // The accept thread holds the lock while it accepts: a client that
    // gives up between the readiness check and the accept must not leave
    // it blocked there.
    ::fcntl(main_socket_, F_SETFL, ::fcntl(main_socket_, F_GETFL) | O_NONBLOCK);
    const std::int32_t slots = std::clamp(address_.backlog, std::int32_t{1}, kMostSlots);
    connections_.assign(static_cast<std::size_t>(slots), -1);
    {
      std::lock_guard<std::mutex> accept_lock(accept_mutex_);
      accept_stop_ = false;
    }
    accept_thread_ = std::make_unique<UniThread>(&SocketMedium::AcceptRoutine, this);
    if (accept_thread_->Running() == 0) {
      accept_thread_.reset();
      CloseSocketsLocked();
      CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(EAGAIN));
      return 0;
    }
  }
  opened_ = 1;
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

void SocketMedium::AcceptRoutine(const UniThread::StartRecord& start) {
  auto* medium = static_cast<SocketMedium*>(start.argument);
  while (start.thread->StopRequested() == 0) {
    medium->AcceptPass();
    std::unique_lock<std::mutex> lock(medium->accept_mutex_);
    platform::CurrentClock().WaitFor(lock, medium->accept_wake_, kAcceptPeriodMs,
                                     [medium] { return medium->accept_stop_; });
    if (medium->accept_stop_) {
      return;
    }
  }
}

void SocketMedium::AcceptPass() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (main_socket_ < 0 || NetSockets::WaitReadable(main_socket_, 0) <= 0) {
    return;
  }
  const auto free_slot = std::find(connections_.begin(), connections_.end(), -1);
  if (free_slot == connections_.end()) {
    return;  // the client waits in the listen queue until a slot is free
  }
  const int connection = ::accept4(main_socket_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection >= 0) {
    *free_slot = connection;
    NoteSocketsChanged();
  }
}

void SocketMedium::StopAcceptThread() {
  std::unique_ptr<UniThread> thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    thread = std::move(accept_thread_);
  }
  if (thread == nullptr) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(accept_mutex_);
    accept_stop_ = true;
  }
  accept_wake_.notify_all();
  thread->Stop();
}

void SocketMedium::CloseSocketsLocked() {
  if (main_socket_ >= 0) {
    NetSockets::Close(main_socket_);
  }
  for (int& connection : connections_) {
    if (connection >= 0) {
      NetSockets::Close(connection);
      connection = -1;
    }
  }
  connections_.clear();
  opened_ = 0;
  main_socket_ = -1;
  current_ = 0;
  NoteSocketsChanged();
}

void SocketMedium::NoteSocketsChanged() {
  if (changed_descriptor_ >= 0) {
    const std::uint64_t one = 1;
    // A full counter (never reached) would already end a wait.
    [[maybe_unused]] const ssize_t written = ::write(changed_descriptor_, &one, sizeof one);
  }
}

PhysicalMedium::Readiness SocketMedium::WaitReadable(int wake_descriptor,
                                                     std::uint32_t timeout_ms) {
  if (changed_descriptor_ < 0) {
    return Readiness::kMaybe;
  }
  using SteadyClock = std::chrono::steady_clock;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<pollfd> watched;
  for (;;) {
    // Changes noted before the sockets are looked at are already in the
    // set; one noted after ends the poll.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = ::read(changed_descriptor_, &count, sizeof count);
    watched.clear();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (opened_ == 0 || main_socket_ < 0) {
        return Readiness::kMaybe;
      }
      if (Listening()) {
        for (const int connection : connections_) {
          if (connection >= 0) {
            watched.push_back({connection, POLLIN, 0});
          }
        }
      } else {
        watched.push_back({main_socket_, POLLIN, 0});
      }
    }
    const std::size_t sockets = watched.size();
    watched.push_back({changed_descriptor_, POLLIN, 0});
    if (wake_descriptor >= 0) {
      watched.push_back({wake_descriptor, POLLIN, 0});
    }
    if (platform::io::PollUntil(watched, deadline) < 0) {
      return Readiness::kMaybe;
    }
    for (std::size_t i = 0; i < sockets; ++i) {
      if (watched[i].revents != 0) {
        return Readiness::kReadable;
      }
    }
    if (wake_descriptor >= 0 && watched.back().revents != 0) {
      return Readiness::kWoken;
    }
    if (watched[sockets].revents == 0) {
      return Readiness::kTimedOut;
    }
    // The sockets changed: wait again over the new set.
  }
}

std::uint32_t SocketMedium::IsOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_;
}

int SocketMedium::Close() {
  InternalError& error = Error();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (opened_ == 0) {
      CALVEX_SET_ERROR(error, kNotOpen);
      return 0;
    }
  }
  // The accept thread is stopped before its socket goes, so that it never
  // looks at a descriptor number that may already belong to another file.
  StopAcceptThread();
  std::lock_guard<std::mutex> lock(mutex_);
  CloseSocketsLocked();
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

int SocketMedium::Write(const std::uint8_t* bytes, std::uint32_t length, const char* destination) {
  InternalError& error = Error();
  std::lock_guard<std::mutex> lock(mutex_);
  if (opened_ == 0) {
    CALVEX_SET_ERROR(error, kNotOpen);
    return 0;
  }
  if (bytes == nullptr && length != 0) {
    CALVEX_SET_ERROR(error, kNoArgument);
    return 0;
  }
  const bool addressed = destination != nullptr && destination[0] != '\0';
  const std::string host =
      addressed ? std::string(destination, ::strnlen(destination, NetSockets::kHostCapacity))
                : std::string();
  in_addr wanted{};
  // A destination that cannot be resolved is refused before anything is
  // touched: the medium stays as it was, connection and all.
  if (addressed && !NetSockets::ResolveHost(host, &wanted)) {
    CALVEX_SET_ERROR(error, kNoConnection);
    return 0;
  }

  int target = -1;
  if (Listening()) {
    for (const int connection : connections_) {
      in_addr peer{};
      if (connection >= 0 &&
          (!addressed || (PeerAddress(connection, peer) && peer.s_addr == wanted.s_addr))) {
        target = connection;
        break;
      }
    }
    if (target < 0) {
      CALVEX_SET_ERROR(error, kNoConnection);
      return 0;
    }
  } else {
    in_addr peer{};
    if (addressed && !(PeerAddress(main_socket_, peer) && peer.s_addr == wanted.s_addr)) {
      // Another host: reconnect there on the same port and direction.
      NetSockets::Close(main_socket_);
      main_socket_ = -1;
      address_.host.fill('\0');
      host.copy(address_.host.data(), NetSockets::kHostCapacity);
      const int socket = NetSockets::Open(address_);
      if (socket < 0) {
        CALVEX_SET_EXTERNAL_ERROR(error, AsCode(socket));
        CloseSocketsLocked();
        return 0;
      }
      main_socket_ = socket;
      NoteSocketsChanged();
    }
    target = main_socket_;
  }

  const int sent = SendAll(target, bytes, length);
  if (sent != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(sent));
    return 0;
  }
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

int SocketMedium::ReadOne(int socket, std::uint8_t* buffer, std::uint32_t& length,
                          InternalError& error) {
  const int ready = NetSockets::WaitReadable(socket, 0);
  if (ready < 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(NetSockets::LastError()));
    return 0;
  }
  if (ready == 0) {
    CALVEX_SET_ERROR(error, kNoData);
    return 0;
  }
  const ssize_t got = ::recv(socket, buffer, length, MSG_DONTWAIT);
  if (got < 0) {
    if (errno == EAGAIN || errno == EINTR) {
      CALVEX_SET_ERROR(error, kNoData);
    } else {
      CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(NetSockets::LastError()));
    }
    return 0;
  }
  if (got == 0) {
    CALVEX_SET_ERROR(error, kPeerClosed);
    return 0;
  }
  length = static_cast<std::uint32_t>(got);
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

int SocketMedium::Read(std::uint8_t* buffer, std::uint32_t& length) {
  InternalError& error = Error();
  std::lock_guard<std::mutex> lock(mutex_);
  if (opened_ == 0) {
    CALVEX_SET_ERROR(error, kNotOpen);
    return 0;
  }
  if (buffer == nullptr || length == 0) {
    // Nothing can be taken into no room; a receive of 0 bytes would look
    // like a closed connection.
    CALVEX_SET_ERROR(error, buffer == nullptr && length != 0 ? kNoArgument : kNoData);
    return 0;
  }
  if (!Listening()) {
    const int result = ReadOne(main_socket_, buffer, length, error);
    if (result == 0 && error.Code() == kPeerClosed) {
      CloseSocketsLocked();
    }
    return result;
  }

  // Slots take turns: the one after the current first, the current last.
  const auto slots = static_cast<std::uint32_t>(connections_.size());
  for (std::uint32_t step = 1; step <= slots; ++step) {
    const std::uint32_t slot = (current_ + step) % slots;
    if (connections_[slot] < 0) {
      continue;
    }
    std::uint32_t got = length;
    if (ReadOne(connections_[slot], buffer, got, error) == 1) {
      current_ = slot;
      length = got;
      return 1;
    }
    if (error.Code() != kNoData) {
      // Closed by its peer, or failed (reset): the slot is freed for the
      // next client either way.
      NetSockets::Close(connections_[slot]);
      connections_[slot] = -1;
      NoteSocketsChanged();
    }
  }
  CALVEX_SET_ERROR(error, kNoData);
  return 0;
}

int SocketMedium::Control(MediumControl& request) {
  InternalError& error = Error();
  std::lock_guard<std::mutex> lock(mutex_);
  if (request.code != kLocalAddress && request.code != kPeerAddress) {
    CALVEX_SET_ERROR(error, kUnsupportedRequest);
    return 0;
  }
  if (opened_ == 0) {
    CALVEX_SET_ERROR(error, kNotOpen);
    return 0;
  }
  if (request.answer == nullptr || request.answer_size == 0) {
    CALVEX_SET_ERROR(error, kNoArgument);
    return 0;
  }
  request.answer[0] = '\0';
  int socket = main_socket_;
  NetSockets::End end = NetSockets::End::kLocal;
  if (request.code == kPeerAddress) {
    end = NetSockets::End::kPeer;
    if (Listening()) {
      socket = current_ < connections_.size() ? connections_[current_] : -1;
      if (socket < 0) {
        CALVEX_SET_ERROR(error, kNoConnection);
        return 0;
      }
    } else if (address_.direction != NetSockets::kConnect) {
      // A socket that neither listens nor connects has no peer to name.
      CALVEX_SET_ERROR(error, kUnsupportedRequest);
      return 0;
    }
  }
  errno = 0;
  const int result = NetSockets::AddressText(request.answer, request.answer_size, socket, end);
  if (result == -1) {
    CALVEX_SET_ERROR(error, kNoArgument);  // the answer area cannot hold the text
    return 0;
  }
  if (result != 0) {
    // Not connected, or not an IPv4 socket.
    const int cause = NetSockets::LastError() != 0 ? NetSockets::LastError() : ENOTCONN;
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(cause));
    return 0;
  }
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}
