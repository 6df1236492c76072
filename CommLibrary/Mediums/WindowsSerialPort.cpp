#include "CommLibrary/Mediums/WindowsSerialPort.h"

#include <algorithm>

#include "CommLibrary/LinkSettings.h"
#include "platform/serial/PortNames.h"

namespace {

using platform::serial::ModemLine;

constexpr std::uint32_t kAllowedBaudRates[] = {4800, 9600, 19200, 38400, 57600, 115200};

}  // namespace

WindowsSerialPort::WindowsSerialPort(std::span<const std::uint8_t> settings) {
  Open(settings);
}

WindowsSerialPort::~WindowsSerialPort() {
  if (port_.IsOpen()) {
    port_.Close();
  }
}

InternalError& WindowsSerialPort::Error() {
  return errors_.ForThisThread();
}

std::uint32_t WindowsSerialPort::ReadIntervalMs(std::uint32_t unit) {
  // Kept below 0xFFFFFFFF, which a port takes for "do not wait at all".
  const std::uint64_t interval_ms = static_cast<std::uint64_t>(unit) * 100 + 10;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(interval_ms, 0xFFFFFFFEu));
}

int WindowsSerialPort::Open(std::span<const std::uint8_t> settings) {
  InternalError& error = Error();
  if (settings.size() < kSettingsSize) {
    CALVEX_SET_ERROR(error, kNoSettings);
    return 0;
  }
  if (opened_ != 0) {
    CALVEX_SET_ERROR(error, kOpenedBefore);
    return 0;
  }
  const std::string_view port_name = LinkSettings::ReadText(settings, kPortName, kPortNameWidth);
  const int open_error = port_.Open(platform::serial::HostPortPath(port_name));
  if (open_error != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(open_error));
    return 0;
  }
  int read_error = port_.ReadSettings(device_control_);
  if (read_error == 0) {
    read_error = port_.ReadTimeouts(timeouts_);
  }
  if (read_error != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(read_error));
    port_.Close();
    return 0;
  }
  if (!ApplySettings(settings, error)) {
    port_.Close();
    return 0;
  }
  opened_ = 1;
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

bool WindowsSerialPort::ApplySettings(std::span<const std::uint8_t> settings,
                                      InternalError& error) {
  const std::uint32_t baud_rate = LinkSettings::ReadU32(settings, kBaudRate);
  const std::uint8_t data_bits = settings[kDataBits];
  const std::uint8_t flow_control = settings[kFlowControl];
  const std::uint8_t parity_check = settings[kParityCheck];
  const std::uint8_t stop_bits = settings[kStopBits];

  if (std::find(std::begin(kAllowedBaudRates), std::end(kAllowedBaudRates), baud_rate) ==
      std::end(kAllowedBaudRates)) {
    CALVEX_SET_ERROR(error, kBaudRateNotAllowed);
    return false;
  }
  if (data_bits < 5 || data_bits > 8) {
    CALVEX_SET_ERROR(error, kDataBitsNotAllowed);
    return false;
  }
  if (parity_check > 2) {
    CALVEX_SET_ERROR(error, kParityValueNotAllowed);
    return false;
  }
  if (stop_bits != 1 && stop_bits != 2) {
    CALVEX_SET_ERROR(error, kStopBitsNotAllowed);
    return false;
  }
  if (flow_control > 2) {
    CALVEX_SET_ERROR(error, kFlowControlNotAllowed);
    return false;
  }

  platform::serial::LineSettings line = device_control_;
  line.baud_rate = baud_rate;
  line.data_bits = data_bits;
  // Only the checking switch is set; the parity scheme stays as the port has it.
  line.parity = platform::serial::Parity::kUnchanged;
  line.parity_check = parity_check == 2;
  line.stop_bits = stop_bits;
  // Output flow control by CTS is always off, and Linux has one switch for
  // both directions of RTS/CTS: only hardware flow control turns it on.
  line.hardware_flow = flow_control == 1;
  line.software_flow = flow_control == 2;
  ModemLine dtr = ModemLine::kUnchanged;
  ModemLine rts = ModemLine::kUnchanged;
  if (flow_control == 0) {
    dtr = ModemLine::kOn;
    rts = ModemLine::kOn;
  } else if (flow_control == 1) {
    // RTS follows the receiver under CRTSCTS; DTR has no handshake on
    // Linux and is held on, as a handshaking DTR is while the port is open.
    dtr = ModemLine::kOn;
  }

  platform::serial::Timeouts timeouts;
  timeouts.read_interval_ms = ReadIntervalMs(LinkSettings::ReadU32(settings, kReadIntervalUnit));
  timeouts.read_total_multiplier_ms = 0;
  timeouts.read_total_constant_ms = LinkSettings::ReadU32(settings, kReadTotalTimeout);
  timeouts.write_total_multiplier_ms = 0;
  timeouts.write_total_constant_ms = LinkSettings::ReadU32(settings, kWriteTotalTimeout);

  int result = port_.WriteSettings(line);
  if (result == 0) {
    result = port_.SetModemLines(dtr, rts);
  }
  if (result == 0) {
    result = port_.WriteTimeouts(timeouts);
  }
  if (result != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(result));
    return false;
  }
  port_.ReadSettings(device_control_);
  timeouts_ = timeouts;
  return true;
}

std::uint32_t WindowsSerialPort::IsOpen() {
  return port_.IsOpen() ? 1 : 0;
}

int WindowsSerialPort::Close() {
  InternalError& error = Error();
  if (!port_.IsOpen()) {
    CALVEX_SET_ERROR(error, kPortNotOpen);
    return 0;
  }
  // Linux lets go of the descriptor even when close reports a failure, so
  // the port counts as closed either way.
  if (port_.Close() != 0) {
    CALVEX_SET_ERROR(error, kCloseRefused);
    return 0;
  }
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

int WindowsSerialPort::Write(const std::uint8_t* bytes, std::uint32_t length,
                             const char* /*destination*/) {
  InternalError& error = Error();
  if (!port_.IsOpen()) {
    CALVEX_SET_ERROR(error, kPortNotOpen);
    return 0;
  }
  if (bytes == nullptr && length != 0) {
    CALVEX_SET_ERROR(error, kNoSettings);
    return 0;
  }
  std::uint32_t written = 0;
  const int result = port_.Write(bytes, length, written);
  if (result != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(result));
    return 0;
  }
  if (written < length) {
    CALVEX_SET_ERROR(error, kShortWrite);
    return 0;
  }
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

int WindowsSerialPort::Read(std::uint8_t* buffer, std::uint32_t& length) {
  InternalError& error = Error();
  if (!port_.IsOpen()) {
    CALVEX_SET_ERROR(error, kPortNotOpen);
    return 0;
  }
  if (buffer == nullptr && length != 0) {
    CALVEX_SET_ERROR(error, kNoSettings);
    return 0;
  }
  std::uint32_t count = 0;
  // The network layer finds the messages in what it is given and reads
  // again for the rest; waiting here for a full buffer would only hold a
  // whole reply back until the time-out.
  const int result = port_.ReadWhatHasCome(buffer, length, count);
  if (result != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(result));
    return 0;
  }
  if (count == 0) {
    CALVEX_SET_ERROR(error, kNoData);
    return 0;
  }
  length = count;
  CALVEX_SET_ERROR(error, kDone);
  return 1;
}

int WindowsSerialPort::Control(MediumControl& /*request*/) {
  return 1;
}

PhysicalMedium::Readiness WindowsSerialPort::WaitReadable(int wake_descriptor,
                                                          std::uint32_t timeout_ms) {
  platform::serial::Ready ready = platform::serial::Ready::kNeither;
  if (!port_.IsOpen() || port_.WaitReadable(wake_descriptor, timeout_ms, ready) != 0) {
    return Readiness::kMaybe;
  }
  switch (ready) {
    case platform::serial::Ready::kPort:
      return Readiness::kReadable;
    case platform::serial::Ready::kWake:
      return Readiness::kWoken;
    case platform::serial::Ready::kNeither:
      break;
  }
  return Readiness::kTimedOut;
}
