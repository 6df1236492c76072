// Feeds arbitrary bytes to the engine simulator's configuration reader. A
// refused text must come with a message that starts with a line number
// inside the text; an accepted one must describe engines the simulator can
// build: units 1 to 8 unique on each link, one engine on a port or USB link,
// identification and vessel answers that the front end reads whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "simulator/SimConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SimConfig config;
  std::string message;
  if (!SimConfig::Parse(text, &config, &message)) {
    const std::size_t colon = message.find(':');
    if (colon == std::string::npos || colon == 0) {
      std::abort();
    }
    const long line = std::strtol(message.substr(0, colon).c_str(), nullptr, 10);
    long lines = 1;
    for (const char c : text) {
      lines += c == '\n' ? 1 : 0;
    }
    if (line < 1 || line > lines) {
      std::abort();
    }
    return 0;
  }
  if (config.links.empty() || config.speed <= 0.0) {
    std::abort();
  }
  for (const LinkConfig& link : config.links) {
    if (link.path.empty() || link.engines.empty() ||
        (link.kind != LinkKind::kMultiDrop && link.engines.size() != 1)) {
      std::abort();
    }
    std::set<int> units;
    for (const EngineConfig& engine : link.engines) {
      if (engine.unit < 1 || engine.unit > 8 || !units.insert(engine.unit).second ||
          engine.blocks < 1 || engine.blocks > 2 || engine.vessels.empty() ||
          IdentificationReply(engine).size() > kMaxIdentificationChars ||
          VesselsReply(engine).size() > kMaxVesselsChars) {
        std::abort();
      }
    }
  }
  return 0;
}
