#pragma once
// What a request's target asks for. The target is outside input: its path
// and query are taken apart here, escapes decoded strictly, every path
// segment checked as a name (so that no name can lead out of the data
// folder), and the path matched against the view's few fixed routes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/history/HistoryDatabase.h"

namespace calvex::web {

// Longest target taken; a longer one is refused (414).
inline constexpr std::size_t kMaxTargetChars = 1024;
// Longest name in a path segment.
inline constexpr std::size_t kMaxNameChars = 64;

enum class WebRouteKind {
  kDashboard,         // GET /
  kBlocks,            // GET /api/blocks
  kBlock,             // GET /api/blocks/<1..8>
  kEvents,            // GET /api/events
  kBlockPage,         // GET /blocks/<1..8>
  kBlockSamples,      // GET /api/blocks/<1..8>/samples[?since=<ms>]
  kHistoryPage,       // GET /history[?block=&program=&user=&from=&to=]
  kRuns,              // GET /api/runs[?block=&program=&user=&from=&to=]
  kRun,               // GET /api/runs/<id>
  kRunSamples,        // GET /api/runs/<id>/samples[?since=<ms>]
  kRunCsv,            // GET /api/runs/<id>/samples.csv
  kRunReport,         // GET /api/runs/<id>/report.pdf
  kNotFound,          // 404
  kBadRequest,        // 400: a malformed target
  kTooLong,           // 414
  kMethodNotAllowed,  // 405: the view changes nothing, so it takes GET and HEAD only
};

// Longest text of a program or user filter.
inline constexpr std::size_t kMaxFilterChars = 64;

struct WebRoute {
  WebRouteKind kind = WebRouteKind::kNotFound;
  int block = 0;          // kBlock, kBlockPage, kBlockSamples
  std::int64_t run = 0;   // the run id of the kRun... routes, above 0
  // The query's "since" of the sample routes: only samples taken after this
  // time (milliseconds since the epoch).
  std::optional<std::int64_t> since_ms;
  // The query's filters of the history routes: "block" 1 to 8, "program"
  // and "user" of letters, digits, blanks, '_', '-' and '.', "from" and
  // "to" days as YYYY-MM-DD (local time; "to" takes its whole day). An
  // empty value is no filter; any other value is a malformed target.
  history::RunFilter filter;
  std::string token;      // the query's "token", decoded
};

// The route of a request line's method and target ("/api/blocks?token=x").
WebRoute RouteWebRequest(std::string_view method, std::string_view target);

// A name as a URL may carry it (one path segment, still escaped): decoded,
// 1 to kMaxNameChars letters, digits, '_', '-' and '.', not starting with
// '.'; nothing for anything else, so that no name climbs out of a folder.
std::optional<std::string> CheckUrlName(std::string_view segment);

// Decodes %XX escapes ('+' is a blank in a query); nothing for a bad escape
// or a decoded NUL.
std::optional<std::string> DecodeUrlText(std::string_view text, bool plus_is_blank);

// The HTTP status of a route that is refused; 200 for the others.
int RouteStatus(WebRouteKind kind);

}  // namespace calvex::web
