// Finding and starting the main program for real: the host file a launch
// names, the errors of a start, and the launcher starting a small stand-in
// program on the test clock.

#include "launcher/ProgramStart.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "launcher/KQRStart.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"

namespace kqrstart {
namespace {

namespace fs = std::filesystem;

class ProgramStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_directory_ = fs::current_path();
    ASSERT_TRUE(temp_drive_.Valid());
    ::unsetenv(kProgramDirVariable);
  }

  void TearDown() override {
    SetProgramStarter({});
    fs::current_path(saved_directory_);
    ::unsetenv(kProgramDirVariable);
  }

  // A file of the drive with this text and these permissions.
  fs::path Write(const std::string& relative, const std::string& text, fs::perms perms) {
    const fs::path path = drive_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, perms);
    return path;
  }

  platform::paths::ScopedTempDrive temp_drive_{"kqrstart-start"};
  const fs::path drive_{temp_drive_.Root()};
  fs::path saved_directory_;
};

TEST_F(ProgramStartTest, TheLaunchNamesTheDrivesProgramOrTheConfiguredDirectorysOne) {
  Write("kqr/bin/CALVEX", "", fs::perms::owner_all);
  struct Case {
    const char* program_dir;  // nullptr: not set
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, (drive_ / "kqr/bin/CALVEX").string()},  // found without regard to case
      {"", (drive_ / "kqr/bin/CALVEX").string()},       // set but empty: as not set
      {"/opt/calvex/build/frontend", "/opt/calvex/build/frontend/calvex"},
      {"/opt/calvex/build/frontend/", "/opt/calvex/build/frontend/calvex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program_dir == nullptr ? "(unset)" : c.program_dir);
    if (c.program_dir == nullptr) {
      ::unsetenv(kProgramDirVariable);
    } else {
      ::setenv(kProgramDirVariable, c.program_dir, 1);
    }
    EXPECT_EQ(ProgramHostPath(kLaunchCommandLine), c.expected);
  }
}

TEST_F(ProgramStartTest, AStartThatCannotBeMadeSaysWhy) {
  Write("KQR/BIN/calvex", "#!/bin/sh\nexit 0\n", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(drive_ / "KQR/OTHER/calvex");
  struct Case {
    const char* command_line;
    int expected;
  };
  const Case cases[] = {
      {"C:\\KQR\\BIN\\calvex", -EACCES},    // not executable
      {"C:\\KQR\\OTHER\\calvex", -EACCES},  // a directory
      {"C:\\KQR\\MISSING\\calvex", -ENOENT},
      {"", -ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    EXPECT_EQ(StartProgram(c.command_line), c.expected);
  }
}

// Reads what a program writes into a FIFO, until it closes it or the limit
// passes. The FIFO is opened without waiting, so a program that never comes
// fails the test instead of hanging it.
std::optional<std::string> ReadFifo(const fs::path& fifo, std::chrono::milliseconds limit) {
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string text;
  bool done = false;
  while (!done) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 && !text.empty()) {
      done = true;  // the writer has closed it
    }
  }
  ::close(fd);
  return done ? std::optional<std::string>(text) : std::nullopt;
}

TEST_F(ProgramStartTest, TheLauncherStartsTheInstalledProgramInItsDirectory) {
  const fs::path fifo = drive_ / "started.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The stand-in says where it was started and on which drive.
  Write(
      "KQR/BIN/calvex",
      "#!/bin/sh\nprintf '%s\\n%s\\n' \"$(pwd -P)\" \"$CALVEX_DRIVE\" > '" + fifo.string() + "'\n",
      fs::perms::owner_all);

  ui::TestDriver driver;
  std::atomic<int> exit_code{-1};
  driver.Start([&exit_code] { exit_code = KQRStartMain(); });
  ASSERT_TRUE(driver.WaitForWindow("Communications"));
  ASSERT_TRUE(driver.Advance(kLaunchDelayMs));

  const std::optional<std::string> said = ReadFifo(fifo, std::chrono::seconds(20));
  ASSERT_TRUE(said.has_value()) << "the stand-in did not run";
  EXPECT_EQ(*said, fs::canonical(drive_ / "KQR/BIN").string() + "\n" + drive_.string() + "\n");
  // The launcher goes on showing the logo until it is dismissed.
  EXPECT_TRUE(driver.WaitIdle());
  EXPECT_NE(driver.Observe().Take().FindTopLevel("Communications"), nullptr);
  ASSERT_TRUE(driver.Input().PressKey({}, ui::key::kEscape));
  ASSERT_TRUE(driver.WaitFinished());
  EXPECT_EQ(exit_code, kExitNormal);
}

// The real start failing: the message, then the end with the failure code.
TEST_F(ProgramStartTest, TheLauncherSaysSoWhenTheProgramCannotBeStarted) {
  struct Case {
    const char* name;
    const char* program;  // written into KQR/BIN when given
    fs::perms perms;
  };
  const Case cases[] = {
      {"not installed", nullptr, fs::perms::none},
      {"not executable", "#!/bin/sh\nexit 0\n", fs::perms::owner_read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(drive_ / "KQR");
    fs::create_directories(drive_ / "KQR/BIN");
    if (c.program != nullptr) {
      Write("KQR/BIN/calvex", c.program, c.perms);
    }
    ui::TestDriver driver;
    std::atomic<int> exit_code{-1};
    driver.Start([&exit_code] { exit_code = KQRStartMain(); });
    ASSERT_TRUE(driver.WaitForWindow("Communications"));
    ASSERT_TRUE(driver.Advance(kLaunchDelayMs));
    ASSERT_EQ(driver.AnswerMessageBox(ui::id::kOk), kHostAppNotPresent);
    ASSERT_TRUE(driver.WaitFinished());
    EXPECT_EQ(exit_code, kExitLaunchFailed);
  }
}

}  // namespace
}  // namespace kqrstart
