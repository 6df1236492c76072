// Feeds arbitrary bytes to the command window's history reader as the
// contents of "CmdWin.txt". The entries are at most 25, none blank, none
// twice, none longer than a command the window sends or holding a control
// character; written back and read again they come out the same; and a
// command added afterwards leaves the rules kept.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/link/CommandHistory.h"

namespace {

using namespace calvex;

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void RequireRulesKept(const std::vector<std::string>& history) {
  Require(history.size() <= kHistoryEntriesMax);
  Require(std::set<std::string>(history.begin(), history.end()).size() == history.size());
  for (const std::string& entry : history) {
    Require(!entry.empty() && entry.size() <= kCommandTextMax);
    Require(entry.find_first_not_of(' ') != std::string::npos);
    Require(std::none_of(entry.begin(), entry.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> history = ParseCommandHistory(bytes);
  RequireRulesKept(history);

  const std::string text = CommandHistoryText(history);
  const std::vector<std::string> again = ParseCommandHistory(text);
  Require(history.empty() ? again == std::vector<std::string>{kDefaultCommand} : again == history);

  AddToCommandHistory(history, "BLOCKTEMP?");
  RequireRulesKept(history);
  Require(std::find(history.begin(), history.end(), "BLOCKTEMP?") != history.end());
  return 0;
}
