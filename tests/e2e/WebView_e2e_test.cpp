// The web view of the main program, headless, against engine-sim with a run
// going: an earlier session, in this process, starts a long hold on engine
// 1 and leaves its block file; calvex is then started with WebPort, picks
// the run up, and its /api/blocks and /api/events answer with the blocks
// discovery found, their labels, and the temperatures the engine reports;
// a change the engine makes reaches the event stream in time.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/link/LinkRequests.h"
#include "frontend/state/PollState.h"
#include "platform/process/Process.h"
#include "tests/e2e/WebViewInstallation.h"

namespace calvex {
namespace {

using e2e::Eventually;
using nlohmann::json;

// The steady clock's milliseconds: engine-sim stamps its answers on the
// same clock, which every process on the machine shares.
std::uint64_t SteadyMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// /api/events read on a thread of its own: every event's blocks with the
// moment its last byte arrived. Ending it closes the connection.
class EventCollector {
 public:
  struct Event {
    std::uint64_t arrived_ms;
    json blocks;
  };

  explicit EventCollector(int port) : client_("127.0.0.1", port) {
    client_.set_connection_timeout(2, 0);
    // Longer than the stream's keep-alive comments, so a quiet stream lives.
    client_.set_read_timeout(30, 0);
    reader_ = std::thread([this] {
      std::string received;
      client_.Get("/api/events", [&](const char* data, std::size_t length) {
        received.append(data, length);
        for (std::size_t end = received.find("\n\n"); end != std::string::npos;
             end = received.find("\n\n")) {
          Take(received.substr(0, end), SteadyMs());
          received.erase(0, end + 2);
        }
        return !stop_;
      });
    });
  }
  ~EventCollector() {
    stop_ = true;
    client_.stop();
    reader_.join();
  }
  EventCollector(const EventCollector&) = delete;
  EventCollector& operator=(const EventCollector&) = delete;

  std::vector<Event> Events() {
    const std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void Take(const std::string& event, std::uint64_t arrived_ms) {
    const std::size_t data_at = event.find("data: ");
    if (data_at == std::string::npos) {
      return;  // a keep-alive comment
    }
    const std::size_t data_end = event.find('\n', data_at);
    json blocks = json::parse(event.substr(data_at + 6, data_end - data_at - 6), nullptr, false);
    const std::lock_guard lock(mutex_);
    events_.push_back({arrived_ms, std::move(blocks)});
  }

  httplib::Client client_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Event> events_;
  std::thread reader_;
};

using WebViewE2E = e2e::WebViewInstallation;

TEST_F(WebViewE2E, TheBlocksAndTheirTemperaturesAreTheEngines) {
  ASSERT_NO_FATAL_FAILURE(StartSimulator());
  ASSERT_NO_FATAL_FAILURE(StartRunAsAnEarlierSession());
  // The hold reached: the engine's reading stays put, so the view's copy,
  // a few poll ticks old, must show the same number.
  ASSERT_TRUE(Eventually([&] { return EngineBlockTemp() > 94.5; }, std::chrono::seconds(120)))
      << sim_.Control("state 1");

  calvex_ = e2e::StartHeadlessCalvex(CALVEX_PROGRAM, drive_, dir_ + "/errors.txt");
  ASSERT_GT(calvex_, 0);
  std::optional<json> answer;
  ASSERT_TRUE(AwaitTheRunInTheView(answer))
      << (answer ? answer->dump() : "no answer") << e2e::FileText(dir_ + "/errors.txt");

  // Every block discovery found, with its label, and no other.
  ASSERT_EQ((*answer)["blocks"].size(), labels_.size()) << answer->dump();
  for (const auto& [number, label] : labels_) {
    const json* block = BlockIn(*answer, number);
    ASSERT_NE(block, nullptr) << number;
    EXPECT_EQ((*block)["label"], label) << number;
  }
  const json& running = *BlockIn(*answer, running_);
  EXPECT_EQ(running["state"], "Active");
  EXPECT_EQ(running["program"], "LONG");
  EXPECT_EQ(running["user"], "ANNA");
  EXPECT_NEAR(running["block_temp"].get<double>(), EngineBlockTemp(), 0.3) << running.dump();
  const std::map<std::string, std::string> engine = sim_.State("1");
  EXPECT_NEAR(running["lid_temp"].get<double>(), std::atof(engine.at("A.lid").c_str()), 1.0)
      << running.dump();

  // The event stream opens with the same blocks.
  std::string received;
  httplib::Client client = Client();
  client.Get("/api/events", [&](const char* data, std::size_t length) {
    received.append(data, length);
    const std::size_t data_at = received.find("data: ");
    return data_at == std::string::npos || received.find("\n\n", data_at) == std::string::npos;
  });
  const std::size_t data_at = received.find("data: ");
  ASSERT_NE(data_at, std::string::npos) << received;
  const json event = json::parse(
      received.substr(data_at + 6, received.find('\n', data_at) - data_at - 6), nullptr, false);
  ASSERT_FALSE(event.is_discarded()) << received;
  ASSERT_NE(BlockIn(event, running_), nullptr);
  EXPECT_EQ((*BlockIn(event, running_))["label"], labels_[running_]);

  // Nothing but reading: a write is refused and the run goes on.
  const httplib::Result post = client.Post("/api/blocks", "", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
  EXPECT_NE(sim_.State("1")["A.program"], "");

  ASSERT_EQ(platform::process::Kill(calvex_, SIGTERM), 0);
  EXPECT_TRUE(platform::process::WaitForExit(calvex_, std::chrono::seconds(10)).has_value());
  calvex_ = 0;
}

// A change the engine makes reaches the event stream within two poll ticks
// of the status answer that first carried it. The poll reads one block per
// tick: a tick sends a block's "STATUS?" at its end and reads the answer on
// the next tick, after its timer period (kPollPeriodMs) and the read's pause
// (kReplyPauseMs), and the web view's copy is taken at the end of that tick.
// So a tick lasts kPollPeriodMs + kReplyPauseMs, and the event is due about
// one tick after the answer left the engine; two ticks leave one for a
// loaded machine. Measured from the answer (engine-sim stamps each block's
// last status answer), the wait for the block's turn in the round does not
// count; a stream late by a whole round (five blocks: five ticks) fails.
TEST_F(WebViewE2E, TheEventStreamDeliversAChangeWithinTwoPollTicks) {
  ASSERT_NO_FATAL_FAILURE(StartSimulator());
  ASSERT_NO_FATAL_FAILURE(StartRunAsAnEarlierSession());
  calvex_ = e2e::StartHeadlessCalvex(CALVEX_PROGRAM, drive_, dir_ + "/errors.txt");
  ASSERT_GT(calvex_, 0);
  std::optional<json> answer;
  ASSERT_TRUE(AwaitTheRunInTheView(answer))
      << (answer ? answer->dump() : "no answer") << e2e::FileText(dir_ + "/errors.txt");
  EventCollector collector(port_);
  ASSERT_TRUE(Eventually([&] { return !collector.Events().empty(); }, std::chrono::seconds(10)));

  // The fault bit, late in a run: the poll stops the run, and the view
  // shows the block aborted.
  const std::uint64_t changed_ms = SteadyMs();
  ASSERT_EQ(sim_.Control("fault 1 on").rfind("OK", 0), 0u);
  const std::uint64_t set_ms = SteadyMs();
  // The first status answer that started after the fault was set; the next
  // comes a round later, long after this look.
  std::uint64_t answered_ms = 0;
  ASSERT_TRUE(Eventually(
      [&] {
        answered_ms = std::strtoull(sim_.State("1")["A.status_ms"].c_str(), nullptr, 10);
        return answered_ms > set_ms;
      },
      std::chrono::seconds(10)));

  const auto aborted = [&](const EventCollector::Event& event) {
    const json* block = BlockIn(event.blocks, running_);
    return block != nullptr && (*block)["state"] == "Aborted";
  };
  std::optional<EventCollector::Event> change;
  ASSERT_TRUE(Eventually(
      [&] {
        for (const EventCollector::Event& event : collector.Events()) {
          if (aborted(event)) {
            change = event;
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(10)))
      << collector.Events().back().blocks.dump();
  sim_.Control("fault 1 off");

  constexpr std::uint64_t kTickMs = kPollPeriodMs + kReplyPauseMs;
  EXPECT_GE(change->arrived_ms, changed_ms);
  EXPECT_LE(change->arrived_ms, answered_ms + 2 * kTickMs)
      << "the event came " << static_cast<std::int64_t>(change->arrived_ms - answered_ms)
      << " ms after the status answer that carried the change";
  RecordProperty("event_after_answer_ms",
                 std::to_string(static_cast<std::int64_t>(change->arrived_ms - answered_ms)));

  ASSERT_EQ(platform::process::Kill(calvex_, SIGTERM), 0);
  EXPECT_TRUE(platform::process::WaitForExit(calvex_, std::chrono::seconds(10)).has_value());
  calvex_ = 0;
}

}  // namespace
}  // namespace calvex
