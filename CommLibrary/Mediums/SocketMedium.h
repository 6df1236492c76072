#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "CommLibrary/Mediums/PhysicalMedium.h"
#include "CommLibrary/Mediums/ThreadErrorRecords.h"
#include "utilities/OSWrappers/UniThread.h"
#include "utilities/Sockets/NetSockets.h"

// A TCP (or UDP) socket as a medium, opened from the address text of
// NetSockets at position 0 of the medium's settings:
// - connecting (">"): one connection to the peer; a write for another
//   destination host reconnects to that host on the same port;
// - listening ("<"): backlog connection slots (0 counts as 1), filled by an
//   accept thread that looks for a waiting client every 50 ms; reads take
//   turns over the slots, writes go to the slot whose peer is the
//   destination;
// - neither: a plain bound socket.
//
// The slots and sockets are shared by the transport's two threads and the
// accept thread; every use of them is made under the medium's lock. Sends
// never raise SIGPIPE.
class SocketMedium : public PhysicalMedium {
 public:
  // Codes.
  static constexpr std::uint32_t kDone = 0;
  static constexpr std::uint32_t kNoArgument = 2;
  static constexpr std::uint32_t kUnsupportedRequest = 42;
  static constexpr std::uint32_t kOpenedTwice = 69;
  static constexpr std::uint32_t kNotOpen = 70;
  static constexpr std::uint32_t kPeerClosed = 71;
  // No connection for the destination: no slot's peer is the destination,
  // or the destination host cannot be resolved.
  static constexpr std::uint32_t kNoConnection = 72;

  // Control requests: a terminated address text "%d.%d.%d.%d" goes into the
  // request's answer area.
  static constexpr std::uint8_t kLocalAddress = 1;  // of the main socket
  static constexpr std::uint8_t kPeerAddress = 2;   // of the connection read last

  static constexpr std::size_t kAddressWidth = 132;
  static constexpr std::uint32_t kAcceptPeriodMs = 50;
  // A send fails when the peer takes nothing for this long.
  static constexpr std::uint32_t kLongestSendStallMs = 1000;
  // More slots than a listen queue can hold are never used.
  static constexpr std::int32_t kMostSlots = 4096;

  // Starts the sockets library and opens the address.
  explicit SocketMedium(std::span<const std::uint8_t> settings);
  // Closes everything and stops the sockets library.
  ~SocketMedium() override;

  int Open(std::span<const std::uint8_t> settings) override;
  std::uint32_t IsOpen() override;
  int Close() override;
  InternalError& Error() override;
  // destination: a host name or address, or nullptr (or an empty text)
  // for the connected peer, or any connected client when listening.
  int Write(const std::uint8_t* bytes, std::uint32_t length, const char* destination) override;
  int Read(std::uint8_t* buffer, std::uint32_t& length) override;
  int Control(MediumControl& request) override;
  // Waits with poll() on the connected socket, or on every filled slot of a
  // listening one. A change of the sockets during the wait (a client
  // accepted, a reconnect, a close) restarts it over the new set, so a
  // client accepted during the wait is heard at once. kMaybe when nothing
  // is open to wait on or the poll fails.
  Readiness WaitReadable(int wake_descriptor, std::uint32_t timeout_ms) override;

 private:
  static void AcceptRoutine(const UniThread::StartRecord& start);
  // Takes one waiting client into the first free slot, if there is one.
  void AcceptPass();
  // Asks the accept thread to stop and waits for it; called without the lock.
  void StopAcceptThread();
  // Closes the main socket and every slot; the caller holds the lock.
  void CloseSocketsLocked();
  // Tells a wait for bytes that the set of sockets changed.
  void NoteSocketsChanged();
  bool Listening() const { return address_.direction == NetSockets::kListen; }
  // Reads once from socket without waiting: 1 with length set; 0 with 41
  // (nothing there), 71 (the peer closed) or an external code recorded.
  int ReadOne(int socket, std::uint8_t* buffer, std::uint32_t& length, InternalError& error);

  std::mutex mutex_;  // guards the sockets, the slots and opened
  int main_socket_ = -1;
  NetSockets::Address address_;
  std::uint32_t current_ = 0;
  std::vector<int> connections_;  // -1 = free
  std::unique_ptr<UniThread> accept_thread_;

  // The accept thread's pause, which a close cuts short.
  std::mutex accept_mutex_;
  std::condition_variable accept_wake_;
  bool accept_stop_ = false;

  bool library_started_ = false;
  ThreadErrorRecords errors_;
  // An eventfd written whenever the sockets change; -1 when none could be
  // made, and then a wait answers kMaybe.
  int changed_descriptor_ = -1;
};
