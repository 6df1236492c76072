// Times what happens each time a program is opened in the editor or chosen
// in the file dialog's preview: its file is loaded into the line list and
// the readable display is rebuilt from it. The program has 100 steps (holds
// with and without options, gradients, loops, lid moves). The baseline reads
// the same file into memory with fopen and fread. Each figure is the best of
// several passes; the ratio is load-and-render time over read time. Prints
// one JSON object.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BestSeconds.h"
#include "frontend/programs/ProgramDisplay.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/shell/MessageFunctions.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"

namespace {

namespace ui = platform::ui;

constexpr int kSteps = 100;
constexpr int kPasses = 200;
constexpr int kRepeats = 7;

// Keeps the compiler from dropping work whose results are never read.
void Touch(const void* p) {
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

std::string HundredStepProgram() {
  std::string text =
      "METHOD BLOCK\r\nLID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;\r\n";
  for (int step = 1; step < kSteps; ++step) {
    char line[96];
    switch (step % 5) {
      case 0:
        std::snprintf(line, sizeof line, "TEMP %d.5, %d;INC -0.5;RATE 1.5;EXT 2;BEEP;\r\n",
                      50 + step % 40, 30 + step);
        break;
      case 1:
        std::snprintf(line, sizeof line, "GRAD %d, %d, %d;EXT -3;\r\n", 40 + step % 40,
                      50 + step % 40, 60 + step);
        break;
      case 2:
        std::snprintf(line, sizeof line, "GOTO %d, %d;\r\n", step - 1, step);
        break;
      case 3:
        std::snprintf(line, sizeof line, "LIDSTEP %s;\r\n", step % 2 == 0 ? "OPEN" : "CLOSE");
        break;
      default:
        std::snprintf(line, sizeof line, "TEMP %d.0, %d;\r\n", 4 + step % 90, step * 37);
        break;
    }
    text += line;
  }
  return text + "END\r\n";
}

}  // namespace

int main() {
  char pattern[] = "/tmp/calvex-programs-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  ::setenv("CALVEX_DRIVE", pattern, 1);
  const std::string text = HundredStepProgram();
  const std::string host = platform::paths::HostPath("C:\\BENCH.PRG");
  if (calvex::ReplaceProgramFile("C:\\BENCH.PRG", text) != calvex::kProgramOk) {
    std::fprintf(stderr, "cannot write %s\n", host.c_str());
    return 1;
  }

  ui::WindowSystem system;
  ui::ScopedWindowSystem scope(system);
  calvex::ScopedMessageCapture capture;
  system.RegisterClass("BENCH", [](const ui::Message& m) { return ui::System().DefaultProc(m); });
  ui::WindowParams params;
  params.class_name = "BENCH";
  params.style = 0;
  const ui::WindowHandle window = system.CreateWindow(params);
  const ui::WindowHandle lines =
      system.CreateControl(window, ui::ControlKind::kListBox, "", 1, {0, 0, 100, 100}, 0);
  const ui::WindowHandle display =
      system.CreateControl(window, ui::ControlKind::kListBox, "", 2, {0, 0, 100, 100}, 0);

  bool ok = true;
  const double load_render_s = bench::BestSeconds(kPasses, kRepeats, [&] {
    ok = ok && calvex::LoadProgramFile("C:\\BENCH.PRG", lines) == calvex::kProgramOk;
    calvex::RebuildProgramDisplay(lines, display);
  });
  const std::int32_t line_count = system.ItemCount(lines);
  const std::int32_t display_count = system.ItemCount(display);

  std::string buffer(64 * 1024, '\0');
  std::size_t read_bytes = 0;
  const double fread_s = bench::BestSeconds(kPasses, kRepeats, [&] {
    std::FILE* file = std::fopen(host.c_str(), "rb");
    if (file == nullptr) {
      ok = false;
      return;
    }
    read_bytes = std::fread(buffer.data(), 1, buffer.size(), file);
    std::fclose(file);
    Touch(buffer.data());
  });

  std::error_code error;
  std::filesystem::remove_all(pattern, error);
  ok = ok && line_count == kSteps + 2 && read_bytes == text.size() && capture.Messages().empty();
  if (!ok) {
    std::fprintf(stderr, "the program did not load and show as built (%d lines, %zu bytes)\n",
                 line_count, read_bytes);
    return 1;
  }
  std::printf(
      "{\"benchmark\": \"programs\", \"steps\": %d, \"file_bytes\": %zu, \"display_lines\": %d, "
      "\"load_and_render_us\": %.1f, \"fread_us\": %.1f, \"ratio\": %.1f}\n",
      kSteps, text.size(), display_count, load_render_s * 1e6, fread_s * 1e6,
      load_render_s / fread_s);
  return 0;
}
