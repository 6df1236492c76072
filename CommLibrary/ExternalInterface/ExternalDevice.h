#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "CommLibrary/ExternalInterface/DeviceConfig.h"
#include "CommLibrary/LinkSettings.h"
#include "CommLibrary/MessageFormats/FormattedMessage.h"
#include "CommLibrary/NetworkAndTransport/TransportLayer.h"
#include "utilities/InternalError.h"

class PhysicalMedium;

// One open link to an instrument, seen as a stream of whole messages: the
// caller hands it messages to send and takes received ones out of it,
// waiting up to a time-out. It owns the whole stack below it: the
// transport, which owns the network layer, which owns the medium.
//
// The caller's thread sends and receives; the transport's receive thread
// appends arrived messages to the received list, and either link thread
// reports link errors. The received list is guarded by the device's lock.
class ExternalDevice {
 public:
  // Codes of the device itself.
  static constexpr std::uint32_t kPartMissing = 1;
  static constexpr std::uint32_t kUnsupportedType = 2;
  static constexpr std::uint32_t kWaitTimedOut = 3;
  static constexpr std::uint32_t kUsbEnumerationFailed = 83;
  static constexpr std::uint32_t kUsbPathFailed = 84;
  static constexpr std::uint32_t kNothingReceived = 100;

  // Receive states.
  static constexpr std::uint8_t kStateNone = 0;
  static constexpr std::uint8_t kStateArrived = 1;
  static constexpr std::uint8_t kStateWaiting = 2;
  static constexpr std::uint8_t kStateLost = 3;

  static constexpr std::uint32_t kDefaultMaximumLength = 256;
  static constexpr std::uint8_t kCarriageReturn = 0x0D;
  // A time-out at or below this waits without limit.
  static constexpr double kNoTimeLimit_s = 0.001;
  // Width of the socket host fields of the settings.
  static constexpr std::size_t kHostFieldWidth = 64;

  // Builds the link the configuration describes and opens it. The result
  // is in CallError(): 0, or why the link could not be built.
  explicit ExternalDevice(const DeviceConfig& config);
  // The same over a medium already made, which the link takes (for links to
  // something other than a device the system knows).
  ExternalDevice(const DeviceConfig& config, std::unique_ptr<PhysicalMedium> medium);
  virtual ~ExternalDevice();
  ExternalDevice(const ExternalDevice&) = delete;
  ExternalDevice& operator=(const ExternalDevice&) = delete;

  enum class Flush { kNo, kYes };
  enum class Wait { kNo, kYes };

  // Queues message with its header stamped; with Flush::kYes returns only
  // once nothing waits to be sent. Returns 1, or 0 with the call error.
  virtual int Send(FormattedMessage& message, Flush flush);
  // Takes the oldest received message into message. With Wait::kYes waits
  // for one up to timeout_s (at or below 0.001 s: until one arrives or the
  // link is lost). Returns 1, or 0 with the call error (100: nothing).
  virtual int Receive(FormattedMessage& message, Wait wait, double timeout_s);
  virtual std::uint32_t DeviceType() const { return device_type_; }
  virtual FormattedMessage* TemplateMessage() { return template_message_.get(); }

  InternalError& CallError() { return call_error_; }
  // Why the medium did not open when the link was built; code 0 when it
  // opened. A serial port that cannot be opened does not fail the device
  // (its sends later answer 55), so a caller that must know at once asks
  // here. The medium keeps its errors per thread: this copy is taken on
  // the thread that built the device.
  const InternalError& MediumOpenError() const { return medium_open_error_; }
  // A copy of what the link threads last reported.
  InternalError LinkError();
  std::uint8_t ReceiveState() const { return receive_state_.load(); }
  std::uint32_t Connected() const { return connected_.load(); }
  const LinkSettings& Settings() const { return settings_; }
  TransportLayer* Transport() { return transport_.get(); }
  std::size_t ReceivedCount();
  // Forgets every received message not yet taken and the bytes of one still
  // arriving, so that the next message taken begins after this call. Returns
  // how many whole messages were dropped.
  std::size_t DiscardInput();

 private:
  void Build(const DeviceConfig& config, std::unique_ptr<PhysicalMedium> medium, bool make_medium);
  void SetFormat(const DeviceConfig& config);
  // Applies the device type's medium defaults (unless the caller's settings
  // are used) and its address. False, with the code recorded, on failure.
  bool SetMedium(const DeviceConfig& config);
  void SetSocketHosts(const char* address);
  bool SetUsbPath(const DeviceConfig& config);
  // Moves the oldest received message into message.
  bool Take(FormattedMessage& message);
  void SetReceiveState(std::uint8_t state);

  static int OnMessageArrived(FormattedMessage& message, TransportLayer& transport, void* context);
  static int OnLinkError(const InternalError& error, TransportLayer& transport, void* context);

  InternalError call_error_;
  InternalError medium_open_error_;
  std::mutex link_error_mutex_;
  InternalError link_error_;
  std::atomic<std::uint8_t> receive_state_{kStateNone};
  std::atomic<std::uint32_t> connected_{0};
  LinkSettings settings_;
  std::uint32_t device_type_ = 0;
  // The delimiter bytes the settings point at, registered under a key.
  std::vector<std::uint8_t> delimiter_;
  std::uint32_t delimiter_key_ = 0;

  std::mutex received_mutex_;
  std::condition_variable received_changed_;
  std::list<std::unique_ptr<FormattedMessage>> received_;

  std::unique_ptr<FormattedMessage> template_message_;
  // Last: the link threads it runs use every member above.
  std::unique_ptr<TransportLayer> transport_;
};
