// calvex-report: the run history of calvex, read without touching what
// calvex writes (the database is opened read-only; WAL lets both go on).
//
//   calvex-report list DB [--block N] [--program TEXT] [--user NAME]
//                         [--from YYYY-MM-DD] [--to YYYY-MM-DD]
//   calvex-report csv DB RUN OUT.csv
//   calvex-report report DB RUN OUT.pdf [OUT.png]
//
// The report holds the program text, the setpoint profile against the
// block, sample and lid temperatures, the figures of every hold (flagged
// beyond 0.5 degrees) and the run's events.

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "frontend/history/HistoryDatabase.h"
#include "frontend/report/RunReport.h"

namespace {

using namespace calvex::history;

// Every misuse ends with exit code 2, and the text goes only to standard error, so standard output
// stays empty.
int Usage() {
  std::fputs(
      "usage: calvex-report list DB [--block N] [--program TEXT] [--user NAME] "
      "[--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
      "       calvex-report csv DB RUN OUT.csv\n"
      "       calvex-report report DB RUN OUT.pdf [OUT.png]\n",
      stderr);
  return 2;
}

// This turns "YYYY-MM-DD" into the time of that day's local midnight. For example, "2024-03-06"
// sets tm_year to 124 and tm_mon to 2. A tm_isdst of -1 lets mktime decide whether summer time
// applies.
std::optional<std::int64_t> Day(const std::string& text) {
  std::tm tm{};
  if (std::sscanf(text.c_str(), "%d-%d-%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday) != 3) {
    return std::nullopt;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

// A block number 1 to 8, nothing for any other text.
std::optional<int> BlockNumber(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // *end != '\0' refuses text with anything after the digits, such as "2x". The 1 to 8 range
  // refuses "9".
  if (text.empty() || *end != '\0' || value < 1 || value > 8) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::string When(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  char text[32];
  // The time is shown in local time, matching how Day reads the dates.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
  return text;
}

int List(HistoryDatabase& db, const std::vector<std::string>& args) {
  RunFilter filter;
  // Arguments are read as key and value pairs. A key left without its value is not read here and
  // is caught at the size check below.
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    const std::string& key = args[i];
    const std::string& value = args[i + 1];
    // A key whose value does not parse falls through to Usage, so "--block two" and "--from March"
    // both end with the usage text.
    if (key == "--block" && BlockNumber(value)) {
      filter.block = BlockNumber(value);
    } else if (key == "--program") {
      filter.program = value;
    } else if (key == "--user") {
      filter.user = value;
    } else if (key == "--from" && Day(value)) {
      filter.from_time = Day(value);
    } else if (key == "--to" && Day(value)) {
      // One day of seconds is added so that runs started later on the --to day still pass the
      // filter, as the tests expect.
      filter.to_time = *Day(value) + 86400;
    } else {
      return Usage();
    }
  }
  // An odd number of arguments means the last key has no value.
  if (args.size() % 2 != 0) {
    return Usage();
  }
  std::printf("%-6s %-5s %-8s %-16s %-10s %-19s %-8s %s\n", "run", "block", "label", "program",
              "user", "started", "samples", "end");
  for (const RunRow& row : db.ListRuns(filter)) {
    const RunStart& r = row.start;
    const std::string program =
        r.incubate ? "incubate " + std::to_string(r.incubate_temp).substr(0, 5) : r.program;
    // A run with no end state has not ended yet.
    std::string end = "running";
    if (row.end_state) {
      // A negative end state is shown as "unknown". End codes follow in parentheses, for example
      // "completed (0:)".
      end = *row.end_state < 0 ? "unknown" : EndStateText(*row.end_state);
      if (!row.end_codes.empty()) {
        end += " (" + row.end_codes + ")";
      }
    }
    std::printf("%-6lld %-5d %-8s %-16s %-10s %-19s %-8lld %s\n", static_cast<long long>(r.run_id),
                r.block, r.label.c_str(), program.c_str(), r.user.c_str(),
                When(r.start_time).c_str(), static_cast<long long>(row.samples), end.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) {
    return Usage();
  }
  HistoryDatabase db;
  // The database is opened read-only. If it cannot be opened, its error is printed and the tool
  // exits with 1.
  if (!db.Open(args[1], OpenMode::kReadOnly)) {
    std::fprintf(stderr, "calvex-report: %s\n", db.Error().c_str());
    return 1;
  }
  const std::string& command = args[0];
  if (command == "list") {
    return List(db, {args.begin() + 2, args.end()});
  }
  // Both csv and report need a run id and an output path.
  if (args.size() < 4 || (command != "csv" && command != "report")) {
    return Usage();
  }
  // atoll gives 0 for text that is not a number, such as "one". That run is not found, and the
  // message repeats the text as typed.
  const std::int64_t run_id = std::atoll(args[2].c_str());
  const std::optional<RunRow> run = db.Run(run_id);
  if (!run) {
    std::fprintf(stderr, "calvex-report: no run %s in %s\n", args[2].c_str(), args[1].c_str());
    return 1;
  }
  const std::vector<StatusSample> samples = db.Samples(run_id);
  if (command == "csv") {
    // The file is opened in binary so line ends are written exactly as SamplesCsv produces them.
    std::ofstream out(args[3], std::ios::binary);
    out << SamplesCsv(samples);
    out.close();
    // The stream is closed before it is checked, so a write that fails on the final flush is also
    // reported.
    if (!out) {
      std::fprintf(stderr, "calvex-report: cannot write %s\n", args[3].c_str());
      return 1;
    }
    return 0;
  }
  // Text and pictures need no screen.
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The QGuiApplication must exist before the report is drawn into the PDF and the picture.
  QGuiApplication app(argc, argv);
  const RunReportData data{*run, samples, db.Events(run_id)};
  if (!WriteReportPdf(data, args[3])) {
    std::fprintf(stderr, "calvex-report: cannot write %s\n", args[3].c_str());
    return 1;
  }
  // The picture is written only when a fifth argument is given.
  if (args.size() > 4 && !WriteReportPng(data, args[4])) {
    std::fprintf(stderr, "calvex-report: cannot write %s\n", args[4].c_str());
    return 1;
  }
  return 0;
}
