/*
 * Turns a request's method and target into a WebRoute: which page or API answer is meant, with its
 * block, run, token, since and filter values checked. The target is first held to a length and a
 * character set, then split into path and query. Every path segment is decoded and must be a plain
 * name; only after that is the method checked and the segments matched against the known shapes.
 * The query helpers write into the route they are given, and any malformed value turns the whole
 * route into kBadRequest. RouteStatus maps the error kinds to HTTP codes.
 */
#include "frontend/web/WebRoutes.h"

#include <charconv>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

namespace calvex::web {

namespace {

// The byte of a two-digit hex escape; nothing when the two are not hex
// digits.
std::optional<char> EscapedByte(std::string_view digits) {
  unsigned value = 0;
  // Reads exactly two characters as base 16. For "4g", parsing stops after one character, so the
  // end check refuses it.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + 2, value, 16);
  if (error != std::errc() || end != digits.data() + 2) {
    return std::nullopt;
  }
  return static_cast<char>(value);
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-' || c == '.';
}

// Characters a target may hold as they stand (RFC 3986, less '#').
bool IsTargetChar(char c) {
  if (IsNameChar(c)) {
    return true;
  }
  switch (c) {
    case '~': case '/': case '?': case '%': case '&': case '=': case '+': case ':':
    case '@': case '!': case '$': case '\'': case '(': case ')': case '*': case ',':
    case ';':
      return true;
    default:
      return false;
  }
}

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The query's pairs, decoded; nothing for a malformed query.
std::optional<QueryPairs> QueryOf(std::string_view query) {
  // Each pair is split at '&' and then at its first '=': "block=3&program=my+run" gives (block, 3)
  // and (program, my run). A key without '=' gets an empty value. One bad escape refuses the whole
  // query.
  QueryPairs pairs;
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    const std::size_t equals = pair.find('=');
    std::optional<std::string> key = DecodeUrlText(pair.substr(0, equals), true);
    std::optional<std::string> value =
        DecodeUrlText(equals == std::string_view::npos ? "" : pair.substr(equals + 1), true);
    if (!key || !value) {
      return std::nullopt;
    }
    pairs.emplace_back(std::move(*key), std::move(*value));
  }
  return pairs;
}

// A whole number of 1 to max_digits digits and nothing else.
std::optional<std::int64_t> Digits(std::string_view text, std::size_t max_digits) {
  if (text.empty() || text.size() > max_digits) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a leading '-', so "-5" parses and is refused by the value < 0 test.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

// A run id as a path segment: a positive number without leading zeros, so
// that each run has one address.
std::optional<std::int64_t> RunId(std::string_view text) {
  // A leading '0' refuses both "0" and "042", so run 42 has the single address /api/runs/42.
  if (text.empty() || text.front() == '0') {
    return std::nullopt;
  }
  return Digits(text, 18);  // 18 digits always fit
}

// A block number 1 to 8 as one digit.
std::optional<int> BlockNumber(std::string_view text) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '8') {
    return std::nullopt;
  }
  return text[0] - '0';
}

// Letters, digits, '_', '-', '.' and blank only, at most kMaxFilterChars. An empty text passes and
// is stored as it is.
bool IsFilterText(std::string_view text) {
  if (text.size() > kMaxFilterChars) {
    return false;
  }
  for (const char c : text) {
    if (!IsNameChar(c) && c != ' ') {
      return false;
    }
  }
  return true;
}

// The start of a day "YYYY-MM-DD" in local time, seconds since the epoch;
// nothing for another text or a day that does not exist.
std::optional<std::int64_t> DayStart(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return std::nullopt;
  }
  const std::optional<std::int64_t> year = Digits(text.substr(0, 4), 4);
  const std::optional<std::int64_t> month = Digits(text.substr(5, 2), 2);
  const std::optional<std::int64_t> day = Digits(text.substr(8, 2), 2);
  if (!year || !month || !day || *year < 1970) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = static_cast<int>(*year) - 1900;
  tm.tm_mon = static_cast<int>(*month) - 1;
  tm.tm_mday = static_cast<int>(*day);
  tm.tm_isdst = -1;
  // mktime normalizes month 13 to January of the next year and month 00 to December before. The
  // tm_mon and tm_mday checks below refuse both cases.
  const std::time_t start = std::mktime(&tm);
  // mktime carries 31 February into March: such a day is refused.
  if (start == static_cast<std::time_t>(-1) || tm.tm_mon != *month - 1 || tm.tm_mday != *day) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(start);
}

// Takes the query's "since" into the route; false for a malformed one.
bool TakeSince(const QueryPairs& query, WebRoute& route) {
  for (const auto& [key, value] : query) {
    if (key == "since") {
      // The last "since" in the query wins; an empty one leaves since_ms unset.
      route.since_ms = value.empty() ? std::nullopt : Digits(value, 18);
      if (!value.empty() && !route.since_ms) {
        return false;
      }
    }
  }
  return true;
}

// Takes the query's filters into the route; false for a malformed one.
bool TakeFilter(const QueryPairs& query, WebRoute& route) {
  history::RunFilter& filter = route.filter;
  // Keys other than the ones named here, the token among them, are ignored.
  for (const auto& [key, value] : query) {
    if (key == "block") {
      // An empty block means any block, as the history form's "any" option sends. "9" makes the
      // whole request bad.
      filter.block = value.empty() ? std::nullopt : BlockNumber(value);
      if (!value.empty() && !filter.block) {
        return false;
      }
    } else if (key == "program" || key == "user") {
      if (!IsFilterText(value)) {
        return false;
      }
      (key == "program" ? filter.program : filter.user) = value;
    } else if (key == "from" || key == "to") {
      std::optional<std::int64_t> day = value.empty() ? std::nullopt : DayStart(value);
      if (!value.empty() && !day) {
        return false;
      }
      if (key == "to" && day) {
        *day += 86400;  // the whole of the last day
      }
      (key == "from" ? filter.from_time : filter.to_time) = day;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> DecodeUrlText(std::string_view text, bool plus_is_blank) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Two characters must follow the '%'. For "%4" at the end, i + 2 equals the size, so the
      // text is refused.
      if (i + 2 >= text.size()) {
        return std::nullopt;
      }
      const std::optional<char> byte = EscapedByte(text.substr(i + 1, 2));
      if (!byte) {
        return std::nullopt;
      }
      c = *byte;
      i += 2;
      // %00 is refused, so no decoded text holds a NUL byte.
      if (c == '\0') {
        return std::nullopt;
      }
    } else if (c == '+' && plus_is_blank) {
      c = ' ';
    }
    decoded += c;
  }
  return decoded;
}

std::optional<std::string> CheckUrlName(std::string_view segment) {
  std::optional<std::string> name = DecodeUrlText(segment, false);
  // Decoding comes before the checks. So "%2F" becomes '/' and fails the name test, and "%2E%2E"
  // is refused by the leading '.' test just as ".." is.
  if (!name || name->empty() || name->size() > kMaxNameChars || name->front() == '.') {
    return std::nullopt;
  }
  for (const char c : *name) {
    if (!IsNameChar(c)) {
      return std::nullopt;
    }
  }
  return name;
}

WebRoute RouteWebRequest(std::string_view method, std::string_view target) {
  WebRoute route;
  // The length check comes first, so an overlong target gets 414 whatever it holds.
  if (target.size() > kMaxTargetChars) {
    route.kind = WebRouteKind::kTooLong;
    return route;
  }
  if (target.empty() || target.front() != '/') {
    route.kind = WebRouteKind::kBadRequest;
    return route;
  }
  for (const char c : target) {
    if (!IsTargetChar(c)) {
      route.kind = WebRouteKind::kBadRequest;
      return route;
    }
  }
  const std::size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  std::optional<QueryPairs> query = QueryPairs{};
  if (question != std::string_view::npos) {
    query = QueryOf(target.substr(question + 1));
    if (!query) {
      route.kind = WebRouteKind::kBadRequest;
      return route;
    }
    // The token is taken for every route, with a later pair overwriting an earlier one.
    for (const auto& [key, value] : *query) {
      if (key == "token") {
        route.token = value;
      }
    }
  }
  // Every segment must be a name: "..", ".", empty segments ("//") and
  // escaped slashes never get as far as a route.
  std::vector<std::string> names;
  std::string_view rest = path.substr(1);
  // A bare "/" leaves rest empty, so names stays empty and the request reaches the dashboard.
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    const std::optional<std::string> name = CheckUrlName(segment);
    if (!name) {
      route.kind = WebRouteKind::kBadRequest;
      return route;
    }
    names.push_back(*name);
    if (slash == std::string_view::npos) {
      break;
    }
    rest = rest.substr(slash + 1);
    if (rest.empty()) {
      break;  // one trailing slash is taken as none
    }
  }
  // The method is checked only after the target has passed, so a malformed target gets 400 even
  // for a POST.
  if (method != "GET" && method != "HEAD") {
    route.kind = WebRouteKind::kMethodNotAllowed;
    return route;
  }
  // For the block, names[2] is read for /api/blocks/<n>/... and names[1] for /blocks/<n>. A number
  // outside 1 to 8 gives 0, which no route below takes, so /blocks/9 ends as kNotFound.
  const std::size_t count = names.size();
  const auto is = [&](std::size_t at, std::string_view name) {
    return at < count && names[at] == name;
  };
  // 0: no block, no run.
  const int block = count >= 3 && is(1, "blocks")   ? BlockNumber(names[2]).value_or(0)
                    : count == 2 && is(0, "blocks") ? BlockNumber(names[1]).value_or(0)
                                                    : 0;
  // /api/runs/42/report.pdf gives the names api, runs, 42 and report.pdf, and run 42, which the
  // kRunReport branch takes. /api/runs/042 gives run 0 and ends as kNotFound.
  const std::int64_t run =
      count >= 3 && is(0, "api") && is(1, "runs") ? RunId(names[2]).value_or(0) : 0;
  bool takes_since = false;
  bool takes_filter = false;
  if (count == 0 || (count == 1 && is(0, "index.html"))) {
    route.kind = WebRouteKind::kDashboard;
  } else if (count == 1 && is(0, "history")) {
    route.kind = WebRouteKind::kHistoryPage;
    takes_filter = true;
  } else if (count == 2 && is(0, "blocks") && block > 0) {
    route.kind = WebRouteKind::kBlockPage;
    route.block = block;
  } else if (!is(0, "api")) {
    route.kind = WebRouteKind::kNotFound;
  } else if (count == 2 && is(1, "blocks")) {
    route.kind = WebRouteKind::kBlocks;
  } else if (count == 2 && is(1, "events")) {
    route.kind = WebRouteKind::kEvents;
  } else if (count == 2 && is(1, "runs")) {
    route.kind = WebRouteKind::kRuns;
    takes_filter = true;
  } else if (count == 3 && block > 0) {
    route.kind = WebRouteKind::kBlock;
    route.block = block;
  } else if (count == 4 && block > 0 && is(3, "samples")) {
    route.kind = WebRouteKind::kBlockSamples;
    route.block = block;
    takes_since = true;
  } else if (run > 0 && count == 3) {
    route.kind = WebRouteKind::kRun;
  } else if (run > 0 && count == 4 && is(3, "samples")) {
    route.kind = WebRouteKind::kRunSamples;
    takes_since = true;
  } else if (run > 0 && count == 4 && is(3, "samples.csv")) {
    route.kind = WebRouteKind::kRunCsv;
  } else if (run > 0 && count == 4 && is(3, "report.pdf")) {
    route.kind = WebRouteKind::kRunReport;
  } else {
    route.kind = WebRouteKind::kNotFound;
  }
  if (run > 0 && route.kind != WebRouteKind::kNotFound) {
    route.run = run;
  }
  // query always holds a value here, the empty list when the target had no '?'. On failure the
  // route is reset, so token, block and run are dropped along with the kind.
  if ((takes_since && !TakeSince(*query, route)) || (takes_filter && !TakeFilter(*query, route))) {
    route = WebRoute{};
    route.kind = WebRouteKind::kBadRequest;
  }
  return route;
}

int RouteStatus(WebRouteKind kind) {
  switch (kind) {
    case WebRouteKind::kNotFound:
      return 404;
    case WebRouteKind::kBadRequest:
      return 400;
    case WebRouteKind::kTooLong:
      return 414;
    case WebRouteKind::kMethodNotAllowed:
      return 405;
    // Every other kind, pages and API answers alike, maps to 200.
    default:
      return 200;
  }
}

}  // namespace calvex::web
