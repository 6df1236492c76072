#pragma once
// Who may see the web view. Loopback needs nothing; an address beyond it
// needs an access token in the configuration, and a server that has one
// asks every request for it.

#include <string_view>

namespace calvex::web {

// "127.x.y.z", "::1" and "localhost": only this machine can connect.
bool IsLoopbackBind(std::string_view bind);

enum class WebStart {
  kOff,         // WebPort 0
  kStart,
  kNeedsToken,  // beyond loopback without a token: refused, never opened
};
WebStart WebStartRule(int port, std::string_view bind, std::string_view token);

enum class WebAccess {
  kAllowed,
  kUnauthorized,  // 401
};
// With a configured token the request must carry the same text, either as
// "Authorization: Bearer <token>" or as the query's token; without one
// (loopback only) every request is allowed.
WebAccess CheckWebAccess(std::string_view configured_token, std::string_view authorization,
                         std::string_view query_token);

}  // namespace calvex::web
