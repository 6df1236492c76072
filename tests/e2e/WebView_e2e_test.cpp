// The web view of the main program, headless, against engine-sim with a run
// going: an earlier session, in this process, starts a long hold on engine
// 1 and leaves its block file; calvex is then started with WebPort, picks
// the run up, and its /api/blocks and /api/events answer with the blocks
// discovery found, their labels, and the temperatures the engine reports.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "frontend/app/Startup.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/web/WebTesting.h"
#include "platform/paths/DrivePaths.h"
#include "platform/process/Process.h"
#include "tests/e2e/InstallationTest.h"

namespace calvex {
namespace {

using e2e::Eventually;
using nlohmann::json;

constexpr char kLongProgram[] = "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 3000;\r\nEND\r\n";

// "key=value" lines of engine-sim's state report.
std::map<std::string, std::string> StateOf(const std::string& report) {
  std::map<std::string, std::string> state;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) {
      state[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return state;
}

class WebViewE2E : public e2e::InstallationTest {
 protected:
  void TearDown() override {
    e2e::EndProcess(calvex_);
    InstallationTest::TearDown();
  }

  void StartSimulator() {
    const std::string config = DemoConfig(CALVEX_DEMO_CFG, e2e::Wire::kNoTime);
    ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, 1, dir_ + "/control.sock"))
        << sim_.Error();
    port_ = web::testing::FreeLoopbackPort();
    std::ofstream(drive_ + "/calvex.ini")
        << "UseDebugPaths 1\nNoAboutStartUp 1\nSaveLogs 1\nPowerRecovery 2\n"
           "Block 1 1\nBlock 2 1\nBlock 3 1\nBlock 4 1\nWebPort "
        << port_ << "\n";
  }

  // The earlier session: discovery in this process, the hold started on
  // engine 1 with its block file, the labels of the blocks kept.
  void StartRunAsAnEarlierSession() {
    ScopedMessageCapture messages;
    ResetBlockTable();
    platform::paths::SetCurrentDirectory("C:\\");
    bool failed = false;
    PrepareStartUp(kShowHidden, failed);
    ASSERT_FALSE(failed);
    StartLinkAndDiscover();
    std::ofstream(drive_ + "/MAIN/LONG.PRG") << kLongProgram;
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
    for (int block = 1; block <= kMaxBlocks; ++block) {
      if (Block(block).Present != 0) {
        labels_[block] = std::string(FieldView(Block(block).Label));
        if (Block(block).Unit == 1 && running_ == 0) {
          running_ = block;
        }
      }
    }
    ASSERT_NE(running_, 0);
    ASSERT_EQ(StartProgramRun("LONG.PRG", running_), 0);
    CopyToField(Block(running_).ProgramName, "LONG.PRG");
    CopyToField(Block(running_).UserName, "ANNA");
    ASSERT_EQ(SaveBlockFile(running_), 0);
    ShutDown();
  }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(10, 0);
    return client;
  }

  std::optional<json> Blocks() const {
    httplib::Client client = Client();
    const httplib::Result result = client.Get("/api/blocks");
    if (!result || result->status != 200) {
      return std::nullopt;
    }
    return json::parse(result->body, nullptr, false);
  }

  static const json* BlockIn(const json& answer, int number) {
    for (const json& block : answer["blocks"]) {
      if (block["number"] == number) {
        return &block;
      }
    }
    return nullptr;
  }

  double EngineBlockTemp() { return std::atof(StateOf(sim_.Control("state 1"))["A.block"].c_str()); }

  pid_t calvex_ = 0;
  int port_ = 0;
  int running_ = 0;
  std::map<int, std::string> labels_;
};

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
  ASSERT_TRUE(Eventually(
      [&] {
        answer = Blocks();
        if (!answer || answer->is_discarded()) {
          return false;
        }
        const json* block = BlockIn(*answer, running_);
        return block != nullptr && (*block)["busy"] == true && !(*block)["block_temp"].is_null();
      },
      std::chrono::seconds(60)))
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
  const std::map<std::string, std::string> engine = StateOf(sim_.Control("state 1"));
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
  EXPECT_NE(StateOf(sim_.Control("state 1"))["A.program"], "");

  ASSERT_EQ(platform::process::Kill(calvex_, SIGTERM), 0);
  EXPECT_TRUE(platform::process::WaitForExit(calvex_, std::chrono::seconds(10)).has_value());
  calvex_ = 0;
}

}  // namespace
}  // namespace calvex
