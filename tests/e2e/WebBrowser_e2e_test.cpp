// The web view's dashboard in a real browser: headless calvex with WebPort
// against engine-sim with a hold going on engine 1, and headless Chromium
// (Debian's chromium, which the test command installs) loading "/", once to
// dump the page's DOM after its script has run and once to take a picture
// of it, kept beside the test's build folder for people to look at.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/Process.h"
#include "tests/e2e/WebViewInstallation.h"

extern char** environ;

namespace calvex {
namespace {

using e2e::Eventually;
using nlohmann::json;
using Steady = std::chrono::steady_clock;

// Chromium starts in a few seconds; a loaded machine gets many times that,
// and a browser that never ends must still not hold the test for ever.
constexpr std::chrono::seconds kBrowserLimit{45};
// The browser's own limit for a page that does not finish loading.
constexpr const char* kPageLimit = "--timeout=20000";

std::optional<std::string> ChromiumPath() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (::access(path, X_OK) == 0) {
      return path;
    }
  }
  return std::nullopt;
}

struct BrowserRun {
  std::string error;  // why it did not end well; "" when it did
  std::string out;    // its standard output
  std::string log;    // its standard error
};

// Runs chromium headless on url with the extra switches, in a process group
// of its own, so that on time-out it is killed with every helper process it
// started; its own profile folder under folder, made afresh.
BrowserRun RunChromium(const std::string& folder, const std::string& name,
                       const std::vector<std::string>& switches, const std::string& url) {
  BrowserRun run;
  const std::optional<std::string> chromium = ChromiumPath();
  if (!chromium) {
    run.error = "chromium is not installed (scripts/test installs it: apt-get install chromium)";
    return run;
  }
  const std::string profile = folder + "/" + name + "-profile";
  std::filesystem::remove_all(profile);
  std::filesystem::create_directories(profile);
  std::vector<std::string> args = {*chromium,  "--headless", "--no-sandbox", "--disable-gpu",
                                   "--no-first-run", "--user-data-dir=" + profile};
  args.insert(args.end(), switches.begin(), switches.end());
  args.push_back(url);
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  const std::string out_path = folder + "/" + name + ".out";
  const std::string log_path = folder + "/" + name + ".log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, chromium->c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.error = "cannot start " + *chromium + ": " + std::strerror(spawned);
    return run;
  }
  const std::optional<int> status = platform::process::WaitForExit(pid, kBrowserLimit);
  if (!status) {
    ::kill(-pid, SIGKILL);
    platform::process::WaitForExit(pid, std::chrono::seconds(10));
    run.error = "chromium did not end within " + std::to_string(kBrowserLimit.count()) +
                " s and was killed";
  } else {
    // Helpers left behind by the browser end with it.
    ::kill(-pid, SIGKILL);
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
      run.error = "chromium ended with status " + std::to_string(*status);
    }
  }
  run.out = e2e::FileText(out_path);
  run.log = e2e::FileText(log_path);
  return run;
}

// The text between after and the next "<" in html from at, with the
// serializer's escapes undone.
std::string TextAfter(const std::string& html, std::size_t at, const std::string& after) {
  const std::size_t from = html.find(after, at);
  if (from == std::string::npos) {
    return "";
  }
  const std::size_t start = from + after.size();
  std::string text = html.substr(start, html.find('<', start) - start);
  for (const auto& [escaped, plain] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", "\u00a0"}, {"&amp;", "&"}}) {
    for (std::size_t found = text.find(escaped); found != std::string::npos;
         found = text.find(escaped, found + plain.size())) {
      text.replace(found, escaped.size(), plain);
    }
  }
  return text;
}

// The text of the first element that opens with open in html, without the
// tags inside it (the title holds a link to the block's page).
std::string ElementText(const std::string& html, const std::string& open, const std::string& close) {
  const std::size_t from = html.find(open);
  if (from == std::string::npos) {
    return "";
  }
  const std::size_t end = html.find(close, from);
  std::string text;
  for (std::size_t at = from + open.size(); at < end && at < html.size();) {
    const std::size_t tag = html.find('<', at);
    text += TextAfter(html, at, "");
    if (tag == std::string::npos || tag >= end) {
      break;
    }
    at = html.find('>', tag);
    at = at == std::string::npos ? end : at + 1;
  }
  return text;
}

// One block's card as the browser left it in the DOM.
struct Card {
  std::string title;
  std::string block_temp;  // "95.0 °C", or "" without a reading
};

std::map<int, Card> CardsIn(const std::string& dom) {
  std::map<int, Card> cards;
  const std::string marker = "id=\"block-";
  for (std::size_t at = dom.find(marker); at != std::string::npos;
       at = dom.find(marker, at + 1)) {
    const int number = std::atoi(dom.c_str() + at + marker.size());
    const std::size_t next = dom.find(marker, at + 1);
    const std::string card = dom.substr(at, next == std::string::npos ? std::string::npos : next - at);
    cards[number] = {ElementText(card, "<h2>", "</h2>"), TextAfter(card, 0, "class=\"temp block_temp\">")};
  }
  return cards;
}

class WebBrowserE2E : public e2e::WebViewInstallation {
 protected:
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
};

TEST_F(WebBrowserE2E, TheDashboardShowsEveryBlockWithItsTemperature) {
  ASSERT_TRUE(ChromiumPath().has_value())
      << "chromium is not installed (scripts/test installs it: apt-get install chromium)";
  ASSERT_NO_FATAL_FAILURE(StartSimulator());
  ASSERT_NO_FATAL_FAILURE(StartRunAsAnEarlierSession());
  calvex_ = e2e::StartHeadlessCalvex(CALVEX_PROGRAM, drive_, dir_ + "/errors.txt");
  ASSERT_GT(calvex_, 0);
  std::optional<json> before;
  ASSERT_TRUE(AwaitTheRunInTheView(before))
      << (before ? before->dump() : "no answer") << e2e::FileText(dir_ + "/errors.txt");

  // The page is whole at its load event, when the browser takes the DOM:
  // its live stream never ends, so the browser's virtual time, which waits
  // for every fetch, would never run out.
  const BrowserRun dump = RunChromium(dir_, "dump", {kPageLimit, "--dump-dom"}, Url());
  const std::optional<json> after = Blocks();
  ASSERT_EQ(dump.error, "") << dump.log;
  ASSERT_TRUE(after && !after->is_discarded());

  // Every present block, with its label, and no other; its block
  // temperature as the view had it while the browser ran: the hold may
  // still be heating, so between the readings before and after.
  const std::map<int, Card> cards = CardsIn(dump.out);
  EXPECT_EQ(cards.size(), labels_.size()) << dump.out;
  for (const auto& [number, label] : labels_) {
    SCOPED_TRACE("block " + std::to_string(number));
    const auto card = cards.find(number);
    ASSERT_NE(card, cards.end()) << dump.out;
    EXPECT_EQ(card->second.title, "Block " + std::to_string(number) + " - " + label);
    const json& then = (*BlockIn(*before, number))["block_temp"];
    const json& now = (*BlockIn(*after, number))["block_temp"];
    if (then.is_null() && now.is_null()) {
      EXPECT_EQ(card->second.block_temp, "");
      continue;
    }
    ASSERT_FALSE(then.is_null() || now.is_null()) << then << " " << now;
    ASSERT_NE(card->second.block_temp.find(" \u00b0C"), std::string::npos) << card->second.block_temp;
    const double shown = std::atof(card->second.block_temp.c_str());
    // One decimal shown: half a tenth either way beyond the readings.
    EXPECT_GE(shown, std::min(then.get<double>(), now.get<double>()) - 0.051);
    EXPECT_LE(shown, std::max(then.get<double>(), now.get<double>()) + 0.051);
  }
  // The running block as the engine has it, within what the view lags.
  const std::string running_temp = cards.count(running_) ? cards.at(running_).block_temp : "";
  EXPECT_GT(std::atof(running_temp.c_str()), 20.0) << running_temp;
  EXPECT_LE(std::atof(running_temp.c_str()), EngineBlockTemp() + 0.5) << running_temp;

  // The picture, kept for people to look at.
  const std::string picture = dir_ + "/web-dashboard.png";
  const BrowserRun shot = RunChromium(
      dir_, "shot",
      {kPageLimit, "--hide-scrollbars", "--window-size=1280,900",
       "--screenshot=" + picture},
      Url());
  ASSERT_EQ(shot.error, "") << shot.log;
  ASSERT_TRUE(std::filesystem::exists(picture)) << shot.log;
  EXPECT_GT(std::filesystem::file_size(picture), 10000u);
  std::error_code error;
  std::filesystem::create_directories(CALVEX_WEB_SCREENSHOTS, error);
  std::filesystem::copy_file(picture, std::string(CALVEX_WEB_SCREENSHOTS) + "/web-dashboard.png",
                             std::filesystem::copy_options::overwrite_existing, error);
  EXPECT_FALSE(error) << error.message();

  ASSERT_EQ(platform::process::Kill(calvex_, SIGTERM), 0);
  EXPECT_TRUE(platform::process::WaitForExit(calvex_, std::chrono::seconds(10)).has_value());
  calvex_ = 0;
}

}  // namespace
}  // namespace calvex
