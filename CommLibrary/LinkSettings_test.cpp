/*
 * Checks the block's byte layout, the clipping of texts and reads at the block's end, and the
 * register, find and withdraw cycle of address keys.
 */
#include "CommLibrary/LinkSettings.h"

#include <gtest/gtest.h>

#include <string>

TEST(LinkSettings, FieldsSitAtTheirPositionsLittleEndian) {
  LinkSettings settings;
  settings.SetU32(LinkSettings::kBaudRateOrInterface, 9600);
  settings.SetU8(LinkSettings::kDataBits, 8);
  settings.SetF64(LinkSettings::kPollPeriod, 0.25);
  settings.SetText(LinkSettings::kMediumAddress, 128, "COM1:");
  const auto bytes = settings.Bytes();
  // 9600 is 0x2580, stored low byte first.
  EXPECT_EQ(bytes[148], 0x80);
  EXPECT_EQ(bytes[149], 0x25);
  EXPECT_EQ(bytes[152], 8);
  EXPECT_EQ(settings.F64(LinkSettings::kPollPeriod), 0.25);
  // The medium part starts at 16: the serial port reads its baud rate at 132 there.
  EXPECT_EQ(LinkSettings::ReadU32(settings.MediumPart(), 132), 9600u);
  EXPECT_EQ(LinkSettings::ReadText(settings.MediumPart(), 0, 128), "COM1:");
}

TEST(LinkSettings, TextsAreCutToTheirWidthAndReadsStayInside) {
  LinkSettings settings;
  settings.SetText(LinkSettings::kMediumMutexName, 64, std::string(100, 'm'));
  // 63 characters plus the terminator fill the width of 64.
  EXPECT_EQ(settings.Text(LinkSettings::kMediumMutexName, 64), std::string(63, 'm'));
  // A text with no terminator inside its width is read up to the width only.
  for (std::size_t i = 0; i < 8; ++i) {
    settings.SetU8(LinkSettings::kSize - 8 + i, 'x');
  }
  EXPECT_EQ(settings.Text(LinkSettings::kSize - 8, 64), "xxxxxxxx");
  // The medium part is 384 bytes, so a 32-bit field at 382 would end at 386 and reads as 0.
  EXPECT_EQ(LinkSettings::ReadU32(settings.MediumPart(), LinkSettings::kSize - 18), 0u);
  // A position at the very end of the block gives an empty text.
  EXPECT_EQ(settings.Text(LinkSettings::kSize, 10), "");
}

TEST(SettingsAddresses, KeysFindTheirAddressUntilWithdrawn) {
  int first = 1;
  int second = 2;
  const std::uint32_t a = SettingsAddresses::Register(&first);
  const std::uint32_t b = SettingsAddresses::Register(&second);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(SettingsAddresses::Find(a), &first);
  EXPECT_EQ(SettingsAddresses::Find(b), &second);
  SettingsAddresses::Withdraw(a);
  EXPECT_EQ(SettingsAddresses::Find(a), nullptr);
  EXPECT_EQ(SettingsAddresses::Find(0), nullptr);
  EXPECT_EQ(SettingsAddresses::Register(nullptr), 0u);
  // The table lives for the whole process, so each test withdraws what it registered.
  SettingsAddresses::Withdraw(b);
}
