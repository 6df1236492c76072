/*
 * Gives a link over message queues through an interface that the link's creator registers in
 * SettingsAddresses under the key at position 132 of the settings. The constructor creates the
 * medium's own queue, and the destructor removes it only if that creation succeeded. Each write
 * sends one message to the queue its destination names. Reads pass a message straight into the
 * caller's buffer when it fits; a longer one is taken whole into held_ and handed over across
 * later reads. Codes go to a per-thread record, so the send and receive threads each see their
 * own.
 */
#include "CommLibrary/Mediums/IPCMedium.h"

#include <algorithm>
#include <cstring>

#include "CommLibrary/LinkSettings.h"
#include "platform/ipcq/Ipcq.h"

IPCMedium::IPCMedium(std::span<const std::uint8_t> settings) {
  InternalError& error = Error();
  // A null address means nothing is registered under the key; interface_ then stays null, which is
  // what makes every later write and read answer 2.
  const void* address = SettingsAddresses::Find(LinkSettings::ReadU32(settings, kInterfaceKey));
  if (address == nullptr) {
    CALVEX_SET_ERROR(error, kNoSettings);
    return;
  }
  // The creator of the link registered the interface for the medium to use.
  interface_ = const_cast<IPCInterface*>(static_cast<const IPCInterface*>(address));
  own_name_ = LinkSettings::ReadText(settings, kOwnQueueName, kOwnQueueNameWidth);
  const std::uint32_t parameter = LinkSettings::ReadU32(settings, kQueueParameter);
  // On failure own_queue_made_ stays false, so the destructor cannot remove a queue of the same
  // name that another medium made.
  if (interface_->CreateQueue(own_name_.c_str(), parameter) == 0) {
    CALVEX_CHAIN_ERROR(error, interface_->Error());
    return;
  }
  own_queue_made_ = true;
  CALVEX_SET_ERROR(error, kDone);
}

IPCMedium::~IPCMedium() {
  if (own_queue_made_) {
    interface_->RemoveQueue(own_name_.c_str());
  }
}

// Each thread gets its own record, so a write's code on the send thread never overwrites a read's
// code on the receive thread.
InternalError& IPCMedium::Error() {
  return errors_.ForThisThread();
}

// Open, is open, close and control all share this answer: result 0 with code 42.
int IPCMedium::Unsupported() {
  CALVEX_SET_ERROR(Error(), kUnsupported);
  return 0;
}

int IPCMedium::Open(std::span<const std::uint8_t> /*settings*/) {
  return Unsupported();
}

std::uint32_t IPCMedium::IsOpen() {
  return static_cast<std::uint32_t>(Unsupported());
}

int IPCMedium::Close() {
  return Unsupported();
}

int IPCMedium::Control(MediumControl& /*request*/) {
  return Unsupported();
}

int IPCMedium::Write(const std::uint8_t* bytes, std::uint32_t length, const char* destination) {
  InternalError& error = Error();
  if (interface_ == nullptr || destination == nullptr || destination[0] == '\0' ||
      (bytes == nullptr && length > 0)) {
    CALVEX_SET_ERROR(error, kNoSettings);
    return 0;
  }
  // A message of no bytes is never sent, so the reader never sees an empty one from this side.
  if (length == 0) {
    CALVEX_SET_ERROR(error, kDone);
    return 1;
  }
  if (interface_->Send(destination, bytes, length) == 0) {
    CALVEX_CHAIN_ERROR(error, interface_->Error());
    return 0;
  }
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

int IPCMedium::Read(std::uint8_t* buffer, std::uint32_t& length) {
  InternalError& error = Error();
  if (interface_ == nullptr || buffer == nullptr || length == 0) {
    CALVEX_SET_ERROR(error, kNoSettings);
    return 0;
  }
  // Leftover bytes of a long message are handed out first; a new message is received only once
  // held_begin_ has reached the end of held_.
  if (held_begin_ == held_.size()) {
    held_.clear();
    held_begin_ = 0;
    // Receive gets the caller's capacity in received and rewrites it.
    std::uint32_t received = length;
    if (interface_->Receive(own_name_.c_str(), buffer, received) != 0) {
      // A message of no bytes carries nothing to hand over.
      if (received == 0) {
        CALVEX_SET_ERROR(error, kNoData);
        return 0;
      }
      length = received;
      CALVEX_SET_ERROR(error, kDone);
      return 1;
    }
    const std::uint32_t code = interface_->Error().Code();
    if (code == platform::ipcq::kIpcqEmpty) {
      CALVEX_SET_ERROR(error, kNoData);
      return 0;
    }
    // Only "buffer too small" goes on to the second receive; received is then taken as the
    // message's full length.
    if (code != platform::ipcq::kIpcqBufferTooSmall) {
      CALVEX_CHAIN_ERROR(error, interface_->Error());
      return 0;
    }
    // The message is longer than the buffer: take it whole into the
    // medium's own buffer and hand it over in pieces.
    held_.resize(received);
    if (interface_->Receive(own_name_.c_str(), held_.data(), received) == 0) {
      held_.clear();
      CALVEX_CHAIN_ERROR(error, interface_->Error());
      return 0;
    }
    // Shrinks held_ to the bytes the second receive actually reported.
    held_.resize(received);
    if (held_.empty()) {
      CALVEX_SET_ERROR(error, kNoData);
      return 0;
    }
  }
  // With a 100-byte message and 30-byte reads, the reads hand over 30, 30, 30 and 10 bytes;
  // held_begin_ then equals 100, so the fifth read receives a new message.
  const auto count =
      static_cast<std::uint32_t>(std::min<std::size_t>(length, held_.size() - held_begin_));
  std::memcpy(buffer, held_.data() + held_begin_, count);
  held_begin_ += count;
  length = count;
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}
