#include "CommLibrary/NetworkAndTransport/TransportLayer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "CommLibrary/LinkSettings.h"
#include "CommLibrary/Mediums/PhysicalMedium.h"
#include "platform/clock/Clock.h"
#include "platform/clock/SteadyClock.h"
#include "utilities/OSWrappers/MakeUniqueName.h"
#include "utilities/StructuralUtils/QueueEntry.h"

namespace {

// Seconds between two clock readings, at the clock's millisecond resolution.
double SecondsBetween(std::uint64_t earlier_ms, std::uint64_t later_ms) {
  return later_ms > earlier_ms ? static_cast<double>(later_ms - earlier_ms) * 0.001 : 0.0;
}

}  // namespace

TransportLayer::TransportLayer(LinkSettings& settings, ReceiveHandler receive_handler,
                               LinkErrorHandler link_error_handler, void* context)
    : receive_handler_(receive_handler),
      link_error_handler_(link_error_handler),
      context_(context) {
  Build(settings, nullptr, true);
}

TransportLayer::TransportLayer(LinkSettings& settings, std::unique_ptr<PhysicalMedium> medium,
                               ReceiveHandler receive_handler, LinkErrorHandler link_error_handler,
                               void* context)
    : receive_handler_(receive_handler),
      link_error_handler_(link_error_handler),
      context_(context) {
  Build(settings, std::move(medium), false);
}

TransportLayer::~TransportLayer() {
  {
    std::lock_guard<std::mutex> lock(change_mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  WakeReceiver();
  // The receive thread first: it is the one that resumes the send thread.
  receive_thread_.reset();
  send_thread_.reset();
  if (wake_descriptor_ >= 0) {
    ::close(wake_descriptor_);
    wake_descriptor_ = -1;
  }
  send_queue_.reset();
  queue_mutex_.reset();
  network_.reset();
}

void TransportLayer::Build(LinkSettings& settings, std::unique_ptr<PhysicalMedium> medium,
                           bool make_medium) {
  acknowledge_timeout_s_ = settings.F64(LinkSettings::kAcknowledgeTimeout);
  poll_period_s_ = settings.F64(LinkSettings::kPollPeriod);
  retry_limit_ = settings.U32(LinkSettings::kRetryLimit);

  // Every link gets a medium mutex of its own name, so that two links never
  // share one by accident.
  if (settings.U32(LinkSettings::kUseMediumMutex) != 0) {
    std::array<char, kUniqueNameSize> name{};
    MakeUniqueName(name, NameScope::kLocal);
    settings.SetText(LinkSettings::kMediumMutexName, kUniqueNameSize, name.data());
  }
  network_ = make_medium ? std::make_unique<NetworkLayer>(settings)
                         : std::make_unique<NetworkLayer>(settings, std::move(medium));

  std::array<char, kUniqueNameSize> queue_name{};
  MakeUniqueName(queue_name, NameScope::kLocal);
  queue_mutex_ = std::make_unique<UniSemaphore>(queue_name.data());
  send_queue_ = std::make_unique<PriorityQueue>(kQueueCapacity);
  // Without it the receive thread paces itself on the clock all the time.
  wake_descriptor_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

  // A network layer that could not be built has nothing for the threads to
  // do; its cause is passed up instead.
  if (network_->Error().Code() != 0) {
    CALVEX_CHAIN_ERROR(error_, network_->Error());
    return;
  }
  if (!queue_mutex_->IsCreated()) {
    CALVEX_SET_ERROR(error_, kPartMissing);
    return;
  }

  send_thread_ = std::make_unique<UniThread>(&TransportLayer::SendThread, this);
  receive_thread_ = std::make_unique<UniThread>(&TransportLayer::ReceiveThread, this);
  const bool running = send_thread_->Running() != 0 && receive_thread_->Running() != 0;
  {
    std::lock_guard<std::mutex> lock(change_mutex_);
    started_ = running;
    stopping_ = !running;
  }
  changed_.notify_all();
  CALVEX_SET_ERROR(error_, running ? kConstructed : kPartMissing);
}

bool TransportLayer::AwaitStart() {
  // The threads may only touch each other once both exist.
  std::unique_lock<std::mutex> lock(change_mutex_);
  changed_.wait(lock, [this] { return started_ || stopping_; });
  return !stopping_;
}

void TransportLayer::LockQueue() {
  // The queue mutex is this object's own, under a name nobody else knows,
  // so an abandoned or failed lock cannot happen while the layer lives.
  queue_mutex_->Lock(UniSemaphore::kInfinite);
}

void TransportLayer::UnlockQueue() {
  queue_mutex_->Unlock();
}

void TransportLayer::Announce() {
  {
    std::lock_guard<std::mutex> lock(change_mutex_);
    ++changes_;
  }
  changed_.notify_all();
}

void TransportLayer::WaitForChange(std::uint32_t ms, std::uint64_t seen_changes) {
  std::unique_lock<std::mutex> lock(change_mutex_);
  platform::CurrentClock().WaitFor(
      lock, changed_, ms, [this, seen_changes] { return changes_ != seen_changes || stopping_; });
}

std::uint32_t TransportLayer::SleepMs(double seconds) {
  // As the system's sleep routine: at least 1 ms, else whole milliseconds.
  if (!(seconds >= 0.001)) {
    return 1;
  }
  const double whole_ms = std::trunc(seconds * 1000.0);
  return whole_ms >= 4294967294.0 ? 4294967294u : static_cast<std::uint32_t>(whole_ms);
}

void TransportLayer::WakeReceiver() {
  if (wake_descriptor_ >= 0) {
    const std::uint64_t one = 1;
    // A full counter (never reached) would already wake the thread.
    [[maybe_unused]] const ssize_t written = ::write(wake_descriptor_, &one, sizeof one);
  }
}

bool TransportLayer::WaitWhileIdle(std::uint32_t timeout_ms, bool& found_bytes) {
  found_bytes = false;
  // The wait is in the kernel, in real time. Under any other clock (a
  // test's clock, which moves only when the test moves it) a real-time wait
  // would neither end at the clock's deadline nor show as a waiter on that
  // clock, so the thread paces itself on the clock instead, as before.
  if (wake_descriptor_ < 0 ||
      dynamic_cast<platform::SteadyClock*>(&platform::CurrentClock()) == nullptr) {
    return false;
  }
  {
    // A stop requested after this look also writes the wake descriptor.
    std::lock_guard<std::mutex> lock(change_mutex_);
    if (stopping_) {
      return true;
    }
  }
  const PhysicalMedium::Readiness readiness = network_->WaitReadable(wake_descriptor_, timeout_ms);
  // Wakes are taken after the wait: one given after this still counts for
  // the next wait, and the pass that follows looks at the queue again.
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t taken = ::read(wake_descriptor_, &count, sizeof count);
  if (readiness == PhysicalMedium::Readiness::kMaybe) {
    // The medium cannot wait (it answered at once).
    return false;
  }
  found_bytes = readiness == PhysicalMedium::Readiness::kReadable;
  return true;
}

std::uint32_t TransportLayer::SilenceDueInMs(double silence_s, std::uint64_t elapsed_ms) {
  const double silence_ms = silence_s * 1000.0;
  if (!(silence_ms < static_cast<double>(kLongestIdleWaitMs))) {
    return kLongestIdleWaitMs;
  }
  // The first whole millisecond past the silence (a negative one is due at
  // once).
  const std::uint64_t due_ms =
      silence_ms < 0.0 ? 0 : static_cast<std::uint64_t>(std::floor(silence_ms)) + 1;
  if (due_ms <= elapsed_ms) {
    return 1;
  }
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(due_ms - elapsed_ms, kLongestIdleWaitMs));
}

void TransportLayer::ReportLinkError(const InternalError& error) {
  if (link_error_handler_ != nullptr) {
    link_error_handler_(error, *this, context_);
  }
}

std::uint32_t TransportLayer::Queued() {
  if (send_queue_ == nullptr || queue_mutex_ == nullptr) {
    return 0;
  }
  LockQueue();
  const std::uint32_t count = send_queue_->Count();
  UnlockQueue();
  return count;
}

int TransportLayer::Send(FormattedMessage& message, Stamp stamp) {
  if (send_thread_ == nullptr) {
    CALVEX_SET_ERROR(error_, kPartMissing);
    return 0;
  }
  if (stamp == Stamp::kYes) {
    // A format without header words refuses them; the message is sent all
    // the same.
    const std::uint32_t word_a = kStampWordA;
    const std::uint32_t word_b = sequence_counter_.load();
    message.SetField(FormattedMessage::kHeaderWordA, &word_a, sizeof word_a);
    message.SetField(FormattedMessage::kHeaderWordB, &word_b, sizeof word_b);
  }
  std::uint16_t length = 0;
  const std::uint8_t* form = message.Serialize(length);
  if (form == nullptr) {
    CALVEX_CHAIN_ERROR(error_, message.Error());
    return 0;
  }
  MessageAttributes attributes;
  std::uint32_t attributes_length = 0;
  const std::uint8_t* attribute_bytes =
      message.GetField(FormattedMessage::kAttributes, attributes_length);
  if (attribute_bytes != nullptr && attributes_length >= MessageAttributes::kSize) {
    attributes = MessageAttributes::Decode(attribute_bytes);
  }
  Enqueue(form, length, attributes);
  return 1;
}

void TransportLayer::Enqueue(const std::uint8_t* bytes, std::uint32_t length,
                             const MessageAttributes& attributes) {
  if (send_queue_ == nullptr || send_thread_ == nullptr) {
    CALVEX_SET_ERROR(error_, kPartMissing);
    return;
  }
  std::unique_ptr<QueueEntry> entry =
      QueueEntry::Make(attributes.priority, attributes.acknowledgement_required, bytes, length,
                       sequence_counter_.load());
  LockQueue();
  // A full queue never fails a send: the sender waits until an entry leaves
  // it, looking again at least every eight poll periods.
  while (send_queue_->Insert(entry) == PriorityQueue::kFull) {
    drained_ = 0;
    // Read under the queue mutex, so that no removal after it is missed.
    const std::uint64_t seen = ChangesSeen();
    UnlockQueue();
    WaitForChange(SleepMs(8.0 * poll_period_s_), seen);
    LockQueue();
  }
  drained_ = 0;
  ++sequence_counter_;
  UnlockQueue();
  // The receive thread of an idle link sleeps until bytes come: it has to
  // look at the queue now to pace the send thread.
  WakeReceiver();
}

void TransportLayer::Flush() {
  if (send_thread_ == nullptr) {
    return;
  }
  while (drained_ == 0) {
    const std::uint64_t seen = ChangesSeen();
    if (drained_ != 0) {
      break;
    }
    send_thread_->Resume();
    // A resume that finds the send thread busy is lost: it is given again
    // after 1 ms unless the queue drains first.
    WaitForChange(1, seen);
  }
}

int TransportLayer::Acknowledge(std::uint32_t sequence_number, Take take) {
  if (send_queue_ == nullptr) {
    CALVEX_SET_ERROR(error_, kPartMissing);
    return 0;
  }
  LockQueue();
  std::unique_ptr<QueueEntry> entry = take == Take::kHead
                                          ? send_queue_->RemoveAt(0)
                                          : send_queue_->RemoveBySequenceNumber(sequence_number);
  if (entry != nullptr) {
    awaiting_acknowledgement_ = 0;
  }
  UnlockQueue();
  if (entry == nullptr) {
    CALVEX_SET_ERROR(error_, kNotQueued);
    return 0;
  }
  entry.reset();
  Announce();
  return 1;
}

void TransportLayer::Reset() {
  if (send_queue_ == nullptr) {
    return;
  }
  LockQueue();
  send_queue_->Clear();
  awaiting_acknowledgement_ = 0;
  resend_now_ = 0;
  drained_ = 1;
  UnlockQueue();
  Announce();
}

void TransportLayer::SendThread(const UniThread::StartRecord& start) {
  auto* self = static_cast<TransportLayer*>(start.argument);
  if (!self->AwaitStart()) {
    return;
  }
  while (start.thread->StopRequested() == 0) {
    self->SendPass();
    self->resend_now_ = 0;
    // An entry queued during the pass would otherwise wait for the next
    // resume, and a resume given while this thread was busy is lost.
    if (self->drained_ != 0 || self->awaiting_acknowledgement_ != 0) {
      start.thread->SuspendSelf();
    }
  }
}

void TransportLayer::SendPass() {
  std::array<std::uint8_t, kMaximumPayload> copy{};
  std::uint32_t length = 0;
  InternalError local;

  LockQueue();
  QueueEntry* head = send_queue_->Head();
  if (head == nullptr) {
    // Set under the queue mutex: an enqueue in between would otherwise have
    // its entry marked as drained and left waiting.
    awaiting_acknowledgement_ = 0;
    resend_now_ = 0;
    drained_ = 1;
    UnlockQueue();
    Announce();
    return;
  }
  if (awaiting_acknowledgement_ != 0 && resend_now_ == 0) {
    UnlockQueue();
    return;
  }
  if (head->retries >= retry_limit_) {
    std::unique_ptr<QueueEntry> spent = send_queue_->RemoveAt(0);
    if (send_queue_->Count() == 0) {
      drained_ = 1;
    }
    awaiting_acknowledgement_ = 0;
    UnlockQueue();
    spent.reset();
    Announce();
    CALVEX_SET_ERROR(local, kRetriesUsedUp);
    ReportLinkError(local);
    return;
  }
  length = std::min(head->payload_length, kMaximumPayload);
  if (length > 0) {
    std::memcpy(copy.data(), head->payload.get(), length);
  }
  bool removed = false;
  if (head->acknowledgement_required == 0) {
    std::unique_ptr<QueueEntry> sent = send_queue_->RemoveAt(0);
    if (send_queue_->Count() == 0) {
      drained_ = 1;
    }
    awaiting_acknowledgement_ = 0;
    removed = true;
  } else {
    // It stays at the head until it is acknowledged or out of retries. Its
    // acknowledgement is timed from this send, not from an older check.
    check_from_now_ = 1;
    awaiting_acknowledgement_ = 1;
    ++head->retries;
  }
  UnlockQueue();
  if (removed) {
    Announce();
  }
  if (network_->Send(copy.data(), length) == 0) {
    CALVEX_CHAIN_ERROR(local, network_->Error());
    ReportLinkError(local);
  }
}

void TransportLayer::ReceiveThread(const UniThread::StartRecord& start) {
  auto* self = static_cast<TransportLayer*>(start.argument);
  if (!self->AwaitStart()) {
    return;
  }
  self->ReceiveLoop(*start.thread);
}

void TransportLayer::ReceiveLoop(UniThread& thread) {
  // The time of the last message, of the last acknowledgement check and of
  // the last poll of the send thread. A flagged stamp is taken anew at the
  // next reading of the clock.
  std::uint64_t last_message_ms = 0;
  std::uint64_t last_check_ms = 0;
  std::uint64_t last_poll_ms = 0;
  bool renew_message = true;
  bool renew_check = true;
  bool renew_poll = true;
  const std::uint32_t pause_ms = SleepMs(poll_period_s_ / 8.0);
  // The last wait of an idle link found bytes.
  bool found_bytes = false;

  while (thread.StopRequested() == 0) {
    {
      std::lock_guard<std::mutex> lock(change_mutex_);
      if (stopping_) {
        break;
      }
    }
    bool handled = false;
    bool failed = false;
    FormattedMessage* message = network_->Receive();
    if (message == nullptr) {
      const std::uint32_t code = network_->Error().Code();
      if (code != kNoWholeMessage && code != kNothingToReceive) {
        failed = true;
        InternalError local;
        CALVEX_CHAIN_ERROR(local, network_->Error());
        ReportLinkError(local);
      }
    } else {
      renew_message = true;
      found_bytes = false;
      handled = receive_handler_ != nullptr && receive_handler_(*message, *this, context_) != 0;
    }

    const std::uint64_t now_ms = platform::CurrentClock().NowMs();
    if (renew_message) {
      last_message_ms = now_ms;
      renew_message = false;
    }
    if (renew_check) {
      last_check_ms = now_ms;
      renew_check = false;
    }
    if (renew_poll) {
      last_poll_ms = now_ms;
      renew_poll = false;
    }

    // The flag is read before the request to time the acknowledgement from
    // now, which the send thread makes before it sets the flag: a send seen
    // here always has its request seen too.
    const bool awaiting = awaiting_acknowledgement_ != 0;
    if (check_from_now_.exchange(0) != 0) {
      last_check_ms = now_ms;
    }
    if (!awaiting && drained_ == 0) {
      // Entries wait to be sent: the send thread is given a pass each poll
      // period, and at once after a message came in.
      if (SecondsBetween(last_poll_ms, now_ms) > poll_period_s_ || handled) {
        resend_now_ = 1;
        send_thread_->Resume();
        renew_message = renew_check = renew_poll = true;
      }
    } else if (!awaiting) {
      // An idle link that has said nothing for a long time is reported.
      if (SecondsBetween(last_message_ms, now_ms) > kSilenceTimeouts * acknowledge_timeout_s_) {
        renew_message = true;
        InternalError local;
        CALVEX_SET_ERROR(local, kSilence);
        ReportLinkError(local);
      }
    } else if (SecondsBetween(last_check_ms, now_ms) > acknowledge_timeout_s_) {
      // No acknowledgement in time: the head is sent again.
      resend_now_ = 1;
      send_thread_->Resume();
      renew_check = renew_message = true;
    }

    if (!handled || resend_now_ != 0) {
      // An idle link sleeps until bytes come, the owner queues a message,
      // the layer stops or its silence falls due, instead of looking every
      // pause. Idle: nothing came or failed this pass, nothing waits to be
      // sent or acknowledged, and no stamp waits to be taken at the next
      // clock reading. A wait that found bytes without this pass bringing a
      // message (a hung-up line stays readable, a partial message waits for
      // its rest) is followed by one ordinary pause, so such a line costs no
      // more than before.
      //
      // A busy link (a reply or acknowledgement awaited, a send pass due)
      // waits for bytes too, but no longer than the pause, so that an answer
      // is taken the moment it comes rather than at the end of the pause. A
      // second message already whole in the buffer is taken at once.
      const bool may_wait_on_line = !failed && !found_bytes;
      const bool idle = may_wait_on_line && message == nullptr && awaiting_acknowledgement_ == 0 &&
                        drained_ != 0 && resend_now_ == 0 && !renew_message && !renew_check &&
                        !renew_poll;
      if (message != nullptr && network_->HeldBytes() != 0) {
        continue;
      }
      found_bytes = false;
      bool waited = false;
      if (idle) {
        waited = WaitWhileIdle(SilenceDueInMs(kSilenceTimeouts * acknowledge_timeout_s_,
                                              platform::CurrentClock().NowMs() - last_message_ms),
                               found_bytes);
      } else if (may_wait_on_line) {
        waited = WaitWhileIdle(pause_ms, found_bytes);
      }
      if (!waited) {
        std::unique_lock<std::mutex> lock(change_mutex_);
        platform::CurrentClock().WaitFor(lock, changed_, pause_ms, [this] { return stopping_; });
      }
    }
  }
}
