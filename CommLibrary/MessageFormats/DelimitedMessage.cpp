/*
 * Keeps one delimited message as body bytes plus a cached wire form. Serialize appends the
 * delimiter to the body, and Parse cuts received bytes at the first delimiter. Setting a field
 * clears serialized_flag_, so the next Serialize rebuilds serialized_; Parse fills the body and
 * the wire form together and marks the form current. A code recorded in error_ stays until another
 * call records one or Clear resets it. When nothing parses, UnusableLength tells the holder of
 * received bytes how much to discard, carrying in_overlong from call to call.
 */
#include "CommLibrary/MessageFormats/DelimitedMessage.h"

#include <algorithm>
#include <cstring>

#include "CommLibrary/LinkSettings.h"
#include "CommLibrary/MessageFormats/ByteSearch.h"

DelimitedMessage::DelimitedMessage(std::uint16_t maximum_length, const std::uint8_t* delimiter,
                                   std::uint32_t delimiter_length)
    : FormattedMessage(kDelimited), maximum_length_(maximum_length) {
  // On refusal Clear is skipped, so kBadField stays recorded and delimiter_length_ stays 0; Find
  // never matches an empty pattern, so such a message never parses.
  if (delimiter_length > kDelimiterCapacity || (delimiter == nullptr && delimiter_length > 0)) {
    CALVEX_SET_ERROR(error_, kBadField);
    return;
  }
  if (delimiter_length > 0) {
    std::memcpy(delimiter_.data(), delimiter, delimiter_length);
  }
  delimiter_length_ = static_cast<std::uint8_t>(delimiter_length);
  Clear();
}

// The maximum is cut to its low 16 bits. The delimiter bytes are looked up by a key held in the
// settings and checked by the delegated constructor.
DelimitedMessage::DelimitedMessage(const LinkSettings& settings)
    : DelimitedMessage(
          static_cast<std::uint16_t>(settings.U32(LinkSettings::kMaximumLengthOrTypeTable)),
          static_cast<const std::uint8_t*>(
              SettingsAddresses::Find(settings.U32(LinkSettings::kDelimiterOrTypeRows))),
          settings.U8(LinkSettings::kDelimiterLength)) {}

int DelimitedMessage::SetField(std::uint32_t id, const void* data, std::uint32_t length) {
  // Only the low byte selects the field: 0x1200 combined with kBody still sets the body.
  switch (id & 0xFF) {
    case kBody: {
      // Refused without recording a code. The check comes before the zero check, so 246 bytes
      // ending in a zero are refused too.
      if (length > kBodyCapacity) {
        return 0;
      }
      if (length > 0 && data == nullptr) {
        CALVEX_SET_ERROR(error_, kBadField);
        return 0;
      }
      const auto* bytes = static_cast<const std::uint8_t*>(data);
      // Text handed over with its terminating zero is stored without it.
      if (length > 0 && bytes[length - 1] == 0) {
        // Only the final byte is checked: 'A', 0, 'B' keeps all three bytes.
        --length;
      }
      if (length > 0) {
        std::memcpy(body_.data(), bytes, length);
      }
      body_length_ = static_cast<std::uint16_t>(length);
      serialized_flag_ = 0;
      return 1;
    }
    case kAttributes: {
      // In the tests the bytes 9,0,0,0,0x78,0x56,0x34,0x12 decode to priority 9 and
      // acknowledgement value 0x12345678; seven bytes are refused.
      if (data == nullptr || length < MessageAttributes::kSize) {
        CALVEX_SET_ERROR(error_, kBadField);
        return 0;
      }
      const MessageAttributes attributes =
          MessageAttributes::Decode(static_cast<const std::uint8_t*>(data));
      priority_ = attributes.priority;
      acknowledgement_required_ = attributes.acknowledgement_required;
      serialized_flag_ = 0;
      return 1;
    }
    default:
      CALVEX_SET_ERROR(error_, kBadField);
      return 0;
  }
}

const std::uint8_t* DelimitedMessage::GetField(std::uint32_t id, std::uint32_t& length) {
  switch (id & 0xFF) {
    case kBody:
      length = body_length_;
      return body_.data();
    case kAttributes:
      return AttributeBytes(length);
    default:
      CALVEX_SET_ERROR(error_, kBadField);
      return nullptr;
  }
}

int DelimitedMessage::CopyFrom(const FormattedMessage& other) {
  const auto* source = dynamic_cast<const DelimitedMessage*>(&other);
  if (source == nullptr) {
    CALVEX_SET_ERROR(error_, kBadField);
    return 0;
  }
  if (source == this) {
    return 1;
  }
  CopyCommonFrom(*source);
  // The delimiter and maximum are taken as well, so the copy parses and limits like its source,
  // whatever it was built with.
  delimiter_ = source->delimiter_;
  delimiter_length_ = source->delimiter_length_;
  body_ = source->body_;
  body_length_ = source->body_length_;
  serialized_ = source->serialized_;
  serialized_length_ = source->serialized_length_;
  maximum_length_ = source->maximum_length_;
  serialized_flag_ = source->serialized_flag_;
  return 1;
}

// The delimiter and maximum survive, so a cleared message still parses and SerializedLength still
// counts the delimiter.
void DelimitedMessage::Clear() {
  body_length_ = 0;
  serialized_length_ = 0;
  serialized_flag_ = 0;
  priority_ = 0;
  acknowledgement_required_ = 0;
  CALVEX_SET_ERROR(error_, 0);
}

const std::uint8_t* DelimitedMessage::Serialize(std::uint16_t& length) {
  if (serialized_flag_ == 0) {
    // The length check runs first. With maximum 6 and CRLF, "*IDN?" needs 5 + 2 = 7 bytes and gets
    // kOverMaximum, while the fields stay as set.
    if (SerializedLength() > maximum_length_) {
      CALVEX_SET_ERROR(error_, kOverMaximum);
      return nullptr;
    }
    if (body_length_ == 0) {
      CALVEX_SET_ERROR(error_, kEmptyBody);
      return nullptr;
    }
    // The body holds at most 245 bytes and the delimiter 10: the form
    // always fits its 256 bytes.
    std::memcpy(serialized_.data(), body_.data(), body_length_);
    std::memcpy(serialized_.data() + body_length_, delimiter_.data(), delimiter_length_);
    serialized_length_ = SerializedLength();
    serialized_flag_ = 1;
  }
  length = serialized_length_;
  return serialized_.data();
}

int DelimitedMessage::Parse(const std::uint8_t* bytes, std::uint32_t& length) {
  const std::uint32_t at =
      bytes == nullptr ? byte_search::kNotFound
                       : byte_search::Find(bytes, 0, length, delimiter_.data(), delimiter_length_);
  if (at == byte_search::kNotFound) {
    CALVEX_SET_ERROR(error_, kNotFound);
    return 0;
  }
  // For "A\r\nB\r\n" the delimiter is at 1, so 3 bytes are consumed and the rest stays with the
  // caller.
  const std::uint32_t message_length = at + delimiter_length_;
  // body_ holds 245 bytes, so a longer body is refused even under a larger maximum; no field
  // changes on refusal.
  if (message_length > maximum_length_ || at > kBodyCapacity) {
    CALVEX_SET_ERROR(error_, kTooLong);
    return 0;
  }
  std::memcpy(body_.data(), bytes, at);
  body_length_ = static_cast<std::uint16_t>(at);
  std::memcpy(serialized_.data(), bytes, message_length);
  serialized_length_ = static_cast<std::uint16_t>(message_length);
  serialized_flag_ = 1;
  length = message_length;
  return 1;
}

std::uint16_t DelimitedMessage::SerializedLength() const {
  return static_cast<std::uint16_t>(body_length_ + delimiter_length_);
}

// Every call refuses with kNoAcknowledgement and leaves the fields alone.
int DelimitedMessage::MakeAcknowledgement(std::uint8_t /*flag*/) {
  CALVEX_SET_ERROR(error_, kNoAcknowledgement);
  return 0;
}

std::uint32_t DelimitedMessage::LongestMessage() const {
  // With maximum 256 and CRLF: min(256, 245 + 2) = 247.
  return std::min<std::uint32_t>(maximum_length_, kBodyCapacity + delimiter_length_);
}

std::uint32_t DelimitedMessage::UnusableLength(const std::uint8_t* bytes, std::uint32_t length,
                                               bool& in_overlong) const {
  if (bytes == nullptr || length == 0) {
    return 0;
  }
  const std::uint32_t at =
      byte_search::Find(bytes, 0, length, delimiter_.data(), delimiter_length_);
  if (at != byte_search::kNotFound) {
    // The first delimiter ends a message that was too long, or the rest of
    // one already found too long: drop it through its delimiter.
    if (in_overlong || at + delimiter_length_ > LongestMessage()) {
      in_overlong = false;
      // With 260 body bytes then CRLF, 262 > 247, so 262 bytes go. A delimiter within the limit
      // returns 0 and leaves the message to Parse.
      return at + delimiter_length_;
    }
    return 0;
  }
  // No delimiter yet. The last bytes may be the first part of one, so they
  // stay. Everything before them is dropped once the message in progress
  // can no longer fit: its remaining bytes up to its delimiter follow it.
  const std::uint32_t kept =
      std::min<std::uint32_t>(length, delimiter_length_ > 0 ? delimiter_length_ - 1u : 0u);
  // 246 'x' and a '\r' make 247 bytes, at the limit with no delimiter, so 246 go and the '\r'
  // stays; 245 'x' and a '\r' make 246, and all of them stay.
  if (in_overlong || length >= LongestMessage()) {
    in_overlong = true;
    return length - kept;
  }
  return 0;
}
