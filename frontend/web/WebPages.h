#pragma once
// The pages the web view serves, kept in the program: plain HTML, CSS and
// a little JavaScript, nothing fetched from elsewhere.

#include <string_view>

namespace calvex::web {

// The dashboard of all blocks; it reads /api/blocks and follows
// /api/events, passing on the token of its own address.
std::string_view DashboardPage();

}  // namespace calvex::web
