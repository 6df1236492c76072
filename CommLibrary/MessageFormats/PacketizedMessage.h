#pragma once

#include <array>
#include <cstdint>

#include "CommLibrary/MessageFormats/FormattedMessage.h"
#include "CommLibrary/MessageFormats/MessageTypeEntry.h"

class LinkSettings;

// A binary packet framed by marker strings that begin with "PM_": a message
// type, two 32-bit header words, a source and a destination address and an
// optional body. There is no checksum and no escaping; the markers are found
// by their exact bytes.
//
// Layout (numbers most significant byte first):
//   0x01 "PM_S" 0x01, type (2), header word A (4), header word B (4),
//   0x02 "PM_S_S" 0x02, source (1-32), 0x03 "PM_S_E" 0x03,
//   0x02 "PM_D_S" 0x02, destination (1-32), 0x03 "PM_D_E" 0x03,
//   [0x02 "PM_B_S" 0x02, body (1-128), 0x03 "PM_B_E" 0x03,]
//   0x04 "PM_E" 0x04
class PacketizedMessage : public FormattedMessage {
 public:
  static constexpr std::uint32_t kAddressCapacity = 32;
  static constexpr std::uint32_t kBodyCapacity = 128;
  static constexpr std::uint32_t kPacketCapacity = 256;
  // A received address is at most 24 bytes: its end marker must begin at
  // most 32 bytes after its start marker does.
  static constexpr std::uint32_t kReceivedAddressLimit = 24;
  static constexpr std::uint32_t kHeaderWordAReset = 0xFFFFFFFEu;

  // The type table belongs to the caller and must outlive the message;
  // nullptr is a table without rows.
  PacketizedMessage(const MessageTypeEntry* type_table, std::uint16_t type_rows);
  // The type table's key at position 0, its row count at position 4 (low
  // 16 bits).
  explicit PacketizedMessage(const LinkSettings& settings);

  int SetField(std::uint32_t id, const void* data, std::uint32_t length) override;
  const std::uint8_t* GetField(std::uint32_t id, std::uint32_t& length) override;
  int CopyFrom(const FormattedMessage& other) override;
  void Clear() override;
  const std::uint8_t* Serialize(std::uint16_t& length) override;
  int Parse(const std::uint8_t* bytes, std::uint32_t& length) override;
  std::uint16_t MaximumLength() const override { return kPacketCapacity; }
  std::uint16_t SerializedLength() const override;
  int MakeAcknowledgement(std::uint8_t flag) override;
  std::uint32_t UnusableLength(const std::uint8_t* bytes, std::uint32_t length,
                               bool& in_overlong) const override;

  std::uint16_t MessageType() const { return type_; }
  std::uint32_t HeaderWordA() const { return header_a_; }
  std::uint32_t HeaderWordB() const { return header_b_; }

 private:
  // Sets the type and copies its row's priority and acknowledgement word;
  // false for a type outside the table.
  bool SetTypeFromTable(std::uint16_t type);
  // Finds the framed field between the start and end markers named, looking
  // in packet[from, to); on success copies it into field and sets next to
  // the offset after the end marker.
  static bool ReadFramed(const std::uint8_t* packet, std::uint32_t from, std::uint32_t to,
                         const std::uint8_t* start_marker, const std::uint8_t* end_marker,
                         std::uint32_t limit, std::uint8_t* field, std::uint16_t& field_length,
                         std::uint32_t& next);

  std::uint16_t type_ = 0;
  std::uint32_t header_a_ = kHeaderWordAReset;
  std::uint32_t header_b_ = 0;
  std::array<std::uint8_t, kBodyCapacity> body_{};
  std::uint16_t body_length_ = 0;
  std::array<std::uint8_t, kAddressCapacity> source_{};
  std::uint16_t source_length_ = 0;
  std::array<std::uint8_t, kAddressCapacity> destination_{};
  std::uint16_t destination_length_ = 0;
  std::array<std::uint8_t, kPacketCapacity> serialized_{};
  std::uint16_t serialized_length_ = 0;
  std::uint32_t serialized_flag_ = 0;
  const MessageTypeEntry* type_table_ = nullptr;
  std::uint16_t type_rows_ = 0;
};
