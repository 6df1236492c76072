// The run history against engine-sim: a run started from the "Run Program"
// dialog is recorded with its program text, the statuses the poll read and
// the events the logs recorded, to its end; and calvex --headless, killed
// with SIGKILL while it writes the history of a run, leaves a database that
// opens, in which every committed record is whole, and the same run's record
// continues when calvex is started again; and a block that engine-sim makes
// miss its setpoint by a known amount shows that amount in the figures of
// its holds. (The remote window's RUN is not
// yet driven here: that window is being finished elsewhere.)

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "frontend/app/Startup.h"
#include "frontend/history/HistoryDatabase.h"
#include "frontend/history/RunHistory.h"
#include "frontend/history/SetpointProfile.h"
#include "frontend/library/FileDialogs.h"
#include "frontend/logs/LogWindows.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/RunProgram.h"
#include "frontend/status/StatusPoll.h"
#include "platform/paths/DrivePaths.h"
#include "platform/process/Process.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "tests/e2e/GuiInstallationTest.h"
#include "tests/e2e/InstallationTest.h"

namespace calvex {
namespace {

namespace ui = platform::ui;
using std::chrono::seconds;

constexpr char kShortProgram[] =
    "METHOD BLOCK\r\nLID OFF;\r\nTEMP 40.0, 20;\r\nTEMP 35.0, 10;\r\nGOTO 1, 1;\r\nEND\r\n";

std::string OneEngine(const std::string& dir, int speed, e2e::Wire wire = e2e::Wire::kPaced) {
  return "[simulator]\nspeed = " + std::to_string(speed) + "\ncontrol = " + dir +
         "/control.sock\n[link]\nkind = multidrop\npath = " + dir + "/COM1\n" +
         (wire == e2e::Wire::kNoTime ? e2e::kNoWireTime : "") + "[engine]\nunit = 1\n";
}

// calvex's start-up in the test, up to the discovery of block 1.
void StartUpToDiscovery() {
  platform::paths::SetCurrentDirectory("C:\\");
  bool failed = false;
  PrepareStartUp(kShowHidden, failed);
  ASSERT_FALSE(failed);
  StartLinkAndDiscover();
  ASSERT_EQ(Block(1).Present, 1);
}

// Starts a METHOD BLOCK program of C:\MAIN on block 1 and records the run,
// as the run dialog does.
void StartRunAsTheDialogDoes(const char* program) {
  ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
  ASSERT_EQ(StartProgramRun(program, 1), 0);
  BlockInfo& info = Block(1);
  CopyToField(info.ProgramName, program);
  CopyToField(info.FolderPath, "C:\\MAIN");
  info.StartTime = std::time(nullptr);
  info.RunNumber = TakeRunSerialNumber();
  info.ControlMode = kControlBlock;
  info.EndState = kEndNone;
  info.RunPhase = kRunStarted;
  RecordRunStart(1, history::RunSource::kRunDialog);
}

class RunHistoryDialogE2E : public e2e::GuiInstallationTest {};

TEST_F(RunHistoryDialogE2E, ARunStartedFromTheDialogIsRecordedToItsEnd) {
  ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", OneEngine(dir_, 50), 1,
                         dir_ + "/control.sock"))
      << sim_.Error();
  std::ofstream(drive_ + "/calvex.ini") << "UseDebugPaths 1\nBlock 1 1\n";
  std::ofstream(drive_ + "/DATFILES/Users.txt") << "GUEST\r\nANNA\r\n";
  std::ofstream(drive_ + "/MAIN/SHORT.PRG") << kShortProgram;
  std::atomic<bool> started = false;
  std::atomic<bool> present = false;
  std::atomic<bool> done = false;

  gui_ = std::thread([&] {
    gui_id_ = std::this_thread::get_id();
    platform::paths::SetCurrentDirectory("C:\\");
    bool failed = false;
    PrepareStartUp(kShowHidden, failed);
    if (!failed) {
      StartLinkAndDiscover();
    }
    present = !failed && Block(1).Present == 1 && RunHistoryOpen();
    started = true;
    if (!present) {
      return;
    }
    CreateLogWindows();
    const ui::WindowHandle owner = OpenTestMainWindow("Owner");
    const ProgramChoice choice{"C:\\MAIN", "SHORT.PRG"};
    RunProgramCommand(owner, &choice);
    BlockInfo& info = Block(1);
    ThePollState().PollingEnabled = true;
    ui::WindowSystem& ws = ui::System();
    // The log windows take the events the poll posts, as the message loop
    // would hand them over.
    const auto poll = [&ws] {
      PollStep();
      for (ui::Message m; ws.Peek(m);) {
        ws.Dispatch(m);
      }
    };
    for (int step = 0; step < 4000 && info.RunPhase != kRunNotWatched; ++step) {
      poll();
    }
    // The events of the end arrive after the poll has seen it.
    for (int step = 0; step < 20; ++step) {
      poll();
    }
    ShutDown();
    done = true;
  });
  ASSERT_TRUE(e2e::Eventually([&] { return started.load(); }, seconds(30)));
  ASSERT_TRUE(present);
  const ui::WindowHandle run = WaitForWindow("Run Program");
  ASSERT_TRUE(run);
  if (system_.Check(system_.DialogItem(run, IDC_RUN_MULTIPLE_BLOCK1)) != ui::kChecked) {
    Click(run, IDC_RUN_MULTIPLE_BLOCK1);
    ASSERT_TRUE(Idle());
  }
  Click(run, IDOK);
  ASSERT_TRUE(e2e::Eventually([&] { return done.load(); }, seconds(90)));
  gui_.join();

  history::HistoryDatabase db;
  ASSERT_TRUE(db.Open(drive_ + "/DATFILES/history.db", history::OpenMode::kReadOnly))
      << db.Error();
  const std::vector<history::RunRow> runs = db.ListRuns({});
  ASSERT_EQ(runs.size(), 1u);
  const history::RunRow& row = runs[0];
  EXPECT_EQ(row.start.block, 1);
  EXPECT_EQ(row.start.program, "SHORT.PRG");
  EXPECT_EQ(row.start.program_text, kShortProgram);
  EXPECT_EQ(row.start.source, history::RunSource::kRunDialog);
  EXPECT_EQ(row.start.run_number, Block(1).RunNumber);
  EXPECT_EQ(row.end_state, kEndCompleted);
  const std::vector<history::StatusSample> samples = db.Samples(row.start.run_id);
  ASSERT_GE(samples.size(), 5u);
  bool saw_40 = false;
  bool saw_loop = false;
  for (const history::StatusSample& s : samples) {
    saw_40 = saw_40 || (s.block_temp && *s.block_temp > 39.0 && *s.block_temp < 41.0);
    saw_loop = saw_loop || s.step_number == 2;
  }
  EXPECT_TRUE(saw_40);
  EXPECT_TRUE(saw_loop);
  bool started_event = false;
  bool end_event = false;
  for (const history::RunEvent& e : db.Events(row.start.run_id)) {
    started_event = started_event || (e.log == "cycler" && e.code == 0);
    end_event = end_event || (e.log == "error" && e.code == -1);
  }
  EXPECT_TRUE(started_event);
  EXPECT_TRUE(end_event);
}

// calvex --headless follows a run it finds going (started by an earlier
// session); killed while it writes, its database opens and holds whole
// records, and the next session continues the same run's record.
class RunHistoryKillE2E : public e2e::InstallationTest {
 protected:
  void TearDown() override {
    if (calvex_ > 0) {
      platform::process::Kill(calvex_, SIGKILL);
      platform::process::WaitForExit(calvex_, seconds(5));
    }
    InstallationTest::TearDown();
  }
  std::string Database() const { return drive_ + "/DATFILES/history.db"; }
  pid_t calvex_ = 0;
  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
};

TEST_F(RunHistoryKillE2E, KilledWhileWritingLosesNothingCommittedAndTheRunContinues) {
  ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", OneEngine(dir_, 1), 1,
                         dir_ + "/control.sock"))
      << sim_.Error();
  std::ofstream(drive_ + "/calvex.ini")
      << "UseDebugPaths 1\nNoAboutStartUp 1\nPowerRecovery 2\nBlock 1 1\n";
  std::ofstream(drive_ + "/MAIN/LONG.PRG")
      << "METHOD BLOCK\r\nLID OFF;\r\nTEMP 60.0, 3000;\r\nEND\r\n";
  {
    // The earlier session starts the run, as the run dialog would.
    ScopedMessageCapture messages;
    ASSERT_NO_FATAL_FAILURE(StartUpToDiscovery());
    ASSERT_NO_FATAL_FAILURE(StartRunAsTheDialogDoes("LONG.PRG"));
    ASSERT_EQ(SaveBlockFile(1), 0);
    ASSERT_EQ(SaveBlockFile(0), 0);
    ShutDown();
  }
  const auto samples_of_first = [&] {
    history::HistoryDatabase db;
    if (!db.Open(Database(), history::OpenMode::kReadOnly)) {
      return std::int64_t{-1};
    }
    const std::vector<history::RunRow> runs = db.ListRuns({});
    return runs.empty() ? std::int64_t{-1} : runs[0].samples;
  };
  std::int64_t before = samples_of_first();
  ASSERT_EQ(before, 0);
  for (const int after_ms : {2500, 4100, 3300}) {
    SCOPED_TRACE("killed after " + std::to_string(after_ms) + " ms");
    calvex_ = e2e::StartHeadlessCalvex(CALVEX_PROGRAM, drive_, dir_ + "/errors.txt");
    ASSERT_GT(calvex_, 0);
    ASSERT_TRUE(e2e::Eventually([&] { return samples_of_first() > before; }, seconds(30)))
        << e2e::FileText(dir_ + "/errors.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    ASSERT_EQ(platform::process::Kill(calvex_, SIGKILL), 0);
    ASSERT_TRUE(platform::process::WaitForExit(calvex_, seconds(10)).has_value());
    calvex_ = 0;

    // The database opens and is whole; the one run goes on in one record.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(Database().c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(raw);
    history::HistoryDatabase db;
    ASSERT_TRUE(db.Open(Database(), history::OpenMode::kReadOnly)) << db.Error();
    const std::vector<history::RunRow> runs = db.ListRuns({});
    ASSERT_EQ(runs.size(), 1u) << "a restart must continue the run, not start another";
    EXPECT_FALSE(runs[0].end_state.has_value());
    EXPECT_GT(runs[0].samples, before) << "committed samples were lost";
    for (const history::StatusSample& s : db.Samples(runs[0].start.run_id)) {
      EXPECT_EQ(s.run_id, runs[0].start.run_id);
      EXPECT_TRUE(s.block_temp.has_value());
    }
    before = runs[0].samples;
  }
  history::HistoryDatabase db;
  ASSERT_TRUE(db.Open(Database(), history::OpenMode::kReadOnly));
  int continued = 0;
  for (const history::RunEvent& e : db.Events(1)) {
    continued += e.log == "history" ? 1 : 0;
  }
  EXPECT_EQ(continued, 3) << "each session marks where it took the record up";
}

// calvex --headless started with "HistoryKeepRuns 2" on a history of five
// finished runs keeps the newest two, with their samples and events, and
// drops the others whole. It shares the headless fixture of the kill test.
class RunHistoryRetentionE2E : public RunHistoryKillE2E {};

TEST_F(RunHistoryRetentionE2E, TheStartUpKeepsTheNewestRuns) {
  ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg",
                         OneEngine(dir_, 1, e2e::Wire::kNoTime), 1, dir_ + "/control.sock"))
      << sim_.Error();
  std::ofstream(drive_ + "/calvex.ini")
      << "UseDebugPaths 1\nNoAboutStartUp 1\nHistoryKeepRuns 2\nBlock 1 1\n";
  constexpr int kRuns = 5;
  {
    history::HistoryDatabase db;
    ASSERT_TRUE(db.Open(Database(), history::OpenMode::kWrite)) << db.Error();
    const std::int64_t day_ago = std::time(nullptr) - 86400;
    for (int id = 1; id <= kRuns; ++id) {
      history::RunStart start;
      start.run_id = id;
      start.block = 1;
      start.program = "RUN" + std::to_string(id) + ".PRG";
      start.user = "ANNA";
      start.start_time = day_ago + id * 600;
      history::StatusSample sample;
      sample.run_id = id;
      sample.block = 1;
      sample.time_ms = start.start_time * 1000 + 5000;
      sample.block_temp = 60.0;
      ASSERT_TRUE(db.Write({start, sample,
                            history::RunEvent{id, sample.time_ms, 1, "cycler", 0, "started"},
                            history::RunEnd{id, kEndCompleted, "0:", sample.time_ms + 1000}}))
          << db.Error();
    }
  }
  calvex_ = e2e::StartHeadlessCalvex(CALVEX_PROGRAM, drive_, dir_ + "/errors.txt");
  ASSERT_GT(calvex_, 0);
  const auto runs = [&] {
    std::vector<std::int64_t> ids;
    history::HistoryDatabase db;
    if (db.Open(Database(), history::OpenMode::kReadOnly)) {
      for (const history::RunRow& row : db.ListRuns({})) {
        ids.push_back(row.start.run_id);
      }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  ASSERT_TRUE(e2e::Eventually([&] { return runs().size() == 2; }, seconds(30)))
      << e2e::FileText(dir_ + "/errors.txt");
  EXPECT_EQ(runs(), (std::vector<std::int64_t>{kRuns - 1, kRuns}));
  history::HistoryDatabase db;
  ASSERT_TRUE(db.Open(Database(), history::OpenMode::kReadOnly)) << db.Error();
  for (std::int64_t id = 1; id <= kRuns; ++id) {
    const std::size_t kept = id > kRuns - 2 ? 1u : 0u;
    EXPECT_EQ(db.Samples(id).size(), kept) << "run " << id;
    EXPECT_EQ(db.Events(id).size(), kept) << "run " << id;
  }
}

// engine-sim makes the block settle a known amount off every target; the
// history of the run, read back from the database, gives each hold that
// amount as its mean deviation and flags the holds beyond the limit.
class RunHistoryMissE2E : public e2e::InstallationTest {
 protected:
  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
  ScopedMessageCapture messages_;
};

TEST_F(RunHistoryMissE2E, HoldFiguresShowHowFarTheBlockMissedItsSetpoint) {
  ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg",
                         OneEngine(dir_, 40, e2e::Wire::kNoTime), 1, dir_ + "/control.sock"))
      << sim_.Error();
  std::ofstream(drive_ + "/calvex.ini") << "UseDebugPaths 1\nBlock 1 1\n";
  std::ofstream(drive_ + "/MAIN/HOLDS.PRG")
      << "METHOD BLOCK\r\nLID OFF;\r\nTEMP 60.0, 60;\r\nTEMP 45.0, 60;\r\nEND\r\n";
  ASSERT_NO_FATAL_FAILURE(StartUpToDiscovery());
  ASSERT_TRUE(RunHistoryOpen());
  ThePollState().PollingEnabled = true;

  struct Case {
    double miss;
    bool flagged;  // beyond the 0.5 degree limit
  };
  const Case cases[] = {{0.8, true}, {-0.3, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(sim_.Control("miss 1 " + std::to_string(c.miss)), "OK\n");
    ASSERT_NO_FATAL_FAILURE(StartRunAsTheDialogDoes("HOLDS.PRG"));
    BlockInfo& info = Block(1);
    // Half an exchange a step: far more than two minutes of simulated time
    // at this speed need.
    for (int step = 0; step < 3000 && info.RunPhase != kRunNotWatched; ++step) {
      PollStep();
    }
    ASSERT_EQ(info.RunPhase, kRunNotWatched);
    ASSERT_EQ(info.EndState, kEndCompleted);
  }
  FlushRunHistory();

  history::HistoryDatabase db;
  ASSERT_TRUE(db.Open(RunHistoryPath(), history::OpenMode::kReadOnly)) << db.Error();
  const std::vector<history::RunRow> runs = db.ListRuns({});
  ASSERT_EQ(runs.size(), std::size(cases));
  for (const history::RunRow& run : runs) {
    const Case& c = cases[run.start.run_id - 1];
    SCOPED_TRACE("miss " + std::to_string(c.miss));
    const std::vector<history::StepFigures> figures =
        history::HoldFigures(history::ExpandProgram(run.start.program_text),
                             db.Samples(run.start.run_id), run.start.control_mode);
    ASSERT_EQ(figures.size(), 2u);
    for (const history::StepFigures& f : figures) {
      SCOPED_TRACE("hold at " + std::to_string(f.step.target));
      ASSERT_GE(f.samples, 5u);
      ASSERT_TRUE(f.mean_deviation.has_value());
      ASSERT_TRUE(f.worst_deviation.has_value());
      // The first samples of a hold may still be on the way in.
      EXPECT_NEAR(*f.mean_deviation, std::abs(c.miss), 0.1);
      EXPECT_GE(*f.worst_deviation, std::abs(c.miss) - 0.05);
      EXPECT_LE(*f.worst_deviation, std::abs(c.miss) + history::kDeviationLimit + 0.05);
      EXPECT_EQ(f.flagged, c.flagged);
    }
  }
}

}  // namespace
}  // namespace calvex
