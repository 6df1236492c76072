#include "frontend/web/WebRoutes.h"

#include <charconv>
#include <system_error>
#include <vector>

namespace calvex::web {

namespace {

// The byte of a two-digit hex escape; nothing when the two are not hex
// digits.
std::optional<char> EscapedByte(std::string_view digits) {
  unsigned value = 0;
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

// The value of the query's "token"; nothing for a malformed query.
std::optional<std::string> QueryToken(std::string_view query) {
  std::string token;
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    const std::size_t equals = pair.find('=');
    const std::optional<std::string> key = DecodeUrlText(pair.substr(0, equals), true);
    const std::optional<std::string> value =
        DecodeUrlText(equals == std::string_view::npos ? "" : pair.substr(equals + 1), true);
    if (!key || !value) {
      return std::nullopt;
    }
    if (*key == "token") {
      token = *value;
    }
  }
  return token;
}

}  // namespace

std::optional<std::string> DecodeUrlText(std::string_view text, bool plus_is_blank) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) {
        return std::nullopt;
      }
      const std::optional<char> byte = EscapedByte(text.substr(i + 1, 2));
      if (!byte) {
        return std::nullopt;
      }
      c = *byte;
      i += 2;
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
  if (question != std::string_view::npos) {
    std::optional<std::string> token = QueryToken(target.substr(question + 1));
    if (!token) {
      route.kind = WebRouteKind::kBadRequest;
      return route;
    }
    route.token = std::move(*token);
  }
  // Every segment must be a name: "..", ".", empty segments ("//") and
  // escaped slashes never get as far as a route.
  std::vector<std::string> names;
  std::string_view rest = path.substr(1);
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
  if (method != "GET" && method != "HEAD") {
    route.kind = WebRouteKind::kMethodNotAllowed;
    return route;
  }
  if (names.empty() || (names.size() == 1 && names[0] == "index.html")) {
    route.kind = WebRouteKind::kDashboard;
  } else if (names.size() == 2 && names[0] == "api" && names[1] == "blocks") {
    route.kind = WebRouteKind::kBlocks;
  } else if (names.size() == 2 && names[0] == "api" && names[1] == "events") {
    route.kind = WebRouteKind::kEvents;
  } else if (names.size() == 3 && names[0] == "api" && names[1] == "blocks" &&
             names[2].size() == 1 && names[2][0] >= '1' && names[2][0] <= '8') {
    route.kind = WebRouteKind::kBlock;
    route.block = names[2][0] - '0';
  } else {
    route.kind = WebRouteKind::kNotFound;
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
    default:
      return 200;
  }
}

}  // namespace calvex::web
