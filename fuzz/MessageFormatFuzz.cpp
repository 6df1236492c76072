// Parses arbitrary received bytes with both message formats, and feeds them
// to the network layer in arbitrary chunks over a medium that plays them
// back. Whatever parses must be a message that can be sent again: built
// afresh from its fields, it serializes and parses back to the same fields.
// Any disagreement aborts.
//
// Input: byte 0 chooses the delimiter length (0 to 3) and byte 1 the
// maximum length of the delimited format; the delimiter bytes follow. Byte
// 2 on seeds the chunk sizes of the network layer's reads. Every format
// parses the whole input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "CommLibrary/LinkSettings.h"
#include "CommLibrary/MessageFormats/ByteSearch.h"
#include "CommLibrary/MessageFormats/DelimitedMessage.h"
#include "CommLibrary/MessageFormats/PacketizedMessage.h"
#include "CommLibrary/NetworkAndTransport/NetworkLayer.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

using Bytes = std::vector<std::uint8_t>;

Bytes Field(FormattedMessage& message, std::uint32_t id) {
  std::uint32_t length = 0;
  const std::uint8_t* bytes = message.GetField(id, length);
  Check(bytes != nullptr);
  return Bytes(bytes, bytes + length);
}

Bytes Serialized(FormattedMessage& message) {
  std::uint16_t length = 0;
  const std::uint8_t* form = message.Serialize(length);
  Check(form != nullptr);
  return Bytes(form, form + length);
}

MessageTypeEntry* TypeTable() {
  static MessageTypeEntry table[4] = {};
  return table;
}
constexpr std::uint16_t kTypeRows = 4;

constexpr std::uint32_t kPacketFields[] = {
    FormattedMessage::kMessageType,        FormattedMessage::kHeaderWordA,
    FormattedMessage::kHeaderWordB,        FormattedMessage::kSourceAddress,
    FormattedMessage::kDestinationAddress, FormattedMessage::kBody};

// A received packet, rebuilt from its fields, serializes and parses back
// to the same fields.
void CheckPacketRoundTrip(PacketizedMessage& received) {
  Check(Field(received, FormattedMessage::kSourceAddress).size() <=
        PacketizedMessage::kReceivedAddressLimit);
  Check(Field(received, FormattedMessage::kBody).size() <= PacketizedMessage::kBodyCapacity);
  PacketizedMessage rebuilt(TypeTable(), kTypeRows);
  for (std::uint32_t id : kPacketFields) {
    const Bytes value = Field(received, id);
    if (!value.empty()) {
      Check(rebuilt.SetField(id, value.data(), static_cast<std::uint32_t>(value.size())) == 1);
    }
  }
  const Bytes packet = Serialized(rebuilt);
  PacketizedMessage reread(TypeTable(), kTypeRows);
  std::uint32_t length = static_cast<std::uint32_t>(packet.size());
  Check(reread.Parse(packet.data(), length) == 1);
  Check(length == packet.size());
  for (std::uint32_t id : kPacketFields) {
    Check(Field(reread, id) == Field(received, id));
  }
}

// A received delimited body holds no delimiter and fits; set again, it
// serializes and parses back to itself.
void CheckDelimitedRoundTrip(DelimitedMessage& received, const Bytes& delimiter,
                             std::uint16_t maximum) {
  Bytes body = Field(received, FormattedMessage::kBody);
  Check(body.size() <= DelimitedMessage::kBodyCapacity);
  Check(body.size() + delimiter.size() <= maximum);
  Check(byte_search::Find(body.data(), 0, static_cast<std::uint32_t>(body.size()), delimiter.data(),
                          static_cast<std::uint32_t>(delimiter.size())) == byte_search::kNotFound);
  DelimitedMessage rebuilt(maximum, delimiter.data(), static_cast<std::uint32_t>(delimiter.size()));
  Check(rebuilt.SetField(FormattedMessage::kBody, body.data(),
                         static_cast<std::uint32_t>(body.size())) == 1);
  if (!body.empty() && body.back() == 0) {
    // Stored without its last zero byte, the body is another message, whose
    // end may now run into the delimiter: only the storing is checked.
    body.pop_back();
    Check(Field(rebuilt, FormattedMessage::kBody) == body);
    return;
  }
  Check(Field(rebuilt, FormattedMessage::kBody) == body);
  if (body.empty()) {
    return;  // an empty body cannot be sent
  }
  Bytes form = Serialized(rebuilt);
  DelimitedMessage reread(maximum, delimiter.data(), static_cast<std::uint32_t>(delimiter.size()));
  std::uint32_t length = static_cast<std::uint32_t>(form.size());
  Check(reread.Parse(form.data(), length) == 1);
  Check(length == form.size());
  Check(Field(reread, FormattedMessage::kBody) == body);
}

// Hands out the input in chunks whose sizes come from a seed, then nothing.
class PlaybackMedium : public PhysicalMedium {
 public:
  PlaybackMedium(const std::uint8_t* data, std::size_t size, std::uint32_t seed)
      : data_(data), size_(size), seed_(seed) {}

  int Open(std::span<const std::uint8_t> /*settings*/) override { return 1; }
  std::uint32_t IsOpen() override { return 1; }
  int Close() override { return 1; }
  int Write(const std::uint8_t* /*bytes*/, std::uint32_t /*length*/,
            const char* /*destination*/) override {
    return 1;
  }
  int Read(std::uint8_t* buffer, std::uint32_t& length) override {
    seed_ = seed_ * 1103515245u + 12345u;
    if (position_ >= size_ || (seed_ >> 16) % 8 == 0) {
      if (error_.Code() != kNoData) {
        CALVEX_SET_ERROR(error_, kNoData);
      }
      return 0;
    }
    const std::size_t chunk = 1 + (seed_ >> 8) % 300;
    const std::size_t n = std::min({chunk, static_cast<std::size_t>(length), size_ - position_});
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    length = static_cast<std::uint32_t>(n);
    return 1;
  }
  int Control(MediumControl& request) override {
    if (request.answer != nullptr && request.answer_size > 0) {
      request.answer[0] = '\0';
    }
    return 1;
  }
  bool Exhausted() const { return position_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  std::uint32_t seed_;
};

void ReceiveAll(const LinkSettings& settings, const std::uint8_t* data, std::size_t size,
                std::uint32_t seed, const Bytes& delimiter, std::uint16_t maximum) {
  auto medium = std::make_unique<PlaybackMedium>(data, size, seed);
  PlaybackMedium* playback = medium.get();
  NetworkLayer layer(settings, std::move(medium));
  if (layer.Error().Code() != 0) {
    return;
  }
  // Each call either delivers a message (at least one byte taken) or reads
  // the medium at least once, so this ends; the bound catches a layer that
  // delivers without consuming.
  std::size_t calls = 0;
  const std::size_t most_calls = 16 * size + 1000;
  int silent_calls = 0;
  while (silent_calls < 3) {
    Check(++calls <= most_calls);
    FormattedMessage* message = layer.Receive();
    if (message == nullptr) {
      Check(layer.Error().Code() == NetworkLayer::kNoMessage);
      silent_calls += playback->Exhausted() ? 1 : 0;
      continue;
    }
    Check(layer.HeldBytes() <= layer.BufferSize());
    if (auto* packet = dynamic_cast<PacketizedMessage*>(message)) {
      CheckPacketRoundTrip(*packet);
    } else if (auto* text = dynamic_cast<DelimitedMessage*>(message)) {
      CheckDelimitedRoundTrip(*text, delimiter, maximum);
    }
  }
}

}  // namespace

// Which part a target exercises: the delimited parse, the packet parse or
// the network layer's reception; one build of this file per part.
enum class Part { kDelimitedParse = 1, kPacketParse = 2, kReception = 3 };
constexpr Part kPart = static_cast<Part>(CALVEX_FUZZ_PART);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::uint32_t delimiter_length =
      std::min<std::uint32_t>(data[0] % 4, static_cast<std::uint32_t>(size - 2));
  // Maximum lengths from 2 to 510, most often the front end's 256.
  const std::uint16_t maximum =
      data[1] < 128 ? 256 : static_cast<std::uint16_t>(2 * (data[1] - 127) * 2 - 2);
  const Bytes delimiter(data + 2, data + 2 + delimiter_length);
  const std::uint32_t seed = size > 2 ? data[2] : 0;
  const auto length = static_cast<std::uint32_t>(size);

  if constexpr (kPart == Part::kDelimitedParse) {
    DelimitedMessage text(maximum, delimiter.data(), delimiter_length);
    std::uint32_t consumed = length;
    if (text.Parse(data, consumed) == 1) {
      Check(consumed <= length);
      CheckDelimitedRoundTrip(text, delimiter, maximum);
    }
    return 0;
  }
  if constexpr (kPart == Part::kPacketParse) {
    PacketizedMessage packet(TypeTable(), kTypeRows);
    std::uint32_t consumed = length;
    if (packet.Parse(data, consumed) == 1) {
      Check(consumed <= length);
      CheckPacketRoundTrip(packet);
    }
    return 0;
  }

  static const std::uint32_t table_key = SettingsAddresses::Register(TypeTable());
  LinkSettings packets;
  packets.SetU8(LinkSettings::kFormat, FormattedMessage::kPacketized);
  packets.SetU32(LinkSettings::kMaximumLengthOrTypeTable, table_key);
  packets.SetU32(LinkSettings::kDelimiterOrTypeRows, kTypeRows);
  ReceiveAll(packets, data, size, seed, delimiter, maximum);

  if (delimiter_length > 0) {
    const std::uint32_t delimiter_key = SettingsAddresses::Register(delimiter.data());
    LinkSettings lines;
    lines.SetU8(LinkSettings::kFormat, FormattedMessage::kDelimited);
    lines.SetU32(LinkSettings::kMaximumLengthOrTypeTable, maximum);
    lines.SetU32(LinkSettings::kDelimiterOrTypeRows, delimiter_key);
    lines.SetU8(LinkSettings::kDelimiterLength, static_cast<std::uint8_t>(delimiter_length));
    ReceiveAll(lines, data, size, seed, delimiter, maximum);
    SettingsAddresses::Withdraw(delimiter_key);
  }
  return 0;
}
