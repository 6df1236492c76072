// Feeds arbitrary bytes to the web view's routing as a request's method
// and target (the first line break splits them). Whatever the route, a
// target that reaches one of the view's routes names only its fixed paths,
// its block and run numbers and the history's filters are in range, and a
// name the checker lets through stays inside its folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <optional>
#include <string_view>

#include "frontend/web/WebRoutes.h"

namespace {

bool ClimbsOut(std::string_view name) {
  return name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos ||
         name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string_view method = split == std::string_view::npos ? "GET" : input.substr(0, split);
  const std::string_view target =
      split == std::string_view::npos ? input : input.substr(split + 1);

  using calvex::web::WebRouteKind;
  const calvex::web::WebRoute route = calvex::web::RouteWebRequest(method, target);
  const bool served = calvex::web::RouteStatus(route.kind) == 200;
  const bool of_block = route.kind == WebRouteKind::kBlock ||
                        route.kind == WebRouteKind::kBlockPage ||
                        route.kind == WebRouteKind::kBlockSamples;
  const bool of_run = route.kind == WebRouteKind::kRun || route.kind == WebRouteKind::kRunSamples ||
                      route.kind == WebRouteKind::kRunCsv ||
                      route.kind == WebRouteKind::kRunReport;
  if (served) {
    if (method != "GET" && method != "HEAD") {
      std::abort();  // the view changes nothing
    }
    // The query may hold anything; the path never a climb, and no
    // escape in it decodes to one.
    const std::string_view path = target.substr(0, target.find('?'));
    const std::optional<std::string> decoded = calvex::web::DecodeUrlText(path, false);
    if (target.size() > calvex::web::kMaxTargetChars || !decoded ||
        decoded->find("..") != std::string::npos || decoded->find('\\') != std::string::npos) {
      std::abort();
    }
  }
  if (of_block != (route.block >= 1 && route.block <= 8) || of_run != (route.run > 0)) {
    std::abort();
  }
  if (route.since_ms && *route.since_ms < 0) {
    std::abort();
  }
  const calvex::history::RunFilter& filter = route.filter;
  if ((filter.block && (*filter.block < 1 || *filter.block > 8)) ||
      filter.program.size() > calvex::web::kMaxFilterChars ||
      filter.user.size() > calvex::web::kMaxFilterChars) {
    std::abort();
  }

  if (const auto name = calvex::web::CheckUrlName(target)) {
    if (ClimbsOut(*name) || name->size() > calvex::web::kMaxNameChars) {
      std::abort();
    }
  }
  return 0;
}
