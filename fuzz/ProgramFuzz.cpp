// Program files from anywhere: loaded into the editors' line list, read by
// the basic-mode reader, judged by the basic fit test, and shown line by
// line. One build of this file per part; any broken promise aborts.
//
// - load: the input is a program file. Every entry keeps its limits and its
//   numbering, and the text of the list reads back into the same list.
// - basic read: the input is a program file. The tables stay within their
//   bounds, and a program that was read, written and read again is the same.
// - fit test: the input is a program text. A text judged basic is read by
//   the basic reader (under a good header) without failing.
// - render: byte 0 chooses the line-list index, the rest is the entry. Every
//   display line keeps its limit, and at most one message is shown.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/programs/BasicMode.h"
#include "frontend/programs/ProgramDisplay.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/shell/MessageFunctions.h"
#include "fuzz/FuzzLists.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"

namespace {

namespace ui = platform::ui;
using namespace calvex;

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// A drive in a temporary folder, a hidden window with two list boxes, and a
// capture that answers every message; made once per process.
struct World {
  World() {
    char pattern[] = "/tmp/calvex-program-fuzz-XXXXXX";
    Check(::mkdtemp(pattern) != nullptr);
    ::setenv("CALVEX_DRIVE", pattern, 1);
    Check(platform::paths::SetCurrentDirectory("C:\\"));
  }

  ui::WindowSystem system;
  ui::ScopedWindowSystem scope{system};
  ScopedMessageCapture capture;
  fuzzing::FuzzLists lists{2};
  ui::WindowHandle list = lists.List(0);
  ui::WindowHandle display = lists.List(1);
};

World& TheWorld() {
  static World world;
  return world;
}

void WriteInput(const char* path, std::string_view bytes) {
  std::FILE* file = std::fopen(platform::paths::HostPath(path).c_str(), "wb");
  Check(file != nullptr);
  // An empty input may come with no buffer at all.
  Check(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  Check(std::fclose(file) == 0);
}

std::vector<std::string> Items(ui::WindowHandle list) {
  std::vector<std::string> items;
  for (std::int32_t i = 0; i < ui::System().ItemCount(list); ++i) {
    items.push_back(ui::System().ItemText(list, i));
  }
  return items;
}

void FuzzLoad(std::string_view input) {
  World& world = TheWorld();
  WriteInput("C:\\IN.PRG", input);
  const int result = LoadProgramFile("C:\\IN.PRG", world.list);
  const std::vector<std::string> items = Items(world.list);
  if (result != kProgramOk) {
    Check(items.size() <= 1);
    return;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    Check(!items[i].empty() && items[i].size() <= kProgramListLineLimit);
    Check(items[i].find('\n') == std::string::npos);
    if (i >= 2) {
      const std::string prefix = NumberedLine(static_cast<int>(i) - 1, "");
      Check(items[i].compare(0, prefix.size(), prefix) == 0);
      Check(items[i].size() <= prefix.size() + kProgramReadLineLimit);
    } else {
      Check(items[i].size() <= kProgramReadLineLimit);
    }
  }
  if (items.empty()) {
    return;
  }
  // Written back and read again, the list is the same (the file writing
  // itself is the unit tests' business: here it would only slow the runs).
  const std::string text = ProgramTextOfList(world.list);
  Check(text.size() < 2 * static_cast<std::size_t>(kProgramFileTooBig));
  LoadProgramText(text, world.list);
  Check(Items(world.list) == items);
}

void CheckTables(const BasicProgram& program) {
  Check(program.step_count >= 0 && program.step_count <= kBasicSteps);
  Check(program.loop_count >= 0 && program.loop_count <= program.step_count);
  Check(program.control_mode.size() <= kBasicModeWordLimit);
  for (int i = 0; i < kBasicSteps; ++i) {
    const BasicTempStep& step = program.steps[static_cast<std::size_t>(i)];
    Check((step.kind != 0) == (i < program.step_count));
    Check(step.minutes * 60 + step.seconds <= kBasicLongestTime && step.seconds < 60);
    const BasicLoopStep& loop = program.loops[static_cast<std::size_t>(i)];
    if (loop.kind != 0) {
      Check(i < program.step_count && loop.target >= 0 && loop.target <= i);
      Check(loop.count >= 1 && loop.count <= 9999);
    }
  }
}

bool SameLidValue(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

// A lid value as the basic writer leaves it: one decimal place, so a
// hand-written "MIN 30.07" comes back as 30.1.
float AsWritten(float value) {
  char text[64];
  const int size = std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  float read = 0.0f;
  std::from_chars(text, text + std::max(size, 0), read);
  return read;
}

void FuzzBasicRead(std::string_view input) {
  TheWorld();
  WriteInput("C:\\IN.PRG", input);
  BasicProgram first;
  const int result = BasicRead("IN.PRG", first);
  CheckTables(first);
  if (result != 0) {
    return;
  }
  // Written as BasicWrite writes it (without its flush to disk, for speed).
  std::string text;
  for (const char c : BasicProgramText(first)) {
    text += c == '\n' ? "\r\n" : std::string(1, c);
  }
  WriteInput("C:\\OUT.PRG", text);
  BasicProgram second;
  Check(BasicRead("OUT.PRG", second) == 0);
  const bool has_values = first.lid_mode == "CONSTANT" || first.lid_mode == "TRACKING";
  if (has_values) {
    Check(SameLidValue(AsWritten(first.lid_temp), second.lid_temp));
    Check(SameLidValue(AsWritten(first.lid_min), second.lid_min));
  }
  second.lid_temp = first.lid_temp = 0.0f;
  second.lid_min = first.lid_min = 0.0f;
  Check(first == second);
}

void FuzzFitTest(std::string_view input) {
  TheWorld();
  if (!BasicFitTestText(input)) {
    return;
  }
  // The steps of a basic text, under a good header and without what follows
  // its last line end, are read by the basic reader.
  std::size_t pos = 0;
  for (int skip = 0; skip < 2 && pos != std::string_view::npos; ++skip) {
    pos = input.find('\n', pos);
    pos = pos == std::string_view::npos ? pos : pos + 1;
  }
  if (pos == std::string_view::npos) {
    return;
  }
  const std::size_t last = input.rfind('\n');
  const std::string_view steps = last == std::string_view::npos || last < pos
                                     ? std::string_view()
                                     : input.substr(pos, last + 1 - pos);
  WriteInput("C:\\IN.PRG", "METHOD BLOCK\r\nLID OFF;\r\n" + std::string(steps));
  BasicProgram program;
  Check(BasicRead("IN.PRG", program) == 0);
  CheckTables(program);
}

void FuzzRender(std::string_view input) {
  World& world = TheWorld();
  if (input.empty()) {
    return;
  }
  const int index = static_cast<unsigned char>(input[0]) % 40;
  input.remove_prefix(1);
  world.capture.Clear();
  const std::vector<std::string> lines = ProgramLineDisplay(input, index);
  Check(lines.size() <= 6);
  for (const std::string& line : lines) {
    Check(line.size() <= kDisplayLineLimit);
  }
  Check(world.capture.Messages().size() <= 1);
  Check(lines.empty() == (world.capture.LastText() == "Disp Prog Err 1"));

  ui::WindowSystem& ws = ui::System();
  ws.ClearItems(world.display);
  const std::int32_t first = RenderProgramLine(world.display, input, index);
  Check(ws.ItemCount(world.display) == static_cast<std::int32_t>(lines.size()));
  Check(first == 0);
  for (std::int32_t i = 0; i < ws.ItemCount(world.display); ++i) {
    Check(ws.ItemData(world.display, i) == index);
  }
}

}  // namespace

// The parts, in the order of their numbers; one build of this file per part.
constexpr void (*kParts[])(std::string_view) = {FuzzLoad, FuzzBasicRead, FuzzFitTest, FuzzRender};
static_assert(CALVEX_PROGRAM_FUZZ_PART >= 1 && CALVEX_PROGRAM_FUZZ_PART <= 4);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);
  TheWorld().capture.Clear();
  kParts[CALVEX_PROGRAM_FUZZ_PART - 1](input);
  return 0;
}
