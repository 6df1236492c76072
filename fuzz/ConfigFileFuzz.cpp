// Feeds arbitrary bytes to the reader of "calvex.ini". Whatever the text,
// the settings that index tables or pick ports stay in range, entry 0 of
// the per-block settings (no block) is never set, delays never go
// negative, a USB link keeps host port 1, and the update addresses keep
// their length limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "frontend/shell/Configuration.h"
#include "frontend/shell/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  calvex::Settings settings;
  const calvex::ConfigParse outcome = calvex::ParseConfigText(text, settings);
  const int com_port = calvex::HostComPort(settings);
  if (com_port < 1 || com_port > 4 || (settings.CommDevice != 0 && settings.HostPort != 1) ||
      settings.SetUnitNum < 1 || settings.SetUnitNum > calvex::kLastBlock ||
      settings.BlockFitted[0] != 0 || settings.BlockType[0] != 0 || settings.SetLid[0] != 0 ||
      settings.UrlDirectory.size() > calvex::kUrlLimit ||
      settings.UrlDirOrrin.size() > calvex::kUrlLimit) {
    std::abort();
  }
  for (const int delay : settings.FlashDelay) {
    if (delay < 0) {
      std::abort();
    }
  }
  // A text without a line of 119 characters is read to its end.
  std::size_t run = 0;
  bool long_line = false;
  for (const char c : text) {
    if (c == '\n') {
      run = 0;
    } else if (c != '\r' && ++run > calvex::kConfigLineLimit) {
      long_line = true;
      break;
    }
  }
  if (long_line != (outcome == calvex::ConfigParse::kLineTooLong)) {
    std::abort();
  }
  // Reading the same text again over the result changes nothing: the last
  // line of each key wins.
  calvex::Settings again = settings;
  calvex::ParseConfigText(text, again);
  if (again.SetPassword != settings.SetPassword || again.BlockFitted != settings.BlockFitted ||
      again.HostPort != settings.HostPort || again.FlashDelay != settings.FlashDelay) {
    std::abort();
  }
  return 0;
}
