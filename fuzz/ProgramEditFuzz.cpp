// Program texts from anywhere, loaded into the program editor's line list,
// edited by its rules and saved through the library's write: the file read
// back gives the edited lines exactly, whatever the text held (lines the
// editor cannot show included). Any broken promise aborts.
//
// Byte 0 gives the number of edits (0 to 7), each taking two bytes (what,
// where); the rest is the program text.

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/library/ProgramLibrary.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/status/ProgramEditorParts.h"
#include "fuzz/FuzzDrive.h"
#include "fuzz/FuzzLists.h"
#include "platform/ui/WindowSystem.h"

namespace {

namespace ui = platform::ui;
using namespace calvex;

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// A drive of its own, a hidden window with two line lists, and a capture
// that answers every message; made once per process.
struct World {
  fuzzing::FuzzDrive drive{"program-edit"};
  ui::WindowSystem system;
  ui::ScopedWindowSystem scope{system};
  ScopedMessageCapture capture;
  fuzzing::FuzzLists lists{2};
  ui::WindowHandle edited = lists.List(0);
  ui::WindowHandle read_back = lists.List(1);
};

World& TheWorld() {
  static World world;
  return world;
}

// Lines the step dialogs build.
constexpr std::array<std::string_view, 5> kStepLines = {"TEMP 95.0, 120;INC 0.5;BEEP;",
                                                        "GRAD 55, 65, 30;EXT 2;", "GOTO 1, 29;",
                                                        "LIDSTEP CLOSE;", "RAMP 1.5, 60.0;BEEP"};

// One edit as the editor makes it: a step added after line `where`, the
// step at `where` deleted, or the line at `where` replaced by its dialog's
// answer; refused where the editor refuses it.
void Edit(std::vector<std::string>& lines, std::uint8_t what, std::uint8_t where) {
  if (lines.empty()) {
    return;
  }
  const int i = where % static_cast<int>(lines.size());
  const auto at = lines.begin() + i;
  const std::string step(kStepLines[(what / 3) % kStepLines.size()]);
  switch (what % 3) {
    case 0:
      if (AddRefusal(i, lines.size()) == nullptr) {
        lines.insert(at + 1, step);
      }
      break;
    case 1:
      if (DeleteRefusal(i, lines.size()) == nullptr) {
        lines.erase(at);
      }
      break;
    default:
      // Every line but METHOD, LID and END has a dialog that answers with
      // a whole new line.
      if (DeleteRefusal(i, lines.size()) == nullptr) {
        *at = step;
      }
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& world = TheWorld();
  if (size == 0 || size > 20000) {
    return 0;
  }
  const std::size_t edits = data[0] % 8;
  if (size < 1 + 2 * edits) {
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + 1 + 2 * edits,
                              size - 1 - 2 * edits);
  LoadProgramText(text, world.edited);
  std::vector<std::string> lines = ProgramLines(world.edited);
  for (std::size_t e = 0; e < edits; ++e) {
    Edit(lines, data[1 + 2 * e], data[2 + 2 * e]);
  }
  FillLineList(world.edited, lines);
  Check(ProgramLines(world.edited) == lines);
  if (lines.empty()) {
    return 0;  // nothing the editor would show, nothing to save
  }
  const std::string saved = ProgramTextOfList(world.edited);
  Check(WriteTextToFile("C:\\EDITED.PRG", saved) == 1);
  const int loaded = LoadProgramFile("C:\\EDITED.PRG", world.read_back);
  if (saved.size() < static_cast<std::size_t>(kProgramFileTooSmall)) {
    Check(loaded == kProgramTooSmall);
    return 0;
  }
  Check(loaded == kProgramOk);
  Check(ProgramLines(world.read_back) == lines);
  return 0;
}
