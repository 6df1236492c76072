#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "CommLibrary/MessageFormats/FormattedMessage.h"
#include "CommLibrary/NetworkAndTransport/NetworkLayer.h"
#include "utilities/InternalError.h"
#include "utilities/OSWrappers/UniSemaphore.h"
#include "utilities/OSWrappers/UniThread.h"
#include "utilities/StructuralUtils/PriorityQueue.h"

class LinkSettings;
class PhysicalMedium;

// Decouples the owner of a link from the link's timing. Messages to send are
// serialized at once and wait in a bounded priority queue; a send thread
// hands them one at a time to the network layer and sends again those that
// need an acknowledgement until it comes or the retries run out. A receive
// thread takes whole messages from the network layer, hands each to the
// owner's receive handler and paces the send thread. Failures on either
// thread go to the owner's link-error handler.
//
// The owner's thread sends, flushes, acknowledges and resets; the two link
// threads call the handlers. The queue and its entries are guarded by the
// named queue mutex, which is never held while another lock is taken. The
// flags are atomic words that hold 0 or 1.
class TransportLayer {
 public:
  // Called on the receive thread with the network layer's received message,
  // which the handler copies out before it returns. Nonzero: handled.
  using ReceiveHandler = int (*)(FormattedMessage& message, TransportLayer& transport,
                                 void* context);
  // Called on either link thread with the failure to report.
  using LinkErrorHandler = int (*)(const InternalError& error, TransportLayer& transport,
                                   void* context);

  // Codes.
  static constexpr std::uint32_t kConstructed = 0;
  static constexpr std::uint32_t kPartMissing = 1;
  static constexpr std::uint32_t kNotQueued = 88;
  static constexpr std::uint32_t kRetriesUsedUp = 93;
  static constexpr std::uint32_t kSilence = 94;

  static constexpr std::uint32_t kQueueCapacity = 16;
  // The most payload bytes the send thread hands to the network layer.
  static constexpr std::uint32_t kMaximumPayload = 1024;
  // Header word A of a stamped message.
  static constexpr std::uint32_t kStampWordA = 0xFFFFFFFEu;
  // Receive results that mean "nothing yet" rather than a failure.
  static constexpr std::uint32_t kNoWholeMessage = 41;
  static constexpr std::uint32_t kNothingToReceive = 19016;
  // A silent idle link is reported after this many acknowledgement time-outs.
  static constexpr double kSilenceTimeouts = 50.0;
  // The longest an idle receive thread sleeps in one wait for bytes.
  static constexpr std::uint32_t kLongestIdleWaitMs = 60000;

  // How long an idle link may wait for bytes before its silence is due to be
  // reported: the report comes once more than silence_s have passed since
  // the last message, which was elapsed_ms ago. At least 1 ms, at most
  // kLongestIdleWaitMs.
  static std::uint32_t SilenceDueInMs(double silence_s, std::uint64_t elapsed_ms);

  // Builds the layer from the link's settings and starts both threads. When
  // the settings ask for a medium mutex, a fresh name for it is written into
  // them first. The result is in Error(): 0, or why a part is missing.
  TransportLayer(LinkSettings& settings, ReceiveHandler receive_handler,
                 LinkErrorHandler link_error_handler, void* context);
  // The same over a medium already made, which the network layer takes.
  TransportLayer(LinkSettings& settings, std::unique_ptr<PhysicalMedium> medium,
                 ReceiveHandler receive_handler, LinkErrorHandler link_error_handler,
                 void* context);
  // Stops the receive thread, then the send thread, then frees the rest.
  ~TransportLayer();
  TransportLayer(const TransportLayer&) = delete;
  TransportLayer& operator=(const TransportLayer&) = delete;

  enum class Stamp { kNo, kYes };
  // Queues message. With Stamp::kYes its header words A and B are first set
  // to 0xFFFFFFFE and the sequence counter (a format without header words
  // refuses them, which does not matter). Waits while the queue is full.
  // Returns 1, or 0 with the message's error when it cannot be serialized.
  int Send(FormattedMessage& message, Stamp stamp);
  // Queues a serialized message with the priority and acknowledgement word
  // of attributes, waiting while the queue is full.
  void Enqueue(const std::uint8_t* bytes, std::uint32_t length,
               const MessageAttributes& attributes);
  // Returns once nothing waits to be sent. It has no time limit: every
  // entry leaves the queue when it is sent, acknowledged or out of retries.
  void Flush();
  enum class Take { kSequenceNumber, kHead };
  // Removes the entry with sequence_number, or the head with Take::kHead.
  // Returns 1; 0 with code 88 when there is no such entry.
  int Acknowledge(std::uint32_t sequence_number, Take take);
  // Empties the queue and forgets any pending acknowledgement.
  void Reset();

  InternalError& Error() { return error_; }
  NetworkLayer* Network() { return network_.get(); }

  std::uint32_t Drained() const { return drained_.load(); }
  std::uint32_t AwaitingAcknowledgement() const { return awaiting_acknowledgement_.load(); }
  std::uint32_t SequenceCounter() const { return sequence_counter_.load(); }
  // Entries now queued.
  std::uint32_t Queued();

 private:
  void Build(LinkSettings& settings, std::unique_ptr<PhysicalMedium> medium, bool make_medium);
  static void SendThread(const UniThread::StartRecord& start);
  static void ReceiveThread(const UniThread::StartRecord& start);
  // One pass of the send thread over the head of the queue.
  void SendPass();
  void ReceiveLoop(UniThread& thread);
  // Waits until the owner has finished building the layer; false when the
  // layer is being destroyed instead.
  bool AwaitStart();
  void LockQueue();
  void UnlockQueue();
  // Tells waiters that an entry left the queue or the flags changed.
  void Announce();
  std::uint64_t ChangesSeen() const { return changes_.load(); }
  // Waits on the process's clock for at most ms, or until an entry leaves
  // the queue, the queue drains or the layer stops.
  void WaitForChange(std::uint32_t ms, std::uint64_t seen_changes);
  void ReportLinkError(const InternalError& error);
  // Wakes the receive thread from a wait for bytes of an idle link.
  void WakeReceiver();
  // Sleeps the receive thread of an idle link in the medium's wait for
  // bytes, for at most timeout_ms. False when the link cannot wait so (see
  // the .cpp); then the thread paces itself on the clock as before.
  bool WaitWhileIdle(std::uint32_t timeout_ms, bool& found_bytes);
  // The milliseconds that a sleep of seconds lasts: at least 1.
  static std::uint32_t SleepMs(double seconds);

  std::unique_ptr<NetworkLayer> network_;
  ReceiveHandler receive_handler_ = nullptr;
  LinkErrorHandler link_error_handler_ = nullptr;
  std::unique_ptr<UniSemaphore> queue_mutex_;
  std::unique_ptr<PriorityQueue> send_queue_;
  std::unique_ptr<UniThread> send_thread_;
  std::unique_ptr<UniThread> receive_thread_;
  double acknowledge_timeout_s_ = 0.0;
  double poll_period_s_ = 0.0;
  std::uint32_t retry_limit_ = 0;
  std::atomic<std::uint32_t> sequence_counter_{0};
  std::atomic<std::uint32_t> awaiting_acknowledgement_{0};
  std::atomic<std::uint32_t> resend_now_{0};
  std::atomic<std::uint32_t> drained_{1};
  // Set by the send thread when it sends an entry that waits for an
  // acknowledgement: the receive thread times the acknowledgement from then.
  std::atomic<std::uint32_t> check_from_now_{0};
  InternalError error_;
  void* context_ = nullptr;

  // Wakes the waits of the owner's thread and the receive thread's pause.
  // Taken only while the queue mutex is not held.
  std::mutex change_mutex_;
  std::condition_variable changed_;
  // Counts removals from the queue and drains; read without the mutex.
  std::atomic<std::uint64_t> changes_{0};
  bool started_ = false;
  bool stopping_ = false;
  // An eventfd that the owner's enqueue and the destructor write to wake
  // the receive thread from its wait for bytes; -1 when none could be made.
  int wake_descriptor_ = -1;
};
