// Feeds arbitrary bytes to the engine simulator as if they came down a
// shared line: the bytes are cut into lines and every line is carried out by
// the addressed engine, with simulated time moving on between lines so that
// runs started by the input go through their steps. Every answer must be one
// line of at most 240 bytes ending in CR LF, with no line end inside it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "simulator/LineAssembler.h"
#include "simulator/SimConfig.h"
#include "simulator/SimEngine.h"
#include "simulator/SimLink.h"

namespace {

void CheckAnswer(const std::string& line) {
  if (line.size() < 2 || line.size() > SimLink::kMaxReplyBytes ||
      line.compare(line.size() - 2, 2, "\r\n") != 0) {
    std::abort();
  }
  if (line.find_first_of("\r\n") != line.size() - 2) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EngineConfig gradient;
  gradient.unit = 1;
  gradient.type = 27;
  gradient.gradient = true;
  EngineConfig twin;
  twin.unit = 2;
  twin.blocks = 2;
  twin.type = 5;
  twin.lid_type = 1;
  EngineConfig probe;
  probe.unit = 3;
  probe.probe = true;
  probe.vessels = {"Mass", "Thin"};
  probe.volume = 9.0;
  SimEngine first(gradient);
  SimEngine second(twin);
  SimEngine third(probe);

  double now_s = 0.0;
  SimLink link(LinkKind::kMultiDrop, "unused", {&first, &second, &third},
               [&now_s] { return now_s; }, 0);
  link.SetReplySink(CheckAnswer);
  LineAssembler lines([&](std::string_view line) {
    // Each line lets some simulated time pass, more for longer lines, so
    // that an input can carry a run through holds and loops.
    now_s += 0.5 + static_cast<double>(line.size() % 16) * 3.0;
    link.HandleLine(line, now_s);
  });
  lines.Feed(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
