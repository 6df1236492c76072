#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "CommLibrary/Mediums/PhysicalMedium.h"
#include "CommLibrary/Mediums/ThreadErrorRecords.h"
#include "CommLibrary/MessageFormats/FormattedMessage.h"
#include "utilities/InternalError.h"
#include "utilities/OSWrappers/UniSemaphore.h"
#include "utilities/StructuralUtils/CircularFifo.h"

class LinkSettings;

// Joins a message format to a physical medium: writes serialized messages
// to the medium and cuts whole messages out of the unframed bytes it
// delivers. Received bytes wait in a fifo until a whole message can be
// taken out of them, so a message may arrive over several reads and one
// read may bring several messages.
//
// The transport's send thread calls the send operations and its receive
// thread the receive operations, concurrently. The fifo, the scratch buffer
// and the receive message belong to the receiving side, the send message to
// the sending side; the medium mutex, when the settings ask for one,
// serialises every medium read and write, also with other processes.
class NetworkLayer {
 public:
  static constexpr std::uint32_t kMutexFailed = 1;
  static constexpr std::uint32_t kUnknownSetting = 2;
  static constexpr std::uint32_t kNoMessage = 41;
  static constexpr std::uint32_t kUnsupported = 42;

  // Medium kinds (settings position 168).
  static constexpr std::uint8_t kSerialMedium = 0;
  static constexpr std::uint8_t kFileMedium = 1;
  static constexpr std::uint8_t kIpcMedium = 2;
  static constexpr std::uint8_t kSocketMedium = 3;
  static constexpr std::uint8_t kUsbMedium = 4;

  // Once bytes have started to arrive, a receive gives up after this many
  // reads in a row that bring nothing.
  static constexpr std::uint32_t kEmptyReadLimit = 500;

  // USB control requests.
  static constexpr std::uint8_t kUsbReplyExpectedOff = 0;
  static constexpr std::uint8_t kUsbAskReplyExpected = 2;
  // Socket control request for the peer's address text.
  static constexpr std::uint8_t kSocketAskPeerAddress = 2;
  static constexpr std::uint32_t kPeerAddressSize = 16;

  // Builds the layer from the link's settings and creates its medium, which
  // opens it. A medium that fails to open keeps the cause in its own error
  // record; the layer's construction still succeeds.
  explicit NetworkLayer(const LinkSettings& settings);
  // The same with a medium already made (and opened, if it is to be used);
  // its kind is still the one the settings name.
  NetworkLayer(const LinkSettings& settings, std::unique_ptr<PhysicalMedium> medium);
  virtual ~NetworkLayer();
  NetworkLayer(const NetworkLayer&) = delete;
  NetworkLayer& operator=(const NetworkLayer&) = delete;

  // Parses one serialized message out of bytes and sends it.
  virtual int Send(const std::uint8_t* bytes, std::uint32_t length);
  virtual int SendMessage(FormattedMessage& message);
  // The layer's receive message when a whole message was obtained, else
  // nullptr (code 41: none yet). The caller copies it out before the next
  // call.
  virtual FormattedMessage* Receive();
  virtual int ReceiveMessage(FormattedMessage& message);
  // Waits as the medium's WaitReadable does, for the receiving thread
  // between receives: until the medium has bytes, wake_descriptor (-1:
  // none) is readable, or timeout_ms of real time pass. The medium mutex is
  // not taken, because nothing is read. kMaybe without a medium.
  virtual PhysicalMedium::Readiness WaitReadable(int wake_descriptor, std::uint32_t timeout_ms);
  // Discards the bytes of partial messages and records code 0.
  virtual void Reset();
  // The calling thread's record: the result of its last operation here.
  virtual InternalError& Error();
  // A one-argument operation the layer does not offer: records code 42.
  virtual int Unsupported(std::uintptr_t argument);

  std::uint32_t BufferSize() const { return buffer_size_; }
  std::uint8_t MediumKind() const { return medium_kind_; }
  std::uint8_t Format() const { return format_; }
  PhysicalMedium* Medium() { return medium_.get(); }
  bool HasMediumMutex() const { return medium_mutex_ != nullptr; }
  // How many received bytes wait for the rest of their message.
  std::uint32_t HeldBytes();

 private:
  void Build(const LinkSettings& settings, std::unique_ptr<PhysicalMedium> medium,
             bool make_medium);
  // Takes one whole message out of the fifo into message, dropping bytes
  // that can never belong to one.
  bool Extract(FormattedMessage& message, InternalError& error);
  // The steps after a message was extracted: the peer's address for a
  // packet from a socket; for USB, no further reply is expected.
  int Finish(FormattedMessage& message);
  // After the silence that ends a receive call: a line already known to be
  // too long ends there, with the bytes held of it.
  void EndGarbageLineAtSilence();
  enum class ReadResult { kBytes, kNoData, kFailed };
  // Reads once from the medium into the scratch buffer, under the medium
  // mutex; a failure other than "no data now" is taken into error.
  ReadResult ReadMedium(std::uint32_t& length, InternalError& error);
  bool LockMedium(InternalError& error);
  void UnlockMedium();

  std::unique_ptr<FormattedMessage> receive_message_;
  std::unique_ptr<FormattedMessage> send_message_;
  std::unique_ptr<std::uint8_t[]> scratch_;
  std::uint32_t buffer_size_ = 0;
  std::uint8_t medium_kind_ = 0;
  std::uint8_t format_ = 0;
  std::unique_ptr<UniSemaphore> medium_mutex_;
  std::unique_ptr<PhysicalMedium> medium_;
  std::unique_ptr<CircularFifo> fifo_;
  // Reset may come from another thread than the receiving one.
  std::mutex fifo_mutex_;
  // The bytes at the front of the fifo continue a message already found too
  // long; they are dropped up to its end.
  bool in_overlong_ = false;
  ThreadErrorRecords errors_;
};
