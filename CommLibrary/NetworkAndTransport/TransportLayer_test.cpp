#include "CommLibrary/NetworkAndTransport/TransportLayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommLibrary/LinkSettings.h"
#include "CommLibrary/Mediums/ThreadErrorRecords.h"
#include "CommLibrary/MessageFormats/DelimitedMessage.h"
#include "CommLibrary/MessageFormats/PacketizedMessage.h"
#include "platform/clock/TestClock.h"
#include "platform/serial/TestPty.h"
#include "utilities/OSWrappers/TestWatchdog.h"

namespace {

using calvex_test::Eventually;
using calvex_test::TestPty;

// The far end of the link as the test scripts it: incoming chunks become
// readable at given clock times; writes are recorded with the clock time and
// can be held at a gate, which is how a test holds the send thread.
class LinkMedium : public PhysicalMedium {
 public:
  struct Written {
    std::string bytes;
    std::uint64_t at_ms;
  };

  explicit LinkMedium(std::atomic<bool>* destroyed) : destroyed_(destroyed) {}
  ~LinkMedium() override { *destroyed_ = true; }

  // bytes become readable once the clock reaches at_ms; a nonzero code
  // makes that read fail with it instead.
  void Arrive(std::string bytes, std::uint64_t at_ms = 0, std::uint32_t code = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    incoming_.push_back({std::move(bytes), at_ms, code});
  }
  void HoldWrites() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void ReleaseWrites() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  void FailWrites(std::uint32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_failure_ = code;
  }
  // Writes begun, including one held at the gate.
  std::uint32_t WritesBegun() const { return writes_begun_.load(); }
  std::vector<Written> Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }
  std::vector<std::string> Bodies() {
    std::vector<std::string> bodies;
    for (const Written& write : Writes()) {
      bodies.push_back(write.bytes.substr(0, write.bytes.size() - 2));
    }
    return bodies;
  }
  std::uint32_t Reads() const { return reads_.load(); }

  int Open(std::span<const std::uint8_t> /*settings*/) override {
    opened_ = 1;
    return 1;
  }
  std::uint32_t IsOpen() override { return opened_; }
  int Close() override { return 1; }
  InternalError& Error() override { return errors_.ForThisThread(); }

  int Write(const std::uint8_t* bytes, std::uint32_t length, const char* /*to*/) override {
    ++writes_begun_;
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [this] { return !held_; });
    if (write_failure_ != 0) {
      CALVEX_SET_ERROR(Error(), write_failure_);
      return 0;
    }
    writes_.push_back({std::string(reinterpret_cast<const char*>(bytes), length),
                       platform::CurrentClock().NowMs()});
    return 1;
  }

  int Read(std::uint8_t* buffer, std::uint32_t& length) override {
    ++reads_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (incoming_.empty() || incoming_.front().at_ms > platform::CurrentClock().NowMs()) {
      CALVEX_SET_ERROR(Error(), kNoData);
      return 0;
    }
    Chunk chunk = incoming_.front();
    incoming_.pop_front();
    if (chunk.code != 0) {
      CALVEX_SET_ERROR(Error(), chunk.code);
      return 0;
    }
    length = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(chunk.bytes.size()));
    std::memcpy(buffer, chunk.bytes.data(), length);
    return 1;
  }
  int Control(MediumControl& /*request*/) override { return 1; }

 private:
  struct Chunk {
    std::string bytes;
    std::uint64_t at_ms;
    std::uint32_t code;
  };

  std::atomic<bool>* destroyed_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::uint32_t write_failure_ = 0;
  std::deque<Chunk> incoming_;
  std::vector<Written> writes_;
  std::atomic<std::uint32_t> writes_begun_{0};
  std::atomic<std::uint32_t> reads_{0};
  ThreadErrorRecords errors_;
};

// Moves the test clock on to the next deadline of a blocked thread, over
// and over, so that the link threads run their time-outs in clock time as
// fast as they can. It moves only while at least waiters threads are
// blocked on the clock, so that a thread that is expected to wait on it is
// not skipped past while it runs.
class ClockPump {
 public:
  explicit ClockPump(platform::TestClock& clock, std::size_t waiters = 1)
      : thread_([this, &clock, waiters] {
          while (!stop_) {
            if (clock.Waiters() < waiters || !clock.AdvanceToNextDeadline()) {
              std::this_thread::yield();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
          }
        }) {}
  ~ClockPump() {
    stop_ = true;
    thread_.join();
  }
  ClockPump(const ClockPump&) = delete;
  ClockPump& operator=(const ClockPump&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// What the owner's handlers were given.
struct Owner {
  struct Report {
    std::uint32_t code;
    std::uint64_t at_ms;
  };
  std::mutex mutex;
  std::vector<std::string> received;
  std::vector<Report> reports;

  static int OnReceive(FormattedMessage& message, TransportLayer& /*transport*/, void* context) {
    auto* owner = static_cast<Owner*>(context);
    std::uint32_t length = 0;
    const std::uint8_t* body = message.GetField(FormattedMessage::kBody, length);
    std::lock_guard<std::mutex> lock(owner->mutex);
    owner->received.emplace_back(reinterpret_cast<const char*>(body), length);
    return 1;
  }
  static int OnLinkError(const InternalError& error, TransportLayer& /*transport*/, void* context) {
    auto* owner = static_cast<Owner*>(context);
    std::lock_guard<std::mutex> lock(owner->mutex);
    owner->reports.push_back({error.Code(), platform::CurrentClock().NowMs()});
    return 1;
  }
  std::vector<Report> Reports() {
    std::lock_guard<std::mutex> lock(mutex);
    return reports;
  }
  std::vector<Report> ReportsOf(std::uint32_t code) {
    std::vector<Report> found;
    for (const Report& report : Reports()) {
      if (report.code == code) {
        found.push_back(report);
      }
    }
    return found;
  }
  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }
};

const std::uint8_t kCrLf[] = {'\r', '\n'};

struct Timing {
  double acknowledge_timeout_s = 2.0;
  double poll_period_s = 0.001;
  std::uint32_t retry_limit = 3;
};

class TransportLayerTest : public ::testing::Test {
 protected:
  TransportLayerTest() { delimiter_key_ = SettingsAddresses::Register(kCrLf); }
  ~TransportLayerTest() override {
    transport_.reset();
    SettingsAddresses::Withdraw(delimiter_key_);
  }

  LinkSettings Settings(const Timing& timing) const {
    LinkSettings settings;
    settings.SetU8(LinkSettings::kFormat, FormattedMessage::kDelimited);
    settings.SetU32(LinkSettings::kMaximumLengthOrTypeTable, 256);
    settings.SetU32(LinkSettings::kDelimiterOrTypeRows, delimiter_key_);
    settings.SetU8(LinkSettings::kDelimiterLength, 2);
    settings.SetU8(LinkSettings::kMediumKind, NetworkLayer::kSerialMedium);
    settings.SetF64(LinkSettings::kAcknowledgeTimeout, timing.acknowledge_timeout_s);
    settings.SetF64(LinkSettings::kPollPeriod, timing.poll_period_s);
    settings.SetU32(LinkSettings::kRetryLimit, timing.retry_limit);
    return settings;
  }

  void Open(const Timing& timing = {}) {
    settings_ = Settings(timing);
    auto medium = std::make_unique<LinkMedium>(&medium_destroyed_);
    medium_ = medium.get();
    transport_ = std::make_unique<TransportLayer>(settings_, std::move(medium), &Owner::OnReceive,
                                                  &Owner::OnLinkError, &owner_);
    ASSERT_EQ(transport_->Error().Code(), 0u) << transport_->Error().Text();
  }

  // A delimited message with body, priority and acknowledgement word.
  std::unique_ptr<DelimitedMessage> Message(const std::string& body, std::uint8_t priority = 0,
                                            std::uint32_t acknowledgement_required = 0) const {
    auto message = std::make_unique<DelimitedMessage>(256, kCrLf, 2);
    message->SetField(FormattedMessage::kBody, body.data(),
                      static_cast<std::uint32_t>(body.size()));
    const auto attributes = MessageAttributes{priority, acknowledgement_required}.Encode();
    message->SetField(FormattedMessage::kAttributes, attributes.data(), MessageAttributes::kSize);
    return message;
  }

  int Send(const std::string& body, std::uint8_t priority = 0,
           std::uint32_t acknowledgement_required = 0) {
    return transport_->Send(*Message(body, priority, acknowledgement_required),
                            TransportLayer::Stamp::kYes);
  }

  calvex_test::Watchdog watchdog_{"transport layer test"};
  platform::TestClock clock_;
  platform::ScopedClock clock_scope_{clock_};
  std::uint32_t delimiter_key_ = 0;
  Owner owner_;
  LinkSettings settings_;
  std::atomic<bool> medium_destroyed_{false};
  LinkMedium* medium_ = nullptr;
  std::unique_ptr<TransportLayer> transport_;
};

TEST_F(TransportLayerTest, ConstructionResult) {
  struct Case {
    const char* name;
    std::uint8_t format;
    std::uint32_t use_medium_mutex;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"delimited link", FormattedMessage::kDelimited, 0, 0},
      {"with a medium mutex", FormattedMessage::kDelimited, 1, 0},
      {"unknown format: the network layer's cause", 7, 0, NetworkLayer::kUnknownSetting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkSettings settings = Settings({});
    settings.SetU8(LinkSettings::kFormat, c.format);
    settings.SetU32(LinkSettings::kUseMediumMutex, c.use_medium_mutex);
    std::atomic<bool> destroyed{false};
    {
      TransportLayer transport(settings, std::make_unique<LinkMedium>(&destroyed),
                               &Owner::OnReceive, &Owner::OnLinkError, &owner_);
      EXPECT_EQ(transport.Error().Code(), c.code) << transport.Error().Text();
      EXPECT_EQ(transport.Drained(), 1u);
      EXPECT_EQ(transport.AwaitingAcknowledgement(), 0u);
      EXPECT_EQ(transport.SequenceCounter(), 0u);
      const std::string_view name = settings.Text(LinkSettings::kMediumMutexName, 64);
      if (c.use_medium_mutex != 0) {
        EXPECT_EQ(name.substr(0, 6), "Local\\");
        EXPECT_TRUE(transport.Network()->HasMediumMutex());
      } else {
        EXPECT_TRUE(name.empty());
      }
    }
    EXPECT_TRUE(destroyed);
  }
}

TEST_F(TransportLayerTest, SendsInOrderAndCountsSequence) {
  Open();
  ClockPump pump(clock_);
  for (const char* body : {"*IDN?", "STATUS?", "BLOCK A"}) {
    ASSERT_EQ(Send(body), 1);
    transport_->Flush();
  }
  EXPECT_EQ(transport_->SequenceCounter(), 3u);
  EXPECT_EQ(transport_->Drained(), 1u);
  ASSERT_TRUE(Eventually([&] { return medium_->Writes().size() == 3; }));
  EXPECT_EQ(medium_->Writes()[0].bytes, "*IDN?\r\n");
  EXPECT_EQ(medium_->Bodies(), (std::vector<std::string>{"*IDN?", "STATUS?", "BLOCK A"}));
  EXPECT_TRUE(owner_.Reports().empty());
}

TEST_F(TransportLayerTest, StampingSetsHeaderWords) {
  MessageTypeEntry table[1];
  PacketizedMessage message(table, 1);
  const std::uint16_t type = 0;
  message.SetField(FormattedMessage::kMessageType, &type, 2);
  message.SetField(FormattedMessage::kSourceAddress, "A", 1);
  message.SetField(FormattedMessage::kDestinationAddress, "B", 1);
  Open();
  ClockPump pump(clock_);
  for (std::uint32_t expected = 0; expected < 2; ++expected) {
    ASSERT_EQ(transport_->Send(message, TransportLayer::Stamp::kYes), 1);
    EXPECT_EQ(message.HeaderWordA(), 0xFFFFFFFEu);
    EXPECT_EQ(message.HeaderWordB(), expected);
  }
  transport_->Flush();
}

TEST_F(TransportLayerTest, MessageThatCannotBeSerializedIsRefused) {
  Open();
  EXPECT_EQ(Send(""), 0);
  EXPECT_EQ(transport_->Error().Code(), FormattedMessage::kEmptyBody);
  EXPECT_EQ(transport_->SequenceCounter(), 0u);
  EXPECT_EQ(transport_->Queued(), 0u);
}

TEST_F(TransportLayerTest, SeventeenthSendWaitsForRoomInTheQueue) {
  Timing timing;
  timing.poll_period_s = 0.01;
  Open(timing);
  ClockPump pump(clock_);
  // The send thread takes the first message and is held writing it.
  medium_->HoldWrites();
  ASSERT_EQ(Send("first"), 1);
  ASSERT_TRUE(Eventually([&] { return medium_->WritesBegun() == 1; }));

  std::atomic<int> sent{0};
  std::thread sender([&] {
    for (int i = 0; i < 17; ++i) {
      Send("m" + std::to_string(i));
      ++sent;
    }
  });
  ASSERT_TRUE(Eventually([&] { return sent == 16; }));
  // Many rounds of the full-queue wait later, the seventeenth still waits.
  const std::uint64_t start_ms = clock_.NowMs();
  ASSERT_TRUE(Eventually([&] { return clock_.NowMs() > start_ms + 20 * 80; }));
  EXPECT_EQ(sent, 16);
  EXPECT_EQ(transport_->Queued(), 16u);
  EXPECT_EQ(transport_->Drained(), 0u);

  medium_->ReleaseWrites();
  sender.join();
  EXPECT_EQ(sent, 17);
  transport_->Flush();
  ASSERT_TRUE(Eventually([&] { return medium_->Writes().size() == 18; }));
  EXPECT_EQ(medium_->Bodies().back(), "m16");
}

TEST_F(TransportLayerTest, HigherPriorityGoesFirstEqualPrioritiesInOrder) {
  Open();
  ClockPump pump(clock_);
  medium_->HoldWrites();
  ASSERT_EQ(Send("held"), 1);
  ASSERT_TRUE(Eventually([&] { return medium_->WritesBegun() == 1; }));
  const struct {
    const char* body;
    std::uint8_t priority;
  } queued[] = {{"a1", 1}, {"b9", 9}, {"c1", 1}, {"d9", 9}, {"e5", 5}};
  for (const auto& q : queued) {
    ASSERT_EQ(Send(q.body, q.priority), 1);
  }
  medium_->ReleaseWrites();
  transport_->Flush();
  ASSERT_TRUE(Eventually([&] { return medium_->Writes().size() == 6; }));
  EXPECT_EQ(medium_->Bodies(), (std::vector<std::string>{"held", "b9", "d9", "e5", "a1", "c1"}));
}

TEST_F(TransportLayerTest, UnacknowledgedMessageUsesUpItsRetries) {
  for (const std::uint32_t retry_limit : {1u, 3u}) {
    SCOPED_TRACE(retry_limit);
    owner_.reports.clear();
    Timing timing;
    timing.acknowledge_timeout_s = 0.05;
    timing.retry_limit = retry_limit;
    Open(timing);
    {
      ClockPump pump(clock_);
      const std::uint64_t start_ms = clock_.NowMs();
      ASSERT_EQ(Send("ACK ME", 0, 1), 1);
      // The queue drains when the entry is dropped, just before the report.
      transport_->Flush();
      ASSERT_TRUE(
          Eventually([&] { return owner_.ReportsOf(TransportLayer::kRetriesUsedUp).size() == 1; }));
      EXPECT_EQ(medium_->Bodies(), std::vector<std::string>(retry_limit, "ACK ME"));
      // Each resend waits for an acknowledgement time-out, and so does the
      // report after the last one.
      const std::vector<LinkMedium::Written> writes = medium_->Writes();
      for (std::size_t i = 1; i < writes.size(); ++i) {
        EXPECT_GE(writes[i].at_ms - writes[i - 1].at_ms, 45u);
      }
      EXPECT_GT(owner_.ReportsOf(TransportLayer::kRetriesUsedUp)[0].at_ms,
                start_ms + 50u * retry_limit);
      EXPECT_EQ(transport_->Queued(), 0u);
      EXPECT_EQ(transport_->AwaitingAcknowledgement(), 0u);
      // Nothing more goes out.
      const std::uint64_t after_ms = clock_.NowMs();
      ASSERT_TRUE(Eventually([&] { return clock_.NowMs() > after_ms + 300; }));
      EXPECT_EQ(medium_->Writes().size(), retry_limit);
    }
    transport_.reset();
  }
}

TEST_F(TransportLayerTest, AcknowledgementRemovesTheEntry) {
  Timing timing;
  timing.acknowledge_timeout_s = 0.05;
  Open(timing);
  ClockPump pump(clock_);
  ASSERT_EQ(Send("one", 0, 1), 1);
  ASSERT_EQ(Send("two", 0, 1), 1);
  ASSERT_TRUE(Eventually([&] { return transport_->AwaitingAcknowledgement() == 1; }));
  // Unknown sequence numbers are refused and change nothing.
  EXPECT_EQ(transport_->Acknowledge(7, TransportLayer::Take::kSequenceNumber), 0);
  EXPECT_EQ(transport_->Error().Code(), TransportLayer::kNotQueued);
  EXPECT_EQ(transport_->Queued(), 2u);

  EXPECT_EQ(transport_->Acknowledge(0, TransportLayer::Take::kSequenceNumber), 1);
  ASSERT_TRUE(Eventually([&] { return medium_->Bodies().size() >= 2; }));
  EXPECT_EQ(transport_->Acknowledge(0, TransportLayer::Take::kHead), 1);
  transport_->Flush();
  EXPECT_EQ(transport_->Acknowledge(0, TransportLayer::Take::kHead), 0);
  EXPECT_EQ(transport_->Error().Code(), TransportLayer::kNotQueued);

  const std::vector<std::string> bodies = medium_->Bodies();
  ASSERT_GE(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], "one");
  EXPECT_EQ(bodies[bodies.size() - 1], "two");
  EXPECT_TRUE(owner_.ReportsOf(TransportLayer::kRetriesUsedUp).empty());
}

TEST_F(TransportLayerTest, ResetEmptiesTheQueue) {
  Timing timing;
  timing.acknowledge_timeout_s = 100.0;
  Open(timing);
  ClockPump pump(clock_);
  ASSERT_EQ(Send("waits for ever", 0, 1), 1);
  ASSERT_EQ(Send("behind it"), 1);
  // The head waits for its acknowledgement once it has been written (the
  // flag is set just before the write).
  ASSERT_TRUE(Eventually(
      [&] { return transport_->AwaitingAcknowledgement() == 1 && medium_->Bodies().size() == 1; }));
  transport_->Reset();
  EXPECT_EQ(transport_->Queued(), 0u);
  EXPECT_EQ(transport_->Drained(), 1u);
  EXPECT_EQ(transport_->AwaitingAcknowledgement(), 0u);
  transport_->Flush();
  EXPECT_EQ(medium_->Bodies(), std::vector<std::string>{"waits for ever"});
}

TEST_F(TransportLayerTest, FlushReturnsAsSoonAsTheQueueIsEmpty) {
  // A long poll period: a flush that waited for the receive thread's poll
  // would take a second of clock time.
  Timing timing;
  timing.poll_period_s = 1.0;
  timing.acknowledge_timeout_s = 10.0;
  Open(timing);
  // The flushing thread and the receive thread wait on the clock.
  ClockPump pump(clock_, 2);

  std::uint64_t start_ms = clock_.NowMs();
  ASSERT_EQ(Send("plain"), 1);
  transport_->Flush();
  EXPECT_LT(clock_.NowMs() - start_ms, 500u);

  // An entry that waits for its acknowledgement holds the flush until the
  // acknowledgement takes it out of the queue.
  ASSERT_EQ(Send("acknowledged", 0, 1), 1);
  std::atomic<bool> flushed{false};
  std::thread flusher([&] {
    transport_->Flush();
    flushed = true;
  });
  ASSERT_TRUE(Eventually([&] { return medium_->Writes().size() == 2; }));
  start_ms = clock_.NowMs();
  ASSERT_TRUE(Eventually([&] { return clock_.NowMs() > start_ms + 200; }));
  EXPECT_FALSE(flushed);
  start_ms = clock_.NowMs();
  EXPECT_EQ(transport_->Acknowledge(0, TransportLayer::Take::kHead), 1);
  flusher.join();
  EXPECT_LT(clock_.NowMs() - start_ms, 500u);
}

TEST_F(TransportLayerTest, DestroyWhileTheSendThreadIsSuspendedEndsBothThreads) {
  // No clock pump: the receive thread sits in its pause, which a manual
  // clock never ends by itself.
  Open();
  ASSERT_TRUE(Eventually([&] { return medium_->Reads() > 0 && clock_.Waiters() >= 1; }));
  transport_.reset();
  EXPECT_TRUE(medium_destroyed_);
}

TEST_F(TransportLayerTest, ReceivedMessagesAndReadFailuresReachTheOwner) {
  Open();
  ClockPump pump(clock_);
  medium_->Arrive("OK\r\nSTAT");
  medium_->Arrive("US,IDLE\r\n");
  medium_->Arrive("", 0, PhysicalMedium::kNoData);
  medium_->Arrive("", 0, TransportLayer::kNothingToReceive);
  medium_->Arrive("", 0, 55);
  medium_->Arrive("LAST\r\n");
  ASSERT_TRUE(Eventually([&] { return owner_.Received().size() == 3; }));
  EXPECT_EQ(owner_.Received(), (std::vector<std::string>{"OK", "STATUS,IDLE", "LAST"}));
  // Only the real failure is reported.
  const std::vector<Owner::Report> reports = owner_.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 55u);
}

TEST_F(TransportLayerTest, FailedWriteIsReported) {
  Open();
  ClockPump pump(clock_);
  medium_->FailWrites(55);
  ASSERT_EQ(Send("lost"), 1);
  transport_->Flush();
  ASSERT_TRUE(Eventually([&] { return !owner_.ReportsOf(55).empty(); }));
  EXPECT_EQ(transport_->Queued(), 0u);
}

TEST_F(TransportLayerTest, SilenceOfAnIdleLinkIsReported) {
  struct Case {
    const char* name;
    std::int64_t message_at_ms;  // -1: none
    std::uint64_t first_report_after_ms;
  };
  // Acknowledgement time-out 0.1 s: silence is 50 × 0.1 s = 5 s.
  const Case cases[] = {
      {"quiet from the start", -1, 5000},
      {"a message restarts the silence", 3000, 8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner_.reports.clear();
    Timing timing;
    timing.acknowledge_timeout_s = 0.1;
    timing.poll_period_s = 0.08;
    const std::uint64_t start_ms = clock_.NowMs();
    Open(timing);
    if (c.message_at_ms >= 0) {
      medium_->Arrive("HELLO\r\n", start_ms + static_cast<std::uint64_t>(c.message_at_ms));
    }
    {
      ClockPump pump(clock_);
      ASSERT_TRUE(
          Eventually([&] { return owner_.ReportsOf(TransportLayer::kSilence).size() >= 2; }));
    }
    const std::vector<Owner::Report> silence = owner_.ReportsOf(TransportLayer::kSilence);
    const std::uint64_t first_ms = silence[0].at_ms - start_ms;
    EXPECT_GT(first_ms, c.first_report_after_ms);
    EXPECT_LT(first_ms, c.first_report_after_ms + 100);
    // The next report comes after another full silence.
    EXPECT_GT(silence[1].at_ms - silence[0].at_ms, 5000u);
    EXPECT_LT(silence[1].at_ms - silence[0].at_ms, 5100u);
    transport_.reset();
  }
}

TEST_F(TransportLayerTest, NoSilenceReportWhileWaitingForAnAcknowledgement) {
  Timing timing;
  timing.acknowledge_timeout_s = 0.1;
  timing.retry_limit = 100;
  timing.poll_period_s = 0.08;
  Open(timing);
  ClockPump pump(clock_);
  ASSERT_EQ(Send("ACK ME", 0, 1), 1);
  const std::uint64_t start_ms = clock_.NowMs();
  ASSERT_TRUE(Eventually([&] { return clock_.NowMs() > start_ms + 7000; }));
  EXPECT_TRUE(owner_.ReportsOf(TransportLayer::kSilence).empty());
  EXPECT_GT(medium_->Writes().size(), 30u);
}

TEST(TransportLayerSilenceTest, SilenceDueInMs) {
  struct Case {
    const char* name;
    double silence_s;
    std::uint64_t elapsed_ms;
    std::uint32_t expected_ms;
  };
  const Case cases[] = {
      {"from the last message: the first millisecond past it", 5.0, 0, 5001},
      {"part of it gone", 5.0, 4000, 1001},
      {"due now", 5.0, 5001, 1},
      {"overdue", 5.0, 9999, 1},
      {"a fraction of a millisecond", 0.0504, 0, 51},
      {"no silence at all", 0.0, 0, 1},
      {"negative", -1.0, 0, 1},
      {"longer than one wait", 1000.0, 0, TransportLayer::kLongestIdleWaitMs},
      {"no number", std::nan(""), 0, TransportLayer::kLongestIdleWaitMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TransportLayer::SilenceDueInMs(c.silence_s, c.elapsed_ms), c.expected_ms);
  }
}

// A transport over a serial medium on a real pty, whose master plays the
// instrument. The idle receive thread sleeps in the kernel until bytes come,
// so these run on the process's real clock unless a test installs another.
class TransportOverPtyTest : public ::testing::Test {
 protected:
  TransportOverPtyTest() { delimiter_key_ = SettingsAddresses::Register(kCrLf); }
  ~TransportOverPtyTest() override {
    transport_.reset();
    SettingsAddresses::Withdraw(delimiter_key_);
  }

  void Open(double acknowledge_timeout_s, double poll_period_s) {
    ASSERT_TRUE(pty_.Ok());
    settings_.SetU8(LinkSettings::kFormat, FormattedMessage::kDelimited);
    settings_.SetU32(LinkSettings::kMaximumLengthOrTypeTable, 256);
    settings_.SetU32(LinkSettings::kDelimiterOrTypeRows, delimiter_key_);
    settings_.SetU8(LinkSettings::kDelimiterLength, 2);
    settings_.SetU8(LinkSettings::kMediumKind, NetworkLayer::kSerialMedium);
    settings_.SetText(LinkSettings::kMediumAddress, 128, pty_.SlaveName().c_str());
    settings_.SetU32(LinkSettings::kBaudRateOrInterface, 9600);
    settings_.SetU8(LinkSettings::kDataBits, 8);
    settings_.SetU8(LinkSettings::kStopBits, 1);
    settings_.SetU32(LinkSettings::kReadIntervalUnit, 1);
    settings_.SetU32(LinkSettings::kReadTotalTimeout, 1);
    settings_.SetU32(LinkSettings::kWriteTotalTimeout, 1000);
    settings_.SetF64(LinkSettings::kAcknowledgeTimeout, acknowledge_timeout_s);
    settings_.SetF64(LinkSettings::kPollPeriod, poll_period_s);
    settings_.SetU32(LinkSettings::kRetryLimit, 3);
    transport_ = std::make_unique<TransportLayer>(settings_, &Owner::OnReceive, &Owner::OnLinkError,
                                                  &owner_);
    ASSERT_EQ(transport_->Error().Code(), 0u) << transport_->Error().Text();
    ASSERT_NE(transport_->Network()->Medium(), nullptr);
    ASSERT_EQ(transport_->Network()->Medium()->Error().Code(), 0u);
  }

  int Send(const std::string& body) {
    DelimitedMessage message(256, kCrLf, 2);
    message.SetField(FormattedMessage::kBody, body.data(), static_cast<std::uint32_t>(body.size()));
    return transport_->Send(message, TransportLayer::Stamp::kNo);
  }

  calvex_test::Watchdog watchdog_{"transport over a pty"};
  TestPty pty_;
  std::uint32_t delimiter_key_ = 0;
  Owner owner_;
  LinkSettings settings_;
  std::unique_ptr<TransportLayer> transport_;
};

// The silence is 500 s and one idle wait lasts up to a minute: a message
// that waited for the wait to end, or a destroy that did, would outlast
// the watchdog.
TEST_F(TransportOverPtyTest, AnIdleLinkDeliversReceivesSendsAndStopsWithoutWaitingOutItsSilence) {
  Open(10.0, 0.3);
  // Long enough for the receive thread to settle into its wait for bytes.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(pty_.Send("HELLO\r\n"));
  ASSERT_TRUE(Eventually([&] { return owner_.Received().size() == 1; }));
  EXPECT_EQ(owner_.Received()[0], "HELLO");

  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(Send("PING"), 1);
  EXPECT_EQ(pty_.Receive(6), "PING\r\n");

  // Two messages in one read: the second is not left waiting for more bytes.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(pty_.Send("ONE\r\nTWO\r\n"));
  ASSERT_TRUE(Eventually([&] { return owner_.Received().size() == 3; }));
  EXPECT_EQ(owner_.Received()[2], "TWO");

  transport_.reset();
  EXPECT_TRUE(owner_.ReportsOf(TransportLayer::kSilence).empty());
}

// A link with a message waiting for its send pass is not idle, and between
// its looks it pauses an eighth of the poll period (here 100 s): a message
// coming in meanwhile is still taken as it comes, not when the pause ends,
// which would outlast the watchdog; and taking it gives the send pass.
TEST_F(TransportOverPtyTest, ABusyLinkTakesAMessageAsItComesNotAfterItsPause) {
  Open(500.0, 800.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(Send("QUEUED"), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(pty_.Send("PONG\r\n"));
  ASSERT_TRUE(Eventually([&] { return owner_.Received().size() == 1; }));
  EXPECT_EQ(owner_.Received()[0], "PONG");
  EXPECT_EQ(pty_.Receive(8), "QUEUED\r\n");
  transport_.reset();
}

TEST_F(TransportOverPtyTest, SilenceOfAnIdleLinkIsReportedInRealTime) {
  // Acknowledgement time-out 4 ms: silence is 200 ms.
  const std::uint64_t start_ms = platform::CurrentClock().NowMs();
  Open(0.004, 0.3);
  ASSERT_TRUE(Eventually([&] { return owner_.ReportsOf(TransportLayer::kSilence).size() >= 2; }));
  const std::vector<Owner::Report> silence = owner_.ReportsOf(TransportLayer::kSilence);
  EXPECT_GT(silence[0].at_ms - start_ms, 200u);
  EXPECT_GT(silence[1].at_ms - silence[0].at_ms, 200u);
}

// Under a test clock the receive thread does not sleep in the kernel: the
// silence comes at the clock's time, however fast the clock is moved.
TEST_F(TransportOverPtyTest, SilenceOfAnIdleLinkIsReportedOnTheTestClock) {
  platform::TestClock clock;
  platform::ScopedClock scope(clock);
  const std::uint64_t start_ms = clock.NowMs();
  Open(0.1, 0.08);
  {
    ClockPump pump(clock);
    ASSERT_TRUE(Eventually([&] { return owner_.ReportsOf(TransportLayer::kSilence).size() >= 2; }));
  }
  const std::vector<Owner::Report> silence = owner_.ReportsOf(TransportLayer::kSilence);
  const std::uint64_t first_ms = silence[0].at_ms - start_ms;
  EXPECT_GT(first_ms, 5000u);
  EXPECT_LT(first_ms, 5100u);
  EXPECT_GT(silence[1].at_ms - silence[0].at_ms, 5000u);
  EXPECT_LT(silence[1].at_ms - silence[0].at_ms, 5100u);
  transport_.reset();
}

}  // namespace
