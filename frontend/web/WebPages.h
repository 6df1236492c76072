#pragma once
// The pages the web view serves, kept in the program: plain HTML, CSS and
// a little JavaScript, nothing fetched from elsewhere.

#include <string_view>

namespace calvex::web {

// The dashboard of all blocks; it reads /api/blocks and follows
// /api/events, passing on the token of its own address.
std::string_view DashboardPage();

// One block (/blocks/<n>): its live fields from /api/events and the
// temperature graph of its newest run from /api/blocks/<n>/samples.
std::string_view BlockPage();

// The run history (/history): the filters of its address, the runs of
// /api/runs with links to each run's CSV and PDF.
std::string_view HistoryPage();

}  // namespace calvex::web
