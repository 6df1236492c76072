/*
 * Checks the attribute record's byte layout and its round trip, and that Create builds the message
 * class the settings' format byte names, configured from those same settings. The first two parts
 * register an array, put its key in the settings, build and use a message, then withdraw the key.
 * A format byte that matches no class must give nullptr.
 */
#include "CommLibrary/MessageFormats/FormattedMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CommLibrary/LinkSettings.h"
#include "CommLibrary/MessageFormats/DelimitedMessage.h"
#include "CommLibrary/MessageFormats/PacketizedMessage.h"

namespace {

TEST(MessageAttributes, RecordLayout) {
  const auto bytes = MessageAttributes{7, 0x01020304}.Encode();
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 8>{7, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}));
  const MessageAttributes back = MessageAttributes::Decode(bytes.data());
  EXPECT_EQ(back.priority, 7);
  EXPECT_EQ(back.acknowledgement_required, 0x01020304u);
}

TEST(FormattedMessageCreate, TheSettingsChooseTheFormat) {
  const std::uint8_t delimiter[] = {'\r', '\n'};
  LinkSettings text;
  text.SetU8(LinkSettings::kFormat, FormattedMessage::kDelimited);
  // MaximumLength must come out as 200, so the 0x0005 in the high half has no effect.
  text.SetU32(LinkSettings::kMaximumLengthOrTypeTable, 0x00050000u | 200u);  // low 16 bits
  const std::uint32_t delimiter_key = SettingsAddresses::Register(delimiter);
  text.SetU32(LinkSettings::kDelimiterOrTypeRows, delimiter_key);
  text.SetU8(LinkSettings::kDelimiterLength, 2);
  auto delimited = FormattedMessage::Create(text);
  ASSERT_NE(dynamic_cast<DelimitedMessage*>(delimited.get()), nullptr);
  EXPECT_EQ(delimited->MaximumLength(), 200);
  EXPECT_EQ(delimited->SetField(FormattedMessage::kBody, "OK", 2), 1);
  std::uint16_t length = 0;
  const std::uint8_t* form = delimited->Serialize(length);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(form), length), "OK\r\n");
  SettingsAddresses::Withdraw(delimiter_key);

  MessageTypeEntry table[2];
  table[0].priority = 3;
  table[1].priority = 8;
  LinkSettings packets;
  packets.SetU8(LinkSettings::kFormat, FormattedMessage::kPacketized);
  const std::uint32_t table_key = SettingsAddresses::Register(table);
  packets.SetU32(LinkSettings::kMaximumLengthOrTypeTable, table_key);
  // The packetized constructor casts the row count to 16 bits, so 0xFFFF0002 gives 2 rows.
  packets.SetU32(LinkSettings::kDelimiterOrTypeRows, 0xFFFF0000u | 2u);  // low 16 bits
  auto packetized = FormattedMessage::Create(packets);
  ASSERT_NE(dynamic_cast<PacketizedMessage*>(packetized.get()), nullptr);
  // Construction applies row 0, so the priority is 3.
  EXPECT_EQ(packetized->Priority(), 3);
  const std::uint16_t one = 1;
  const std::uint16_t two = 2;
  EXPECT_EQ(packetized->SetField(FormattedMessage::kMessageType, &one, 2), 1);
  // Type 1 copies row 1's priority, 8.
  EXPECT_EQ(packetized->Priority(), 8);
  // Type 2 is past the two rows and is refused.
  EXPECT_EQ(packetized->SetField(FormattedMessage::kMessageType, &two, 2), 0);
  SettingsAddresses::Withdraw(table_key);

  LinkSettings other;
  // Format 2 matches neither constant.
  other.SetU8(LinkSettings::kFormat, 2);
  EXPECT_EQ(FormattedMessage::Create(other), nullptr);
}

}  // namespace
