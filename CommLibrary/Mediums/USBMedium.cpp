/*
 * Implements the USB medium on a platform::usb::UsbDevice. Open reads the device path from the
 * settings and opens it once in the object's life. Write pushes the bytes through, waiting in
 * bounded steps while the device reports EINPROGRESS, and only a completed write sets
 * reply_expected_, which decides whether Read touches the device at all. Read keeps one device
 * read outstanding across calls, parks a completed packet in read_buffer_ and hands it out through
 * held_begin_ and held_end_ in pieces no larger than the caller's length. WaitReadable and Control
 * work on that same state, and every outcome goes to the calling thread's own error record.
 */
#include "CommLibrary/Mediums/USBMedium.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "CommLibrary/LinkSettings.h"
#include "utilities/OSWrappers/OSUtils.h"

USBMedium::USBMedium(std::span<const std::uint8_t> settings) {
  Open(settings);
}

USBMedium::~USBMedium() {
  if (device_.IsOpen()) {
    device_.Close();
  }
}

InternalError& USBMedium::Error() {
  return errors_.ForThisThread();
}

int USBMedium::Open(std::span<const std::uint8_t> settings) {
  InternalError& error = Error();
  // Close never clears opened_, so a second Open is refused even after a close.
  if (opened_ != 0) {
    CALVEX_SET_ERROR(error, kOpenedTwice);
    return 0;
  }
  if (settings.empty()) {
    CALVEX_SET_ERROR(error, kNoSettings);
    return 0;
  }
  const std::string_view path = LinkSettings::ReadText(settings, 0, kDevicePathWidth);
  const int result = device_.Open(path);
  if (result != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(result));
    return 0;
  }
  opened_ = 1;
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

std::uint32_t USBMedium::IsOpen() {
  return opened_;
}

int USBMedium::Close() {
  InternalError& error = Error();
  if (opened_ == 0) {
    CALVEX_SET_ERROR(error, kNotOpened);
    return 0;
  }
  if (device_.IsOpen()) {
    device_.Close();
  }
  held_begin_ = held_end_ = 0;
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

int USBMedium::Write(const std::uint8_t* bytes, std::uint32_t length, const char* /*destination*/) {
  InternalError& error = Error();
  if (bytes == nullptr && length != 0) {
    CALVEX_SET_ERROR(error, kNoSettings);
    return 0;
  }
  std::uint32_t written = 0;
  // A zero-length write never calls the device, yet it still succeeds and makes a reply expected.
  int result = length == 0 ? 0 : device_.Write(bytes, length, written);
  std::uint32_t failed_waits = 0;
  // EINPROGRESS means the device took only part of the bytes. Each retry passes the part that is
  // left, starting at bytes + written.
  while (result == EINPROGRESS) {
    const int waited = device_.WaitWritable(kWriteWaitMs);
    if (waited != 0) {
      CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(waited));
      // With kMostFailedWaits at 10, the tenth failure returns at once without a pause, so at most
      // nine 10 ms pauses are taken. The last wait's error stays recorded.
      if (++failed_waits >= kMostFailedWaits) {
        return 0;
      }
      OSUtils::Sleep(kFailedWaitPauseSeconds);
      continue;
    }
    result = device_.Write(bytes + written, length - written, written);
  }
  if (result != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(result));
    return 0;
  }
  // Set only after the whole write went through, so a failed write leaves the expectation as it
  // was.
  reply_expected_ = true;
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

PhysicalMedium::Readiness USBMedium::WaitReadable(int wake_descriptor, std::uint32_t timeout_ms) {
  // Held bytes can be handed over without the device, so they count as readable even when no reply
  // is expected.
  if (held_begin_ != held_end_) {
    return Readiness::kReadable;
  }
  using Ready = platform::usb::UsbDevice::Ready;
  Ready ready = Ready::kNeither;
  // The poll's own failure is not recorded here: kMaybe leaves the caller's next Read to report
  // why.
  if (!device_.IsOpen() || device_.WaitReadable(wake_descriptor, timeout_ms, ready) != 0) {
    return Readiness::kMaybe;
  }
  switch (ready) {
    case Ready::kDevice:
      return Readiness::kReadable;
    case Ready::kWake:
      return Readiness::kWoken;
    case Ready::kNeither:
      break;
  }
  return Readiness::kTimedOut;
}

int USBMedium::Read(std::uint8_t* buffer, std::uint32_t& length) {
  InternalError& error = Error();
  if (buffer == nullptr && length != 0) {
    CALVEX_SET_ERROR(error, kNoSettings);
    return 0;
  }
  // The device is read only after every held byte has been handed over, so a new packet never
  // overwrites bytes that are still held.
  if (held_begin_ == held_end_) {
    if (!reply_expected_ || length == 0) {
      // Nothing is on its way: the device is not asked.
      length = 0;
      CALVEX_SET_ERROR(error, kNoData);
      return 0;
    }
    int result = 0;
    // A read already outstanding from an earlier call is collected rather than started again.
    if (!device_.ReadPending()) {
      result = device_.StartRead(platform::usb::UsbDevice::kReadSize);
      // EINPROGRESS from StartRead is not a failure: the read has begun and is checked just below.
      if (result != 0 && result != EINPROGRESS) {
        CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(result));
        return 0;
      }
    }
    if (device_.ReadPending()) {
      result = device_.CheckRead();
      if (result == EINPROGRESS) {
        // Not yet: the read stays outstanding for the next call.
        CALVEX_SET_ERROR(error, kNoData);
        return 0;
      }
      if (result != 0) {
        CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(result));
        return 0;
      }
    }
    // A completed read replaces the held range with the whole packet, starting at position 0.
    const auto data = device_.ReadData();
    std::copy(data.begin(), data.end(), read_buffer_.begin());
    held_begin_ = 0;
    held_end_ = static_cast<std::uint32_t>(data.size());
  }
  // With length 0, bytes that are already held stay held for the next call.
  if (length == 0) {
    CALVEX_SET_ERROR(error, kNoData);
    return 0;
  }
  // Example: a 22-byte packet read with length 8 hands over 8, then 8, then 6 bytes, with
  // held_begin_ going 8, 16, 22.
  const std::uint32_t count = std::min(length, held_end_ - held_begin_);
  std::memcpy(buffer, read_buffer_.data() + held_begin_, count);
  held_begin_ += count;
  length = count;
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

int USBMedium::Control(MediumControl& request) {
  InternalError& error = Error();
  switch (request.code) {
    case kReplyExpectedOff:
      reply_expected_ = false;
      break;
    case kReplyExpectedOn:
      reply_expected_ = true;
      break;
    case kAskReplyExpected:
      // The answer goes back through the request itself, in place of the code that asked.
      request.code = reply_expected_ ? 1 : 0;
      break;
    default:
      CALVEX_SET_ERROR(error, kUnsupportedRequest);
      return 0;
  }
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}
