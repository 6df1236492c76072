// The main program itself, started as the launcher starts it after a lost
// link, against engine-sim's four demonstration bays: it finds them, opens
// its windows (headless) and polls; when an engine falls silent or answers
// garbage the poll takes it out, writes "RECONFIG" and marks the restart.
// SIGTERM ends it.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process/Process.h"
#include "tests/e2e/InstallationTest.h"

namespace calvex {
namespace {

using e2e::InstallationTest;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits, in real time, until done() holds; the programs run on their own.
bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

class ProgramE2E : public InstallationTest {
 protected:
  void TearDown() override {
    if (calvex_ > 0) {
      platform::process::Kill(calvex_, SIGKILL);
      platform::process::WaitForExit(calvex_, std::chrono::seconds(5));
    }
    InstallationTest::TearDown();
  }

  // Starts calvex --headless with the installation's folder as its current
  // directory, where it reads "calvex.ini".
  void StartCalvex() {
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(drive_);
    const std::string argv[] = {CALVEX_PROGRAM, "--headless"};
    calvex_ = platform::process::Start(CALVEX_PROGRAM, argv);
    std::filesystem::current_path(here);
    ASSERT_GT(calvex_, 0);
  }

  // engine-sim's demonstration bays and calvex, started as after a lost
  // link; returns once discovery has found every bay.
  void StartOnTheDemoBays() {
    std::string config = FileText(CALVEX_DEMO_CFG);
    for (std::size_t at = config.find("/tmp/calvex-sim"); at != std::string::npos;
         at = config.find("/tmp/calvex-sim")) {
      config.replace(at, 15, dir_);
    }
    ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, 1, dir_ + "/control.sock"))
        << sim_.Error();
    std::filesystem::copy_file(CALVEX_SAMPLE_INI, drive_ + "/calvex.ini");
    // A restart after a lost link: discovery takes the marker at its very
    // end, so its going shows that every bay has been found.
    std::ofstream(Marker()).close();
    StartCalvex();
    ASSERT_TRUE(
        Eventually([&] { return !std::filesystem::exists(Marker()); }, std::chrono::seconds(30)));
    for (const char* unit : {"1", "2", "3", "4"}) {
      EXPECT_NE(sim_.Control(std::string("state ") + unit).find("testmode=8001"), std::string::npos)
          << unit;
    }
  }
  std::string Marker() const { return drive_ + "/DATFILES/TIMEOUT.TMP"; }

  // The poll takes the engine out: "RECONFIG", then the restart marker.
  void ExpectTakenOut() {
    const std::string reconfig = drive_ + "/DATFILES/RECONFIG.TXT";
    EXPECT_TRUE(
        Eventually([&] { return FileText(reconfig) == "RECONFIG"; }, std::chrono::seconds(30)))
        << FileText(reconfig);
    EXPECT_TRUE(
        Eventually([&] { return std::filesystem::exists(Marker()); }, std::chrono::seconds(10)));
  }

  void Stop() {
    ASSERT_EQ(platform::process::Kill(calvex_, SIGTERM), 0);
    EXPECT_TRUE(platform::process::WaitForExit(calvex_, std::chrono::seconds(10)).has_value());
    calvex_ = 0;
  }

  pid_t calvex_ = 0;
};

TEST_F(ProgramE2E, FindsTheBaysPollsThemAndTakesOutASilentOne) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheDemoBays());
  ASSERT_EQ(sim_.Control("silent 4 on").substr(0, 2), "OK");
  ExpectTakenOut();
  Stop();
}

// Replies of wrong bytes hold the poll up no more than silence does: each is
// a failed read, written to the debug file, and the engine goes as a silent
// one would, with no one there to answer a box.
TEST_F(ProgramE2E, TakesOutAnEngineThatAnswersGarbage) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheDemoBays());
  ASSERT_EQ(sim_.Control("garbage 4 on").substr(0, 2), "OK");
  ExpectTakenOut();
  EXPECT_NE(FileText(drive_ + "/DATFILES/Debug.dbg").find("Parsing Error: PtD Block "),
            std::string::npos);
  Stop();
}

}  // namespace
}  // namespace calvex
