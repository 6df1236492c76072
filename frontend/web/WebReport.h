#pragma once
// A run's PDF report for the web view. The drawing needs Qt and belongs to
// calvex-report, so the server runs that tool as a child process on its own
// thread, writing into a temporary file that it reads and removes. One
// report is made at a time, within a time limit on the process clock.

#include <cstdint>
#include <string>

namespace calvex::web {

// Longest a report may take before its maker is killed.
inline constexpr std::uint32_t kReportLimitMs = 30000;
// Largest report taken from the tool.
inline constexpr std::uintmax_t kMaxReportBytes = 64u * 1024u * 1024u;

enum class WebReportResult : std::uint8_t {
  kMade,
  kBusy,      // another report is being made
  kTimedOut,  // the tool overran the limit and was killed
  kNoTool,    // calvex-report is not there
  kFailed,    // the tool failed or wrote nothing usable
};

struct WebReport {
  WebReportResult result = WebReportResult::kFailed;
  std::string pdf;  // kMade
};

// Runs "tool report DATABASE RUN FILE" and gives back what it wrote. Never
// waits for another report, nor longer than limit_ms for this one.
WebReport MakeWebReport(const std::string& tool, const std::string& database,
                        std::int64_t run_id, std::uint32_t limit_ms = kReportLimitMs);

// calvex-report as this program finds it: beside its own executable, else
// where the build puts it (../report/ from the main program's folder); ""
// when neither is there.
std::string FindReportTool();

}  // namespace calvex::web
