// The web view's history: the routes of its targets and filters, its JSON
// of runs and samples and its CSV against a small database built here, a
// history that is off or cannot be read, and the PDF report made by a
// stand-in for calvex-report (one at a time, within its time limit).

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "frontend/history/HistoryDatabase.h"
#include "frontend/history/HistoryExport.h"
#include "frontend/web/WebReport.h"
#include "frontend/web/WebRoutes.h"
#include "frontend/web/WebServer.h"
#include "frontend/web/WebSnapshot.h"
#include "frontend/web/WebTesting.h"
#include "platform/clock/TestClock.h"
#include "platform/paths/ScopedTempDrive.h"

namespace calvex::web {
namespace {

using nlohmann::json;

// Returns local midnight of the given date as seconds since the epoch. A tm_isdst of -1 lets
// mktime work out daylight saving, so the expected filter times follow the local calendar in any
// zone.
std::int64_t LocalDay(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

TEST(WebHistoryRoutes, TargetsAndTheirRoutes) {
  const struct {
    std::string target;
    WebRouteKind kind;
    int block;
    std::int64_t run;
    std::optional<std::int64_t> since_ms;
  } cases[] = {
      {"/blocks/1", WebRouteKind::kBlockPage, 1, 0, {}},
      {"/blocks/8/", WebRouteKind::kBlockPage, 8, 0, {}},
      {"/blocks/9", WebRouteKind::kNotFound, 0, 0, {}},
      {"/blocks/0", WebRouteKind::kNotFound, 0, 0, {}},
      {"/blocks", WebRouteKind::kNotFound, 0, 0, {}},
      {"/api/blocks/3/samples", WebRouteKind::kBlockSamples, 3, 0, {}},
      {"/api/blocks/3/samples?since=1700000000123", WebRouteKind::kBlockSamples, 3, 0,
       1700000000123},
      {"/api/blocks/3/samples?since=", WebRouteKind::kBlockSamples, 3, 0, {}},
      {"/api/blocks/9/samples", WebRouteKind::kNotFound, 0, 0, {}},
      {"/history", WebRouteKind::kHistoryPage, 0, 0, {}},
      {"/api/runs", WebRouteKind::kRuns, 0, 0, {}},
      {"/api/runs/12", WebRouteKind::kRun, 0, 12, {}},
      {"/api/runs/922337203685477580", WebRouteKind::kRun, 0, 922337203685477580, {}},
      {"/api/runs/12/samples?since=5", WebRouteKind::kRunSamples, 0, 12, 5},
      {"/api/runs/12/samples.csv", WebRouteKind::kRunCsv, 0, 12, {}},
      {"/api/runs/12/report.pdf", WebRouteKind::kRunReport, 0, 12, {}},
      {"/api/runs/12/report.pdf?token=t", WebRouteKind::kRunReport, 0, 12, {}},
      // Ids are positive whole numbers, written one way only.
      {"/api/runs/0", WebRouteKind::kNotFound, 0, 0, {}},
      {"/api/runs/012", WebRouteKind::kNotFound, 0, 0, {}},
      {"/api/runs/-3", WebRouteKind::kNotFound, 0, 0, {}},
      {"/api/runs/1e3", WebRouteKind::kNotFound, 0, 0, {}},
      {"/api/runs/12abc", WebRouteKind::kNotFound, 0, 0, {}},
      {"/api/runs/9999999999999999999", WebRouteKind::kNotFound, 0, 0, {}},
      {"/api/runs/12/report.png", WebRouteKind::kNotFound, 0, 0, {}},
      {"/api/runs/12/samples.csv/x", WebRouteKind::kNotFound, 0, 0, {}},
      {"/runs/12", WebRouteKind::kNotFound, 0, 0, {}},
      // A bad "since" is refused, whatever else the query holds.
      {"/api/runs/12/samples?since=-5", WebRouteKind::kBadRequest, 0, 0, {}},
      {"/api/runs/12/samples?since=1.5", WebRouteKind::kBadRequest, 0, 0, {}},
      {"/api/blocks/1/samples?since=9999999999999999999", WebRouteKind::kBadRequest, 0, 0, {}},
      // Names climbing out of the data folder never reach a route.
      {"/api/runs/12/..%2f..%2fhistory.db", WebRouteKind::kBadRequest, 0, 0, {}},
      {"/api/runs/../../history.db", WebRouteKind::kBadRequest, 0, 0, {}},
      {"/api/runs/%2e%2e/report.pdf", WebRouteKind::kBadRequest, 0, 0, {}},
      {"/blocks/..", WebRouteKind::kBadRequest, 0, 0, {}},
  };
  // Every case also checks block, run and since_ms. A refused or unmatched target must therefore
  // leave all three at their empty values, not partly parsed ones.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const WebRoute route = RouteWebRequest("GET", c.target);
    EXPECT_EQ(route.kind, c.kind);
    EXPECT_EQ(route.block, c.block);
    EXPECT_EQ(route.run, c.run);
    EXPECT_EQ(route.since_ms, c.since_ms);
  }
  // The target is one that GET accepts, so only the method can be the reason for the refusal.
  EXPECT_EQ(RouteWebRequest("POST", "/api/runs/12/report.pdf").kind,
            WebRouteKind::kMethodNotAllowed);
}

TEST(WebHistoryRoutes, FiltersOfTheHistory) {
  // Date filters cover whole local days: to=2024-03-05 is expected as the following day's
  // midnight, so the range ends where that day ends.
  const std::int64_t day = LocalDay(2024, 3, 5);
  const struct {
    std::string query;
    bool good;
    std::optional<int> block;
    std::string program;
    std::string user;
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
  } cases[] = {
      {"", true, {}, "", "", {}, {}},
      {"block=2&program=PCR30.PRG&user=ANNA+B", true, 2, "PCR30.PRG", "ANNA B", {}, {}},
      {"block=&program=&user=&from=&to=&token=x", true, {}, "", "", {}, {}},
      {"from=2024-03-05&to=2024-03-05", true, {}, "", "", day, LocalDay(2024, 3, 6)},
      {"unknown=1", true, {}, "", "", {}, {}},
      {"block=9", false, {}, "", "", {}, {}},
      {"block=0", false, {}, "", "", {}, {}},
      {"block=1x", false, {}, "", "", {}, {}},
      {"block=12", false, {}, "", "", {}, {}},
      {"program=a%27%3B+DROP+TABLE+runs", false, {}, "", "", {}, {}},
      {"program=%3Cscript%3E", false, {}, "", "", {}, {}},
      {"user=" + std::string(kMaxFilterChars + 1, 'a'), false, {}, "", "", {}, {}},
      {"user=%C3%A9", false, {}, "", "", {}, {}},
      {"from=2024-02-30", false, {}, "", "", {}, {}},
      {"from=2024-13-01", false, {}, "", "", {}, {}},
      {"from=24-03-05", false, {}, "", "", {}, {}},
      {"to=2024-3-5", false, {}, "", "", {}, {}},
      {"to=1969-12-31", false, {}, "", "", {}, {}},
      {"from=2024-03-05T00:00", false, {}, "", "", {}, {}},
  };
  // The JSON list and the history page take the same query, so each case is run against both
  // prefixes.
  for (const char* path : {"/api/runs?", "/history?"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(path + c.query);
      const WebRoute route = RouteWebRequest("GET", path + c.query);
      // A refused query is checked for its kind only; its filter fields are not expected to hold
      // anything.
      if (!c.good) {
        EXPECT_EQ(route.kind, WebRouteKind::kBadRequest);
        continue;
      }
      EXPECT_NE(route.kind, WebRouteKind::kBadRequest);
      EXPECT_EQ(route.filter.block, c.block);
      EXPECT_EQ(route.filter.program, c.program);
      EXPECT_EQ(route.filter.user, c.user);
      EXPECT_EQ(route.filter.from_time, c.from);
      EXPECT_EQ(route.filter.to_time, c.to);
    }
  }
}

// ---- The server on a small run history ----

// Two runs of block 1 (the older ended, the newer going) and one of block 2.
class WebHistoryServerTest : public ::testing::Test {
 protected:
  // All fixture records go through one Write call. Run 1 is ended with two samples, run 2 is on
  // block 2 with one sample, and run 3 has no end and three samples, so run 3 is the run still
  // going.
  WebHistoryServerTest() {
    ResetWebSnapshots();
    history::HistoryDatabase db;
    EXPECT_TRUE(db.Open(Database(), history::OpenMode::kWrite)) << db.Error();
    history::StatusSample first = Sample(1, 1000, 25.0);
    first.elapsed_s = 1.0;
    first.step = "TEMP \"95\"";
    // Run 1's second sample lacks sample and lid temperatures and, unlike the first, any elapsed
    // time, so its JSON must carry nulls.
    history::StatusSample missing = Sample(1, 2000, 60.0);
    missing.sample_temp.reset();
    missing.lid_temp.reset();
    // The event text contains a byte outside ASCII, which the run's JSON is expected to deliver as
    // UTF-8.
    EXPECT_TRUE(db.Write({Start(1, 1, 1000, "PCR30.PRG", "ANNA"), first, missing,
                          history::RunEvent{1, 2500, 1, "cycler", 0, "started \xB5L"},
                          history::RunEnd{1, 1, "0:", 3000},
                          Start(2, 2, 2000, "MELT.PRG", "BEN"), Sample(2, 2100, 30.0),
                          Start(3, 1, 3000, "PCR30.PRG", "anna"), Sample(3, 4000, 40.0),
                          Sample(3, 5000, 41.0), Sample(3, 6000, 42.0)}));
  }
  // Stopping here keeps a server left over from one test from holding its port into the next.
  ~WebHistoryServerTest() override { StopWebServer(); }

  std::string Database() const { return drive_.Folder() + "/history.db"; }

  static history::RunStart Start(std::int64_t id, int block, std::int64_t start_time,
                                 const std::string& program, const std::string& user) {
    history::RunStart start;
    start.run_id = id;
    start.block = block;
    start.label = "Bay " + std::to_string(block);
    start.program = program;
    start.program_text = "METHOD BLOCK\r\nEND\r\n";
    start.user = user;
    start.start_time = start_time;
    start.run_number = static_cast<int>(id);
    return start;
  }

  // Every sample gets block 1 whatever its run, with the sample temperature half a degree below
  // the block's.
  static history::StatusSample Sample(std::int64_t id, std::int64_t time_ms, double temp) {
    history::StatusSample sample;
    sample.run_id = id;
    sample.time_ms = time_ms;
    sample.block = 1;
    sample.block_temp = temp;
    sample.sample_temp = temp - 0.5;
    sample.lid_temp = 105.0;
    sample.step = "TEMP 95.0, 30";
    sample.step_number = 1;
    sample.cycle = 1;
    return sample;
  }

  // Without a report tool the config points at a file that does not exist, so report requests
  // answer 503. Each start takes a fresh free loopback port.
  void Start(const std::string& history_path, const std::string& report_tool = "") {
    config_.port = web::testing::FreeLoopbackPort();
    config_.history_path = history_path;
    config_.report_tool = report_tool.empty() ? drive_.Folder() + "/no-such-tool" : report_tool;
    ASSERT_EQ(StartWebServer(config_), WebServerStart::kStarted);
  }

  // A new client is made per call, and its 30 s read timeout covers report requests that wait on
  // the tool.
  httplib::Result Get(const std::string& target) {
    httplib::Client client("127.0.0.1", config_.port);
    client.set_read_timeout(30, 0);
    return client.Get(target);
  }

  // Returns an empty json when the request fails. Parsing runs without exceptions, so a body that
  // is not JSON yields a discarded value instead of ending the test.
  json Json(const std::string& target, int status = 200) {
    const httplib::Result result = Get(target);
    EXPECT_TRUE(result) << target;
    if (!result) {
      return json();
    }
    EXPECT_EQ(result->status, status) << target << ": " << result->body;
    return json::parse(result->body, nullptr, false);
  }

  // A stand-in for calvex-report: a shell script with body as its text.
  std::string Tool(const std::string& body) {
    const std::string path = drive_.Folder() + "/tool.sh";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  platform::paths::ScopedTempDrive drive_{"web-history"};
  WebServerConfig config_;
};

// Reads a file's raw bytes; a file that does not exist gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Collects the ids of the runs in a runs answer, keeping the order the server gave.
std::vector<std::int64_t> RunIds(const json& answer) {
  std::vector<std::int64_t> ids;
  for (const json& run : answer["runs"]) {
    ids.push_back(run["id"].get<std::int64_t>());
  }
  return ids;
}

TEST_F(WebHistoryServerTest, RunsAreListedNewestFirstThroughTheirFilters) {
  Start(Database());
  const json all = Json("/api/runs");
  EXPECT_EQ(all["history"], "on");
  // Newest first follows start time: run 3 at 3000, run 2 at 2000, run 1 at 1000.
  EXPECT_EQ(RunIds(all), (std::vector<std::int64_t>{3, 2, 1}));
  const json& ended = all["runs"][2];
  EXPECT_EQ(ended["block"], 1);
  EXPECT_EQ(ended["label"], "Bay 1");
  EXPECT_EQ(ended["program"], "PCR30.PRG");
  EXPECT_EQ(ended["user"], "ANNA");
  EXPECT_EQ(ended["start_time"], 1000);
  EXPECT_EQ(ended["end_state"], history::EndStateText(1));
  EXPECT_EQ(ended["end_time_ms"], 3000);
  EXPECT_EQ(ended["samples"], 2);
  // The list leaves out the program text, which only the single-run answer carries.
  EXPECT_FALSE(ended.contains("program_text"));
  // Run 3 has no end record, so its end state comes out as null.
  EXPECT_TRUE(all["runs"][0]["end_state"].is_null());

  // The user filter matches both "ANNA" and "anna", and program=melt finds MELT.PRG, so these text
  // filters ignore case.
  EXPECT_EQ(RunIds(Json("/api/runs?block=1&user=anna")), (std::vector<std::int64_t>{3, 1}));
  EXPECT_EQ(RunIds(Json("/api/runs?program=melt")), (std::vector<std::int64_t>{2}));
  // Block 8 is within range but has no runs, giving an empty list; block 9 is out of range and
  // refused with 400.
  EXPECT_EQ(RunIds(Json("/api/runs?block=8")), (std::vector<std::int64_t>{}));
  EXPECT_EQ(Json("/api/runs?block=9", 400)["error"], "refused");
}

TEST_F(WebHistoryServerTest, ARunItsEventsAndItsSamples) {
  Start(Database());
  const json one = Json("/api/runs/1");
  EXPECT_EQ(one["run"]["program_text"], "METHOD BLOCK\r\nEND\r\n");
  ASSERT_EQ(one["events"].size(), 1U);
  EXPECT_EQ(one["events"][0]["log"], "cycler");
  EXPECT_EQ(one["events"][0]["text"], "started \xC2\xB5L");  // Latin-1 in, UTF-8 out

  const json samples = Json("/api/runs/1/samples");
  ASSERT_EQ(samples["samples"].size(), 2U);
  EXPECT_EQ(samples["samples"][0]["elapsed_s"], 1.0);
  EXPECT_EQ(samples["samples"][0]["step"], "TEMP \"95\"");
  // A reading the engine did not give is null, not 0.
  EXPECT_TRUE(samples["samples"][1]["sample_temp"].is_null());
  EXPECT_TRUE(samples["samples"][1]["lid_temp"].is_null());
  EXPECT_TRUE(samples["samples"][1]["elapsed_s"].is_null());

  // The block's page follows its newest run; "since" gives what came after.
  const json latest = Json("/api/blocks/1/samples");
  // Run 3 is block 1's newest run even though it has no end, so the block page follows it.
  EXPECT_EQ(latest["run"]["id"], 3);
  EXPECT_EQ(latest["samples"].size(), 3U);
  // Run 3's samples sit at 4000, 5000 and 6000. Asking since=4000 returns two, so the sample at
  // exactly that time is excluded.
  const json newer = Json("/api/blocks/1/samples?since=4000");
  ASSERT_EQ(newer["samples"].size(), 2U);
  EXPECT_EQ(newer["samples"][0]["time_ms"], 5000);
  const json no_run = Json("/api/blocks/5/samples");
  EXPECT_TRUE(no_run["run"].is_null());
  EXPECT_TRUE(no_run["samples"].empty());

  // Every route about a single run answers 404 for an id that is not in the database.
  for (const char* missing : {"/api/runs/4", "/api/runs/4/samples", "/api/runs/4/samples.csv",
                              "/api/runs/4/report.pdf"}) {
    EXPECT_EQ(Json(missing, 404)["error"], "no such run") << missing;
  }
}

TEST_F(WebHistoryServerTest, TheCsvIsTheSameTextCalvexReportWrites) {
  Start(Database());
  const httplib::Result csv = Get("/api/runs/1/samples.csv");
  ASSERT_TRUE(csv);
  EXPECT_EQ(csv->status, 200);
  EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(csv->get_header_value("Content-Disposition"), "attachment; filename=\"run-1.csv\"");
  history::HistoryDatabase db;
  ASSERT_TRUE(db.Open(Database(), history::OpenMode::kReadOnly));
  // The expected body comes from a separate read-only connection through the same export function,
  // so the route must add nothing of its own.
  EXPECT_EQ(csv->body, history::SamplesCsv(db.Samples(1)));
}

TEST_F(WebHistoryServerTest, AHistoryThatIsOffOrUnreadableSaysSoAndTheLiveViewGoesOn) {
  const std::string missing = drive_.Folder() + "/nothing/history.db";
  const std::string garbage = drive_.Folder() + "/garbage.db";
  // A file of plain text rather than a database, expected to put the history in the unavailable
  // state.
  std::ofstream(garbage) << "this is no database, and it is longer than a header would be....."
                            "................................................................";
  const struct {
    std::string path;
    const char* state;
  } cases[] = {{"", "off"}, {missing, "unavailable"}, {garbage, "unavailable"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Start(c.path);
    // Asking twice shows that the failed open is retried and gives the same answer, with nothing
    // left over from the first try.
    for (int asked = 0; asked < 2; ++asked) {  // asked again, the same answer
      const json runs = Json("/api/runs");
      EXPECT_EQ(runs["history"], c.state);
      EXPECT_FALSE(runs["message"].get<std::string>().empty());
      EXPECT_TRUE(runs["runs"].empty());
      const json samples = Json("/api/blocks/1/samples");
      EXPECT_EQ(samples["history"], c.state);
      EXPECT_TRUE(samples["run"].is_null());
    }
    // When the history is off or unreadable, a single run answers 404, the same as a run that does
    // not exist.
    EXPECT_EQ(Json("/api/runs/1", 404)["error"], "no such run");
    // The pages and the live block list still answer 200 whatever state the history is in.
    EXPECT_EQ(Get("/blocks/1")->status, 200);
    EXPECT_EQ(Get("/history")->status, 200);
    EXPECT_EQ(Get("/api/blocks")->status, 200);
    StopWebServer();
  }
  // Reading never makes a file.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(drive_.Folder() + "/nothing"));
}

// As in calvex, the writer keeps the database open while the view reads:
// the database and its log stay byte for byte what the writer left.
TEST_F(WebHistoryServerTest, ReadingChangesNothingInTheDatabase) {
  // The writer stays open for the whole test and adds a sample at 7000 to run 3 before the
  // snapshot is taken.
  history::HistoryDatabase writer;
  ASSERT_TRUE(writer.Open(Database(), history::OpenMode::kWrite)) << writer.Error();
  ASSERT_TRUE(writer.Write({Sample(3, 7000, 43.0)}));
  const auto contents = [&] {
    // Both the database and its write-ahead log are compared; a log that does not exist reads as
    // an empty string.
    return FileBytes(Database()) + "|" + FileBytes(Database() + "-wal");
  };
  const std::string before = contents();
  Start(Database());
  for (const char* target : {"/api/runs", "/api/runs/1", "/api/runs/3/samples",
                             "/api/blocks/1/samples", "/api/runs/1/samples.csv", "/history"}) {
    EXPECT_EQ(Get(target)->status, 200) << target;
  }
  // Only the sample at 7000 comes after 6000, so the reader sees what the still-open writer wrote.
  EXPECT_EQ(Json("/api/blocks/1/samples?since=6000")["samples"].size(), 1U);
  StopWebServer();
  EXPECT_EQ(contents(), before);
}

TEST_F(WebHistoryServerTest, TheReportIsTheToolsPdfAndItsFileIsRemoved) {
  // The stand-in checks the arguments calvex-report takes, and writes its
  // file's name into the report so that the test can look for it.
  Start(Database(), Tool("[ \"$1\" = report ] && [ \"$2\" = '" + Database() +
                         "' ] && [ \"$3\" = 1 ] || exit 2\nprintf '%%PDF-1.4 %s' \"$4\" > \"$4\""));
  const httplib::Result pdf = Get("/api/runs/1/report.pdf");
  ASSERT_TRUE(pdf);
  ASSERT_EQ(pdf->status, 200) << pdf->body;
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  ASSERT_EQ(pdf->body.substr(0, 9), "%PDF-1.4 ");
  // The rest of the body is the path the server handed the tool. It must end in .pdf and no longer
  // exist once the answer has been sent.
  const std::string file = pdf->body.substr(9);
  EXPECT_EQ(std::filesystem::path(file).extension(), ".pdf");
  EXPECT_FALSE(std::filesystem::exists(file));
  // HEAD makes nothing.
  httplib::Client client("127.0.0.1", config_.port);
  // A HEAD request for an existing run answers 200.
  const httplib::Result head = client.Head("/api/runs/1/report.pdf");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
}

TEST_F(WebHistoryServerTest, AReportThatCannotBeMadeIsRefused) {
  const struct {
    std::string tool;  // "": none there
    int status;
  } cases[] = {
      {"", 503},
      {"exit 1", 500},
      {"exit 0", 500},  // wrote nothing
  };
  // A missing tool gives 503; a tool that fails, or exits 0 without writing the file, gives 500.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    Start(Database(), c.tool.empty() ? "" : Tool(c.tool));
    EXPECT_EQ(Get("/api/runs/1/report.pdf")->status, c.status);
    StopWebServer();
  }
}

// The time limit on the process clock: a tool that never ends is killed
// when the limit is passed, and a second report meanwhile is refused at
// once rather than waited for.
TEST_F(WebHistoryServerTest, OneReportAtATimeWithinItsTimeLimit) {
  // With the test clock in place, the report's time limit waits on this clock, so the test moves
  // time forward by hand.
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  const std::string marker = drive_.Folder() + "/started";
  // The tool writes its process id to a marker file and then sleeps, so only the time limit can
  // end it.
  const std::string tool = Tool("echo $$ > '" + marker + "'\nexec sleep 600");
  auto first = std::async(std::launch::async,
                          [&] { return MakeWebReport(tool, Database(), 1, 5000); });
  // Returns once the first report is waiting on the clock, so it already holds the report slot
  // before the second call.
  ASSERT_TRUE(clock.AwaitWaiters(1));
  // The second call is refused straight away as busy instead of waiting for the first.
  EXPECT_EQ(MakeWebReport(tool, Database(), 1, 5000).result, WebReportResult::kBusy);
  // This is 4000 of the 5000 ms limit, so the first report must still be waiting.
  clock.Advance(4000);
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // The last 1000 ms reach the limit: the tool is killed and the report ends as timed out with no
  // PDF.
  clock.Advance(1000);
  const WebReport report = first.get();
  EXPECT_EQ(report.result, WebReportResult::kTimedOut);
  EXPECT_TRUE(report.pdf.empty());
  // The slot is free again.
  EXPECT_EQ(MakeWebReport(drive_.Folder() + "/no-such-tool", Database(), 1).result,
            WebReportResult::kNoTool);
}

}  // namespace
}  // namespace calvex::web
