#pragma once
// What the end-to-end tests of the web view share: engine-sim on the
// demonstration configuration (no wire time), calvex.ini with WebPort on a
// free loopback port, and an earlier session, in the test's process, that
// starts a long hold on engine 1 and leaves its block file, so that calvex,
// started after it, picks the run up; a client of the view, and the blocks
// as /api/blocks answers them.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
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

namespace calvex::e2e {

class WebViewInstallation : public InstallationTest {
 protected:
  // calvex, when a test left it running, ends before the installation.
  void TearDown() override {
    EndProcess(calvex_);
    InstallationTest::TearDown();
  }

  static constexpr char kLongProgram[] = "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 3000;\r\nEND\r\n";

  void StartSimulator() {
    const std::string config = DemoConfig(CALVEX_DEMO_CFG, Wire::kNoTime);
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
    ASSERT_TRUE(StartUpAndDiscover());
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

  std::optional<nlohmann::json> Blocks() const {
    httplib::Client client = Client();
    const httplib::Result result = client.Get("/api/blocks");
    if (!result || result->status != 200) {
      return std::nullopt;
    }
    return nlohmann::json::parse(result->body, nullptr, false);
  }

  static const nlohmann::json* BlockIn(const nlohmann::json& answer, int number) {
    for (const nlohmann::json& block : answer["blocks"]) {
      if (block["number"] == number) {
        return &block;
      }
    }
    return nullptr;
  }

  double EngineBlockTemp() const { return std::atof(sim_.State("1")["A.block"].c_str()); }

  // Waits until the view shows the running block busy with a reading;
  // answer holds the last answer read.
  bool AwaitTheRunInTheView(std::optional<nlohmann::json>& answer) const {
    return Eventually(
        [&] {
          answer = Blocks();
          if (!answer || answer->is_discarded()) {
            return false;
          }
          const nlohmann::json* block = BlockIn(*answer, running_);
          return block != nullptr && (*block)["busy"] == true && !(*block)["block_temp"].is_null();
        },
        std::chrono::seconds(60));
  }

  pid_t calvex_ = 0;
  int port_ = 0;
  int running_ = 0;
  std::map<int, std::string> labels_;
};

}  // namespace calvex::e2e
