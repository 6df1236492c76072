// Remote control end to end: a lab host on port 1 drives calvex through
// its remote window while the engines are on port 2.
//
// The first test runs the whole system as processes: engine-sim plays the
// demonstration bays on COM2, calvex runs headless and enters the remote
// window by itself (StartInRemote 1), and calvex-remote is the host on a
// pseudo-terminal at COM1. The second runs calvex's start-up and the
// remote window on a GUI thread of the test, so that a user can close the
// window while a run goes on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/app/Startup.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/RemoteWindow.h"
#include "platform/paths/DrivePaths.h"
#include "platform/process/Process.h"
#include "platform/serial/TestPty.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "tests/e2e/GuiInstallationTest.h"
#include "tests/e2e/InstallationTest.h"

extern char** environ;

namespace calvex {
namespace {

namespace ui = platform::ui;
using e2e::Eventually;
using e2e::FileText;
using std::chrono::seconds;

// A program that holds long enough to be watched, and cancelled.
constexpr const char* kHoldProgram = "METHOD BLOCK\r\nTEMP 95.0, 600;\r\nEND\r\n";

// The value of "key=value" in engine-sim's state report.
std::string StateValue(const std::string& state, const std::string& key) {
  const std::size_t at = state.find("\n" + key + "=");
  if (at == std::string::npos) {
    return "";
  }
  const std::size_t start = at + key.size() + 2;
  return state.substr(start, state.find('\n', start) - start);
}

// The replies calvex-remote printed after each "> command" line.
std::vector<std::string> RepliesTo(const std::string& output, const std::string& command) {
  std::vector<std::string> replies;
  const std::string asked = "> " + command + "\n";
  for (std::size_t at = output.find(asked); at != std::string::npos;
       at = output.find(asked, at + 1)) {
    const std::size_t start = at + asked.size();
    replies.push_back(output.substr(start, output.find('\n', start) - start));
  }
  return replies;
}

class RemoteE2E : public e2e::InstallationTest {
 protected:
  void TearDown() override {
    e2e::EndProcess(host_);
    e2e::EndProcess(calvex_);
    InstallationTest::TearDown();
  }

  // engine-sim's demonstration bays on COM2, at 30 times speed.
  void StartEnginesOnCom2() {
    std::string config = DemoConfig(CALVEX_DEMO_CFG, e2e::Wire::kNoTime);
    const std::string link = "path = " + dir_ + "/COM1";
    ASSERT_NE(config.find(link), std::string::npos);
    config.replace(config.find(link), link.size(), "path = " + dir_ + "/COM2");
    config.replace(config.find("speed = 1\n"), 10, "speed = 30\n");
    ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, 1, dir_ + "/control.sock"))
        << sim_.Error();
  }

  // calvex-remote as the host, its output (replies and complaints) to a file.
  void StartHost(const std::vector<std::string>& script) {
    std::ofstream out(dir_ + "/host.txt");
    for (const std::string& line : script) {
      out << line << "\n";
    }
    out.close();
    std::vector<std::string> args = {CALVEX_REMOTE,  "--pty",    dir_ + "/COM1",
                                     "--wait-ready", "60",       "--timeout-ms",
                                     "15000",        "--script", dir_ + "/host.txt"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = HostOutputPath();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    ASSERT_EQ(posix_spawn(&host_, CALVEX_REMOTE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The host's line is there before calvex looks for it.
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(dir_ + "/COM1"); }, seconds(10)));
  }
  std::string HostOutputPath() const { return dir_ + "/host-output.txt"; }

  // The host's exit code once it has ended (within limit), or -1.
  int HostExit(seconds limit) {
    const std::optional<int> status = platform::process::WaitForExit(host_, limit);
    if (!status) {
      return -1;
    }
    host_ = 0;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  pid_t host_ = 0;
  pid_t calvex_ = 0;
};

TEST_F(RemoteE2E, AHostQueriesRunsProgramsAndReadsTheirStatus) {
  ASSERT_NO_FATAL_FAILURE(StartEnginesOnCom2());
  std::string ini = FileText(CALVEX_SAMPLE_INI);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"\nHostPort 1\n", "\nHostPort 2\n"},
                                 {"\nStartInRemote 0\n", "\nStartInRemote 1\n"},
                                 {"\nNoAboutStartUp 0\n", "\nNoAboutStartUp 1\n"}}) {
    ASSERT_NE(ini.find(from), std::string::npos) << from;
    ini.replace(ini.find(from), from.size(), to);
  }
  std::ofstream(drive_ + "/calvex.ini") << ini;
  std::ofstream(drive_ + "/MAIN/HOLD.PRG") << kHoldProgram;
  std::filesystem::create_directories(drive_ + "/MAIN/PCR");
  ASSERT_NO_FATAL_FAILURE(StartHost({
      "BLOCKCOUNT?", "*IDN?", "FOLDERS?", "PROGRAMS? \"MAIN\"",
      // A program file of the library on bay 1.
      "SETBLOCK 1", "RUN HOLD", "@sleep 1500", "STATUS?", "BLOCKTEMP?",
      // A program downloaded by the host and run from bay 2's memory.
      "SETBLOCK 2", "PROGRAM \"MEM1\"", "METHOD BLOCK", "TEMP 72.0, 600;", "END",
      "RUN \"MEM1\",TEST,ON", "@sleep 1500", "STATUS?",
      // Two lines in one go, the second answered.
      "DISPLAY 9", "SETBLOCK 1", "RUN NOSUCH", "BLOCKCOUNT?",
  }));
  // calvex starts in the drive's root, outside the program library.
  calvex_ = e2e::StartHeadlessCalvex(CALVEX_PROGRAM, drive_, dir_ + "/calvex-errors.txt");
  ASSERT_GT(calvex_, 0);
  ASSERT_EQ(HostExit(seconds(120)), 0)
      << FileText(HostOutputPath()) << FileText(dir_ + "/calvex-errors.txt");

  const std::string output = FileText(HostOutputPath());
  EXPECT_EQ(RepliesTo(output, "BLOCKCOUNT?"),
            (std::vector<std::string>{"4,1,1,2,1", "4,1,1,2,1"}))
      << output;
  ASSERT_EQ(RepliesTo(output, "*IDN?").size(), 1u);
  EXPECT_FALSE(RepliesTo(output, "*IDN?")[0].empty());
  EXPECT_EQ(RepliesTo(output, "FOLDERS?"), std::vector<std::string>{"2,\"MAIN\",\"PCR\""});
  EXPECT_EQ(RepliesTo(output, "PROGRAMS? \"MAIN\""), std::vector<std::string>{"1,\"HOLD\""});
  EXPECT_EQ(RepliesTo(output, "SETBLOCK 1"),
            (std::vector<std::string>{"Block Selected = 1", "Block Selected = 1"}));
  const std::vector<std::string> statuses = RepliesTo(output, "STATUS?");
  ASSERT_EQ(statuses.size(), 2u) << output;
  EXPECT_NE(statuses[0].find(";TEMP 95.0, 600;"), std::string::npos) << statuses[0];
  EXPECT_NE(statuses[1].find(";TEMP 72.0, 600;"), std::string::npos) << statuses[1];

  const std::string bay1 = sim_.Control("state 1");
  const std::string bay2 = sim_.Control("state 2");
  EXPECT_EQ(StateValue(bay1, "A.program"), "HOLD") << bay1;
  EXPECT_EQ(StateValue(bay2, "A.program"), "MEM1") << bay2;

  // Ended by a signal with its remote window open: it does not wait for
  // anyone.
  ASSERT_EQ(platform::process::Kill(calvex_, SIGTERM), 0);
  EXPECT_TRUE(platform::process::WaitForExit(calvex_, seconds(15)).has_value());
  calvex_ = 0;
}

// Closing the remote window while a block runs asks first: No keeps the
// window and the run; Yes, the first button and so the answer calvex gives
// itself when it runs headless, cancels every run and closes the window.
using RemoteCloseE2E = e2e::GuiInstallationTest;

TEST_F(RemoteCloseE2E, ClosingAsksAndCancelsTheActiveRuns) {
  const std::string config = "[simulator]\nspeed = 30\ncontrol = " + dir_ +
                             "/control.sock\n[link]\nkind = multidrop\npath = " + dir_ +
                             "/COM2\n[engine]\nunit = 1\n[engine]\nunit = 2\n";
  ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, 1, dir_ + "/control.sock"))
      << sim_.Error();
  std::ofstream(drive_ + "/calvex.ini")
      << "UseDebugPaths 1\nHostPort 2\nBlock 1 1\nBlock 2 1\nNoAboutStartUp 1\n";
  std::ofstream(drive_ + "/MAIN/HOLD.PRG") << kHoldProgram;
  calvex_test::TestPty host;
  ASSERT_TRUE(host.Ok());
  setenv("CALVEX_COM1", host.SlaveName().c_str(), 1);

  std::atomic<bool> started = false;
  std::atomic<bool> present = false;
  std::atomic<bool> closed = false;
  gui_ = std::thread([&] {
    const bool up = StartUpOnGuiThread();
    present = up && Block(1).Present == 1 && Block(2).Present == 1;
    started = true;
    if (!present) {
      return;
    }
    EnterRemoteMode(OpenTestMainWindow("Owner"));
    closed = true;
  });
  ASSERT_TRUE(Eventually([&] { return started.load(); }, seconds(30)));
  ASSERT_TRUE(present);
  const ui::WindowHandle remote = WaitForWindow("Remote Mode");
  ASSERT_TRUE(remote);

  ASSERT_TRUE(host.Send("SETBLOCK 2\nRUN HOLD\n"));
  EXPECT_EQ(host.Receive(20), "Block Selected = 2\r\n");
  ASSERT_TRUE(Eventually(
      [&] { return StateValue(sim_.Control("state 2"), "A.program") == "HOLD"; }, seconds(30)));
  const std::string running = StateValue(sim_.Control("state 2"), "A.register");

  messages_.Answer(ui::id::kNo);
  Click(remote, IDC_REMOTE_EXIT);
  ASSERT_TRUE(Eventually([&] { return messages_.Messages().size() == 1; }, seconds(20)));
  ASSERT_TRUE(Idle());
  EXPECT_EQ(messages_.Messages()[0].text, kRemoteExitQuestion);
  EXPECT_EQ(messages_.Messages()[0].caption, "Confirm");
  EXPECT_FALSE(closed);
  EXPECT_EQ(StateValue(sim_.Control("state 2"), "A.register"), running);

  messages_.Answer(ui::id::kYes);
  Click(remote, IDC_REMOTE_EXIT);
  ASSERT_TRUE(Eventually([&] { return closed.load(); }, seconds(30)));
  gui_.join();
  EXPECT_EQ(messages_.Messages().size(), 2u);
  const std::string after = sim_.Control("state 2");
  EXPECT_EQ(std::stoi(StateValue(after, "A.register")) & (16 | 64 | 128), 0) << after;
  EXPECT_NE(StateValue(after, "controls").find("CANCEL"), std::string::npos) << after;
  EXPECT_TRUE(ThePollState().DiscoveryDone);
}

}  // namespace
}  // namespace calvex
