/*
 * Tests the network layer over two kinds of medium: a scripted one that it is handed, and a real
 * serial line that it builds from settings alone. ScriptedMedium plays back a queue of reads and
 * records every write, destination and control request. The fixture registers the CRLF delimiter
 * and a two-row type table with SettingsAddresses, so that settings can name them by key, and
 * builds delimited or packetized settings from those keys. Make hands the layer a fresh scripted
 * medium and keeps a pointer to it. Each test queues reads, calls Receive or Send, and then checks
 * what the layer returned and what the medium saw.
 */
#include "CommLibrary/NetworkAndTransport/NetworkLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommLibrary/LinkSettings.h"
#include "CommLibrary/Mediums/ThreadErrorRecords.h"
#include "CommLibrary/MessageFormats/DelimitedMessage.h"
#include "CommLibrary/MessageFormats/PacketizedMessage.h"
#include "platform/serial/TestPty.h"
#include "utilities/OSWrappers/MakeUniqueName.h"
#include "utilities/OSWrappers/TestWatchdog.h"
#include "utilities/OSWrappers/UniSemaphore.h"

namespace {

// A medium that plays back a script of reads (bytes, "no data now" or a
// failure) and records what the layer asks of it. Once the script is used
// up every read answers no data. Thread-safe, like a real medium.
class ScriptedMedium : public PhysicalMedium {
 public:
  // One scripted read. The bytes are used only by kData steps and the code only by kFail steps.
  struct Step {
    enum class Kind { kData, kNoData, kFail } kind;
    std::string bytes;
    std::uint32_t code = 0;
  };
  // The three helpers fill the aggregate in field order and leave code at 0 except for a failure.
  static Step Data(std::string bytes) { return {Step::Kind::kData, std::move(bytes), 0}; }
  static Step NoData() { return {Step::Kind::kNoData, {}, 0}; }
  static Step Fail(std::uint32_t code) { return {Step::Kind::kFail, {}, code}; }

  // Appends times copies of the step, so Add(NoData(), 3) scripts three empty reads; times 0 adds
  // nothing.
  void Add(Step step, std::uint32_t times = 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::uint32_t i = 0; i < times; ++i) {
      script_.push_back(step);
    }
  }
  // A non-zero code makes every later Write fail with that code and record nothing; 0 makes writes
  // succeed again.
  void FailWrites(std::uint32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_failure_ = code;
  }
  // Answers of USB request 2, in order; after them, "no reply expected".
  void AnswerReplyExpected(std::uint8_t answer, std::uint32_t times) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_expected_.insert(reply_expected_.end(), times, answer);
  }
  // Replaces the default peer text that request 2 copies into a supplied answer buffer.
  void SetPeer(std::string peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    peer_ = std::move(peer);
  }
  // Runs inside every read and write, with no lock of the medium held.
  void DuringIo(std::function<void()> hook) { during_io_ = std::move(hook); }

  std::uint32_t Reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }
  // These accessors return copies taken under the lock, so a test may compare them while another
  // thread still uses the medium.
  std::vector<std::string> Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }
  std::vector<std::string> Destinations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return destinations_;
  }
  std::vector<std::uint8_t> Controls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return controls_;
  }

  // Accepts any settings and reports success, so a layer over this medium never sees an open
  // failure.
  int Open(std::span<const std::uint8_t> /*settings*/) override {
    opened_ = 1;
    return 1;
  }
  std::uint32_t IsOpen() override { return opened_; }
  int Close() override { return 1; }
  // One record per calling thread, as with the layer, so concurrent reads and writes do not
  // overwrite each other's codes.
  InternalError& Error() override { return errors_.ForThisThread(); }

  // The hook runs before the medium's own lock is taken, so it observes only the locking that the
  // layer does around the call.
  int Write(const std::uint8_t* bytes, std::uint32_t length, const char* destination) override {
    if (during_io_) {
      during_io_();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (write_failure_ != 0) {
      CALVEX_SET_ERROR(Error(), write_failure_);
      return 0;
    }
    writes_.emplace_back(reinterpret_cast<const char*>(bytes), length);
    destinations_.emplace_back(destination != nullptr ? destination : "<none>");
    return 1;
  }

  // Every call is counted, including empty and failing ones; the tests compare this count with the
  // number of steps scripted.
  int Read(std::uint8_t* buffer, std::uint32_t& length) override {
    if (during_io_) {
      during_io_();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads_;
    // An exhausted script behaves like an endless run of NoData steps, and each NoData step is
    // used up by a single read.
    if (script_.empty() || script_.front().kind == Step::Kind::kNoData) {
      if (!script_.empty()) {
        script_.pop_front();
      }
      CALVEX_SET_ERROR(Error(), kNoData);
      return 0;
    }
    Step& step = script_.front();
    // The failure's code goes into this thread's record and the step is dropped, so the next read
    // moves on to the following step.
    if (step.kind == Step::Kind::kFail) {
      CALVEX_SET_ERROR(Error(), step.code);
      script_.pop_front();
      return 0;
    }
    // Like a real medium, a read takes no more than asked for; the rest
    // waits for the next read.
    const std::uint32_t n =
        std::min<std::uint32_t>(length, static_cast<std::uint32_t>(step.bytes.size()));
    std::memcpy(buffer, step.bytes.data(), n);
    step.bytes.erase(0, n);
    // The step is popped only once all its bytes are taken. For example, "ABCDEF" read with length
    // 4 copies "ABCD" and leaves "EF" for the next read.
    if (step.bytes.empty()) {
      script_.pop_front();
    }
    length = n;
    return 1;
  }

  // Every request code is recorded. A code-2 request with an answer buffer receives the peer text,
  // cut to answer_size - 1 characters and terminated, so 16 bytes hold at most 15 characters. A
  // code-2 request without a buffer has its code overwritten with the next queued answer, or 0
  // once none remain. Any other code is only recorded.
  int Control(MediumControl& request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    controls_.push_back(request.code);
    if (request.code == 2 && request.answer != nullptr) {
      const std::size_t n = std::min<std::size_t>(peer_.size(), request.answer_size - 1);
      std::memcpy(request.answer, peer_.data(), n);
      request.answer[n] = '\0';
    } else if (request.code == 2) {
      request.code = reply_expected_.empty() ? 0 : reply_expected_.front();
      if (!reply_expected_.empty()) {
        reply_expected_.pop_front();
      }
    }
    return 1;
  }

 private:
  // Guards every member below it except during_io_, which is set before any read or write runs.
  std::mutex mutex_;
  std::deque<Step> script_;
  std::uint32_t reads_ = 0;
  std::uint32_t write_failure_ = 0;
  std::vector<std::string> writes_;
  std::vector<std::string> destinations_;
  std::vector<std::uint8_t> controls_;
  std::deque<std::uint8_t> reply_expected_;
  std::string peer_ = "10.1.2.3";
  std::function<void()> during_io_;
  ThreadErrorRecords errors_;
};

using Step = ScriptedMedium::Step;

// The delimiter of every delimited message in these tests. The fixture registers it, and settings
// name it by key.
const std::uint8_t kCrLf[] = {'\r', '\n'};

class NetworkLayerTest : public ::testing::Test {
 protected:
  // Row 1 describes type 1, the type that Packet writes. Its priority of 4 is what the packet
  // tests expect back on a received message.
  NetworkLayerTest() {
    table_[1].priority = 4;
    table_[1].acknowledgement_required = 1;
    delimiter_key_ = SettingsAddresses::Register(kCrLf);
    table_key_ = SettingsAddresses::Register(table_);
  }
  ~NetworkLayerTest() override {
    // The keys are withdrawn when each fixture ends, so no registration outlives table_.
    SettingsAddresses::Withdraw(delimiter_key_);
    SettingsAddresses::Withdraw(table_key_);
  }

  // The maximum sets the delimited message's length limit. The construction cases show the buffer
  // at twice that, for example 256 giving 512 and 100 giving 200.
  LinkSettings Delimited(std::uint8_t medium_kind = NetworkLayer::kSerialMedium,
                         std::uint16_t maximum = 256) const {
    LinkSettings settings;
    settings.SetU8(LinkSettings::kFormat, FormattedMessage::kDelimited);
    settings.SetU32(LinkSettings::kMaximumLengthOrTypeTable, maximum);
    settings.SetU32(LinkSettings::kDelimiterOrTypeRows, delimiter_key_);
    settings.SetU8(LinkSettings::kDelimiterLength, 2);
    settings.SetU8(LinkSettings::kMediumKind, medium_kind);
    return settings;
  }

  // The packetized format reuses the same settings positions: the type-table key goes where the
  // maximum was, and the row count 2 goes where the delimiter key was.
  LinkSettings Packetized(std::uint8_t medium_kind = NetworkLayer::kSerialMedium) const {
    LinkSettings settings;
    settings.SetU8(LinkSettings::kFormat, FormattedMessage::kPacketized);
    settings.SetU32(LinkSettings::kMaximumLengthOrTypeTable, table_key_);
    settings.SetU32(LinkSettings::kDelimiterOrTypeRows, 2);
    settings.SetU8(LinkSettings::kMediumKind, medium_kind);
    return settings;
  }

  // A layer over a scripted medium, which medium_ then points at.
  std::unique_ptr<NetworkLayer> Make(const LinkSettings& settings) {
    auto medium = std::make_unique<ScriptedMedium>();
    // The layer owns the medium, so medium_ is valid only while the last layer made lives. Each
    // Make points it at the new medium.
    medium_ = medium.get();
    return std::make_unique<NetworkLayer>(settings, std::move(medium));
  }

  // The body of the next received message, or "<none>".
  static std::string ReceiveBody(NetworkLayer& layer) {
    // The body is copied out at once because the layer reuses its receive message on the next
    // call.
    FormattedMessage* message = layer.Receive();
    if (message == nullptr) {
      return "<none>";
    }
    std::uint32_t length = 0;
    const std::uint8_t* body = message->GetField(FormattedMessage::kBody, length);
    return std::string(reinterpret_cast<const char*>(body), length);
  }

  // Builds a serialized type-1 packet from source, with destination "HOST". The body field is left
  // unset when body is empty.
  std::string Packet(const std::string& source, const std::string& body) {
    PacketizedMessage message(table_, 2);
    const std::uint16_t type = 1;
    message.SetField(FormattedMessage::kMessageType, &type, 2);
    message.SetField(FormattedMessage::kSourceAddress, source.data(),
                     static_cast<std::uint32_t>(source.size()));
    message.SetField(FormattedMessage::kDestinationAddress, "HOST", 4);
    if (!body.empty()) {
      message.SetField(FormattedMessage::kBody, body.data(),
                       static_cast<std::uint32_t>(body.size()));
    }
    std::uint16_t length = 0;
    const std::uint8_t* form = message.Serialize(length);
    return std::string(reinterpret_cast<const char*>(form), length);
  }

  // Every receive loop of a test runs under this.
  calvex_test::Watchdog watchdog_{"network layer test"};
  MessageTypeEntry table_[2];
  std::uint32_t delimiter_key_ = 0;
  std::uint32_t table_key_ = 0;
  ScriptedMedium* medium_ = nullptr;
};

TEST_F(NetworkLayerTest, ConstructionFromSettings) {
  struct Case {
    const char* name;
    LinkSettings settings;
    std::uint32_t code;
    std::uint32_t buffer_size;
    bool has_medium;
  };
  LinkSettings unknown_format = Delimited();
  unknown_format.SetU8(LinkSettings::kFormat, 2);
  LinkSettings long_delimiter = Delimited();
  long_delimiter.SetU8(LinkSettings::kDelimiterLength, 11);
  // 40000 checks that the buffer size is computed wider than 16 bits. Maximum 0, format 2 and an
  // 11-byte delimiter all give code 2, no medium and buffer 0. An unknown medium kind keeps buffer
  // 512 but gets no medium.
  const Case cases[] = {
      {"delimited", Delimited(), 0, 512, true},
      {"delimited with another maximum", Delimited(NetworkLayer::kSerialMedium, 100), 0, 200, true},
      {"a maximum whose double does not fit 16 bits", Delimited(NetworkLayer::kSerialMedium, 40000),
       0, 80000, true},
      {"maximum 0", Delimited(NetworkLayer::kSerialMedium, 0), 2, 0, false},
      {"packetized", Packetized(), 0, 512, true},
      {"unknown format", unknown_format, 2, 0, false},
      {"delimiter of 11 bytes", long_delimiter, 2, 0, false},
      {"unknown medium kind", Delimited(5), 2, 512, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = Make(c.settings);
    EXPECT_EQ(layer->Error().Code(), c.code);
    EXPECT_EQ(layer->BufferSize(), c.buffer_size);
    EXPECT_EQ(layer->Medium() != nullptr, c.has_medium);
    // None of these settings ask for a medium mutex.
    EXPECT_FALSE(layer->HasMediumMutex());
    if (!c.has_medium) {
      // A layer without its parts refuses every operation with code 2.
      EXPECT_EQ(layer->Receive(), nullptr);
      EXPECT_EQ(layer->Error().Code(), NetworkLayer::kUnknownSetting);
      // A send with no parts fails; only a non-zero code is required, not a particular one.
      EXPECT_EQ(layer->Send(reinterpret_cast<const std::uint8_t*>("A\r\n"), 3), 0);
      EXPECT_NE(layer->Error().Code(), 0u);
    }
  }
}

TEST_F(NetworkLayerTest, SendWritesTheSerializedMessage) {
  auto layer = Make(Delimited());
  DelimitedMessage message(256, kCrLf, 2);
  message.SetField(FormattedMessage::kBody, "*IDN?", 5);
  EXPECT_EQ(layer->SendMessage(message), 1);
  // Send parses serialized bytes first: only the first whole message goes.
  const std::string queued = "STATUS?\r\nextra";
  EXPECT_EQ(layer->Send(reinterpret_cast<const std::uint8_t*>(queued.data()),
                        static_cast<std::uint32_t>(queued.size())),
            1);
  // Each send yields exactly one write, and "extra" after the first message is never written.
  EXPECT_EQ(medium_->Writes(), (std::vector<std::string>{"*IDN?\r\n", "STATUS?\r\n"}));
  EXPECT_EQ(medium_->Destinations(), (std::vector<std::string>{"<none>", "<none>"}));
  // No destination was asked of the delimited message.
  EXPECT_EQ(message.Error().Code(), 0u);
}

TEST_F(NetworkLayerTest, APacketGoesToItsDestination) {
  auto layer = Make(Packetized(NetworkLayer::kSocketMedium));
  PacketizedMessage message(table_, 2);
  message.SetField(FormattedMessage::kSourceAddress, "ME", 2);
  // A destination of the full 32 bytes reaches the medium as a terminated text.
  const std::string destination(32, 'd');
  message.SetField(FormattedMessage::kDestinationAddress, destination.data(), 32);
  EXPECT_EQ(layer->SendMessage(message), 1);
  ASSERT_EQ(medium_->Destinations().size(), 1u);
  // The destination arrives in full as a terminated text of 32 characters.
  EXPECT_EQ(medium_->Destinations()[0], destination);
  EXPECT_EQ(medium_->Writes()[0].size(), 54u + 2 + 32);
}

TEST_F(NetworkLayerTest, SendFailuresCarryTheirCause) {
  auto layer = Make(Delimited());
  DelimitedMessage empty(256, kCrLf, 2);
  // A message without a body is refused before anything is written.
  EXPECT_EQ(layer->SendMessage(empty), 0);
  EXPECT_EQ(layer->Error().Code(), FormattedMessage::kEmptyBody);

  // Bytes with no delimiter hold no whole message to send.
  EXPECT_EQ(layer->Send(reinterpret_cast<const std::uint8_t*>("no end"), 6), 0);
  EXPECT_EQ(layer->Error().Code(), FormattedMessage::kNotFound);

  medium_->FailWrites(55);
  EXPECT_EQ(layer->Send(reinterpret_cast<const std::uint8_t*>("X\r\n"), 3), 0);
  // The medium's own failure code is passed through unchanged.
  EXPECT_EQ(layer->Error().Code(), 55u);
  // One line for the medium, one for the layer.
  EXPECT_NE(std::strchr(layer->Error().Text(), '\n'), nullptr);
  EXPECT_TRUE(medium_->Writes().empty());
}

TEST_F(NetworkLayerTest, TwoMessagesInOneReadComeOutOfTwoReceives) {
  auto layer = Make(Delimited());
  medium_->Add(ScriptedMedium::Data("FIRST\r\nSECOND\r\n"));
  // The first read brings both lines; the first receive takes one, and the second stays in the
  // fifo.
  EXPECT_EQ(ReceiveBody(*layer), "FIRST");
  EXPECT_EQ(medium_->Reads(), 1u);
  EXPECT_EQ(ReceiveBody(*layer), "SECOND");
  // The second message comes from the fifo without another read.
  EXPECT_EQ(medium_->Reads(), 1u);
  EXPECT_EQ(layer->HeldBytes(), 0u);
}

TEST_F(NetworkLayerTest, AMessageSplitOverThreeReads) {
  auto layer = Make(Delimited());
  medium_->Add(ScriptedMedium::Data("ST"));
  medium_->Add(ScriptedMedium::NoData(), 3);
  medium_->Add(ScriptedMedium::Data("ATU"));
  medium_->Add(ScriptedMedium::Data("S 1\r"));
  medium_->Add(ScriptedMedium::Data("\n"));
  EXPECT_EQ(ReceiveBody(*layer), "STATUS 1");
  // 3 data reads and 3 empty reads, plus the read that completes the line, make 7. Empty reads
  // after the first bytes do not end the call while they stay below the limit.
  EXPECT_EQ(medium_->Reads(), 7u);
}

TEST_F(NetworkLayerTest, NothingToReadEndsTheCallAtOnce) {
  auto layer = Make(Delimited());
  // When no byte has arrived yet, a single empty read ends the call with code 41.
  EXPECT_EQ(ReceiveBody(*layer), "<none>");
  EXPECT_EQ(layer->Error().Code(), NetworkLayer::kNoMessage);
  EXPECT_EQ(medium_->Reads(), 1u);
}

TEST_F(NetworkLayerTest, PartialBytesAreWaitedForThroughFiveHundredEmptyReads) {
  auto layer = Make(Delimited());
  medium_->Add(ScriptedMedium::Data("PA"));
  medium_->Add(ScriptedMedium::NoData(), 499);
  medium_->Add(ScriptedMedium::Data("RT"));
  medium_->Add(ScriptedMedium::NoData(), 500);
  medium_->Add(ScriptedMedium::Data("IAL\r\n"));
  // 499 empty reads do not end the call; the 500th does, and the bytes stay.
  EXPECT_EQ(ReceiveBody(*layer), "<none>");
  EXPECT_EQ(layer->Error().Code(), NetworkLayer::kNoMessage);
  // 1001 reads: the 499 empties after "PA" stay under the limit, and the count restarts once "RT"
  // arrives, so only the 500 after it end the call. The 4 bytes "PART" stay held, and the next
  // call completes "PARTIAL".
  EXPECT_EQ(medium_->Reads(), 1u + 499 + 1 + 500);
  EXPECT_EQ(layer->HeldBytes(), 4u);
  EXPECT_EQ(ReceiveBody(*layer), "PARTIAL");
}

TEST_F(NetworkLayerTest, AFailedReadEndsTheCallWithItsCode) {
  auto layer = Make(Delimited());
  medium_->Add(ScriptedMedium::Data("PART"));
  medium_->Add(ScriptedMedium::Fail(55));
  medium_->Add(ScriptedMedium::Data("\r\n"));
  // The failed read ends the call with code 55, but "PART" stays in the fifo and the next call
  // completes it.
  EXPECT_EQ(ReceiveBody(*layer), "<none>");
  EXPECT_EQ(layer->Error().Code(), 55u);
  EXPECT_EQ(ReceiveBody(*layer), "PART");
}

TEST_F(NetworkLayerTest, ResetDiscardsPartialMessages) {
  auto layer = Make(Delimited());
  medium_->Add(ScriptedMedium::Data("STALE"));
  // The unended line stays held as 5 bytes until Reset drops it.
  EXPECT_EQ(ReceiveBody(*layer), "<none>");
  EXPECT_EQ(layer->HeldBytes(), 5u);
  layer->Reset();
  EXPECT_EQ(layer->Error().Code(), 0u);
  EXPECT_EQ(layer->HeldBytes(), 0u);
  medium_->Add(ScriptedMedium::Data("FRESH\r\n"));
  EXPECT_EQ(ReceiveBody(*layer), "FRESH");
}

TEST_F(NetworkLayerTest, ReceptionRecoversFromGarbageAndOverlongMessages) {
  const std::string noise = [] {
    std::string bytes;
    for (int i = 0; i < 600; ++i) {
      // Any byte equal to '\r' becomes 'r', so the noise can never contain a line end, as the
      // assertion below checks.
      bytes += static_cast<char>((i * 37 + 11) % 251 == '\r' ? 'r' : (i * 37 + 11) % 251);
    }
    return bytes;
  }();
  ASSERT_EQ(noise.find("\r\n"), std::string::npos);
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> bodies;  // in order, then nothing more
  };
  const Case cases[] = {
      {"600 bytes of garbage ended by a line end, then OK", {noise + "\r\n" + "OK\r\n"}, {"OK"}},
      {"the same arriving in small reads",
       {noise.substr(0, 100), noise.substr(100, 300), noise.substr(400) + "\r", "\nOK\r\n"},
       {"OK"}},
      // Without a line end the garbage and the next line are one message:
      // too long, it goes, and reception goes on with the line after.
      {"600 bytes of garbage, OK, then OK2", {noise, "OK\r\n", "OK2\r\n"}, {"OK2"}},
      // A silence (500 empty reads, written "" here) ends the garbage line,
      // so the reply that follows it gets through.
      {"600 bytes of garbage, silence, then OK", {noise, "", "OK\r\n"}, {"<none>", "OK"}},
      {"a partial good line is kept over a silence",
       {"PAR", "", "TIAL\r\n"},
       {"<none>", "PARTIAL"}},
      {"a message one byte too long between two good ones",
       {"A\r\n" + std::string(246, 'x') + "\r\nB\r\n"},
       {"A", "B"}},
      {"the longest message gets through",
       {std::string(245, 'y') + "\r\n"},
       {std::string(245, 'y')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = Make(Delimited());
    for (const std::string& read : c.reads) {
      if (read.empty()) {
        // An empty string scripts a silence: exactly kEmptyReadLimit empty reads, enough to end
        // one receive call.
        medium_->Add(ScriptedMedium::NoData(), NetworkLayer::kEmptyReadLimit);
      } else {
        medium_->Add(ScriptedMedium::Data(read));
      }
    }
    for (const std::string& body : c.bodies) {
      EXPECT_EQ(ReceiveBody(*layer), body);
    }
    // Once the expected bodies are out, the script is exhausted, so one more receive ends with
    // code 41.
    EXPECT_EQ(ReceiveBody(*layer), "<none>");
    EXPECT_EQ(layer->Error().Code(), NetworkLayer::kNoMessage);
  }
}

TEST_F(NetworkLayerTest, PacketReceptionRecoversFromGarbage) {
  std::string garbage;
  for (int i = 0; i < 600; ++i) {
    // Pieces of markers among the noise.
    garbage += i % 50 == 0 ? std::string("\x01PM_") : std::string(1, static_cast<char>(i % 256));
  }
  const std::string good = Packet("ENGINE1", "READY");
  // A start marker whose packet never ends within 256 bytes.
  const std::string unended = std::string("\x01PM_S\x01", 6) + std::string(300, 'u');
  struct Case {
    const char* name;
    std::vector<std::string> reads;
  };
  const Case cases[] = {
      {"600 bytes of garbage then a packet", {garbage, good}},
      {"garbage and packet in one go", {garbage + good}},
      {"a packet that never ends, then a good one", {unended + good}},
      {"a broken packet, then a good one", {Packet("ENGINE1", "").substr(0, 30) + good}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = Make(Packetized());
    for (const std::string& read : c.reads) {
      if (read.empty()) {
        medium_->Add(ScriptedMedium::NoData(), NetworkLayer::kEmptyReadLimit);
      } else {
        medium_->Add(ScriptedMedium::Data(read));
      }
    }
    FormattedMessage* message = layer->Receive();
    ASSERT_NE(message, nullptr);
    std::uint32_t length = 0;
    const std::uint8_t* body = message->GetField(FormattedMessage::kBody, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body), length), "READY");
    // The received packet takes priority 4 from row 1 of the type table.
    EXPECT_EQ(message->Priority(), 4);
    // Each case yields exactly one packet; the garbage produces none.
    EXPECT_EQ(layer->Receive(), nullptr);
  }
}

TEST_F(NetworkLayerTest, UsbAsksWhetherAReplyIsStillExpected) {
  struct Case {
    const char* name;
    std::uint32_t empty_reads;
    std::uint32_t expected_answers;
    std::string body;
    std::vector<std::uint8_t> controls;
  };
  const Case cases[] = {
      {"no reply expected: the call ends", 1, 0, "<none>", {2}},
      {"a reply expected: reading goes on until it is whole", 2, 2, "OK", {2, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = Make(Delimited(NetworkLayer::kUsbMedium));
    medium_->Add(ScriptedMedium::NoData(), c.empty_reads);
    medium_->Add(ScriptedMedium::Data("OK\r\n"));
    medium_->AnswerReplyExpected(1, c.expected_answers);
    EXPECT_EQ(ReceiveBody(*layer), c.body);
    EXPECT_EQ(medium_->Controls(), c.controls);
  }
}

TEST_F(NetworkLayerTest, AReplyThatNeverComesDoesNotHoldTheCallForEver) {
  auto layer = Make(Delimited(NetworkLayer::kUsbMedium));
  medium_->AnswerReplyExpected(1, 100000);
  EXPECT_EQ(ReceiveBody(*layer), "<none>");
  EXPECT_EQ(layer->Error().Code(), NetworkLayer::kNoMessage);
  // 100000 "expected" answers still end the call after kEmptyReadLimit reads, since nothing ever
  // arrives.
  EXPECT_EQ(medium_->Reads(), NetworkLayer::kEmptyReadLimit);
}

TEST_F(NetworkLayerTest, APacketFromASocketTakesThePeerAsItsSource) {
  auto layer = Make(Packetized(NetworkLayer::kSocketMedium));
  // 15 characters plus the terminator fill the 16 bytes of kPeerAddressSize.
  medium_->SetPeer("192.168.100.200");  // 15 characters, the most that fits
  medium_->Add(ScriptedMedium::Data(Packet("CLAIMED", "HELLO")));
  FormattedMessage* message = layer->Receive();
  ASSERT_NE(message, nullptr);
  std::uint32_t length = 0;
  const std::uint8_t* source = message->GetField(FormattedMessage::kSourceAddress, length);
  // The peer text replaces the source address "CLAIMED" that the packet carried, and the
  // terminator is kept in the field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source), length),
            std::string("192.168.100.200\0", 16));
  EXPECT_EQ(medium_->Controls(), (std::vector<std::uint8_t>{2}));

  // Text over a socket has no source to fill.
  auto text = Make(Delimited(NetworkLayer::kSocketMedium));
  medium_->Add(ScriptedMedium::Data("HI\r\n"));
  EXPECT_EQ(ReceiveBody(*text), "HI");
  EXPECT_TRUE(medium_->Controls().empty());
}

TEST_F(NetworkLayerTest, TheMediumMutexIsHeldAroundEveryReadAndWrite) {
  std::array<char, kUniqueNameSize> name{};
  ASSERT_EQ(MakeUniqueName(name, NameScope::kLocal), 1u);
  LinkSettings settings = Delimited();
  settings.SetU32(LinkSettings::kUseMediumMutex, 1);
  settings.SetText(LinkSettings::kMediumMutexName, 64, name.data());
  auto layer = Make(settings);
  ASSERT_EQ(layer->Error().Code(), 0u);
  ASSERT_TRUE(layer->HasMediumMutex());

  // Inside each medium call, another thread finds the named mutex taken.
  std::atomic<int> calls{0};
  std::atomic<int> found_free{0};
  // Inside each medium call, a fresh thread opens the semaphore by name and tries it with timeout
  // 0. It must time out, which shows the layer holds the semaphore around the call.
  medium_->DuringIo([&] {
    ++calls;
    std::thread other([&] {
      UniSemaphore same(name.data());
      if (same.Lock(0) != UniSemaphore::kTimedOut) {
        ++found_free;
        same.Unlock();
      }
    });
    other.join();
  });
  medium_->Add(ScriptedMedium::Data("IN\r\n"));
  EXPECT_EQ(ReceiveBody(*layer), "IN");
  DelimitedMessage message(256, kCrLf, 2);
  message.SetField(FormattedMessage::kBody, "OUT", 3);
  EXPECT_EQ(layer->SendMessage(message), 1);
  // One read delivers the whole reply and one write sends the command, so there are exactly 2
  // calls.
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(found_free.load(), 0);

  // Between calls it is free.
  UniSemaphore same(name.data());
  // Once no medium call is in progress, the semaphore is free again.
  EXPECT_EQ(same.Lock(0), UniSemaphore::kAcquired);
  same.Unlock();
}

TEST_F(NetworkLayerTest, EachThreadReadsItsOwnResult) {
  auto layer = Make(Delimited());
  medium_->FailWrites(55);
  std::atomic<bool> stop{false};
  std::thread receiver([&] {
    // The receive side records code 41 over and over meanwhile.
    while (!stop) {
      // Receive keeps recording code 41 on this thread while the main thread sends.
      layer->Receive();
    }
  });
  DelimitedMessage message(256, kCrLf, 2);
  message.SetField(FormattedMessage::kBody, "X", 1);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(layer->SendMessage(message), 0);
    // The sending thread always reads its own 55, never the receiver's 41.
    ASSERT_EQ(layer->Error().Code(), 55u);
  }
  stop = true;
  receiver.join();
}

TEST_F(NetworkLayerTest, AnUnsupportedOperationAnswers42) {
  auto layer = Make(Delimited());
  // The argument has no effect; the call returns 0 and records code 42.
  EXPECT_EQ(layer->Unsupported(7), 0);
  EXPECT_EQ(layer->Error().Code(), NetworkLayer::kUnsupported);
}

// The layer made from its settings alone, over a real serial line: a pty
// whose far end the test plays.
class SerialLinkTest : public NetworkLayerTest {
 protected:
  LinkSettings SerialSettings(const std::string& port) const {
    LinkSettings settings = Delimited(NetworkLayer::kSerialMedium);
    // The pty's device path is the port; the rest of the settings configure the serial line
    // through the layer's own medium.
    settings.SetText(LinkSettings::kMediumAddress, 128, port);
    settings.SetU32(LinkSettings::kBaudRateOrInterface, 9600);
    settings.SetU8(LinkSettings::kDataBits, 8);
    settings.SetU8(LinkSettings::kStopBits, 1);
    settings.SetU32(LinkSettings::kReadIntervalUnit, 1);
    settings.SetU32(LinkSettings::kReadTotalTimeout, 1);
    settings.SetU32(LinkSettings::kWriteTotalTimeout, 1000);
    return settings;
  }

  calvex_test::TestPty pty_;
};

TEST_F(SerialLinkTest, ACommandAndItsReplyCrossTheLine) {
  ASSERT_TRUE(pty_.Ok());
  // No medium is injected, so the layer creates and opens the serial medium from these settings.
  NetworkLayer layer(SerialSettings(pty_.SlaveName()));
  ASSERT_EQ(layer.Error().Code(), 0u);
  ASSERT_NE(layer.Medium(), nullptr);
  ASSERT_EQ(layer.Medium()->Error().Code(), 0u);

  DelimitedMessage command(256, kCrLf, 2);
  command.SetField(FormattedMessage::kBody, "*IDN?", 5);
  ASSERT_EQ(layer.SendMessage(command), 1);
  EXPECT_EQ(pty_.Receive(7), "*IDN?\r\n");

  // The reply comes in two pieces; the first receive may find only part.
  ASSERT_TRUE(pty_.Send("CALVEX,TC"));
  // Waiting until the 9 sent bytes are readable makes sure the next receive sees part of the reply
  // but not its end.
  ASSERT_TRUE(pty_.AwaitPendingInput(9));
  EXPECT_EQ(ReceiveBody(layer), "<none>");
  ASSERT_TRUE(pty_.Send("8,1.0\r\n"));
  std::string reply = "<none>";
  // Real line bytes may take longer than one call's run of empty reads, so receiving is retried
  // until the reply appears or the attempts run out.
  for (int attempt = 0; attempt < 100000 && reply == "<none>"; ++attempt) {
    reply = ReceiveBody(layer);
  }
  EXPECT_EQ(reply, "CALVEX,TC8,1.0");
}

TEST_F(SerialLinkTest, APortThatDoesNotOpenFailsTheSendsNotTheLayer) {
  NetworkLayer layer(SerialSettings("/nonexistent/calvex-line"));
  // The layer's own construction succeeds; the open failure is kept in the medium's record
  // instead.
  EXPECT_EQ(layer.Error().Code(), 0u);
  ASSERT_NE(layer.Medium(), nullptr);
  EXPECT_NE(layer.Medium()->Error().Code(), 0u);
  DelimitedMessage command(256, kCrLf, 2);
  command.SetField(FormattedMessage::kBody, "STATUS?", 7);
  EXPECT_EQ(layer.SendMessage(command), 0);
  // With the port unopened, the send fails with code 55.
  EXPECT_EQ(layer.Error().Code(), 55u);
}

}  // namespace
