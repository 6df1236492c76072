#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform::usb {

// One open USB device interface, used the way the instrument's driver is
// used: writes that may be left pending and completed later, and one
// outstanding read whose data is collected by asking, without waiting,
// whether it has completed. The descriptor is non-blocking.
//
// Every operation returns 0 or an errno value; EINPROGRESS means "pending"
// (a write with bytes left, a read not yet completed). A write and a read
// may run on two threads at once; only one thread reads.
class UsbDevice {
 public:
  // What a wait for input found. Device wins when both are ready.
  enum class Ready { kNeither, kDevice, kWake };

  // The most a read takes at once: one full-speed packet.
  static constexpr std::uint32_t kReadSize = 64;

  UsbDevice() = default;
  ~UsbDevice();
  UsbDevice(const UsbDevice&) = delete;
  UsbDevice& operator=(const UsbDevice&) = delete;

  // Opens an existing device for reading and writing; others may have it
  // open too. EBUSY when this object already holds one.
  int Open(std::string_view path);
  bool IsOpen() const { return descriptor_ >= 0; }
  // Closes the device; an outstanding read is dropped with it.
  int Close();

  // Writes as much of bytes as the device takes now and adds the count to
  // written. 0 when all are written, EINPROGRESS when some are left.
  int Write(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t& written);
  // Waits up to timeout_ms for the device to take more bytes: 0, ETIMEDOUT,
  // or EIO when the device has failed or gone away.
  int WaitWritable(std::uint32_t timeout_ms);

  // Starts a read of up to max bytes (at most kReadSize). 0 when it
  // completed at once, EINPROGRESS when it is outstanding; EBUSY when a
  // read is already outstanding (there is only ever one).
  int StartRead(std::uint32_t max);
  // Asks, without waiting, whether the outstanding read has completed: 0,
  // or EINPROGRESS while it has not (it stays outstanding). Any other
  // result ends it; EINVAL when no read is outstanding.
  int CheckRead();
  bool ReadPending() const { return read_pending_; }
  // The bytes of the last completed read.
  std::span<const std::uint8_t> ReadData() const {
    return std::span<const std::uint8_t>(buffer_).first(read_count_);
  }

  // Waits up to timeout_ms for the device to have bytes to read (or to
  // fail or go away, which the next read reports), or for wake_descriptor
  // (-1: none) to become readable; reads from neither, and leaves an
  // outstanding read as it is. A signal does not end the wait early. 0,
  // EBADF when no device is open, or errno of a failed poll.
  int WaitReadable(int wake_descriptor, std::uint32_t timeout_ms, Ready& ready) const;

  int Descriptor() const { return descriptor_; }

 private:
  // One attempt of the outstanding read.
  int TryRead();

  int descriptor_ = -1;
  bool read_pending_ = false;
  std::uint32_t read_size_ = 0;
  std::uint32_t read_count_ = 0;
  std::array<std::uint8_t, kReadSize> buffer_{};
};

}  // namespace platform::usb
