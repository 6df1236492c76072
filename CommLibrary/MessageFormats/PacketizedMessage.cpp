/*
 * Builds and reads the marker-framed binary packet. SetField stores a field and marks the cached
 * wire form stale, and Serialize rebuilds that form in a fixed 256-byte buffer only when it is
 * stale. Parse finds a packet among received bytes and fills both the fields and the cached form
 * from it. Each accepted message type is looked up in a caller-owned table that supplies the
 * priority and acknowledgement word. When Parse fails, UnusableLength tells the holder of the
 * received bytes how much to drop, so that the next packet can be reached.
 */
#include "CommLibrary/MessageFormats/PacketizedMessage.h"

#include <algorithm>
#include <cstring>

#include "CommLibrary/LinkSettings.h"
#include "CommLibrary/MessageFormats/ByteSearch.h"

namespace {

constexpr std::uint32_t kFrameLength = 6;   // start and end markers
constexpr std::uint32_t kFieldMarker = 8;   // the markers around a field
// 16 = 6-byte start marker + 2-byte type + two 4-byte header words; fields and the end marker are
// only looked for from this offset on.
constexpr std::uint32_t kHeaderEnd = 16;    // start marker, type and the two header words
// 54 = two 6-byte frame markers + 10 header bytes + four 8-byte address markers.
constexpr std::uint32_t kBareLength = 54;   // a packet's length without its addresses and body
constexpr std::uint32_t kBodyFraming = 16;  // the two body markers

constexpr std::uint8_t kStartMarker[kFrameLength] = {0x01, 'P', 'M', '_', 'S', 0x01};
constexpr std::uint8_t kEndMarker[kFrameLength] = {0x04, 'P', 'M', '_', 'E', 0x04};
constexpr std::uint8_t kSourceStart[kFieldMarker] = {0x02, 'P', 'M', '_', 'S', '_', 'S', 0x02};
constexpr std::uint8_t kSourceEnd[kFieldMarker] = {0x03, 'P', 'M', '_', 'S', '_', 'E', 0x03};
constexpr std::uint8_t kDestinationStart[kFieldMarker] = {0x02, 'P', 'M', '_', 'D', '_', 'S', 0x02};
constexpr std::uint8_t kDestinationEnd[kFieldMarker] = {0x03, 'P', 'M', '_', 'D', '_', 'E', 0x03};
constexpr std::uint8_t kBodyStart[kFieldMarker] = {0x02, 'P', 'M', '_', 'B', '_', 'S', 0x02};
constexpr std::uint8_t kBodyEnd[kFieldMarker] = {0x03, 'P', 'M', '_', 'B', '_', 'E', 0x03};

// Returns the advanced cursor so Serialize can chain calls; n of 0 copies nothing and leaves the
// cursor where it was.
std::uint8_t* Put(std::uint8_t* out, const std::uint8_t* bytes, std::size_t n) {
  if (n > 0) {
    std::memcpy(out, bytes, n);
  }
  return out + n;
}

// Writes the low width bytes of value, most significant first: 0x0A0B0C0D at width 4 gives 0A 0B
// 0C 0D, and type 1 at width 2 gives 00 01.
std::uint8_t* PutNumber(std::uint8_t* out, std::uint32_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  }
  return out + width;
}

// The inverse of PutNumber: 00 01 read at width 2 gives 1.
std::uint32_t GetNumber(const std::uint8_t* in, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value = (value << 8) | in[i];
  }
  return value;
}

// Copying into a local means the source need not be aligned. The number keeps the machine's byte
// order, which is the order set field takes.
std::uint32_t ReadNative32(const void* data) {
  std::uint32_t value = 0;
  std::memcpy(&value, data, sizeof value);
  return value;
}

}  // namespace

// With a null table or no rows, type 0 is refused and the priority and acknowledgement word keep
// their zero defaults. The code is set to 0 afterwards in either case.
PacketizedMessage::PacketizedMessage(const MessageTypeEntry* type_table, std::uint16_t type_rows)
    : FormattedMessage(kPacketized), type_table_(type_table), type_rows_(type_rows) {
  SetTypeFromTable(0);
  CALVEX_SET_ERROR(error_, 0);
}

// The settings hold a key that SettingsAddresses maps back to the table. The row count is cast
// down, so only its low 16 bits count.
PacketizedMessage::PacketizedMessage(const LinkSettings& settings)
    : PacketizedMessage(
          static_cast<const MessageTypeEntry*>(
              SettingsAddresses::Find(settings.U32(LinkSettings::kMaximumLengthOrTypeTable))),
          static_cast<std::uint16_t>(settings.U32(LinkSettings::kDelimiterOrTypeRows))) {}

// Records no error code. SetField passes the refusal on and leaves the code unchanged, while Parse
// records kUnknownType itself. The row's values replace the message's, and they stay until another
// type is accepted; Clear and MakeAcknowledgement reset only the type.
bool PacketizedMessage::SetTypeFromTable(std::uint16_t type) {
  if (type_table_ == nullptr || type >= type_rows_) {
    return false;
  }
  type_ = type;
  priority_ = type_table_[type].priority;
  acknowledgement_required_ = type_table_[type].acknowledgement_required;
  return true;
}

int PacketizedMessage::SetField(std::uint32_t id, const void* data, std::uint32_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Only the identifier's low byte selects the field, so 0x307 reaches the body.
  switch (id & 0xFF) {
    case kMessageType: {
      // The type is read in the machine's byte order. Bytes past the first two are ignored.
      if (bytes == nullptr || length < sizeof type_) {
        CALVEX_SET_ERROR(error_, kBadField);
        return 0;
      }
      std::uint16_t type = 0;
      std::memcpy(&type, bytes, sizeof type);
      if (!SetTypeFromTable(type)) {
        return 0;
      }
      break;
    }
    case kHeaderWordB:
    case kHeaderWordA: {
      // Only the first four bytes are read, so a longer buffer is accepted.
      if (bytes == nullptr || length < sizeof(std::uint32_t)) {
        CALVEX_SET_ERROR(error_, kBadField);
        return 0;
      }
      ((id & 0xFF) == kHeaderWordA ? header_a_ : header_b_) = ReadNative32(bytes);
      break;
    }
    case kSourceAddress:
    case kDestinationAddress: {
      // An address takes 1 to 32 bytes. Bytes left over from a longer earlier value sit past the
      // new length and are not used.
      if (bytes == nullptr || length == 0 || length > kAddressCapacity) {
        CALVEX_SET_ERROR(error_, kBadField);
        return 0;
      }
      const bool source = (id & 0xFF) == kSourceAddress;
      std::memcpy(source ? source_.data() : destination_.data(), bytes, length);
      (source ? source_length_ : destination_length_) = static_cast<std::uint16_t>(length);
      break;
    }
    case kBody: {
      // The body cannot be emptied here; only Clear, MakeAcknowledgement or a parse set its length
      // to 0.
      if (bytes == nullptr || length == 0 || length > kBodyCapacity) {
        CALVEX_SET_ERROR(error_, kBadField);
        return 0;
      }
      std::memcpy(body_.data(), bytes, length);
      body_length_ = static_cast<std::uint16_t>(length);
      break;
    }
    // The serialized form and the attribute record can be read but not set, so their identifiers
    // end up here.
    default:
      CALVEX_SET_ERROR(error_, kBadField);
      return 0;
  }
  // This line is reached only on success, so a refused call leaves the cached form current.
  serialized_flag_ = 0;
  return 1;
}

const std::uint8_t* PacketizedMessage::GetField(std::uint32_t id, std::uint32_t& length) {
  switch (id & 0xFF) {
    case kMessageType:
      // The type and the header words come back as the members' own bytes, in the machine's byte
      // order rather than the wire order.
      length = sizeof type_;
      return reinterpret_cast<const std::uint8_t*>(&type_);
    case kHeaderWordB:
      length = sizeof header_b_;
      return reinterpret_cast<const std::uint8_t*>(&header_b_);
    case kHeaderWordA:
      length = sizeof header_a_;
      return reinterpret_cast<const std::uint8_t*>(&header_a_);
    case kSourceAddress:
      length = source_length_;
      return source_.data();
    case kDestinationAddress:
      length = destination_length_;
      return destination_.data();
    case kBody:
      length = body_length_;
      return body_.data();
    case kSerializedForm:
      // The whole form's room; its current part is SerializedLength() long.
      length = kPacketCapacity;
      return serialized_.data();
    case kAttributes:
      // The priority and acknowledgement word are encoded afresh into the base class's buffer.
      return AttributeBytes(length);
    default:
      CALVEX_SET_ERROR(error_, kBadField);
      return nullptr;
  }
}

int PacketizedMessage::CopyFrom(const FormattedMessage& other) {
  // Only another packetized message can be copied; the other format is refused with kBadField.
  const auto* source = dynamic_cast<const PacketizedMessage*>(&other);
  if (source == nullptr) {
    CALVEX_SET_ERROR(error_, kBadField);
    return 0;
  }
  if (source == this) {
    return 1;
  }
  CopyCommonFrom(*source);
  type_ = source->type_;
  header_a_ = source->header_a_;
  header_b_ = source->header_b_;
  body_ = source->body_;
  body_length_ = source->body_length_;
  source_ = source->source_;
  source_length_ = source->source_length_;
  destination_ = source->destination_;
  destination_length_ = source->destination_length_;
  serialized_ = source->serialized_;
  serialized_length_ = source->serialized_length_;
  serialized_flag_ = source->serialized_flag_;
  // The copy shares the caller's table, so a message built without one can take types afterwards.
  type_table_ = source->type_table_;
  type_rows_ = source->type_rows_;
  return 1;
}

// The priority and the type table are left alone, so the priority stays whatever the last accepted
// type set. The buffers are not wiped; only their lengths are zeroed.
void PacketizedMessage::Clear() {
  header_a_ = kHeaderWordAReset;
  header_b_ = 0;
  type_ = 0;
  body_length_ = 0;
  source_length_ = 0;
  destination_length_ = 0;
  acknowledgement_required_ = 0;
  serialized_length_ = 0;
  serialized_flag_ = 0;
  CALVEX_SET_ERROR(error_, 0);
}

// The length is computed from the current fields, not from the cached form. Addresses AB and CD
// with body HI give 2 + 2 + 54 + 2 + 16 = 76. The largest possible, 32 + 32 + 54 + 128 + 16 = 262,
// still fits 16 bits.
std::uint16_t PacketizedMessage::SerializedLength() const {
  std::uint32_t length = source_length_ + destination_length_ + kBareLength;
  if (body_length_ > 0) {
    length += body_length_ + kBodyFraming;
  }
  return static_cast<std::uint16_t>(length);
}

const std::uint8_t* PacketizedMessage::Serialize(std::uint16_t& length) {
  // A current cached form is returned as it stands, whether it was built here or copied in by
  // Parse or CopyFrom.
  if (serialized_flag_ == 0) {
    // Both addresses must be set; the body is optional.
    if (source_length_ == 0 || destination_length_ == 0) {
      CALVEX_SET_ERROR(error_, kNoAddress);
      return nullptr;
    }
    // Each field can be within its own capacity while the sum still passes 256 bytes, as in 262
    // with every field full. The fields are kept.
    if (SerializedLength() > kPacketCapacity) {
      CALVEX_SET_ERROR(error_, kPacketTooLong);
      return nullptr;
    }
    std::uint8_t* out = serialized_.data();
    out = Put(out, kStartMarker, kFrameLength);
    out = PutNumber(out, type_, 2);
    out = PutNumber(out, header_a_, 4);
    out = PutNumber(out, header_b_, 4);
    out = Put(out, kSourceStart, kFieldMarker);
    out = Put(out, source_.data(), source_length_);
    out = Put(out, kSourceEnd, kFieldMarker);
    out = Put(out, kDestinationStart, kFieldMarker);
    out = Put(out, destination_.data(), destination_length_);
    out = Put(out, kDestinationEnd, kFieldMarker);
    if (body_length_ > 0) {
      out = Put(out, kBodyStart, kFieldMarker);
      out = Put(out, body_.data(), body_length_);
      out = Put(out, kBodyEnd, kFieldMarker);
    }
    // The final cursor is not needed, because the length comes from SerializedLength, which adds
    // up the same pieces.
    Put(out, kEndMarker, kFrameLength);
    serialized_length_ = SerializedLength();
    serialized_flag_ = 1;
  }
  length = serialized_length_;
  return serialized_.data();
}

// The start marker need not sit at from; bytes before it are skipped. Example: source AB at packet
// offset 16 gives start 16, data at 24, the end marker at 26, length 2 and next 34.
bool PacketizedMessage::ReadFramed(const std::uint8_t* packet, std::uint32_t from, std::uint32_t to,
                                   const std::uint8_t* start_marker, const std::uint8_t* end_marker,
                                   std::uint32_t limit, std::uint8_t* field,
                                   std::uint16_t& field_length, std::uint32_t& next) {
  const std::uint32_t start = byte_search::Find(packet, from, to, start_marker, kFieldMarker);
  if (start == byte_search::kNotFound) {
    return false;
  }
  const std::uint32_t end =
      byte_search::Find(packet, start + kFieldMarker, to, end_marker, kFieldMarker);
  if (end == byte_search::kNotFound) {
    return false;
  }
  const std::uint32_t length = end - (start + kFieldMarker);
  // An empty field is refused, and so is one longer than limit. Nothing is written to field when
  // the call refuses.
  if (length == 0 || length > limit) {
    return false;
  }
  std::memcpy(field, packet + start + kFieldMarker, length);
  field_length = static_cast<std::uint16_t>(length);
  next = end + kFieldMarker;
  return true;
}

int PacketizedMessage::Parse(const std::uint8_t* bytes, std::uint32_t& length) {
  // A null buffer is treated as empty, so the search fails and kNotFound is recorded.
  const std::uint32_t n = bytes == nullptr ? 0 : length;
  // Only the first start marker in the buffer is tried.
  const std::uint32_t start = byte_search::Find(bytes, 0, n, kStartMarker, kFrameLength);
  // The end marker is looked for behind the header: the type and header
  // words are numbers, and their bytes may look like a marker.
  const std::uint32_t end =
      start == byte_search::kNotFound || n - start < kHeaderEnd
          ? byte_search::kNotFound
          : byte_search::Find(bytes, start + kHeaderEnd, n, kEndMarker, kFrameLength);
  // kStart + kEnd + 4 bytes is 16 bytes long, so the end search range [16, 16) is empty and the
  // end marker inside the header is missed.
  if (end == byte_search::kNotFound) {
    CALVEX_SET_ERROR(error_, kNotFound);
    return 0;
  }
  // The serialized form holds 256 bytes, and no packet that serialize can
  // make is longer.
  const std::uint32_t packet_length = end + kFrameLength - start;
  // Example: 257 bytes from the start marker through the end marker are refused, and 256 parse.
  // This check comes before Clear, so a refusal here leaves the old fields in place.
  if (packet_length > kPacketCapacity) {
    CALVEX_SET_ERROR(error_, kTooLong);
    return 0;
  }
  // From here on, every refusal has already cleared the fields and the flag for the cached form.
  Clear();
  const std::uint8_t* packet = bytes + start;
  // The offsets below are relative to the start marker. fields_end is where the end marker begins,
  // so field markers after it are not seen.
  const std::uint32_t fields_end = end - start;
  // The type sits at offsets 6-7 and the header words at 8-11 and 12-15, all with the most
  // significant byte first.
  if (!SetTypeFromTable(static_cast<std::uint16_t>(GetNumber(packet + kFrameLength, 2)))) {
    CALVEX_SET_ERROR(error_, kUnknownType);
    return 0;
  }
  header_a_ = GetNumber(packet + 8, 4);
  header_b_ = GetNumber(packet + 12, 4);

  // Each framed field is looked for behind the one before it, so that the
  // bytes of one field are never taken for the markers of another.
  std::uint32_t next = kHeaderEnd;
  // A received address may be at most 24 bytes, although up to 32 can be set and sent, so a
  // 25-byte address is refused here.
  if (!ReadFramed(packet, next, fields_end, kSourceStart, kSourceEnd, kReceivedAddressLimit,
                  source_.data(), source_length_, next) ||
      !ReadFramed(packet, next, fields_end, kDestinationStart, kDestinationEnd,
                  kReceivedAddressLimit, destination_.data(), destination_length_, next)) {
    Clear();
    CALVEX_SET_ERROR(error_, kNotFound);
    return 0;
  }
  // The body is optional, but its markers come as a pair. One marker without the other, an end
  // before the start, or more than 128 bytes between them is refused.
  const std::uint32_t body_start =
      byte_search::Find(packet, next, fields_end, kBodyStart, kFieldMarker);
  // When there is no start marker, the end marker is still looked for from next, only to catch one
  // that stands alone.
  const std::uint32_t body_end = byte_search::Find(
      packet, body_start == byte_search::kNotFound ? next : body_start + kFieldMarker, fields_end,
      kBodyEnd, kFieldMarker);
  if (body_start != byte_search::kNotFound || body_end != byte_search::kNotFound) {
    if (body_start == byte_search::kNotFound || body_end == byte_search::kNotFound ||
        body_end - (body_start + kFieldMarker) > kBodyCapacity) {
      Clear();
      CALVEX_SET_ERROR(error_, kNotFound);
      return 0;
    }
    body_length_ = static_cast<std::uint16_t>(body_end - (body_start + kFieldMarker));
    std::memcpy(body_.data(), packet + body_start + kFieldMarker, body_length_);
  }
  // The cached form is the received packet itself: the leading bytes are left out, but any stray
  // bytes between fields are kept. Serializing the message again therefore returns exactly what
  // arrived.
  std::memcpy(serialized_.data(), packet, packet_length);
  serialized_length_ = static_cast<std::uint16_t>(packet_length);
  serialized_flag_ = 1;
  // The consumed count includes the leading bytes: 10 bytes of noise before a 58-byte packet give
  // 68.
  length = end + kFrameLength;
  return 1;
}

int PacketizedMessage::MakeAcknowledgement(std::uint8_t flag) {
  // Only flag 1 is accepted, and a refusal changes nothing.
  if (flag != 1) {
    CALVEX_SET_ERROR(error_, kBadAcknowledgeFlag);
    return 0;
  }
  // Header word B and the priority are kept, the addresses are swapped, and the body is dropped.
  // Example: source X and destination YY give a 1 + 2 + 54 = 57-byte acknowledgement.
  header_a_ = kHeaderWordAReset;
  type_ = 0;
  std::swap(source_, destination_);
  std::swap(source_length_, destination_length_);
  body_length_ = 0;
  acknowledgement_required_ = 0;
  serialized_length_ = 0;
  serialized_flag_ = 0;
  return 1;
}

// This format neither reads nor changes in_overlong.
std::uint32_t PacketizedMessage::UnusableLength(const std::uint8_t* bytes, std::uint32_t length,
                                                bool& /*in_overlong*/) const {
  if (bytes == nullptr || length == 0) {
    return 0;
  }
  const std::uint32_t start = byte_search::Find(bytes, 0, length, kStartMarker, kFrameLength);
  if (start == byte_search::kNotFound) {
    // The last bytes may be the first part of a start marker.
    return length - std::min(length, kFrameLength - 1);
  }
  if (start > 0) {
    // Bytes before a start marker carry nothing; a parse consumes them with
    // the packet.
    return start;
  }
  // A start marker with fewer than 16 bytes behind it is still arriving.
  const std::uint32_t end =
      length < kHeaderEnd ? byte_search::kNotFound
                          : byte_search::Find(bytes, kHeaderEnd, length, kEndMarker, kFrameLength);
  // A packet whose end marker has arrived and still did not parse, or one
  // that can no longer end within 256 bytes, will never parse: step past
  // its start marker so that the next one is tried.
  if (end != byte_search::kNotFound || length >= kPacketCapacity) {
    // Dropping the first byte breaks this start marker, so the next search finds a later one or
    // treats the rest as garbage.
    return 1;
  }
  // A packet is still arriving, so everything is kept.
  return 0;
}
