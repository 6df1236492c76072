// The web view's history of a run, on headless calvex against engine-sim: an
// earlier session, in this process, starts a short program on engine 1 and
// leaves its block file; calvex, started with WebPort and its run history,
// follows the run to its end. The view then lists the run, gives its samples
// as the same CSV calvex-report writes and its report as a PDF, and serves
// the block's page and the history page.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "frontend/app/Startup.h"
#include "frontend/history/HistoryDatabase.h"
#include "frontend/history/HistoryExport.h"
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
using std::chrono::seconds;

// Long enough for calvex to start and find it going, short at the
// simulator's speed.
constexpr char kShortProgram[] =
    "METHOD BLOCK\r\nLID OFF;\r\nTEMP 40.0, 150;\r\nTEMP 35.0, 100;\r\nEND\r\n";

class WebHistoryE2E : public e2e::InstallationTest {
 protected:
  void TearDown() override {
    e2e::EndProcess(calvex_);
    InstallationTest::TearDown();
  }

  void StartSimulator() {
    const std::string config = "[simulator]\nspeed = 10\ncontrol = " + dir_ +
                               "/control.sock\n[link]\nkind = multidrop\npath = " + dir_ +
                               "/COM1\n" + e2e::kNoWireTime + "[engine]\nunit = 1\n";
    ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, 1, dir_ + "/control.sock"))
        << sim_.Error();
    port_ = web::testing::FreeLoopbackPort();
    std::ofstream(drive_ + "/calvex.ini")
        << "UseDebugPaths 1\nNoAboutStartUp 1\nPowerRecovery 2\nBlock 1 1\nWebPort " << port_
        << "\n";
  }

  // The earlier session: discovery in this process, the program started on
  // block 1 with its block file.
  void StartRunAsAnEarlierSession() {
    ScopedMessageCapture messages;
    ASSERT_TRUE(e2e::StartUpAndDiscover());
    ASSERT_EQ(Block(1).Present, 1);
    std::ofstream(drive_ + "/MAIN/SHORT.PRG") << kShortProgram;
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
    ASSERT_EQ(StartProgramRun("SHORT.PRG", 1), 0);
    CopyToField(Block(1).ProgramName, "SHORT.PRG");
    CopyToField(Block(1).UserName, "ANNA");
    ASSERT_EQ(SaveBlockFile(1), 0);
    ShutDown();
  }

  httplib::Result Get(const std::string& target, int read_timeout_s = 10) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(read_timeout_s, 0);
    return client.Get(target);
  }

  std::optional<json> Json(const std::string& target) const {
    const httplib::Result result = Get(target);
    if (!result || result->status != 200) {
      return std::nullopt;
    }
    json answer = json::parse(result->body, nullptr, false);
    if (answer.is_discarded()) {
      return std::nullopt;
    }
    return answer;
  }

  pid_t calvex_ = 0;
  int port_ = 0;
};

TEST_F(WebHistoryE2E, ARunFollowedToItsEndIsListedWithItsSamplesCsvAndReport) {
  ASSERT_NO_FATAL_FAILURE(StartSimulator());
  ASSERT_NO_FATAL_FAILURE(StartRunAsAnEarlierSession());
  calvex_ = e2e::StartHeadlessCalvex(CALVEX_PROGRAM, drive_, dir_ + "/errors.txt");
  ASSERT_GT(calvex_, 0);

  // While it goes, the block's samples grow and "since" gives only the new.
  std::optional<json> going;
  ASSERT_TRUE(Eventually(
      [&] {
        going = Json("/api/blocks/1/samples");
        return going && !(*going)["run"].is_null() && (*going)["samples"].size() >= 2;
      },
      seconds(60)))
      << (going ? going->dump() : "no answer") << e2e::FileText(dir_ + "/errors.txt");
  EXPECT_EQ((*going)["history"], "on");
  EXPECT_EQ((*going)["run"]["program"], "SHORT.PRG");
  const std::int64_t last_ms = (*going)["samples"].back()["time_ms"].get<std::int64_t>();
  const std::optional<json> newer =
      Json("/api/blocks/1/samples?since=" + std::to_string(last_ms));
  ASSERT_TRUE(newer);
  for (const json& sample : (*newer)["samples"]) {
    EXPECT_GT(sample["time_ms"].get<std::int64_t>(), last_ms);
  }

  // The run to its end, as the list shows it.
  std::optional<json> runs;
  ASSERT_TRUE(Eventually(
      [&] {
        runs = Json("/api/runs");
        return runs && (*runs)["runs"].size() == 1 && !(*runs)["runs"][0]["end_state"].is_null();
      },
      seconds(120)))
      << (runs ? runs->dump() : "no answer") << e2e::FileText(dir_ + "/errors.txt");
  const json& run = (*runs)["runs"][0];
  const std::int64_t id = run["id"].get<std::int64_t>();
  EXPECT_EQ(run["block"], 1);
  EXPECT_EQ(run["user"], "ANNA");
  EXPECT_EQ(run["end_state"], "completed") << run.dump();
  EXPECT_GE(run["samples"].get<int>(), 2);
  const std::optional<json> filtered = Json("/api/runs?block=1&program=short&from=2000-01-01");
  ASSERT_TRUE(filtered);
  EXPECT_EQ((*filtered)["runs"].size(), 1U);
  const std::optional<json> none = Json("/api/runs?block=2");
  ASSERT_TRUE(none);
  EXPECT_TRUE((*none)["runs"].empty());
  const std::optional<json> detail = Json("/api/runs/" + std::to_string(id));
  ASSERT_TRUE(detail);
  EXPECT_EQ((*detail)["run"]["id"], id);
  // A run found going has no program text of this session's download.
  EXPECT_TRUE((*detail)["run"]["program_text"].is_string());
  EXPECT_TRUE((*detail)["events"].is_array());

  // The CSV is the database's samples as calvex-report writes them.
  const httplib::Result csv = Get("/api/runs/" + std::to_string(id) + "/samples.csv");
  ASSERT_TRUE(csv);
  ASSERT_EQ(csv->status, 200);
  history::HistoryDatabase db;
  ASSERT_TRUE(db.Open(drive_ + "/DATFILES/history.db", history::OpenMode::kReadOnly))
      << db.Error();
  EXPECT_EQ(csv->body, history::SamplesCsv(db.Samples(id)));

  const httplib::Result pdf = Get("/api/runs/" + std::to_string(id) + "/report.pdf", 60);
  ASSERT_TRUE(pdf);
#ifdef CALVEX_HAS_REPORT_TOOL
  ASSERT_EQ(pdf->status, 200) << pdf->body;
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(pdf->body.substr(0, 4), "%PDF");
#else
  EXPECT_EQ(pdf->status, 503) << "a build without calvex-report says so";
#endif
  EXPECT_EQ(Get("/api/runs/" + std::to_string(id + 1) + "/report.pdf")->status, 404);

  const httplib::Result block_page = Get("/blocks/1");
  ASSERT_TRUE(block_page);
  EXPECT_EQ(block_page->status, 200);
  EXPECT_NE(block_page->body.find("<canvas id=\"graph\""), std::string::npos);
  const httplib::Result history_page = Get("/history?block=1");
  ASSERT_TRUE(history_page);
  EXPECT_EQ(history_page->status, 200);
  EXPECT_NE(history_page->body.find("/api/runs"), std::string::npos);
  EXPECT_EQ(Get("/history?block=9")->status, 400);

  ASSERT_EQ(platform::process::Kill(calvex_, SIGTERM), 0);
  EXPECT_TRUE(platform::process::WaitForExit(calvex_, seconds(10)).has_value());
  calvex_ = 0;
}

}  // namespace
}  // namespace calvex
