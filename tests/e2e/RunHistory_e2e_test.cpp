// The run history against engine-sim: a run started from the "Run Program"
// dialog, and one a remote host starts through the remote window, are
// recorded with their program text, the statuses the poll read and the
// events the logs recorded, to their end; calvex --headless, killed with
// SIGKILL while it writes the history of a run, leaves a database that
// opens, in which every committed record is whole, and the same run's
// record continues when calvex is started again; the start-up keeps the
// runs its retention allows, by number or by age; and a block that
// engine-sim makes miss its setpoint by a known amount shows that amount in
// the figures of its holds.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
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
#include "frontend/status/RemoteWindow.h"
#include "frontend/status/RunHooks.h"
#include "frontend/status/RunProgram.h"
#include "frontend/status/StatusPoll.h"
#include "platform/paths/DrivePaths.h"
#include "platform/process/Process.h"
#include "platform/serial/TestPty.h"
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

// calvex's start-up in the test, up to the discovery of block 1.
void StartUpToDiscovery() {
  ASSERT_TRUE(e2e::StartUpAndDiscover());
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

// The runs started through windows on the test's GUI thread, followed by
// the poll to their end.
class RunHistoryDialogE2E : public e2e::GuiInstallationTest {
 protected:
  // The GUI thread runs calvex's start-up with the history and the log
  // windows, start_run (which starts block 1's run through its windows over
  // an owner), and FollowToTheEndAndShutDown. Returns once the start-up has
  // found block 1.
  void StartUpAndRun(std::function<void(ui::WindowHandle owner)> start_run) {
    gui_ = std::thread([this, start_run] {
      present_ = StartUpOnGuiThread() && Block(1).Present == 1 && RunHistoryOpen();
      started_ = true;
      if (!present_) {
        return;
      }
      CreateLogWindows();
      start_run(OpenTestMainWindow("Owner"));
      FollowToTheEndAndShutDown();
      ended_ = true;
    });
    ASSERT_TRUE(e2e::Eventually([&] { return started_.load(); }, seconds(30)));
    ASSERT_TRUE(present_);
  }
  void WaitUntilEnded(seconds limit) {
    ASSERT_TRUE(e2e::Eventually([&] { return ended_.load(); }, limit));
    gui_.join();
  }

  // On the GUI thread: the poll follows block 1's run to its end, the log
  // windows taking the events it posts as the message loop would hand them
  // over; then the program ends, its history written.
  static void FollowToTheEndAndShutDown() {
    ui::WindowSystem& ws = ui::System();
    const auto poll = [&ws] {
      PollStep();
      for (ui::Message m; ws.Peek(m);) {
        ws.Dispatch(m);
      }
    };
    PollUntilTheRunEnds(1, 4000, poll);
    // The events of the end arrive after the poll has seen it.
    for (int step = 0; step < 20; ++step) {
      poll();
    }
    ShutDown();
  }

  struct Recorded {
    history::RunRow row;
    std::vector<history::StatusSample> samples;
    std::vector<history::RunEvent> events;
  };
  // The history's one run, read back once the program has ended.
  void ReadTheOneRun(Recorded& run) {
    history::HistoryDatabase db;
    ASSERT_TRUE(db.Open(drive_ + "/DATFILES/history.db", history::OpenMode::kReadOnly))
        << db.Error();
    const std::vector<history::RunRow> runs = db.ListRuns({});
    ASSERT_EQ(runs.size(), 1u);
    run.row = runs[0];
    run.samples = db.Samples(run.row.start.run_id);
    run.events = db.Events(run.row.start.run_id);
  }

  // The poll read kShortProgram's hold at 40.0 and its second step.
  static void ExpectTheProgramsStatuses(const std::vector<history::StatusSample>& samples) {
    ASSERT_GE(samples.size(), 5u);
    bool saw_40 = false;
    bool saw_loop = false;
    for (const history::StatusSample& s : samples) {
      saw_40 = saw_40 || (s.block_temp && *s.block_temp > 39.0 && *s.block_temp < 41.0);
      saw_loop = saw_loop || s.step_number == 2;
    }
    EXPECT_TRUE(saw_40);
    EXPECT_TRUE(saw_loop);
  }

  // calvex with the engine (at speed) on port 2 and a host on port 1 (the
  // pty host) in the remote window, the host having selected block 1 and
  // asked to run SHORT.PRG; extra_ini: more lines of the configuration.
  void HostRunsShortInTheRemoteWindow(int speed, const std::string& extra_ini,
                                      calvex_test::TestPty& host, ui::WindowHandle& remote) {
    ASSERT_NO_FATAL_FAILURE(StartOneEngine(CALVEX_ENGINE_SIM, speed, e2e::Wire::kPaced, "COM2"));
    std::ofstream(drive_ + "/calvex.ini")
        << "UseDebugPaths 1\nHostPort 2\nNoAboutStartUp 1\n" << extra_ini << "Block 1 1\n";
    std::ofstream(drive_ + "/MAIN/SHORT.PRG") << kShortProgram;
    ASSERT_TRUE(host.Ok());
    setenv("CALVEX_COM1", host.SlaveName().c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(StartUpAndRun([](ui::WindowHandle owner) {
      // The frame's poll is on when the remote window is entered; the window
      // holds it off while it is open and puts it back.
      ThePollState().PollingEnabled = true;
      EnterRemoteMode(owner);
    }));
    remote = WaitForWindow("Remote Mode");
    ASSERT_TRUE(remote);
    ASSERT_TRUE(host.Send("SETBLOCK 1\nRUN SHORT\n"));
    EXPECT_EQ(host.Receive(20), "Block Selected = 1\r\n");
  }

  static bool HasEvent(const std::vector<history::RunEvent>& events, std::string_view log,
                       std::int64_t code) {
    return std::any_of(events.begin(), events.end(), [&](const history::RunEvent& e) {
      return e.log == log && e.code == code;
    });
  }
  std::atomic<bool> started_ = false;
  std::atomic<bool> present_ = false;
  std::atomic<bool> ended_ = false;

};

TEST_F(RunHistoryDialogE2E, ARunStartedFromTheDialogIsRecordedToItsEnd) {
  ASSERT_NO_FATAL_FAILURE(StartOneEngine(CALVEX_ENGINE_SIM, 50, e2e::Wire::kPaced));
  std::ofstream(drive_ + "/calvex.ini") << "UseDebugPaths 1\nBlock 1 1\n";
  std::ofstream(drive_ + "/DATFILES/Users.txt") << "GUEST\r\nANNA\r\n";
  std::ofstream(drive_ + "/MAIN/SHORT.PRG") << kShortProgram;
  ASSERT_NO_FATAL_FAILURE(StartUpAndRun([](ui::WindowHandle owner) {
    const ProgramChoice choice{"C:\\MAIN", "SHORT.PRG"};
    RunProgramCommand(owner, &choice);
  }));
  ASSERT_NO_FATAL_FAILURE(RunOnBlock1());
  ASSERT_NO_FATAL_FAILURE(WaitUntilEnded(seconds(90)));

  Recorded run;
  ASSERT_NO_FATAL_FAILURE(ReadTheOneRun(run));
  EXPECT_EQ(run.row.start.block, 1);
  EXPECT_EQ(run.row.start.program, "SHORT.PRG");
  EXPECT_EQ(run.row.start.program_text, kShortProgram);
  EXPECT_EQ(run.row.start.source, history::RunSource::kRunDialog);
  EXPECT_EQ(run.row.start.run_number, Block(1).RunNumber);
  EXPECT_EQ(run.row.end_state, kEndCompleted);
  ExpectTheProgramsStatuses(run.samples);
  EXPECT_TRUE(HasEvent(run.events, "cycler", 0));
  EXPECT_TRUE(HasEvent(run.events, "error", -1));
}

// A host on port 1 selects block 1 and runs a program file of the library
// through the remote window, with the engine on port 2. The window is left
// with the run going (ServiceMenus: no question, nothing cancelled) and the
// poll, on again, follows the run to its end.
TEST_F(RunHistoryDialogE2E, ARunStartedByTheRemoteHostIsRecordedToItsEnd) {
  // Slow enough that the run is still in its first hold when the poll
  // takes over from the remote window.
  const std::int64_t before = std::time(nullptr);
  calvex_test::TestPty host;
  ui::WindowHandle remote;
  ASSERT_NO_FATAL_FAILURE(HostRunsShortInTheRemoteWindow(10, "ServiceMenus 1\n", host, remote));
  ASSERT_TRUE(e2e::Eventually(
      [&] {
        const std::string state = sim_.Control("state 1");
        return state.find("A.program=SHORT") != std::string::npos;
      },
      seconds(30)))
      << sim_.Control("state 1");
  Click(remote, IDC_REMOTE_EXIT);
  ASSERT_NO_FATAL_FAILURE(WaitUntilEnded(seconds(120)));
  const std::int64_t after = std::time(nullptr);

  Recorded run;
  ASSERT_NO_FATAL_FAILURE(ReadTheOneRun(run));
  EXPECT_EQ(run.row.start.block, 1);
  EXPECT_EQ(run.row.start.program, "SHORT.PRG");
  EXPECT_EQ(run.row.start.folder, "C:\\MAIN");
  EXPECT_EQ(run.row.start.program_text, kShortProgram);
  EXPECT_EQ(run.row.start.user, "REMOTE");
  EXPECT_EQ(run.row.start.source, history::RunSource::kRemote);
  EXPECT_GE(run.row.start.start_time, before);
  EXPECT_LE(run.row.start.start_time, after);
  EXPECT_GE(run.row.start.run_number, 1);
  EXPECT_EQ(run.row.start.run_number, Block(1).RunNumber);
  EXPECT_EQ(run.row.end_state, kEndCompleted);
  ASSERT_TRUE(run.row.end_time_ms.has_value());
  EXPECT_LE(*run.row.end_time_ms, after * 1000 + 1000);
  ExpectTheProgramsStatuses(run.samples);
  EXPECT_TRUE(HasEvent(run.events, "error", -1));
}

// The same host's run, ended while the remote window is still open: the
// poll, held off meanwhile, never saw it go active, and on again after the
// window closes it records the run as completed, not as one that failed to
// execute.
TEST_F(RunHistoryDialogE2E, ARunTheHostEndsInsideTheRemoteWindowIsRecordedAsCompleted) {
  calvex_test::TestPty host;
  ui::WindowHandle remote;
  ASSERT_NO_FATAL_FAILURE(HostRunsShortInTheRemoteWindow(50, "", host, remote));
  const auto active = [&] {
    const std::string state = sim_.Control("state 1");
    const std::size_t at = state.find("A.register=");
    return at != std::string::npos && (std::atoi(state.c_str() + at + 11) & 64) != 0;
  };
  ASSERT_TRUE(e2e::Eventually(active, seconds(30))) << sim_.Control("state 1");
  ASSERT_TRUE(e2e::Eventually([&] { return !active(); }, seconds(60))) << sim_.Control("state 1");
  // Nothing runs: the window closes without asking.
  Click(remote, IDC_REMOTE_EXIT);
  ASSERT_NO_FATAL_FAILURE(WaitUntilEnded(seconds(120)));

  Recorded run;
  ASSERT_NO_FATAL_FAILURE(ReadTheOneRun(run));
  EXPECT_EQ(run.row.start.program, "SHORT.PRG");
  EXPECT_EQ(run.row.start.source, history::RunSource::kRemote);
  EXPECT_EQ(run.row.end_state, kEndCompleted);
  EXPECT_TRUE(HasEvent(run.events, "error", -1));
  EXPECT_FALSE(HasEvent(run.events, "error", kEventFailedToExecute));
}

// calvex --headless follows a run it finds going (started by an earlier
// session); killed while it writes, its database opens and holds whole
// records, and the next session continues the same run's record.
class RunHistoryKillE2E : public e2e::InstallationTest {
 protected:
  void TearDown() override {
    e2e::EndProcess(calvex_);
    InstallationTest::TearDown();
  }
  std::string Database() const { return drive_ + "/DATFILES/history.db"; }
  pid_t calvex_ = 0;
  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
};

TEST_F(RunHistoryKillE2E, KilledWhileWritingLosesNothingCommittedAndTheRunContinues) {
  ASSERT_NO_FATAL_FAILURE(StartOneEngine(CALVEX_ENGINE_SIM, 1, e2e::Wire::kPaced));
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

// calvex --headless started on a history of five finished runs keeps
// those its retention allows, with their samples and events, and drops the
// others whole: by number the newest, by age those started within the
// limit, whatever their order in the history. It shares the headless
// fixture of the kill test.
constexpr int kSeededRuns = 5;
constexpr std::int64_t kDay = 86400;

struct RetentionCase {
  const char* name;
  const char* setting;
  std::int64_t started_ago_s[kSeededRuns];  // of runs 1 to 5
  std::vector<std::int64_t> kept;
};

void PrintTo(const RetentionCase& c, std::ostream* out) {
  *out << c.setting;
}

class RunHistoryRetentionE2E : public RunHistoryKillE2E,
                               public ::testing::WithParamInterface<RetentionCase> {};

TEST_P(RunHistoryRetentionE2E, TheStartUpKeepsWhatTheLimitAllows) {
  const RetentionCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartOneEngine(CALVEX_ENGINE_SIM, 1, e2e::Wire::kNoTime));
  std::ofstream(drive_ + "/calvex.ini")
      << "UseDebugPaths 1\nNoAboutStartUp 1\n" << c.setting << "\nBlock 1 1\n";
  {
    history::HistoryDatabase db;
    ASSERT_TRUE(db.Open(Database(), history::OpenMode::kWrite)) << db.Error();
    const std::int64_t now = std::time(nullptr);
    for (int id = 1; id <= kSeededRuns; ++id) {
      history::RunStart start;
      start.run_id = id;
      start.block = 1;
      start.program = "RUN" + std::to_string(id) + ".PRG";
      start.user = "ANNA";
      start.start_time = now - c.started_ago_s[id - 1];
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
  ASSERT_TRUE(e2e::Eventually([&] { return runs().size() == c.kept.size(); }, seconds(30)))
      << e2e::FileText(dir_ + "/errors.txt");
  EXPECT_EQ(runs(), c.kept);
  history::HistoryDatabase db;
  ASSERT_TRUE(db.Open(Database(), history::OpenMode::kReadOnly)) << db.Error();
  for (std::int64_t id = 1; id <= kSeededRuns; ++id) {
    const bool kept = std::find(c.kept.begin(), c.kept.end(), id) != c.kept.end();
    EXPECT_EQ(db.Samples(id).size(), kept ? 1u : 0u) << "run " << id;
    EXPECT_EQ(db.Events(id).size(), kept ? 1u : 0u) << "run " << id;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ByNumberAndByAge, RunHistoryRetentionE2E,
    ::testing::Values(
        RetentionCase{"NewestTwo",
                      "HistoryKeepRuns 2",
                      {kDay - 600, kDay - 1200, kDay - 1800, kDay - 2400, kDay - 3000},
                      {4, 5}},
        // Started out of the order of the history's numbers: the age alone
        // decides, the limit's edge an hour either side.
        RetentionCase{"StartedWithinAWeek",
                      "HistoryKeepDays 7",
                      {6 * kDay, 40 * kDay, 3600, 7 * kDay + 3600, 7 * kDay - 3600},
                      {1, 3, 5}}),
    [](const ::testing::TestParamInfo<RetentionCase>& tested) { return tested.param.name; });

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
  ASSERT_NO_FATAL_FAILURE(StartOneEngine(CALVEX_ENGINE_SIM, 40, e2e::Wire::kNoTime));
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
