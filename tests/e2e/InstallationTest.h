#pragma once
// The fixture of every end-to-end test: the program's state as a new
// process has it, a temporary installation (drive C: with its program and
// data folders, and beside it the COM ports and the USB folder where
// engine-sim puts its links) and the engine-sim process, ended and removed
// after the test together with whatever calvex's start-up opened.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "frontend/app/Startup.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/state/BlockTable.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/process/Process.h"
#include "tests/e2e/EngineSimProcess.h"

namespace calvex::e2e {

// engine-sim keeps a serial line's time at 9600 baud unless a link says
// otherwise; at that rate every exchange takes real milliseconds. The tests
// that are about the front end on a real wire (a discovery, the poll, a
// run) keep it; the others take no wire time, to stay fast, with this line
// in each of their links.
inline constexpr const char* kNoWireTime = "baud = 0\n";
enum class Wire { kPaced, kNoTime };

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits, in real time, until done() holds: the programs run on their own.
inline bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// Starts calvex --headless with folder as its current directory, where it
// reads "calvex.ini"; its standard error, where headless messages go, to
// errors_path when one is given. The process id, or the negated errno.
inline pid_t StartHeadlessCalvex(const std::string& program, const std::string& folder,
                                 const std::string& errors_path = "") {
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  int saved_errors = -1;
  if (!errors_path.empty()) {
    const int file = ::open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file >= 0) {
      saved_errors = ::dup(STDERR_FILENO);
      ::dup2(file, STDERR_FILENO);
      ::close(file);
    }
  }
  const std::string argv[] = {program, "--headless"};
  const pid_t started = platform::process::Start(program, argv);
  if (saved_errors >= 0) {
    ::dup2(saved_errors, STDERR_FILENO);
    ::close(saved_errors);
  }
  std::filesystem::current_path(here);
  return started;
}

// Ends a process the test started and still holds, at once, and forgets
// it: what is left of a test that stopped half-way.
inline void EndProcess(pid_t& pid) {
  if (pid > 0) {
    platform::process::Kill(pid, SIGKILL);
    platform::process::WaitForExit(pid, std::chrono::seconds(5));
  }
  pid = 0;
}

// calvex's start-up in the test, from drive C:, up to engine discovery;
// false when the start-up failed.
inline bool StartUpAndDiscover() {
  ResetBlockTable();
  platform::paths::SetCurrentDirectory("C:\\");
  bool failed = false;
  PrepareStartUp(kShowHidden, failed);
  if (failed) {
    return false;
  }
  StartLinkAndDiscover();
  return true;
}

class InstallationTest : public testing::FreshStateTest<ResetProgramState> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_drive_.Valid());
    setenv("CALVEX_COM1", (dir_ + "/COM1").c_str(), 1);
    setenv("CALVEX_COM2", (dir_ + "/COM2").c_str(), 1);
    setenv("CALVEX_USB_DIR", (dir_ + "/usb").c_str(), 1);
  }

  void TearDown() override {
    ShutDown();
    sim_.Stop();
  }

  // engine-sim's demonstration configuration (the file at demo_cfg) with its
  // links and control socket in this test's folder, at the line's real
  // rate or taking no wire time.
  std::string DemoConfig(const std::string& demo_cfg, Wire wire) const {
    std::string config = FileText(demo_cfg);
    if (wire == Wire::kNoTime) {
      const std::size_t rate = config.find("baud = 9600\n");
      if (rate != std::string::npos) {
        config.replace(rate, 12, kNoWireTime);
      }
    }
    for (std::size_t at = config.find("/tmp/calvex-sim"); at != std::string::npos;
         at = config.find("/tmp/calvex-sim")) {
      config.replace(at, 15, dir_);
    }
    return config;
  }

  // engine-sim (the program at engine_sim) with one single-block engine,
  // unit 1, on the line of this test's folder named line, at speed times
  // real time.
  void StartOneEngine(const std::string& engine_sim, int speed, Wire wire,
                      const std::string& line = "COM1") {
    const std::string config =
        "[simulator]\nspeed = " + std::to_string(speed) + "\ncontrol = " + dir_ +
        "/control.sock\n[link]\nkind = multidrop\npath = " + dir_ + "/" + line + "\n" +
        (wire == Wire::kNoTime ? kNoWireTime : "") + "[engine]\nunit = 1\n";
    ASSERT_TRUE(sim_.Start(engine_sim, dir_ + "/sim.cfg", config, 1,
                           dir_ + "/control.sock"))
        << sim_.Error();
  }

  platform::paths::ScopedTempDrive temp_drive_{"e2e", {"C:\\DATFILES", "C:\\MAIN"}};
  // The folder of the installation, and the drive in it.
  const std::string dir_{temp_drive_.Folder()};
  const std::string drive_{temp_drive_.Root()};
  EngineSimProcess sim_;
};

}  // namespace calvex::e2e
