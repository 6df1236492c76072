/*
 * Turns a DeviceConfig into a running message link and hands whole messages between the caller's
 * thread and the link threads. Build fills settings_ in a fixed order: the caller's settings
 * block, then the format, then the medium defaults and address. It then makes the TransportLayer
 * with the two static callbacks bound to this object, and a template message made from the same
 * settings. OnMessageArrived runs on the transport's receive thread: it copies each message into
 * received_ under received_mutex_ and wakes received_changed_, which is what Receive waits on.
 * OnLinkError filters the codes the link threads report, keeps the rest in link_error_ under its
 * own lock, and marks the link lost once retries run out.
 */
#include "CommLibrary/ExternalInterface/ExternalDevice.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "CommLibrary/Mediums/PhysicalMedium.h"
#include "CommLibrary/NetworkAndTransport/NetworkLayer.h"
#include "platform/clock/Clock.h"
#include "platform/usb/DeviceInterfaces.h"
#include "utilities/Sockets/NetSockets.h"

namespace {

// The medium address text runs from its position up to the baud rate.
constexpr std::size_t kMediumAddressWidth =
    LinkSettings::kBaudRateOrInterface - LinkSettings::kMediumAddress;
// At most this many delimiter bytes are copied from the caller, which matches DeviceConfig's limit
// of 10.
constexpr std::size_t kDelimiterCapacity = 10;

// The medium defaults of one device type.
struct TypeDefaults {
  std::uint8_t medium_kind;
  std::uint32_t baud_rate;
  std::uint8_t data_bits, flow_control, parity_check, stop_bits;
  std::uint32_t read_interval_unit, read_total_ms, write_total_ms;
  double acknowledge_timeout_s;
  double poll_period_s;
  std::uint32_t retry_limit;
};

// Rows are indexed by device type. The serial fields of the socket and USB rows are zeros that
// SetMedium never writes, because it writes them only for the serial medium. Example: type 1 gives
// 57600 baud, a 0.001 s acknowledge time-out and one retry.
constexpr TypeDefaults kTypeDefaults[DeviceConfig::kTypeCount] = {
    {NetworkLayer::kSerialMedium, 9600, 8, 0, 0, 1, 1, 1, 1000, 2.0, 0.001, 3},
    {NetworkLayer::kSerialMedium, 57600, 8, 0, 0, 1, 1, 1, 1, 0.001, 0.001, 1},
    {NetworkLayer::kSocketMedium, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, 0.001, 1},
    {NetworkLayer::kUsbMedium, 0, 0, 0, 0, 0, 0, 0, 0, 0.001, 0.001, 1},
};

// A null address gives empty text. Otherwise the text runs to the first zero byte, so the caller's
// address must be zero-terminated.
std::string_view TextAt(const void* address) {
  if (address == nullptr) {
    return {};
  }
  return std::string_view(static_cast<const char*>(address));
}

}  // namespace

// The transport makes its own medium from the settings.
ExternalDevice::ExternalDevice(const DeviceConfig& config) {
  Build(config, nullptr, true);
}

// The caller's medium is passed down to the transport in place of one made from the settings.
ExternalDevice::ExternalDevice(const DeviceConfig& config, std::unique_ptr<PhysicalMedium> medium) {
  Build(config, std::move(medium), false);
}

// The delimiter key is withdrawn last, after the transport and the template message, both of which
// were made from settings_ that name it.
ExternalDevice::~ExternalDevice() {
  // The transport first: its threads call back into this object.
  transport_.reset();
  template_message_.reset();
  {
    std::lock_guard<std::mutex> lock(received_mutex_);
    received_.clear();
  }
  SettingsAddresses::Withdraw(delimiter_key_);
}

// The caller's block is copied first so that SetFormat and SetMedium write the format and the
// address over it. When SetMedium fails, the device has no transport, connected_ stays 0 and
// call_error_ holds the reason. A medium that does not open is recorded only in medium_open_error_
// and does not fail the device.
void ExternalDevice::Build(const DeviceConfig& config, std::unique_ptr<PhysicalMedium> medium,
                           bool make_medium) {
  device_type_ = config.device_type;
  // kSize bytes are read from the caller's pointer, so the block must be at least that long.
  if (config.use_settings != 0 && config.settings != nullptr) {
    std::memcpy(settings_.Bytes().data(), config.settings, LinkSettings::kSize);
  }
  SetFormat(config);
  if (!SetMedium(config)) {
    return;
  }

  transport_ =
      make_medium
          ? std::make_unique<TransportLayer>(settings_, &OnMessageArrived, &OnLinkError, this)
          : std::make_unique<TransportLayer>(settings_, std::move(medium), &OnMessageArrived,
                                             &OnLinkError, this);
  template_message_ = FormattedMessage::Create(settings_);
  if (transport_ == nullptr || template_message_ == nullptr) {
    CALVEX_SET_ERROR(call_error_, kPartMissing);
    return;
  }
  // A medium that did not open leaves its own error copied here; the medium keeps its errors per
  // thread, so this copy has to be taken on the building thread.
  if (NetworkLayer* network = transport_->Network(); network != nullptr) {
    if (PhysicalMedium* built = network->Medium(); built != nullptr && built->IsOpen() == 0) {
      CALVEX_CHAIN_ERROR(medium_open_error_, built->Error());
    }
  }
  // Once this is set, OnLinkError stops ignoring not-open codes. A nonzero transport error chained
  // below makes ExtDevOpen reject the device.
  connected_ = 1;
  CALVEX_CHAIN_ERROR(call_error_, transport_->Error());
}

// Example: delimiter_length 0x10C gives the low byte 12. That 12 is recorded in the settings, but
// only min(12, 10) = 10 bytes are copied. maximum_length 0x10100 keeps its low 16 bits, 0x100 =
// 256. Without a custom format, the delimiter is a single carriage return and the maximum is 256.
void ExternalDevice::SetFormat(const DeviceConfig& config) {
  // The device keeps its own copy of the delimiter: the caller's bytes need
  // not outlive the open, and every received message is made from the
  // settings.
  std::uint32_t maximum_length = kDefaultMaximumLength;
  std::uint8_t delimiter_length = 1;
  delimiter_.assign(1, kCarriageReturn);
  if (config.custom_format != 0) {
    delimiter_length = static_cast<std::uint8_t>(config.delimiter_length & 0xFF);
    maximum_length = config.maximum_length & 0xFFFF;
    // A delimiter too long for a message is still recorded as given, so that
    // the message refuses it; only the bytes that exist are copied.
    const std::size_t copied = config.delimiter != nullptr
                                   ? std::min<std::size_t>(delimiter_length, kDelimiterCapacity)
                                   : 0;
    // A null delimiter copies nothing, which leaves delimiter_ empty and the key 0.
    delimiter_.assign(config.delimiter, config.delimiter + copied);
  }
  // The registered address is delimiter_'s buffer, so delimiter_ must not be resized or reassigned
  // after this point while the key is in use.
  delimiter_key_ = delimiter_.empty() ? 0 : SettingsAddresses::Register(delimiter_.data());
  settings_.SetU32(LinkSettings::kMaximumLengthOrTypeTable, maximum_length);
  settings_.SetU32(LinkSettings::kDelimiterOrTypeRows, delimiter_key_);
  settings_.SetU8(LinkSettings::kDelimiterLength, delimiter_length);
  settings_.SetU8(LinkSettings::kFormat, FormattedMessage::kDelimited);
}

// With use_settings set, the medium kind, timings and retries come from the caller's block. The
// address is written from the configuration in every case.
bool ExternalDevice::SetMedium(const DeviceConfig& config) {
  if (config.device_type >= DeviceConfig::kTypeCount) {
    CALVEX_SET_ERROR(call_error_, kUnsupportedType);
    return false;
  }
  // Serial fields are written only for the serial medium; the timing and retry fields are written
  // for every type.
  if (config.use_settings == 0) {
    const TypeDefaults& defaults = kTypeDefaults[config.device_type];
    settings_.SetU8(LinkSettings::kMediumKind, defaults.medium_kind);
    if (defaults.medium_kind == NetworkLayer::kSerialMedium) {
      settings_.SetU32(LinkSettings::kBaudRateOrInterface, defaults.baud_rate);
      settings_.SetU8(LinkSettings::kDataBits, defaults.data_bits);
      settings_.SetU8(LinkSettings::kFlowControl, defaults.flow_control);
      settings_.SetU8(LinkSettings::kParityCheck, defaults.parity_check);
      settings_.SetU8(LinkSettings::kStopBits, defaults.stop_bits);
      settings_.SetU32(LinkSettings::kReadIntervalUnit, defaults.read_interval_unit);
      settings_.SetU32(LinkSettings::kReadTotalTimeout, defaults.read_total_ms);
      settings_.SetU32(LinkSettings::kWriteTotalTimeout, defaults.write_total_ms);
    }
    settings_.SetF64(LinkSettings::kAcknowledgeTimeout, defaults.acknowledge_timeout_s);
    settings_.SetF64(LinkSettings::kPollPeriod, defaults.poll_period_s);
    settings_.SetU32(LinkSettings::kRetryLimit, defaults.retry_limit);
  }

  switch (config.device_type) {
    case DeviceConfig::kSerial9600:
    case DeviceConfig::kSerial57600:
      settings_.SetText(LinkSettings::kMediumAddress, kMediumAddressWidth, TextAt(config.address));
      return true;
    case DeviceConfig::kSocket:
      settings_.SetText(LinkSettings::kMediumAddress, kMediumAddressWidth, TextAt(config.address));
      // The address text also gives the socket hosts, besides being kept whole as the medium
      // address.
      SetSocketHosts(static_cast<const char*>(config.address));
      return true;
    default:
      return SetUsbPath(config);
  }
}

void ExternalDevice::SetSocketHosts(const char* address) {
  // Which field gets the host depends on whether the link listens.
  NetSockets::Address parsed;
  NetSockets::ParseAddress(address, &parsed);
  const std::string_view host(parsed.host.data());
  const bool listens = address != nullptr && address[0] == NetSockets::kListen;
  settings_.SetText(LinkSettings::kFirstSocketHost, kHostFieldWidth, listens ? host : "BUNK");
  settings_.SetText(LinkSettings::kSecondSocketHost, kHostFieldWidth, listens ? "BUNK" : host);
}

// The 32-bit index is copied out byte by byte, so the caller's pointer need not be aligned.
bool ExternalDevice::SetUsbPath(const DeviceConfig& config) {
  if (config.address == nullptr) {
    CALVEX_SET_ERROR(call_error_, kUsbPathFailed);
    return false;
  }
  std::uint32_t index = 0;
  std::memcpy(&index, config.address, sizeof index);
  std::vector<std::string> present;
  // A listing failure is reported as 83, apart from a bad index, which is reported as 84.
  const int listed = platform::usb::ListDeviceInterfaces(present);
  if (listed != 0) {
    CALVEX_SET_ERROR(call_error_, kUsbEnumerationFailed);
    return false;
  }
  std::string path;
  // A path that does not fit the settings could only be opened cut short.
  if (platform::usb::DeviceInterfacePath(index, path) != 0 || path.size() >= kMediumAddressWidth) {
    CALVEX_SET_ERROR(call_error_, kUsbPathFailed);
    return false;
  }
  settings_.SetText(LinkSettings::kMediumAddress, kMediumAddressWidth, path);
  return true;
}

// Failures of the transport are chained into call_error_ so that the caller sees the transport's
// reason.
int ExternalDevice::Send(FormattedMessage& message, Flush flush) {
  if (transport_ == nullptr) {
    CALVEX_SET_ERROR(call_error_, kPartMissing);
    return 0;
  }
  if (transport_->Send(message, TransportLayer::Stamp::kYes) == 0) {
    CALVEX_CHAIN_ERROR(call_error_, transport_->Error());
    return 0;
  }
  if (flush == Flush::kYes) {
    transport_->Flush();
  }
  return 1;
}

// The copy is made before the pop, so a message that cannot be copied stays first in the list. An
// empty list returns false without setting an error; Receive sets 100 itself.
bool ExternalDevice::Take(FormattedMessage& message) {
  std::lock_guard<std::mutex> lock(received_mutex_);
  if (received_.empty()) {
    return false;
  }
  if (message.CopyFrom(*received_.front()) == 0) {
    // The message stays in the list.
    CALVEX_CHAIN_ERROR(call_error_, message.Error());
    return false;
  }
  received_.pop_front();
  return true;
}

// A message already waiting is taken at once, whatever the wait mode.
int ExternalDevice::Receive(FormattedMessage& message, Wait wait, double timeout_s) {
  if (Take(message)) {
    return 1;
  }
  if (wait == Wait::kNo) {
    CALVEX_SET_ERROR(call_error_, kNothingReceived);
    return 0;
  }

  platform::Clock& clock = platform::CurrentClock();
  SetReceiveState(kStateWaiting);
  // Example: 0.5 s gives a deadline of now + 500 ms. 0.0012 s rounds up to 2 ms. 0.001 s or less,
  // 0 included, never times out. Time-outs of 1e15 ms or more are held at that value so that the
  // cast to uint64_t stays in range.
  const bool limited = timeout_s > kNoTimeLimit_s;
  std::uint64_t deadline_ms = platform::kNeverMs;
  if (limited) {
    const double timeout_ms = std::ceil(timeout_s * 1000.0);
    deadline_ms = clock.NowMs() + (timeout_ms >= 1.0e15 ? 1000000000000000ull
                                                        : static_cast<std::uint64_t>(timeout_ms));
  }
  bool empty = true;
  {
    // Woken by an arriving message or a lost link; otherwise at the
    // deadline, when the wait itself marks the link silent.
    std::unique_lock<std::mutex> lock(received_mutex_);
    // The predicate is checked under received_mutex_. It is met either by an arrival, which
    // OnMessageArrived signals, or by kStateLost, which OnLinkError sets through SetReceiveState.
    const bool ended = clock.WaitUntil(lock, received_changed_, deadline_ms, [this] {
      return !received_.empty() || receive_state_ == kStateLost;
    });
    if (!ended) {
      // Because of this, ExtDevIsDisconnected answers 1 after any time-out until the next arrival
      // sets kStateArrived.
      receive_state_ = kStateLost;
    }
    empty = received_.empty();
  }
  if (empty) {
    CALVEX_SET_ERROR(call_error_, kNothingReceived);
    return 0;
  }
  return Take(message) ? 1 : 0;
}

void ExternalDevice::SetReceiveState(std::uint8_t state) {
  {
    std::lock_guard<std::mutex> lock(received_mutex_);
    receive_state_ = state;
  }
  // Waiters are notified after the lock is released, so a woken waiter does not block on it at
  // once.
  received_changed_.notify_all();
}

std::size_t ExternalDevice::ReceivedCount() {
  std::lock_guard<std::mutex> lock(received_mutex_);
  return received_.size();
}

// The list is emptied first, and the network reset then drops the bytes of a partly received
// message. The test sees HeldBytes fall from 7 to 0.
std::size_t ExternalDevice::DiscardInput() {
  std::size_t dropped = 0;
  {
    std::lock_guard<std::mutex> lock(received_mutex_);
    dropped = received_.size();
    received_.clear();
  }
  if (transport_ != nullptr && transport_->Network() != nullptr) {
    transport_->Network()->Reset();
  }
  return dropped;
}

// Returned by value because the link threads write link_error_ under the same lock.
InternalError ExternalDevice::LinkError() {
  std::lock_guard<std::mutex> lock(link_error_mutex_);
  return link_error_;
}

// Runs on the transport's receive thread. The list keeps its own copy, made from settings_. A
// failed Create or copy drops the message but still reports it taken.
int ExternalDevice::OnMessageArrived(FormattedMessage& message, TransportLayer& /*transport*/,
                                     void* context) {
  auto* device = static_cast<ExternalDevice*>(context);
  std::unique_ptr<FormattedMessage> copy = FormattedMessage::Create(device->settings_);
  if (copy != nullptr && copy->CopyFrom(message) != 0) {
    {
      std::lock_guard<std::mutex> lock(device->received_mutex_);
      device->received_.push_back(std::move(copy));
      device->receive_state_ = kStateArrived;
    }
    device->received_changed_.notify_all();
  }
  // The message is taken either way.
  return 1;
}

// Returns 1 on every path. Codes 0 and silence are neither recorded nor acted on.
int ExternalDevice::OnLinkError(const InternalError& error, TransportLayer& transport,
                                void* context) {
  auto* device = static_cast<ExternalDevice*>(context);
  switch (error.Code()) {
    case 0:
    case TransportLayer::kSilence:
      return 1;
    case 55:  // serial port not open
    case 65:
    case 70:  // socket not open
    case 80:  // USB device not opened
      // A medium that is not open reports so on every pass of the link
      // threads; that counts only for a link that was made.
      if (device->connected_ == 0) {
        return 1;
      }
      break;
    case TransportLayer::kRetriesUsedUp:
      // The transport here is the device's own; the device's pointer to it
      // may not be set yet while the link is being built.
      transport.Reset();
      // Wakes any Receive that is waiting without limit, since its predicate accepts kStateLost.
      device->SetReceiveState(kStateLost);
      break;
    default:
      break;
  }
  // Every code that reaches this point is chained into link_error_, which LinkError reads.
  std::lock_guard<std::mutex> lock(device->link_error_mutex_);
  CALVEX_CHAIN_ERROR(device->link_error_, error);
  return 1;
}
