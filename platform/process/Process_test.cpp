#include "platform/process/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::process::Kill;
using platform::process::Reap;
using platform::process::Start;
using platform::process::WaitForExit;

// A bounded wait for a child: long enough for a loaded machine, short enough
// that a fault fails the test instead of hanging it.
constexpr auto kWatchdog = 20s;

// A scratch directory of its own for each test.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/calvex-process-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Runs a shell script directly (no shell between us and sh) and waits for it.
  int RunScript(const std::string& script, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {"sh", "-c", script};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const pid_t pid = Start("/bin/sh", argv);
    EXPECT_GT(pid, 0);
    const std::optional<int> status = WaitForExit(pid, kWatchdog);
    EXPECT_TRUE(status.has_value());
    return status.value_or(-1);
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string dir_;
};

TEST_F(ProcessTest, ArgumentsReachTheProgramUnchanged) {
  const std::string out = dir_ + "/args";
  const int status =
      RunScript("printf '%s|' \"$@\" > \"$0\"; exit 3", {out, "a b", "\"quoted\"", "", "$HOME"});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(ReadFile(out), "a b|\"quoted\"||$HOME|");
}

TEST_F(ProcessTest, ProgramsThatCannotRunAreReportedByErrno) {
  const std::string not_executable = dir_ + "/plain";
  std::ofstream(not_executable) << "data\n";
  ASSERT_EQ(chmod(not_executable.c_str(), 0644), 0);

  struct Case {
    std::string path;
    pid_t expected;
  };
  const Case cases[] = {
      {dir_ + "/missing", -ENOENT},
      {not_executable, -EACCES},
      {dir_, -EACCES},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> argv = {c.path};
    EXPECT_EQ(Start(c.path, argv), c.expected) << c.path;
  }
}

TEST_F(ProcessTest, EmptyArgumentVectorPassesTheProgramPath) {
  // With no arguments sh reads its commands from standard input; give it
  // the path it saw as $0 through a script file instead.
  const std::string script = dir_ + "/show0";
  const std::string out = dir_ + "/zero";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << out << "'\n";
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  const pid_t pid = Start(script, {});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForExit(pid, kWatchdog).has_value());
  EXPECT_EQ(ReadFile(out), script);
}

TEST_F(ProcessTest, OnlyStandardDescriptorsAreInherited) {
  const int descriptor = open((dir_ + "/open").c_str(), O_CREAT | O_WRONLY, 0600);  // no O_CLOEXEC
  ASSERT_GE(descriptor, 3);
  const std::string probe = "[ -e /proc/self/fd/" + std::to_string(descriptor) + " ] && exit 1; " +
                            "[ -e /proc/self/fd/2 ] || exit 2; exit 0";
  const int status = RunScript(probe);
  close(descriptor);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ProcessTest, IgnoredSignalsAreBackToDefaultInTheProgram) {
  // A shell cannot undo a disposition it inherited as ignored, so a signal it
  // sends itself kills it only when the start put the default back.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &ignore, &previous), 0);
  const int status = RunScript("kill -USR1 $$; exit 0");
  sigaction(SIGUSR1, &previous, nullptr);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGUSR1);
}

TEST_F(ProcessTest, WaitTimesOutOnARunningChildAndSeesItKilled) {
  const std::vector<std::string> argv = {"sh", "-c", "exec sleep 60"};
  const pid_t pid = Start("/bin/sh", argv);
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(WaitForExit(pid, 0ms).has_value());
  EXPECT_FALSE(WaitForExit(pid, 20ms).has_value());
  EXPECT_EQ(Kill(pid, SIGKILL), 0);
  const std::optional<int> status = WaitForExit(pid, kWatchdog);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGKILL);
  // Collected: it is no child of ours any more.
  EXPECT_FALSE(WaitForExit(pid, 0ms).has_value());
}

TEST_F(ProcessTest, WaitWithoutReapLeavesAZombieUntilCollected) {
  const std::vector<std::string> argv = {"sh", "-c", "exit 7"};
  const pid_t pid = Start("/bin/sh", argv);
  ASSERT_GT(pid, 0);
  const std::optional<int> seen = WaitForExit(pid, kWatchdog, Reap::kNo);
  ASSERT_TRUE(seen.has_value());
  ASSERT_TRUE(WIFEXITED(*seen));
  EXPECT_EQ(WEXITSTATUS(*seen), 7);

  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close_paren = stat.rfind(')');
  ASSERT_NE(close_paren, std::string::npos);
  EXPECT_EQ(stat.substr(close_paren + 2, 1), "Z");

  EXPECT_EQ(WaitForExit(pid, kWatchdog), seen);
  EXPECT_FALSE(WaitForExit(pid, 0ms).has_value());
}

TEST_F(ProcessTest, BackgroundReapingCollectsTheChild) {
  const std::vector<std::string> argv = {"sh", "-c", "exit 0"};
  const pid_t pid = Start("/bin/sh", argv);
  ASSERT_GT(pid, 0);
  platform::process::ReapInBackground(pid);
  // Once collected the process id no longer names a process.
  const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  const int result = kill(pid, 0);
  const int error = errno;
  EXPECT_EQ(result, -1);
  EXPECT_EQ(error, ESRCH);
}

TEST(Process, KillRefusesGroupAndBroadcastIds) {
  EXPECT_EQ(Kill(0, 0), EINVAL);
  EXPECT_EQ(Kill(-1, 0), EINVAL);
  EXPECT_EQ(Kill(getpid(), 0), 0);
}

}  // namespace
