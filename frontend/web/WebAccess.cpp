/*
 * Decides whether the web server may start and whether a request may pass. A bind address counts
 * as loopback when it is "::1", "localhost" in any case, or a well-formed dotted 127.x.y.z. A
 * non-loopback bind without a token is refused at start. Once a token is configured, a request
 * must match it through a Bearer header or a query value. The anonymous helpers parse the header
 * and compare the texts.
 */
#include "frontend/web/WebAccess.h"

#include <cctype>
#include <cstddef>

namespace calvex::web {

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Takes as long for a near miss as for a far one, so the answer's time
// tells nothing of how much of a guess was right.
bool SameToken(std::string_view given, std::string_view token) {
  // A length mismatch is recorded up front, and the loop still runs over every character of the
  // token. A shorter guess is padded with '\0', so a guess "ab" against token "abc" differs both
  // in size and at position 2.
  unsigned difference = given.size() == token.size() ? 0U : 1U;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const char c = i < given.size() ? given[i] : '\0';
    difference |= static_cast<unsigned char>(c ^ token[i]);
  }
  return difference == 0;
}

// The scheme word is matched in any case, and the header must be longer than "bearer ". So "Bearer
// " alone gives "", while "bearer  abc " gives "abc" once the spaces on both sides are stripped.
std::string_view BearerToken(std::string_view authorization) {
  constexpr std::string_view kScheme = "bearer ";
  if (authorization.size() <= kScheme.size() ||
      !EqualIgnoringCase(authorization.substr(0, kScheme.size()), kScheme)) {
    return {};
  }
  authorization.remove_prefix(kScheme.size());
  while (!authorization.empty() && authorization.front() == ' ') {
    authorization.remove_prefix(1);
  }
  while (!authorization.empty() && authorization.back() == ' ') {
    authorization.remove_suffix(1);
  }
  return authorization;
}

}  // namespace

bool IsLoopbackBind(std::string_view bind) {
  if (bind == "::1" || EqualIgnoringCase(bind, "localhost")) {
    return true;
  }
  // 127.0.0.0/8 as four decimal parts.
  constexpr std::string_view kPrefix = "127.";
  if (bind.substr(0, kPrefix.size()) != kPrefix) {
    return false;
  }
  int parts = 2;  // "127" and the one being read
  int value = -1;
  for (const char c : bind.substr(kPrefix.size())) {
    if (c == '.') {
      if (value < 0) {
        return false;
      }
      ++parts;
      value = -1;
    } else if (c >= '0' && c <= '9') {
      // value starts at -1, meaning no digit yet, so an empty part like "127..0.1" or a trailing
      // dot fails. Leading zeros are accepted, and any part above 255 is refused.
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 255) {
        return false;
      }
    } else {
      return false;
    }
  }
  // Exactly four parts are needed, and the last must have a digit; "127.1" and "127.0.0." both
  // give false.
  return parts == 4 && value >= 0;
}

WebStart WebStartRule(int port, std::string_view bind, std::string_view token) {
  // Any port of zero or below counts as off, negative ones included.
  if (port <= 0) {
    return WebStart::kOff;
  }
  if (!IsLoopbackBind(bind) && token.empty()) {
    return WebStart::kNeedsToken;
  }
  return WebStart::kStart;
}

WebAccess CheckWebAccess(std::string_view configured_token, std::string_view authorization,
                         std::string_view query_token) {
  if (configured_token.empty()) {
    return WebAccess::kAllowed;
  }
  const std::string_view bearer = BearerToken(authorization);
  // Empty candidates are skipped before comparing. The header is tried first, and a match in
  // either the header or the query is enough.
  if ((!bearer.empty() && SameToken(bearer, configured_token)) ||
      (!query_token.empty() && SameToken(query_token, configured_token))) {
    return WebAccess::kAllowed;
  }
  return WebAccess::kUnauthorized;
}

}  // namespace calvex::web
