// The main program itself, headless, against engine-sim. Started as the
// launcher starts it after a lost link, on the four demonstration bays: it
// finds them, opens its windows and polls; when an engine falls silent or
// answers garbage the poll takes it out, writes "RECONFIG" and marks the
// restart. Started as shipped, with its About box that nobody closes: an
// engine's fault goes into the error log file at once, over the earlier
// runs' lines, and SIGTERM ends the program by its own exit, which stores
// the diagnostics. Headless, its messages go to standard error: a start-up
// that has something to say neither stops nor waits for an answer.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frontend/logs/EventLog.h"
#include "frontend/logs/LogFile.h"
#include "platform/process/Process.h"
#include "tests/e2e/InstallationTest.h"

namespace calvex {
namespace {

using e2e::Eventually;
using e2e::FileText;

using e2e::InstallationTest;

class ProgramE2E : public InstallationTest {
 protected:
  void TearDown() override {
    e2e::EndProcess(calvex_);
    InstallationTest::TearDown();
  }

  // Starts calvex --headless with the installation's folder as its current
  // directory, where it reads "calvex.ini".
  void StartCalvex() { StartCalvexIn(drive_); }

  // The same in another folder, with the program's standard error, where
  // headless messages go, written to errors_path.
  void StartCalvexIn(const std::string& folder, const std::string& errors_path = "") {
    calvex_ = e2e::StartHeadlessCalvex(CALVEX_PROGRAM, folder, errors_path);
    ASSERT_GT(calvex_, 0);
  }

  // engine-sim's demonstration bays and calvex, started as after a lost
  // link (its standard error to errors_path when one is given); returns
  // once discovery has found every bay.
  void StartOnTheDemoBays(const std::string& errors_path = "") {
    const std::string config = DemoConfig(CALVEX_DEMO_CFG, e2e::Wire::kNoTime);
    ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, 1, dir_ + "/control.sock"))
        << sim_.Error();
    std::filesystem::copy_file(CALVEX_SAMPLE_INI, drive_ + "/calvex.ini");
    // A restart after a lost link: discovery takes the marker at its very
    // end, so its going shows that every bay has been found.
    std::ofstream(Marker()).close();
    StartCalvexIn(drive_, errors_path);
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

  // Waits, at most limit, for calvex to end; its exit code, or -1.
  int ExitCode(std::chrono::seconds limit) {
    const std::optional<int> status = platform::process::WaitForExit(calvex_, limit);
    if (!status) {
      return -1;
    }
    calvex_ = 0;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  pid_t calvex_ = 0;
};

TEST_F(ProgramE2E, FindsTheBaysPollsThemAndTakesOutASilentOne) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheDemoBays());
  ASSERT_EQ(sim_.Control("silent 4 on").substr(0, 2), "OK");
  ExpectTakenOut();
  Stop();
}

// The shipped configuration has debug paths, with which no launcher takes
// the restart over: the program starts itself again, in the same process,
// says why, and names the bay it still cannot find.
TEST_F(ProgramE2E, ALostLinkRestartsTheProgramWhichSaysWhy) {
  const std::string errors = dir_ + "/errors.txt";
  ASSERT_NO_FATAL_FAILURE(StartOnTheDemoBays(errors));
  ASSERT_NE(FileText(drive_ + "/calvex.ini").find("\nUseDebugPaths 1\n"), std::string::npos);
  ASSERT_EQ(sim_.Control("silent 4 on").substr(0, 2), "OK");
  ExpectTakenOut();
  // The new run takes the restart marker at the end of its discovery.
  const std::string told = "calvex message: The system was restarted after a communications "
                           "timeout. [answered OK]\ncalvex message: Did not find Bay #4 "
                           "[answered OK]\n";
  EXPECT_TRUE(Eventually([&] { return FileText(errors).find(told) != std::string::npos; },
                         std::chrono::seconds(60)))
      << FileText(errors);
  EXPECT_FALSE(std::filesystem::exists(Marker()));
  EXPECT_FALSE(platform::process::WaitForExit(calvex_, std::chrono::seconds(0)).has_value());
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

// One single-block engine on a shared line.
std::string OneEngineConfig(const std::string& dir) {
  return "[simulator]\nspeed = 1\ncontrol = " + dir +
         "/control.sock\n\n[link]\nkind = multidrop\npath = " + dir +
         "/COM1\n" + e2e::kNoWireTime + "\n[engine]\nunit = 1\ntype = 10\nmodel = ZRV-200\nposition = A\n"
         "serial = 20101\nvessels = Plate, Tubes\nvolume = 50\n";
}

// The shipped configuration with only bay 1 fitted and diagnostics saved.
std::string OneBayIni() {
  std::string ini = FileText(CALVEX_SAMPLE_INI);
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"\nBlock 2 1\n", "\nBlock 2 0\n"},
        {"\nBlock 3 1\n", "\nBlock 3 0\n"},
        {"\nBlock 4 1\n", "\nBlock 4 0\n"},
        {"\nSaveDiagnostics 0\n", "\nSaveDiagnostics 1\n"}}) {
    const std::size_t at = ini.find(from);
    if (at != std::string::npos) {
      ini.replace(at, from.size(), to);
    }
  }
  return ini;
}

// The lines of a log file, or nothing when it is no log.
std::optional<std::vector<LogLine>> LogFileLines(const std::string& path) {
  const std::string bytes = FileText(path);
  std::vector<LogLine> lines;
  if (!DecodeLogRecord({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                       lines)) {
    return std::nullopt;
  }
  return lines;
}

TEST_F(ProgramE2E, AFaultIsInTheLogFileAtOnceAndSigtermEndsByTheProgramsExit) {
  ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", OneEngineConfig(dir_), 1,
                         dir_ + "/control.sock"))
      << sim_.Error();
  const std::string ini = OneBayIni();
  ASSERT_NE(ini.find("\nNoAboutStartUp 0\n"), std::string::npos);
  ASSERT_NE(ini.find("\nSaveLogs 1\n"), std::string::npos);
  ASSERT_NE(ini.find("\nSaveDiagnostics 1\n"), std::string::npos);
  std::ofstream(drive_ + "/calvex.ini") << ini;
  // What an earlier run left.
  const LogLine earlier{"003  Sat Dec 05 2026  09:14:02 AM", 12};
  LogRecord record{};
  ASSERT_EQ(EncodeLogRecord({earlier}, record), kLogStored);
  const std::string error_log = drive_ + "/DATFILES/ErrorLog.txt";
  std::ofstream(error_log, std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()), record.size());

  StartCalvex();
  ASSERT_TRUE(
      Eventually([&] { return sim_.Control("state 1").find("testmode=8001") != std::string::npos; },
                 std::chrono::seconds(30)));
  ASSERT_EQ(sim_.Control("fault 1 on").substr(0, 2), "OK");
  // Well before the once-a-minute store, the fault's line is in the file,
  // the earlier run's below it.
  const auto aborted_over_earlier = [&] {
    const std::optional<std::vector<LogLine>> lines = LogFileLines(error_log);
    return lines && lines->size() >= 2 && lines->back() == earlier &&
           lines->front().text.find("Program Aborted") != std::string::npos;
  };
  EXPECT_TRUE(Eventually(aborted_over_earlier, std::chrono::seconds(30)));

  ASSERT_EQ(platform::process::Kill(calvex_, SIGTERM), 0);
  const std::optional<int> status =
      platform::process::WaitForExit(calvex_, std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value());
  calvex_ = 0;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // Only the exit stores the diagnostics.
  EXPECT_TRUE(std::filesystem::exists(drive_ + "/DATFILES/Diag01.dat"));
  EXPECT_TRUE(aborted_over_earlier());
}

// Headless, nobody can answer a message box: the start-up's messages go to
// standard error and the program never waits for an answer.
TEST_F(ProgramE2E, HeadlessStartWithoutItsDriveSaysSoAndEnds) {
  const std::string errors = dir_ + "/errors.txt";
  const std::string absent = dir_ + "/absent";
  setenv("CALVEX_DRIVE", absent.c_str(), 1);
  StartCalvexIn(dir_, errors);
  setenv("CALVEX_DRIVE", drive_.c_str(), 1);
  EXPECT_EQ(ExitCode(std::chrono::seconds(10)), 0);
  EXPECT_EQ(FileText(errors), "calvex message: The folder for drive C: (" + absent +
                                  ") does not exist. Check the CALVEX_DRIVE setting. "
                                  "[answered OK]\n"
                                  "calvex message: .ini file not found [answered OK]\n");
  EXPECT_FALSE(std::filesystem::exists(absent));
}

// A new installation (only "calvex.ini") whose COM1 is not there: the
// folders are made, the port is named once, the main status window opens
// and reports only the bay that was looked for and not found.
TEST_F(ProgramE2E, HeadlessNewInstallationMakesItsFoldersAndNamesTheMissingPort) {
  std::filesystem::remove_all(drive_ + "/DATFILES");
  std::filesystem::remove_all(drive_ + "/MAIN");
  // Bay 1 on COM1, its own port; bay 2 has no port of its own.
  std::ofstream(drive_ + "/calvex.ini")
      << "UseDebugPaths 1\nNoAboutStartUp 1\nMultiplePorts 1\nBlock 1 1\nBlock 2 1\n";
  const std::string errors = dir_ + "/errors.txt";
  StartCalvexIn(drive_, errors);
  ASSERT_TRUE(
      Eventually([&] { return FileText(errors).find("Did not find Bay #2") != std::string::npos; },
                 std::chrono::seconds(15)))
      << FileText(errors);
  EXPECT_EQ(FileText(errors), "calvex message: Serial port COM1 (" + dir_ +
                                  "/COM1) cannot be opened: it does not exist. [answered OK]\n"
                                  "calvex message: Did not find Bay #2 [answered OK]\n");
  for (const char* folder : {"MAIN", "DATFILES", "DATFILES/Errors"}) {
    EXPECT_TRUE(std::filesystem::is_directory(drive_ + "/" + folder)) << folder;
  }
  ASSERT_EQ(platform::process::Kill(calvex_, SIGTERM), 0);
  EXPECT_EQ(ExitCode(std::chrono::seconds(10)), 0);
}

}  // namespace
}  // namespace calvex
