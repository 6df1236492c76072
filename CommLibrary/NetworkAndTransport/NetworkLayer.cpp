#include "CommLibrary/NetworkAndTransport/NetworkLayer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "CommLibrary/LinkSettings.h"
#include "CommLibrary/Mediums/MediumFactory.h"

namespace {

constexpr std::size_t kMutexNameWidth = 64;

}  // namespace

NetworkLayer::NetworkLayer(const LinkSettings& settings) {
  Build(settings, nullptr, true);
}

NetworkLayer::NetworkLayer(const LinkSettings& settings, std::unique_ptr<PhysicalMedium> medium) {
  Build(settings, std::move(medium), false);
}

NetworkLayer::~NetworkLayer() {
  medium_mutex_.reset();
  receive_message_.reset();
  send_message_.reset();
  fifo_.reset();
  medium_.reset();
  scratch_.reset();
}

void NetworkLayer::Build(const LinkSettings& settings, std::unique_ptr<PhysicalMedium> medium,
                         bool make_medium) {
  InternalError& error = errors_.ForThisThread();
  format_ = settings.U8(LinkSettings::kFormat);
  medium_kind_ = settings.U8(LinkSettings::kMediumKind);

  receive_message_ = FormattedMessage::Create(settings);
  send_message_ = FormattedMessage::Create(settings);
  if (receive_message_ == nullptr || send_message_ == nullptr) {
    CALVEX_SET_ERROR(error, kUnknownSetting);
    return;
  }
  // A message that could not take its settings (a delimiter of more than
  // 10 bytes) would never find a message in the bytes received.
  if (receive_message_->Error().Code() != 0) {
    CALVEX_CHAIN_ERROR(error, receive_message_->Error());
    return;
  }

  // Room for two messages of the longest kind, computed wide so that a
  // large maximum cannot wrap round to a tiny buffer.
  buffer_size_ = 2u * receive_message_->MaximumLength();
  if (buffer_size_ == 0) {
    CALVEX_SET_ERROR(error, kUnknownSetting);
    return;
  }
  scratch_ = std::make_unique<std::uint8_t[]>(buffer_size_);
  fifo_ = std::make_unique<CircularFifo>(buffer_size_);
  if (fifo_->Error().Code() != 0) {
    CALVEX_CHAIN_ERROR(error, fifo_->Error());
    return;
  }

  if (medium_kind_ > kUsbMedium) {
    CALVEX_SET_ERROR(error, kUnknownSetting);
    return;
  }
  medium_ = make_medium ? CreateMedium(medium_kind_, settings) : std::move(medium);
  if (medium_ == nullptr) {
    CALVEX_SET_ERROR(error, kUnknownSetting);
    return;
  }

  if (settings.U32(LinkSettings::kUseMediumMutex) != 0) {
    medium_mutex_ = std::make_unique<UniSemaphore>(
        settings.Text(LinkSettings::kMediumMutexName, kMutexNameWidth));
    if (!medium_mutex_->IsCreated()) {
      medium_mutex_.reset();
      CALVEX_SET_ERROR(error, kMutexFailed);
      return;
    }
  }
  CALVEX_SET_ERROR(error, 0);
}

InternalError& NetworkLayer::Error() {
  return errors_.ForThisThread();
}

int NetworkLayer::Unsupported(std::uintptr_t /*argument*/) {
  CALVEX_SET_ERROR(errors_.ForThisThread(), kUnsupported);
  return 0;
}

bool NetworkLayer::LockMedium(InternalError& error) {
  if (medium_mutex_ == nullptr) {
    return true;
  }
  const std::uint32_t result = medium_mutex_->Lock(UniSemaphore::kInfinite);
  // An abandoned mutex is held all the same; the medium has no state that
  // a holder that ended could have left half changed.
  if (result == UniSemaphore::kAcquired || result == UniSemaphore::kAbandoned) {
    return true;
  }
  CALVEX_SET_EXTERNAL_ERROR(error, result);
  return false;
}

void NetworkLayer::UnlockMedium() {
  if (medium_mutex_ != nullptr) {
    medium_mutex_->Unlock();
  }
}

int NetworkLayer::Send(const std::uint8_t* bytes, std::uint32_t length) {
  InternalError& error = errors_.ForThisThread();
  if (send_message_ == nullptr) {
    CALVEX_SET_ERROR(error, kUnknownSetting);
    return 0;
  }
  std::uint32_t consumed = length;
  if (send_message_->Parse(bytes, consumed) == 0) {
    CALVEX_CHAIN_ERROR(error, send_message_->Error());
    return 0;
  }
  return SendMessage(*send_message_);
}

int NetworkLayer::SendMessage(FormattedMessage& message) {
  InternalError& error = errors_.ForThisThread();
  if (medium_ == nullptr) {
    CALVEX_SET_ERROR(error, kUnknownSetting);
    return 0;
  }
  std::uint16_t length = 0;
  const std::uint8_t* form = message.Serialize(length);
  if (form == nullptr) {
    CALVEX_CHAIN_ERROR(error, message.Error());
    return 0;
  }
  // The destination field is bytes, not a terminated text: the medium gets
  // a terminated copy. The delimited format has no destination.
  std::array<char, 33> destination{};
  const char* to = nullptr;
  if (message.Format() == FormattedMessage::kPacketized) {
    std::uint32_t field_length = 0;
    const std::uint8_t* field =
        message.GetField(FormattedMessage::kDestinationAddress, field_length);
    if (field != nullptr && field_length > 0) {
      const std::size_t n = std::min<std::size_t>(field_length, destination.size() - 1);
      std::memcpy(destination.data(), field, n);
      to = destination.data();
    }
  }
  if (!LockMedium(error)) {
    return 0;
  }
  const int written = medium_->Write(form, length, to);
  if (written == 0) {
    CALVEX_CHAIN_ERROR(error, medium_->Error());
  }
  UnlockMedium();
  return written == 0 ? 0 : 1;
}

FormattedMessage* NetworkLayer::Receive() {
  if (receive_message_ == nullptr) {
    CALVEX_SET_ERROR(errors_.ForThisThread(), kUnknownSetting);
    return nullptr;
  }
  return ReceiveMessage(*receive_message_) != 0 ? receive_message_.get() : nullptr;
}

NetworkLayer::ReadResult NetworkLayer::ReadMedium(std::uint32_t& length, InternalError& error) {
  std::uint32_t room = 0;
  {
    std::lock_guard<std::mutex> lock(fifo_mutex_);
    room = std::min(buffer_size_, fifo_->FreeSpace());
  }
  if (!LockMedium(error)) {
    return ReadResult::kFailed;
  }
  length = room;
  const int read = medium_->Read(scratch_.get(), length);
  // "No data now" is the common answer of an idle link: it is recorded once
  // when the receive call ends, not formatted on every read.
  ReadResult result = ReadResult::kBytes;
  if (read == 0) {
    result = medium_->Error().Code() == PhysicalMedium::kNoData ? ReadResult::kNoData
                                                                : ReadResult::kFailed;
    if (result == ReadResult::kFailed) {
      CALVEX_CHAIN_ERROR(error, medium_->Error());
    }
  }
  UnlockMedium();
  // A medium that answers success without bytes has nothing now.
  if (result == ReadResult::kBytes && length == 0) {
    result = ReadResult::kNoData;
  }
  length = std::min(length, room);
  return result;
}

int NetworkLayer::ReceiveMessage(FormattedMessage& message) {
  InternalError& error = errors_.ForThisThread();
  if (medium_ == nullptr || fifo_ == nullptr) {
    CALVEX_SET_ERROR(error, kUnknownSetting);
    return 0;
  }
  // A message already waiting in the fifo (the second of two that came in
  // one read) is delivered without reading the medium.
  if (Extract(message, error)) {
    return Finish(message);
  }
  bool got_bytes = false;
  std::uint32_t empty_reads = 0;
  for (;;) {
    std::uint32_t length = 0;
    const ReadResult result = ReadMedium(length, error);
    if (result == ReadResult::kFailed) {
      return 0;
    }
    if (result == ReadResult::kNoData) {
      bool go_on = false;
      if (medium_kind_ == kUsbMedium) {
        // The medium knows whether a reply is still expected. The count of
        // empty reads bounds the wait for one that never comes.
        MediumControl ask;
        ask.code = kUsbAskReplyExpected;
        go_on = medium_->Control(ask) != 0 && ask.code != 0;
      } else {
        go_on = got_bytes;
      }
      if (!go_on || ++empty_reads >= kEmptyReadLimit) {
        if (got_bytes && empty_reads >= kEmptyReadLimit) {
          EndGarbageLineAtSilence();
        }
        CALVEX_SET_ERROR(error, kNoMessage);
        return 0;
      }
      continue;
    }
    got_bytes = true;
    empty_reads = 0;
    {
      std::lock_guard<std::mutex> lock(fifo_mutex_);
      if (fifo_->Write(scratch_.get(), length) == 0) {
        CALVEX_CHAIN_ERROR(error, fifo_->Error());
        return 0;
      }
    }
    if (Extract(message, error)) {
      return Finish(message);
    }
  }
}

bool NetworkLayer::Extract(FormattedMessage& message, InternalError& error) {
  std::lock_guard<std::mutex> lock(fifo_mutex_);
  for (;;) {
    const std::uint32_t used = std::min(fifo_->Used(), buffer_size_);
    if (used == 0) {
      return false;
    }
    if (fifo_->Peek(scratch_.get(), used) == 0) {
      CALVEX_CHAIN_ERROR(error, fifo_->Error());
      return false;
    }
    if (!in_overlong_) {
      std::uint32_t consumed = used;
      if (message.Parse(scratch_.get(), consumed) != 0) {
        fifo_->Skip(std::min(consumed, used));
        return true;
      }
    }
    // Nothing parses. Bytes that can never be part of a whole message go,
    // so that the fifo never jams and the next message gets through.
    std::uint32_t unusable = message.UnusableLength(scratch_.get(), used, in_overlong_);
    if (unusable == 0) {
      if (fifo_->FreeSpace() > 0) {
        return false;
      }
      // A full fifo that the format cannot sort out loses its older half.
      unusable = std::max(1u, used / 2);
    }
    fifo_->Skip(std::min(unusable, used));
  }
}

void NetworkLayer::EndGarbageLineAtSilence() {
  // The line fell silent in the middle of bytes already known to be too long
  // for a message. Whatever comes after the silence is a new line: without
  // this, a reply that follows line noise would be taken for the noise's
  // continuation and lost with it.
  std::lock_guard<std::mutex> lock(fifo_mutex_);
  if (in_overlong_) {
    fifo_->Reset();
    in_overlong_ = false;
  }
}

int NetworkLayer::Finish(FormattedMessage& message) {
  if (medium_kind_ == kSocketMedium && format_ == FormattedMessage::kPacketized) {
    std::array<char, kPeerAddressSize> peer{};
    MediumControl ask;
    ask.code = kSocketAskPeerAddress;
    ask.answer = peer.data();
    ask.answer_size = kPeerAddressSize;
    if (medium_->Control(ask) != 0) {
      peer.back() = '\0';
      // The address is stored with its terminating zero.
      const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(peer.data())) + 1;
      message.SetField(FormattedMessage::kSourceAddress, peer.data(), length);
    }
  } else if (medium_kind_ == kUsbMedium) {
    MediumControl done;
    done.code = kUsbReplyExpectedOff;
    medium_->Control(done);
  }
  return 1;
}

PhysicalMedium::Readiness NetworkLayer::WaitReadable(int wake_descriptor,
                                                     std::uint32_t timeout_ms) {
  if (medium_ == nullptr) {
    return PhysicalMedium::Readiness::kMaybe;
  }
  return medium_->WaitReadable(wake_descriptor, timeout_ms);
}

void NetworkLayer::Reset() {
  if (fifo_ != nullptr) {
    std::lock_guard<std::mutex> lock(fifo_mutex_);
    fifo_->Reset();
    in_overlong_ = false;
  }
  CALVEX_SET_ERROR(errors_.ForThisThread(), 0);
}

std::uint32_t NetworkLayer::HeldBytes() {
  if (fifo_ == nullptr) {
    return 0;
  }
  std::lock_guard<std::mutex> lock(fifo_mutex_);
  return fifo_->Used();
}
