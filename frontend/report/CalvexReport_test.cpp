// calvex-report as the user runs it: the built program on a small run
// history written by the history library, its output and the files it
// writes read back, and its answers to what it cannot do.

#include <QImage>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/history/HistoryDatabase.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/process/Process.h"

// environ is passed to posix_spawn, so the tool runs with the test's own environment.
extern char** environ;

namespace calvex::history {
namespace {

// exit_code stays -1 when the tool could not start, ran past its time limit, or did not exit
// normally.
struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The whole file is read as bytes. A file that cannot be opened gives an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Local midnight of a day, as the tool reads --from and --to.
std::int64_t LocalDay(int year, int month, int day, int hour = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

class CalvexReportTest : public ::testing::Test {
 protected:
  // Three runs are written on three following days, the first two at blocks 1 and 2 and the third
  // at block 1 again. Only run 1 gets samples, an event and an end, so runs 2 and 3 are still
  // running.
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    HistoryDatabase db;
    ASSERT_TRUE(db.Open(Database(), OpenMode::kWrite)) << db.Error();
    std::vector<HistoryRecord> records = {
        Start(1, 1, LocalDay(2024, 3, 5, 10), "PCR.PRG", "ANNA"),
        Start(2, 2, LocalDay(2024, 3, 6, 11), "MELT.PRG", "BEN"),
        Start(3, 1, LocalDay(2024, 3, 7, 9), "PCR_LONG.PRG", "anna"),
    };
    // Run 1 heats to 95, holds, cools to 60 and holds: enough for a curve.
    for (int i = 0; i < 120; ++i) {
      StatusSample s;
      s.run_id = 1;
      s.block = 1;
      s.time_ms = 1'700'000'000'000 + i * 1000;
      s.elapsed_s = i;
      const bool first = i < 60;
      // The first 60 samples heat by 3 degrees a second from 25, capped at 95. The rest cool by 2
      // a second from 95, held at 60. For example, sample 10 reads 25 + 30 = 55, with a sample
      // temperature of 54.5.
      s.block_temp = first ? std::min(95.0, 25.0 + 3.0 * i) : std::max(60.0, 95.0 - 2.0 * (i - 60));
      s.sample_temp = *s.block_temp - 0.5;
      s.lid_temp = 105.0;
      s.step = first ? "TEMP 95.0, 60" : "TEMP 60.0, 60";
      s.step_number = first ? 1 : 2;
      s.cycle = 1;
      // time_left_s counts down from 120, so sample 10 has 110 seconds left.
      s.time_left_s = 120 - i;
      s.status_register = 96;
      records.push_back(s);
    }
    records.push_back(RunEvent{1, 1'700'000'120'000, 1, "cycler", 0, "run ended"});
    // Run 1 ends with end codes "0:", which the list shows as "completed (0:)".
    records.push_back(RunEnd{1, 1, "0:", 1'700'000'121'000});
    ASSERT_TRUE(db.Write(records)) << db.Error();
  }

  // Every run gets the same program text. The label is "Blk" followed by the block number, and
  // run_number equals the id.
  static RunStart Start(std::int64_t id, int block, std::int64_t start_time,
                        const std::string& program, const std::string& user) {
    RunStart start;
    start.run_id = id;
    start.block = block;
    start.label = "Blk" + std::to_string(block);
    start.program = program;
    start.program_text =
        "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 60;\r\nTEMP 60.0, 60;\r\nEND\r\n";
    start.user = user;
    start.control_mode = 1;
    start.start_time = start_time;
    start.run_number = static_cast<int>(id);
    return start;
  }

  std::string Database() const { return drive_.Folder() + "/history.db"; }
  std::string Out(const std::string& name) const { return drive_.Folder() + "/" + name; }

  // Runs the built tool, its output and errors to files, for at most 60 s.
  Outcome Run(std::vector<std::string> args) const {
    // The tool's own path becomes argv[0].
    args.insert(args.begin(), CALVEX_REPORT);
    const std::string out_path = Out("stdout.txt");
    const std::string err_path = Out("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error go to files that are truncated on every run. They are
    // read back only after the tool exits.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    // The pointers point into args, which stays alive until posix_spawn has copied them.
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, CALVEX_REPORT, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) {
      outcome.err = "cannot start " CALVEX_REPORT;
      return outcome;
    }
    // A tool still running after 60 s is killed, and its exit is waited for so that no unreaped
    // process is left.
    const std::optional<int> status =
        platform::process::WaitForExit(pid, std::chrono::seconds(60));
    if (!status) {
      platform::process::Kill(pid, SIGKILL);
      platform::process::WaitForExit(pid, std::chrono::seconds(5));
      outcome.err = "calvex-report did not end within 60 s";
      return outcome;
    }
    outcome.exit_code = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    outcome.out = FileText(out_path);
    outcome.err = FileText(err_path);
    return outcome;
  }

  platform::paths::ScopedTempDrive drive_{"report"};
};

// The run ids of the list's lines, its header left out.
std::vector<std::int64_t> ListedRuns(const std::string& out) {
  std::vector<std::int64_t> ids;
  std::istringstream lines(out);
  std::string line;
  // The first line is the header and is skipped. stoll then reads the run id at the start of each
  // line.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    ids.push_back(std::stoll(line));
  }
  return ids;
}

TEST_F(CalvexReportTest, ListFiltersTheRuns) {
  struct Case {
    std::vector<std::string> filter;
    std::vector<std::int64_t> ids;
  };
  // These rows show how the filters match. --program "pcr" matches both "PCR.PRG" and
  // "PCR_LONG.PRG", and --user "Anna" matches both "ANNA" and "anna", so both match regardless of
  // case and --program also matches part of a name. --from and --to each take whole local days.
  const Case cases[] = {
      {{}, {3, 2, 1}},
      {{"--block", "1"}, {3, 1}},
      {{"--program", "pcr"}, {3, 1}},
      {{"--user", "Anna"}, {3, 1}},
      {{"--from", "2024-03-06"}, {3, 2}},
      {{"--to", "2024-03-06"}, {2, 1}},
      {{"--from", "2024-03-06", "--to", "2024-03-06"}, {2}},
      {{"--block", "1", "--program", "LONG"}, {3}},
      {{"--block", "8"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"list", Database()};
    args.insert(args.end(), c.filter.begin(), c.filter.end());
    const Outcome outcome = Run(args);
    SCOPED_TRACE(testing::PrintToString(c.filter) + "\n" + outcome.out + outcome.err);
    ASSERT_EQ(outcome.exit_code, 0);
    std::vector<std::int64_t> ids = ListedRuns(outcome.out);
    std::vector<std::int64_t> expected = c.ids;
    // Both lists are sorted, so the test does not depend on the order the tool prints runs in.
    std::sort(ids.begin(), ids.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
  }
  // The finished run shows its samples and its end, the others run on.
  const std::string all = Run({"list", Database(), "--block", "1", "--user", "ANNA"}).out;
  EXPECT_NE(all.find(" 120 "), std::string::npos) << all;
  EXPECT_NE(all.find("completed (0:)"), std::string::npos) << all;
  EXPECT_NE(all.find("running"), std::string::npos) << all;
}

TEST_F(CalvexReportTest, CsvHoldsEverySampleOfTheRun) {
  const std::string csv = Out("run1.csv");
  const Outcome outcome = Run({"csv", Database(), "1", csv});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  std::istringstream lines(FileText(csv));
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) {
    rows.push_back(line);
  }
  // 121 lines: the header and one line per sample.
  ASSERT_EQ(rows.size(), 121u);
  EXPECT_EQ(rows[0].rfind("time_ms,elapsed_s,block,block_temp,sample_temp,probe_temp,lid_temp,", 0),
            0u);
  // The 11th sample: 55 degrees, no probe reading, in step 1.
  EXPECT_EQ(rows[11], "1700000010000,10,1,55.0,54.5,,105.0,\"TEMP 95.0, 60\",1,1,110,96");
  EXPECT_NE(rows[120].find("\"TEMP 60.0, 60\",2,"), std::string::npos) << rows[120];
}

// Counts strongly red pixels, meaning red above 150 with green and blue both below 100.
int RedPixels(const QImage& image) {
  int red = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      red += c.red() > 150 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
    }
  }
  return red;
}

TEST_F(CalvexReportTest, ReportWritesAPdfAndAPictureOfTheCurves) {
  const std::string pdf = Out("run1.pdf");
  const std::string png = Out("run1.png");
  const Outcome outcome = Run({"report", Database(), "1", pdf, png});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  const std::string pdf_text = FileText(pdf);
  ASSERT_GT(pdf_text.size(), 1000u);
  EXPECT_EQ(pdf_text.rfind("%PDF", 0), 0u);
  const QImage picture(QString::fromStdString(png));
  ASSERT_FALSE(picture.isNull());
  EXPECT_GT(picture.width(), 100);
  EXPECT_GT(picture.height(), 100);

  // A run without samples has the page, the legend and the figures but no
  // curves: the run with samples must show a block curve beyond that.
  const std::string empty_png = Out("run2.png");
  // Run 2 has no samples, so its picture is the baseline without curves.
  ASSERT_EQ(Run({"report", Database(), "2", Out("run2.pdf"), empty_png}).exit_code, 0);
  const QImage empty(QString::fromStdString(empty_png));
  ASSERT_FALSE(empty.isNull());
  // The picture with samples must have more than 200 more red pixels than the one without.
  EXPECT_GT(RedPixels(picture), RedPixels(empty) + 200);
  EXPECT_NE(picture, empty);
}

// The status the poll reads just after a run's end has the engine's clock
// back at 0: it is kept in the CSV but draws nothing, where it drew a line
// from the end of the curve back to its start.
TEST_F(CalvexReportTest, TheStatusAfterTheEndDrawsNoLineBack) {
  {
    HistoryDatabase db;
    ASSERT_TRUE(db.Open(Database(), OpenMode::kWrite)) << db.Error();
    std::vector<HistoryRecord> records = {Start(4, 1, LocalDay(2024, 3, 8, 10), "PCR.PRG", "ANNA")};
    // Run 4 repeats run 1's samples read from the same database, so any difference between the two
    // pictures comes only from the sample added after them.
    for (const StatusSample& sample : db.Samples(1)) {
      StatusSample copy = sample;
      copy.run_id = 4;
      records.push_back(copy);
    }
    StatusSample after_end;
    after_end.run_id = 4;
    after_end.block = 1;
    after_end.time_ms = 1'700'000'121'000;
    // elapsed_s is back at 0 for this sample, as the engine's clock reads just after a run ends.
    after_end.elapsed_s = 0;
    after_end.block_temp = 59.0;
    after_end.sample_temp = 59.5;
    after_end.lid_temp = 104.0;
    after_end.step = "IDLE";
    after_end.status_register = 0;
    records.push_back(after_end);
    records.push_back(RunEnd{4, 1, "0:", 1'700'000'122'000});
    ASSERT_TRUE(db.Write(records)) << db.Error();
  }
  ASSERT_EQ(Run({"report", Database(), "1", Out("run1.pdf"), Out("run1.png")}).exit_code, 0);
  ASSERT_EQ(Run({"report", Database(), "4", Out("run4.pdf"), Out("run4.png")}).exit_code, 0);
  const QImage before(QString::fromStdString(Out("run1.png")));
  const QImage after(QString::fromStdString(Out("run4.png")));
  ASSERT_FALSE(before.isNull());
  ASSERT_FALSE(after.isNull());
  // Equal red counts show that the extra sample added nothing to the curve.
  EXPECT_EQ(RedPixels(after), RedPixels(before));
}

TEST_F(CalvexReportTest, WhatItCannotDoIsSaidWithAFailingExit) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // a part of what it writes to standard error
  };
  const std::string missing_db = Out("none/history.db");
  // The tool must print usage for missing or unknown arguments, print "no run" for ids it cannot
  // find (including "one", read as 0), report a database that cannot be opened, and report a file
  // it cannot write.
  const Case cases[] = {
      {{}, "usage:"},
      {{"list"}, "usage:"},
      {{"print", Database(), "1", Out("x")}, "usage:"},
      {{"csv", Database(), "1"}, "usage:"},
      {{"list", Database(), "--block"}, "usage:"},
      {{"list", Database(), "--colour", "red"}, "usage:"},
      {{"list", Database(), "--block", "two"}, "usage:"},
      {{"list", Database(), "--block", "9"}, "usage:"},
      {{"list", Database(), "--from", "March"}, "usage:"},
      {{"csv", Database(), "42", Out("x.csv")}, "no run 42"},
      {{"report", Database(), "42", Out("x.pdf")}, "no run 42"},
      {{"csv", Database(), "one", Out("x.csv")}, "no run one"},
      {{"list", missing_db}, "calvex-report:"},
      {{"csv", Database(), "1", Out("no/such/folder/x.csv")}, "cannot write"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args) + "\n" + outcome.err);
    EXPECT_NE(outcome.exit_code, 0);
    // An exit code of -1 would mean the tool did not exit normally, timed out or never started.
    EXPECT_NE(outcome.exit_code, -1) << "it must end by itself, not crash";
    EXPECT_NE(outcome.err.find(c.message), std::string::npos);
    // Failures write nothing to standard output.
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
  }
  // The runs that failed left no output files behind.
  EXPECT_FALSE(std::filesystem::exists(Out("x.csv")));
  EXPECT_FALSE(std::filesystem::exists(Out("x.pdf")));
}

}  // namespace
}  // namespace calvex::history
