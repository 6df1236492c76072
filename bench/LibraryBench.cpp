// Times the program library with a folder of 500 programs:
//  - listing the folder's programs as the file dialogs do (the "*.PRG"
//    pattern matched without regard to case, each name checked to be a
//    regular file, sorted), against a plain opendir/readdir of the same
//    folder as the baseline;
//  - the open dialog from its start to its lists filled (the folders and
//    the 500 programs) and closed again, whose goal is under 50 ms.
// Each figure is the best of several passes. Prints one JSON object.

#include <dirent.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BestSeconds.h"
#include "frontend/library/FileDialogs.h"
#include "frontend/library/ProgramLibrary.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"

namespace {

namespace ui = platform::ui;

constexpr int kPrograms = 500;
constexpr int kListPasses = 20;
constexpr int kDialogPasses = 5;
constexpr int kRepeats = 7;
constexpr double kDialogGoalMs = 50.0;

constexpr char kProgramText[] =
    "METHOD BLOCK\r\nLID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;\r\n"
    "TEMP 95.0, 120;\r\nTEMP 60.0, 30;\r\nGOTO 1, 29;\r\nTEMP 4.0, 0;\r\nEND\r\n";

// The baseline: every name of the directory, read with readdir.
std::size_t ReadDirectory(const std::string& host_folder, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(host_folder.c_str());
  if (dir == nullptr) {
    return 0;
  }
  while (const dirent* entry = ::readdir(dir)) {
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names.size();
}

}  // namespace

int main() {
  char pattern[] = "/tmp/calvex-library-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  ::setenv("CALVEX_DRIVE", pattern, 1);
  calvex::ResetSettings();
  calvex::ChooseFolders(calvex::TheSettings());
  const std::string root = calvex::ProgramRootFolder();
  std::filesystem::create_directories(platform::paths::HostPath(root));
  for (const char* folder : {"PCR", "ARCHIVE", "SERVICE"}) {
    std::filesystem::create_directories(platform::paths::HostPath(root + "\\" + folder));
  }
  bool ok = true;
  for (int i = 0; i < kPrograms && ok; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%05d.PRG", (i * 7919) % 100000);
    ok = calvex::ReplaceProgramFile(root + "\\" + name, kProgramText) == calvex::kProgramOk;
  }
  platform::paths::SetCurrentDirectory(root);

  std::size_t listed = 0;
  const double list_s = bench::BestSeconds(kListPasses, kRepeats,
                                           [&] { listed = calvex::ListProgramFiles(root).size(); });
  const std::string host_root = platform::paths::HostPath(root);
  std::vector<std::string> names;
  std::size_t read_names = 0;
  const double readdir_s = bench::BestSeconds(
      kListPasses, kRepeats, [&] { read_names = ReadDirectory(host_root, names); });

  // The dialog runs modally on this thread; a quit posted before it opens
  // ends its loop as soon as it has filled its lists.
  ui::WindowSystem system;
  ui::ScopedWindowSystem scope(system);
  calvex::ScopedMessageCapture capture;
  system.RegisterClass("BENCH", [](const ui::Message& m) { return ui::System().DefaultProc(m); });
  ui::WindowParams params;
  params.class_name = "BENCH";
  params.style = 0;
  params.rect = {0, 0, 640, 480};
  const ui::WindowHandle owner = system.CreateWindow(params);
  int opened = 0;
  const double dialog_s = bench::BestSeconds(kDialogPasses, kRepeats, [&] {
    calvex::ProgramChoice choice;
    system.PostQuit(0);
    opened += calvex::OpenProgramDialog(owner, choice);
    ui::Message quit;
    while (system.Get(quit)) {
    }
  });

  std::error_code error;
  std::filesystem::remove_all(pattern, error);
  // readdir also lists "." and "..".
  ok = ok && listed == static_cast<std::size_t>(kPrograms) &&
       read_names == static_cast<std::size_t>(kPrograms) + 3 + 2 && opened == 0 &&
       capture.Messages().empty();
  if (!ok) {
    std::fprintf(stderr, "the folder did not list as built (%zu programs, %zu names)\n", listed,
                 read_names);
    return 1;
  }
  const double dialog_ms = dialog_s * 1e3;
  std::printf(
      "{\"benchmark\": \"library\", \"programs\": %d, \"list_programs_us\": %.1f, "
      "\"readdir_us\": %.1f, \"ratio\": %.1f, \"open_dialog_fill_ms\": %.2f, "
      "\"open_dialog_goal_ms\": %.0f, \"within_goal\": %s}\n",
      kPrograms, list_s * 1e6, readdir_s * 1e6, list_s / readdir_s, dialog_ms, kDialogGoalMs,
      dialog_ms < kDialogGoalMs ? "true" : "false");
  return 0;
}
