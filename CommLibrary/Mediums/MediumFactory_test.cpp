/*
 * Checks that each kind yields a medium of the matching type, and that a serial and a USB medium
 * made over a test pseudo-terminal open with the given settings.
 */
#include "CommLibrary/Mediums/MediumFactory.h"

#include <gtest/gtest.h>

#include "CommLibrary/Mediums/FileMedium.h"
#include "CommLibrary/Mediums/IPCMedium.h"
#include "CommLibrary/Mediums/SerialMedium.h"
#include "CommLibrary/Mediums/SocketMedium.h"
#include "CommLibrary/Mediums/USBMedium.h"
#include "platform/serial/TestPty.h"

namespace {

TEST(MediumFactoryTest, CreatesTheMediumOfEachKind) {
  LinkSettings unopenable;
  // An address that cannot be opened still yields an object for every kind; only the medium's own
  // record shows that opening failed.
  unopenable.SetText(LinkSettings::kMediumAddress, 132, "/dev/calvex-no-such-device");
  EXPECT_NE(dynamic_cast<SerialMedium*>(CreateMedium(0, unopenable).get()), nullptr);
  EXPECT_NE(dynamic_cast<FileMedium*>(CreateMedium(1, unopenable).get()), nullptr);
  EXPECT_NE(dynamic_cast<IPCMedium*>(CreateMedium(2, unopenable).get()), nullptr);
  EXPECT_NE(dynamic_cast<SocketMedium*>(CreateMedium(3, unopenable).get()), nullptr);
  EXPECT_NE(dynamic_cast<USBMedium*>(CreateMedium(4, unopenable).get()), nullptr);
  for (const int kind : {5, 255}) {
    EXPECT_EQ(CreateMedium(static_cast<std::uint8_t>(kind), unopenable), nullptr) << kind;
  }
}

// The medium gets the block from position 16 on and opens it at once.
TEST(MediumFactoryTest, HandsTheMediumItsPartOfTheSettings) {
  // A pseudo-terminal gives the serial and USB mediums a device they can really open.
  calvex_test::TestPty pty;
  ASSERT_TRUE(pty.Ok());
  LinkSettings block;
  block.SetText(LinkSettings::kMediumAddress, 132, pty.SlaveName());
  block.SetU32(LinkSettings::kBaudRateOrInterface, 19200);
  block.SetU8(LinkSettings::kDataBits, 8);
  block.SetU8(LinkSettings::kStopBits, 2);
  block.SetU32(LinkSettings::kReadIntervalUnit, 3);
  block.SetU32(LinkSettings::kReadTotalTimeout, 7);
  block.SetU32(LinkSettings::kWriteTotalTimeout, 9);
  const auto medium = CreateMedium(0, block);
  ASSERT_NE(medium, nullptr);
  EXPECT_EQ(medium->Error().Code(), 0u) << medium->Error().Text();
  EXPECT_EQ(medium->IsOpen(), 1u);
  const termios applied = pty.SlaveAttributes();
  // The baud rate and stop bits written into the block must reach the terminal's attributes, which
  // shows the settings were applied on creation.
  EXPECT_EQ(::cfgetospeed(&applied), B19200);
  EXPECT_NE(applied.c_cflag & CSTOPB, 0u);
  const auto& timeouts = dynamic_cast<SerialMedium&>(*medium).PortTimeouts();
  EXPECT_EQ(timeouts.read_interval_ms, 310u);
  EXPECT_EQ(timeouts.read_total_constant_ms, 7u);
  EXPECT_EQ(timeouts.write_total_constant_ms, 9u);

  LinkSettings usb;
  usb.SetText(LinkSettings::kMediumAddress, 132, pty.SlaveName());
  // The USB kind is opened on the same device path and must report itself open.
  const auto device = CreateMedium(4, usb);
  EXPECT_EQ(device->IsOpen(), 1u) << device->Error().Text();
}

}  // namespace
