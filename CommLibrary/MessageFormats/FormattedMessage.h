#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "utilities/InternalError.h"

class LinkSettings;

// The attribute record (field 10): what the transport needs to queue a
// message. Byte 0 the priority, bytes 1-3 unused, bytes 4-7 the
// acknowledgement-required word, least significant byte first. Neither
// value ever travels on the wire.
struct MessageAttributes {
  static constexpr std::uint32_t kSize = 8;

  std::uint8_t priority = 0;
  std::uint32_t acknowledgement_required = 0;

  std::array<std::uint8_t, kSize> Encode() const;
  // bytes must hold kSize bytes.
  static MessageAttributes Decode(const std::uint8_t* bytes);
};

// One logical message and its wire form. A format turns the message into the
// bytes that travel over a medium (serialize) and cuts whole messages back
// out of received bytes (parse). Operations answer 1 (or an address) for
// success and 0 (or nullptr) for failure, with the cause in Error().
//
// Fields are reached by their identifiers; only the low byte of an
// identifier counts. Numbers given to and taken from set field and get field
// are in the machine's own byte order.
class FormattedMessage {
 public:
  // The format byte of a message and of the link settings.
  static constexpr std::uint8_t kPacketized = 0;
  static constexpr std::uint8_t kDelimited = 1;

  // Field identifiers.
  static constexpr std::uint32_t kMessageType = 2;
  static constexpr std::uint32_t kHeaderWordB = 3;
  static constexpr std::uint32_t kHeaderWordA = 4;
  static constexpr std::uint32_t kSourceAddress = 5;
  static constexpr std::uint32_t kDestinationAddress = 6;
  static constexpr std::uint32_t kBody = 7;
  static constexpr std::uint32_t kSerializedForm = 9;
  static constexpr std::uint32_t kAttributes = 10;

  // Codes recorded in Error().
  static constexpr std::uint32_t kBadField = 2;
  static constexpr std::uint32_t kNoAcknowledgement = 42;
  static constexpr std::uint32_t kNotFound = 43;
  static constexpr std::uint32_t kTooLong = 44;
  static constexpr std::uint32_t kUnknownType = 45;
  static constexpr std::uint32_t kNoAddress = 46;
  static constexpr std::uint32_t kPacketTooLong = 47;
  static constexpr std::uint32_t kBadAcknowledgeFlag = 48;
  static constexpr std::uint32_t kEmptyBody = 85;
  static constexpr std::uint32_t kOverMaximum = 86;

  // A message of the format the settings name (position 12), built from
  // them; nullptr for any other format.
  static std::unique_ptr<FormattedMessage> Create(const LinkSettings& settings);

  virtual ~FormattedMessage() = default;
  FormattedMessage(const FormattedMessage&) = delete;
  FormattedMessage& operator=(const FormattedMessage&) = delete;

  // Copies length bytes from data into the field id. Clears the serialized
  // form's currency.
  virtual int SetField(std::uint32_t id, const void* data, std::uint32_t length) = 0;
  // The field's bytes and their count in length; the address stays valid
  // until the message next changes.
  virtual const std::uint8_t* GetField(std::uint32_t id, std::uint32_t& length) = 0;
  // Copies every field, the serialized form and its currency from a message
  // of the same format.
  virtual int CopyFrom(const FormattedMessage& other) = 0;
  // Resets the fields and records code 0.
  virtual void Clear() = 0;
  // The wire bytes, with their count in length.
  virtual const std::uint8_t* Serialize(std::uint16_t& length) = 0;
  // Takes the first whole message out of bytes[0, length). On success length
  // becomes the number of bytes consumed from the start of bytes, leading
  // bytes before the message included.
  virtual int Parse(const std::uint8_t* bytes, std::uint32_t& length) = 0;
  virtual std::uint16_t MaximumLength() const = 0;
  virtual std::uint16_t SerializedLength() const = 0;
  // Turns the message into the acknowledgement of itself.
  virtual int MakeAcknowledgement(std::uint8_t flag) = 0;
  virtual InternalError& Error() { return error_; }

  // For a holder of received bytes whose parse has just failed: how many of
  // the length bytes at the front can never belong to a whole message,
  // however many bytes follow, so that the holder may drop them and the next
  // whole message can get through. in_overlong says that the bytes continue
  // a message already found longer than allowed; its remaining bytes are
  // dropped too as they arrive. The call updates it.
  virtual std::uint32_t UnusableLength(const std::uint8_t* bytes, std::uint32_t length,
                                       bool& in_overlong) const = 0;

  std::uint8_t Format() const { return format_; }
  std::uint8_t Priority() const { return priority_; }
  std::uint32_t AcknowledgementRequired() const { return acknowledgement_required_; }

 protected:
  explicit FormattedMessage(std::uint8_t format) : format_(format) {}

  // The attribute record of the current priority and acknowledgement word,
  // kept so that get field can hand out its address.
  const std::uint8_t* AttributeBytes(std::uint32_t& length);
  void CopyCommonFrom(const FormattedMessage& other);

  std::uint8_t format_;
  InternalError error_;
  std::uint8_t priority_ = 0;
  std::uint32_t acknowledgement_required_ = 0;

 private:
  std::array<std::uint8_t, MessageAttributes::kSize> attribute_bytes_{};
};
