/*
 * Tests the device-directory listing and UsbDevice against real files and a pseudo-terminal.
 * DeviceDirectoryTest makes a private directory, points CALVEX_USB_DIR at it for the test, and
 * removes afterwards the files Create made. UsbDeviceTest opens the slave side of a TestPty as the
 * device, so bytes sent on the master arrive as device input and bytes written to the device can
 * be received on the master. The cases cover name order and indexes, a vanishing entry, the single
 * outstanding read, waits with a wake descriptor, packet-sized reads, hang-ups and writes that
 * fill the line.
 */
#include "platform/usb/UsbDevice.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/serial/TestPty.h"
#include "platform/usb/DeviceInterfaces.h"
#include "utilities/OSWrappers/TestWatchdog.h"

namespace platform::usb {
namespace {

using calvex_test::TestPty;

// A device directory of its own, named by $CALVEX_USB_DIR for the test.
class DeviceDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the directories of test runs that share a temporary directory apart.
    directory_ = ::testing::TempDir() + "usb_devices_" + std::to_string(::getpid());
    ::mkdir(directory_.c_str(), 0700);
    ::setenv("CALVEX_USB_DIR", directory_.c_str(), 1);
  }
  // Only entries made through Create are removed here; a test that adds other entries removes them
  // itself.
  void TearDown() override {
    for (const std::string& name : created_) {
      ::unlink((directory_ + "/" + name).c_str());
    }
    ::rmdir(directory_.c_str());
    ::unsetenv("CALVEX_USB_DIR");
  }
  void Create(const std::string& name) {
    std::FILE* file = std::fopen((directory_ + "/" + name).c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    created_.push_back(name);
  }

  std::string directory_;
  std::vector<std::string> created_;
};

TEST_F(DeviceDirectoryTest, ListsTheEntriesInNameOrder) {
  // ".lock" must be skipped because it begins with a dot, leaving three interfaces.
  for (const char* name : {"engine2", "engine10", ".lock", "engine1"}) {
    Create(name);
  }
  std::vector<std::string> paths;
  ASSERT_EQ(ListDeviceInterfaces(paths), 0);
  // Byte order puts engine10 before engine2, since '1' sorts before '2'.
  const std::vector<std::string> expected = {directory_ + "/engine1", directory_ + "/engine10",
                                             directory_ + "/engine2"};
  EXPECT_EQ(paths, expected);

  struct Case {
    std::uint32_t index;
    int result;
    std::string path;
  } const cases[] = {
      {0, 0, expected[0]},
      {2, 0, expected[2]},
      {3, ENODEV, "unchanged"},
      {0xFFFFFFFFu, ENODEV, "unchanged"},
  };
  // Index 3 equals the number of interfaces and the largest 32-bit index is far past it; both give
  // ENODEV and leave path as it was.
  for (const Case& c : cases) {
    std::string path = "unchanged";
    EXPECT_EQ(DeviceInterfacePath(c.index, path), c.result) << c.index;
    EXPECT_EQ(path, c.path) << c.index;
  }
}

// An engine unplugged: its entry goes, the ones after it move up, and an
// interface already open keeps working through its descriptor.
TEST_F(DeviceDirectoryTest, AnEntryThatDisappearsLeavesTheList) {
  TestPty pty;
  ASSERT_TRUE(pty.Ok());
  const std::string link = directory_ + "/engine1";
  // The link points at the pty slave, so the listed path can really be opened.
  ASSERT_EQ(::symlink(pty.SlaveName().c_str(), link.c_str()), 0);
  Create("engine2");
  std::string path;
  ASSERT_EQ(DeviceInterfacePath(0, path), 0);
  EXPECT_EQ(path, link);
  UsbDevice device;
  ASSERT_EQ(device.Open(path), 0);

  // After the link goes, engine2 moves up to index 0 and index 1 no longer exists.
  ASSERT_EQ(::unlink(link.c_str()), 0);
  ASSERT_EQ(DeviceInterfacePath(0, path), 0);
  EXPECT_EQ(path, directory_ + "/engine2");
  EXPECT_EQ(DeviceInterfacePath(1, path), ENODEV);

  std::uint32_t written = 0;
  // The descriptor opened earlier still reaches the pty although its directory entry is gone.
  EXPECT_EQ(device.Write(reinterpret_cast<const std::uint8_t*>("*IDN?\r\n"), 7, written), 0);
  EXPECT_EQ(pty.Receive(7), "*IDN?\r\n");
}

TEST_F(DeviceDirectoryTest, AnEmptyDirectoryHasNoInterfaces) {
  // Pre-filled to show that a successful listing clears paths.
  std::vector<std::string> paths = {"stale"};
  EXPECT_EQ(ListDeviceInterfaces(paths), 0);
  EXPECT_TRUE(paths.empty());
  std::string path;
  EXPECT_EQ(DeviceInterfacePath(0, path), ENODEV);
}

TEST_F(DeviceDirectoryTest, AMissingDirectoryFailsTheListing) {
  ::setenv("CALVEX_USB_DIR", (directory_ + "/absent").c_str(), 1);
  std::vector<std::string> paths;
  // The absent subdirectory makes opendir fail with ENOENT, and DeviceInterfacePath passes the
  // same code on.
  EXPECT_EQ(ListDeviceInterfaces(paths), ENOENT);
  std::string path;
  EXPECT_EQ(DeviceInterfacePath(0, path), ENOENT);
}

TEST(DeviceInterfacesTest, TheDefaultDirectory) {
  ::unsetenv("CALVEX_USB_DIR");
  // With the variable unset, the fixed path is used.
  EXPECT_EQ(DeviceDirectory(), "/dev/calvex-usb");
}

class UsbDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok());
    // Each test starts with the pty slave open as the device.
    ASSERT_EQ(device_.Open(pty_.SlaveName()), 0);
  }
  std::string Data() const {
    const auto data = device_.ReadData();
    return std::string(data.begin(), data.end());
  }

  TestPty pty_;
  UsbDevice device_;
  calvex_test::Watchdog watchdog_{"usb device test"};
};

TEST_F(UsbDeviceTest, OneReadStaysOutstandingUntilItsDataArrives) {
  // CheckRead without an outstanding read is EINVAL, not EINPROGRESS.
  EXPECT_EQ(device_.CheckRead(), EINVAL);
  EXPECT_EQ(device_.StartRead(64), EINPROGRESS);
  EXPECT_TRUE(device_.ReadPending());
  EXPECT_EQ(device_.StartRead(64), EBUSY);
  EXPECT_EQ(device_.CheckRead(), EINPROGRESS);
  EXPECT_TRUE(device_.ReadPending());

  ASSERT_TRUE(pty_.Send("OK\r\n"));
  int result = EINPROGRESS;
  // Bytes sent on the master take time to reach the slave, so CheckRead is retried until it stops
  // reporting EINPROGRESS.
  ASSERT_TRUE(calvex_test::Eventually([&] {
    result = device_.CheckRead();
    return result != EINPROGRESS;
  }));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(device_.ReadPending());
  EXPECT_EQ(Data(), "OK\r\n");
}

TEST_F(UsbDeviceTest, WaitReadableEndsAtBytesAWakeOrItsTimeOut) {
  const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(wake, 0);
  UsbDevice::Ready ready = UsbDevice::Ready::kDevice;
  // Nothing: the time-out.
  const auto start = std::chrono::steady_clock::now();
  // Nothing is ready, so the wait must last the whole 30 ms and report kNeither.
  EXPECT_EQ(device_.WaitReadable(wake, 30, ready), 0);
  EXPECT_EQ(ready, UsbDevice::Ready::kNeither);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  // A wake.
  const std::uint64_t one = 1;
  // The eventfd stays readable, since WaitReadable never reads it.
  ASSERT_EQ(::write(wake, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  // The long time-out means only the wake can end this wait quickly.
  EXPECT_EQ(device_.WaitReadable(wake, 600000, ready), 0);
  EXPECT_EQ(ready, UsbDevice::Ready::kWake);
  // Bytes come first; the wait leaves them, and an outstanding read, alone.
  EXPECT_EQ(device_.StartRead(64), EINPROGRESS);
  ASSERT_TRUE(pty_.Send("OK\r\n"));
  // The wake is still readable here too, so kDevice shows that the device wins when both are
  // ready.
  EXPECT_EQ(device_.WaitReadable(wake, 600000, ready), 0);
  EXPECT_EQ(ready, UsbDevice::Ready::kDevice);
  EXPECT_TRUE(device_.ReadPending());
  EXPECT_EQ(device_.CheckRead(), 0);
  EXPECT_EQ(Data(), "OK\r\n");
  ::close(wake);
  UsbDevice closed;
  // A device that was never opened reports EBADF before any poll.
  EXPECT_EQ(closed.WaitReadable(-1, 10, ready), EBADF);
}

TEST_F(UsbDeviceTest, AReadTakesAtMostOnePacket) {
  const std::string reply(100, 'r');
  ASSERT_TRUE(pty_.Send(reply));
  // All 100 bytes must be waiting, or the reads below could complete with fewer.
  ASSERT_TRUE(pty_.AwaitPendingInput(100));
  // A request for 1000 bytes is cut to 64: the first read takes bytes 0 to 63, the next the other
  // 36, and a third finds nothing and stays outstanding.
  ASSERT_EQ(device_.StartRead(1000), 0);
  EXPECT_EQ(Data(), reply.substr(0, 64));
  ASSERT_EQ(device_.StartRead(64), 0);
  EXPECT_EQ(Data(), reply.substr(64));
  ASSERT_EQ(device_.StartRead(8), EINPROGRESS);
}

TEST_F(UsbDeviceTest, AHangUpEndsTheOutstandingRead) {
  ASSERT_EQ(device_.StartRead(64), EINPROGRESS);
  pty_.CloseMaster();
  // Closing the master is a hang-up: the check finds an event, the read fails, and the outstanding
  // read ends with EIO.
  EXPECT_EQ(device_.CheckRead(), EIO);
  EXPECT_FALSE(device_.ReadPending());
}

TEST_F(UsbDeviceTest, AWriteTheDeviceCannotTakeStaysPendingUntilItCan) {
  std::uint32_t written = 0;
  ASSERT_EQ(device_.Write(reinterpret_cast<const std::uint8_t*>("*IDN?\r\n"), 7, written), 0);
  EXPECT_EQ(written, 7u);
  EXPECT_EQ(pty_.Receive(7), "*IDN?\r\n");

  // One mebibyte is more than the pty can buffer, so the write must become pending.
  const std::string big(1 << 20, 'w');
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(big.data());
  const auto length = static_cast<std::uint32_t>(big.size());
  // Writes until the line is full: a pty frees room in steps as it moves
  // bytes to the master, so one refused write does not mean it is full.
  written = 0;
  int result = device_.Write(bytes, length, written);
  int waited = 0;
  // Up to 10000 rounds of write-then-wait; the loop ends when a 10 ms wait finds no room, which
  // means the line is full.
  for (int rounds = 0; result == EINPROGRESS && rounds < 10000; ++rounds) {
    waited = device_.WaitWritable(10);
    if (waited != 0) {
      break;
    }
    // written accumulates over the calls, so it is also the offset of the next byte to send.
    result = device_.Write(bytes + written, length - written, written);
  }
  ASSERT_EQ(result, EINPROGRESS);
  ASSERT_GT(written, 0u);
  EXPECT_EQ(waited, ETIMEDOUT);

  // The far end takes what is waiting; the write goes on from where it was.
  const std::uint32_t first = written;
  // Draining the master frees room, so the device must become writable and take more bytes.
  EXPECT_EQ(pty_.Receive(first).size(), first);
  ASSERT_EQ(device_.WaitWritable(1000), 0);
  result = device_.Write(bytes + written, length - written, written);
  EXPECT_TRUE(result == 0 || result == EINPROGRESS);
  EXPECT_GT(written, first);

  pty_.CloseMaster();
  // With the master closed, the wait reports the failure as EIO.
  EXPECT_EQ(device_.WaitWritable(1000), EIO);
}

TEST(UsbDeviceOpenTest, OpensOnlyAnExistingDevice) {
  UsbDevice device;
  EXPECT_EQ(device.Open(::testing::TempDir() + "no-such-usb-device"), ENOENT);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.StartRead(64), EBADF);
  std::uint32_t written = 0;
  // The open check comes first, so a null buffer of length 0 is never touched.
  EXPECT_EQ(device.Write(nullptr, 0, written), EBADF);
  EXPECT_EQ(device.Close(), EBADF);

  TestPty pty;
  ASSERT_TRUE(pty.Ok());
  ASSERT_EQ(device.Open(pty.SlaveName()), 0);
  // One object holds one device; a second Open on it is EBUSY.
  EXPECT_EQ(device.Open(pty.SlaveName()), EBUSY);
  // Shared: a second user may open the same interface.
  UsbDevice other;
  // The same interface can be open through a second object at once.
  EXPECT_EQ(other.Open(pty.SlaveName()), 0);
  EXPECT_EQ(device.Close(), 0);
  EXPECT_FALSE(device.IsOpen());
}

}  // namespace
}  // namespace platform::usb
