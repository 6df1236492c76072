/*
 * Checks OSUtils against the real system. Sleeps are measured on a test clock, and copies and
 * appends run in a scratch directory made for each test. It also covers drive-path mapping in a
 * temporary drive, directory results, process liveness and command-line quoting. Programs started
 * by StartProcess report their arguments back through a named pipe.
 */
#include "utilities/OSWrappers/OSUtils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/clock/TestClock.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/process/Process.h"
#include "utilities/OSWrappers/TestWatchdog.h"

namespace {

using calvex_test::kWatchdogTime;

TEST(OSUtilsSleep, SleepsWholeMillisecondsAndAtLeastOne) {
  struct Case {
    double seconds;
    std::uint64_t slept_ms;
  };
  // Below 0.001 s, at zero, for negatives and for NaN (every comparison with NaN is false) the
  // sleep is 1 ms; 0.0105 s gives trunc(10.5) = 10 ms; 1e12 s would be 1e15 ms and is held at
  // 4294967294.
  const Case cases[] = {
      {0.0005, 1},
      {0.0105, 10},
      {0.0, 1},
      {-2.0, 1},
      {std::numeric_limits<double>::quiet_NaN(), 1},
      {0.001, 1},
      {0.0019, 1},
      {0.002, 2},
      {2.5, 2500},
      {4294967.0, 4294967000},
      {1e12, 4294967294},
  };
  for (const Case& c : cases) {
    // A fresh clock for each case, so NowMs reads only this case's sleep.
    platform::TestClock clock(platform::TestClock::Sleeps::kAutoAdvance);
    platform::ScopedClock scope(clock);
    EXPECT_EQ(OSUtils::Sleep(c.seconds), 0);
    EXPECT_EQ(clock.NowMs(), c.slept_ms) << c.seconds << " s";
  }
}

// A scratch directory of its own for each test.
class OSUtilsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's and creates the directory, so each test gets a directory of its
    // own.
    char pattern[] = "/tmp/calvex-osutils-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Bytes that differ from chunk to chunk, so a lost or repeated chunk shows.
  static std::string Pattern(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
      // The i / 1024 term adds one per 1024-byte chunk: byte 1024 is (7168 + 1) % 251 = 141, not
      // the 140 that 7 * 1024 % 251 alone would give.
      bytes[i] = static_cast<char>((i * 7 + i / 1024) % 251);
    }
    return bytes;
  }

  std::string dir_;
};

TEST_F(OSUtilsFiles, CopyAndAppendCarryEveryByte) {
  // Longer than the shortest sources, so a copy that failed to truncate would leave part of this
  // text behind.
  const std::string head = "existing destination text that is longer than some sources\n";
  // Lengths just below, at and above the 1024-byte chunk and its multiples, plus the empty file.
  for (const std::size_t length : {0u, 1u, 1023u, 1024u, 1025u, 3000u, 4096u}) {
    SCOPED_TRACE(length);
    const std::string source = PathOf("source");
    const std::string bytes = Pattern(length);
    WriteFile(source, bytes);

    const std::string copy = PathOf("copy");
    WriteFile(copy, head);
    EXPECT_EQ(OSUtils::CopyFile(source, copy), OSUtils::kFileDone);
    EXPECT_EQ(ReadFile(copy), bytes);

    const std::string appended = PathOf("appended");
    WriteFile(appended, head);
    EXPECT_EQ(OSUtils::AppendFile(source, appended), OSUtils::kFileDone);
    EXPECT_EQ(ReadFile(appended), head + bytes);

    const std::string created = PathOf("created");
    std::filesystem::remove(created);
    EXPECT_EQ(OSUtils::AppendFile(source, created), OSUtils::kFileDone);
    EXPECT_EQ(ReadFile(created), bytes);
  }
}

TEST_F(OSUtilsFiles, FilesThatCannotBeOpenedGiveOne) {
  const std::string source = PathOf("source");
  WriteFile(source, "text");
  const std::string destination = PathOf("destination");
  struct Case {
    const char* name;
    std::string from;
    std::string to;
  };
  // A directory source opens for reading but fails the S_ISDIR check; a directory destination
  // fails to open for writing; a missing folder fails O_CREAT.
  const Case cases[] = {
      {"missing source", PathOf("missing"), destination},
      {"source is a directory", dir_, destination},
      {"destination folder missing", source, PathOf("no/such/file")},
      {"destination is a directory", source, dir_},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OSUtils::CopyFile(c.from, c.to), OSUtils::kFileNotOpened) << c.name;
    EXPECT_EQ(OSUtils::AppendFile(c.from, c.to), OSUtils::kFileNotOpened) << c.name;
  }
  // A missing source leaves the destination alone.
  EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(OSUtilsFiles, WriteFailureIsReported) {
  const std::string source = PathOf("source");
  // /dev/full is no regular file, so the copy below skips truncation and fails at its first write.
  WriteFile(source, Pattern(3000));
  // Every write to /dev/full fails as on a full disk.
  EXPECT_EQ(OSUtils::CopyFile(source, "/dev/full"), OSUtils::kFileTransferFailed);
  EXPECT_EQ(OSUtils::AppendFile(source, "/dev/full"), OSUtils::kFileTransferFailed);
}

TEST_F(OSUtilsFiles, FileOntoItselfIsKeptOrDoubledOnce) {
  const std::string file = PathOf("self");
  const std::string bytes = Pattern(2500);
  WriteFile(file, bytes);
  // Same device and inode: the copy returns before truncating, so the contents survive.
  EXPECT_EQ(OSUtils::CopyFile(file, file), OSUtils::kFileDone);
  EXPECT_EQ(ReadFile(file), bytes);
  // The append reads only the 2500 bytes present when it began, so the file stops at 5000 bytes.
  EXPECT_EQ(OSUtils::AppendFile(file, file), OSUtils::kFileDone);
  EXPECT_EQ(ReadFile(file), bytes + bytes);
}

TEST_F(OSUtilsFiles, DrivePathsAreMappedToTheDrive) {
  platform::paths::ScopedTempDrive drive("osutils");
  ASSERT_TRUE(drive.Valid());
  const std::string data = drive.Root() + "/DATFILES";
  ASSERT_EQ(OSUtils::MakeDirectory("C:\\DATFILES"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(data));
  WriteFile(data + "/LOG.TXT", "log\n");
  EXPECT_EQ(OSUtils::CopyFile("C:\\DATFILES\\LOG.TXT", "C:\\DATFILES\\COPY.TXT"), 0);
  // A path without a drive letter is mapped too, because it holds a backslash; copy then append
  // leave the log twice.
  EXPECT_EQ(OSUtils::AppendFile("C:\\DATFILES\\LOG.TXT", "\\DATFILES\\COPY.TXT"), 0);
  EXPECT_EQ(ReadFile(data + "/COPY.TXT"), "log\nlog\n");
  EXPECT_EQ(OSUtils::HostPathOf("/tmp/plain"), "/tmp/plain");
}

TEST_F(OSUtilsFiles, DirectoriesGiveTheRuntimeResults) {
  const std::string dir = PathOf("made");
  const std::string file = PathOf("made/file");
  struct Step {
    const char* name;
    int (*operation)(std::string_view);
    std::string path;
    int expected;
  };
  // Order matters: the second make finds the directory the first made; failures give mkdir's and
  // rmdir's -1.
  const std::vector<Step> steps = {
      {"make new", OSUtils::MakeDirectory, dir, 0},
      {"make existing", OSUtils::MakeDirectory, dir, -1},
      {"make under a missing parent", OSUtils::MakeDirectory, PathOf("a/b"), -1},
      {"remove missing", OSUtils::RemoveDirectory, PathOf("missing"), -1},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.operation(step.path), step.expected) << step.name;
  }
  WriteFile(file, "x");
  EXPECT_EQ(OSUtils::RemoveDirectory(dir), -1) << "not empty";
  std::filesystem::remove(file);
  EXPECT_EQ(OSUtils::RemoveDirectory(dir), 0);
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(OSUtilsProcesses, ProcessRunningOnlyForLiveProcesses) {
  EXPECT_EQ(OSUtils::ProcessRunning(static_cast<std::uint32_t>(getpid())), 1);
  EXPECT_EQ(OSUtils::ProcessRunning(0), 0);
  EXPECT_EQ(OSUtils::ProcessRunning(0x7FFFFFFFu), 0);  // above any pid_max
  EXPECT_EQ(OSUtils::ProcessRunning(0xFFFFFFFFu), 0);  // would be -1: every process

  // exec makes sleep take over the shell's process, so the started pid is the sleeping program.
  const std::vector<std::string> running = {"sh", "-c", "exec sleep 60"};
  const pid_t sleeper = platform::process::Start("/bin/sh", running);
  ASSERT_GT(sleeper, 0);
  EXPECT_EQ(OSUtils::ProcessRunning(static_cast<std::uint32_t>(sleeper)), 1);
  platform::process::Kill(sleeper, SIGKILL);

  // Ended but not yet collected: no longer running.
  ASSERT_TRUE(platform::process::WaitForExit(sleeper, kWatchdogTime, platform::process::Reap::kNo));
  // kill still finds the zombie, but /proc shows state Z, so the result is 0.
  EXPECT_EQ(OSUtils::ProcessRunning(static_cast<std::uint32_t>(sleeper)), 0);
  ASSERT_TRUE(platform::process::WaitForExit(sleeper, kWatchdogTime));
  EXPECT_EQ(OSUtils::ProcessRunning(static_cast<std::uint32_t>(sleeper)), 0);
}

TEST(OSUtilsProcesses, CommandLineQuotesTheFirstArgumentAndSpacedOnes) {
  struct Case {
    std::vector<const char*> arguments;
    const char* line;
  };
  // The first argument is always quoted; an empty or null argument leaves a space with nothing
  // after it; an argument with a tab or quotes but no space is written bare.
  const Case cases[] = {
      {{}, ""},
      {{"calvex"}, "\"calvex\""},
      {{"C:\\KQR\\BIN\\calvex", "-x"}, "\"C:\\KQR\\BIN\\calvex\" -x"},
      {{"prog", "one", "two words", "three"}, "\"prog\" one \"two words\" three"},
      {{"prog", ""}, "\"prog\" "},
      {{"prog", "tab\there", "\"q\""}, "\"prog\" tab\there \"q\""},
      {{"prog", nullptr}, "\"prog\" "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OSUtils::CommandLine(c.arguments), c.line);
  }
}

// A named pipe that a started program writes to, read with a bounded wait.
class ReportPipe {
 public:
  explicit ReportPipe(std::string path) : path_(std::move(path)) {
    if (mkfifo(path_.c_str(), 0600) == 0) {
      // O_NONBLOCK lets the read end open before any writer exists; if mkfifo fails the descriptor
      // stays -1 and ReadAll returns empty at once.
      descriptor_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
  }
  ~ReportPipe() {
    if (descriptor_ >= 0) {
      close(descriptor_);
    }
  }
  ReportPipe(const ReportPipe&) = delete;
  ReportPipe& operator=(const ReportPipe&) = delete;

  const std::string& Path() const { return path_; }

  // What the writer wrote, once it has closed the pipe; empty on time-out.
  std::string ReadAll() {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kWatchdogTime;
    while (descriptor_ >= 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd entry{descriptor_, POLLIN, 0};
      // Waits at most a second per round, so the deadline is checked at least once a second; a
      // failed read is retried until then.
      if (poll(&entry, 1, 1000) <= 0) {
        continue;
      }
      char buffer[256];
      const ssize_t got = read(descriptor_, buffer, sizeof buffer);
      if (got > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0) {
        return text;  // the writer has closed it
      }
    }
    // On time-out, text already read is dropped, so a writer that never closes yields empty.
    return {};
  }

 private:
  std::string path_;
  int descriptor_ = -1;
};

TEST_F(OSUtilsFiles, StartProcessPassesTheArgumentsAsGiven) {
  ReportPipe report(PathOf("report"));
  // $0 is the first argument after the script, here the pipe path; "$@" is the rest, each printed
  // with a '|' after it.
  const std::string script = "printf '%s|' \"$@\" > \"$0\"";
  const char* const arguments[] = {"sh",  "-c",    script.c_str(), report.Path().c_str(),
                                   "a b", "\"c\"", "$HOME"};
  ASSERT_EQ(OSUtils::StartProcess("/bin/sh", arguments), OSUtils::kProcessStarted);
  // The space, the quotes and $HOME come back unchanged: each argument stayed one word and none
  // was expanded.
  EXPECT_EQ(report.ReadAll(), "a b|\"c\"|$HOME|");
}

TEST_F(OSUtilsFiles, StartProcessFindsADrivePathProgram) {
  platform::paths::ScopedTempDrive drive("osutils", {"C:\\KQR\\BIN"});
  ASSERT_TRUE(drive.Valid());
  ReportPipe report(PathOf("report"));
  const std::string program = drive.Root() + "/KQR/BIN/calvex";
  // With argv[0] "calvex", the script's $1 is "now", which it writes into the pipe.
  WriteFile(program, "#!/bin/sh\nprintf 'started %s' \"$1\" > '" + report.Path() + "'\n");
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const char* const arguments[] = {"calvex", "now"};
  ASSERT_EQ(OSUtils::StartProcess("C:\\KQR\\BIN\\calvex", arguments), OSUtils::kProcessStarted);
  EXPECT_EQ(report.ReadAll(), "started now");
}

TEST_F(OSUtilsFiles, StartProcessFailsWithMinusTen) {
  const std::string missing = PathOf("missing");
  const char* const arguments[] = {"missing"};
  // A missing file, an empty name (refused before any start) and a directory all give -10.
  EXPECT_EQ(OSUtils::StartProcess(missing, arguments), OSUtils::kProcessNotStarted);
  EXPECT_EQ(OSUtils::StartProcess("", arguments), -10);
  EXPECT_EQ(OSUtils::StartProcess(dir_, arguments), -10);
}

}  // namespace
