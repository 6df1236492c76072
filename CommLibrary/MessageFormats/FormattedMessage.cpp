/*
 * Packs a message's priority and acknowledgement word into the eight-byte attribute record and
 * back, and picks the concrete message class from the settings' format byte. Subclasses call
 * AttributeBytes from their field getters and CopyCommonFrom from their copy operations.
 */
#include "CommLibrary/MessageFormats/FormattedMessage.h"

#include "CommLibrary/LinkSettings.h"
#include "CommLibrary/MessageFormats/DelimitedMessage.h"
#include "CommLibrary/MessageFormats/PacketizedMessage.h"

std::array<std::uint8_t, MessageAttributes::kSize> MessageAttributes::Encode() const {
  std::array<std::uint8_t, kSize> bytes{};
  bytes[0] = priority;
  for (std::size_t i = 0; i < 4; ++i) {
    // Example: 0x01020304 lands in bytes 4-7 as 04 03 02 01, and bytes 1-3 stay zero from the
    // value-initialised array.
    bytes[4 + i] = static_cast<std::uint8_t>(acknowledgement_required >> (8 * i));
  }
  return bytes;
}

MessageAttributes MessageAttributes::Decode(const std::uint8_t* bytes) {
  MessageAttributes attributes;
  attributes.priority = bytes[0];
  for (std::size_t i = 0; i < 4; ++i) {
    // OR-ing the bytes in works because the word starts at zero.
    attributes.acknowledgement_required |= static_cast<std::uint32_t>(bytes[4 + i]) << (8 * i);
  }
  return attributes;
}

std::unique_ptr<FormattedMessage> FormattedMessage::Create(const LinkSettings& settings) {
  switch (settings.U8(LinkSettings::kFormat)) {
    case kPacketized:
      return std::make_unique<PacketizedMessage>(settings);
    case kDelimited:
      return std::make_unique<DelimitedMessage>(settings);
    default:
      return nullptr;
  }
}

const std::uint8_t* FormattedMessage::AttributeBytes(std::uint32_t& length) {
  // The record is rebuilt on every call, so it reflects a type or priority set since the last
  // call. The returned address is a member and does not move.
  attribute_bytes_ = MessageAttributes{priority_, acknowledgement_required_}.Encode();
  length = MessageAttributes::kSize;
  return attribute_bytes_.data();
}

void FormattedMessage::CopyCommonFrom(const FormattedMessage& other) {
  priority_ = other.priority_;
  acknowledgement_required_ = other.acknowledgement_required_;
}
