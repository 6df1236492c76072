// Runs the engine-sim program itself: its refusal of a bad configuration,
// its links and control socket while it runs, and its clean exit.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "simulator/SimControlClient.h"

namespace {

// Real time the program may take to start or stop: a watchdog, not a pause.
constexpr auto kWatchdog = std::chrono::seconds(10);

// Each test gets its own temporary directory for configuration files, the stderr capture and
// sockets. It tracks at most one child process at a time, in pid_.
class EngineSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/engine-sim-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // A child that is still running, for instance after a failed assertion, is killed and reaped
  // before the directory is removed. The error code keeps the removal from throwing.
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to the program.
    std::ofstream(path) << text;
    return path;
  }

  // Starts engine-sim with args; its standard error goes to a file.
  void Launch(const std::vector<std::string>& args) {
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    // This branch runs only in the child. Output is redirected before exec so the parent can read
    // stderr from the file. _exit(127) ends a child whose execv failed without running the
    // parent's exit handlers.
    if (pid_ == 0) {
      std::freopen((dir_ + "/stderr").c_str(), "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(ENGINE_SIM_PATH));
      for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
      }
      argv.push_back(nullptr);
      execv(ENGINE_SIM_PATH, argv.data());
      _exit(127);
    }
  }

  // Waits for the program to end; its exit status, or -1 when it did not.
  int Finish() {
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // Polls without blocking every 5 ms until the deadline. Once the child is reaped, pid_ is
      // cleared so TearDown does not signal a finished process. A child ended by a signal also
      // gives -1.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

  std::string Stderr() {
    std::ifstream in(dir_ + "/stderr");
    std::string text;
    // Only the first line is read, so the tests compare only the first message.
    std::getline(in, text);
    return text;
  }

  bool AwaitPath(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    struct stat info {};
    // lstat succeeds for a symlink even when its target is missing, so a link path counts as
    // present as soon as the link exists.
    while (lstat(path.c_str(), &info) != 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::string dir_;
  pid_t pid_ = -1;
};

TEST_F(EngineSimTest, RefusesABadConfigurationWithItsLine) {
  const std::string config =
      Write("bad.cfg", "[link]\nkind = multidrop\npath = /tmp/x\n[engine]\nunit = 12\n");
  Launch({config});
  EXPECT_EQ(Finish(), 2);
  EXPECT_EQ(Stderr(), "engine-sim: " + config + ":5: unit 12 is out of range (1 to 8)");
}

TEST_F(EngineSimTest, RefusesBadArguments) {
  Launch({"--speed", "fast", "x.cfg"});
  EXPECT_EQ(Finish(), 2);
  // This second launch can reuse pid_ because Finish cleared it.
  Launch({"--ctl", dir_ + "/nobody.sock", "list"});
  EXPECT_EQ(Finish(), 2);  // no simulator to reach
}

TEST_F(EngineSimTest, RunsItsLinksAndRemovesThemOnExit) {
  const std::string bus = dir_ + "/dev/COM1";
  const std::string control = dir_ + "/ctl.sock";
  const std::string config = Write("sim.cfg", "[simulator]\ncontrol = " + control +
                                                  "\n[link]\nkind = multidrop\npath = " + bus +
                                                  "\n[engine]\nunit = 2\nblocks = 2\n");
  Launch({"--speed", "100", config});
  ASSERT_TRUE(AwaitPath(control));
  ASSERT_TRUE(AwaitPath(bus));
  std::string answer;
  ASSERT_TRUE(SimControlClient::Request(control, "list", &answer)) << answer;
  EXPECT_EQ(answer, "OK\n1/2 " + bus + " blocks=2 register=0");
  // The bus path is expected to be a symlink whose target begins with /dev/pts/.
  EXPECT_EQ(std::filesystem::read_symlink(bus).string().rfind("/dev/pts/", 0), 0u);

  // SIGTERM must lead to exit status 0 and to the removal of both the link and the control socket.
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(Finish(), 0);
  struct stat info {};
  EXPECT_NE(lstat(bus.c_str(), &info), 0);
  EXPECT_NE(lstat(control.c_str(), &info), 0);
}

}  // namespace
