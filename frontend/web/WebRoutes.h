#pragma once
// What a request's target asks for. The target is outside input: its path
// and query are taken apart here, escapes decoded strictly, every path
// segment checked as a name (so that no name can lead out of the data
// folder), and the path matched against the view's few fixed routes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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
  kNotFound,          // 404
  kBadRequest,        // 400: a malformed target
  kTooLong,           // 414
  kMethodNotAllowed,  // 405: the view changes nothing, so it takes GET and HEAD only
};

struct WebRoute {
  WebRouteKind kind = WebRouteKind::kNotFound;
  int block = 0;      // kBlock
  std::string token;  // the query's "token", decoded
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
