#include "frontend/shell/Folders.h"

namespace calvex {

namespace {

struct FolderSet {
  std::string program_root;
  std::string program_pattern;
  std::string data;
  std::string error_texts;
};

const FolderSet& InstrumentFolders() {
  static const FolderSet folders{"C:\\MAIN", "C:\\MAIN\\*.PRG", "C:\\DATFILES",
                                 "C:\\DATFILES\\Errors"};
  return folders;
}

const FolderSet& DesktopFolders() {
  static const FolderSet folders{"C:\\KQR\\MAIN", "C:\\KQR\\MAIN\\*.PRG", "C:\\KQR\\DATFILES",
                                 "C:\\KQR\\DATFILES\\Errors"};
  return folders;
}

// Chosen at start-up on the GUI thread, before any other thread reads them.
struct FolderState {
  const FolderSet* folders = &InstrumentFolders();
  std::string config_path;
};

FolderState& State() {
  static FolderState state;
  return state;
}

}  // namespace

const std::string& ProgramRootFolder() {
  return State().folders->program_root;
}
const std::string& ProgramSearchPattern() {
  return State().folders->program_pattern;
}
const std::string& DataFolder() {
  return State().folders->data;
}
const std::string& ErrorTextFolder() {
  return State().folders->error_texts;
}

void ChooseFolders(const Settings& settings) {
  const bool instrument = settings.UsingDeskTopPC == 0 || settings.UseDebugPaths != 0;
  State().folders = instrument ? &InstrumentFolders() : &DesktopFolders();
  if (instrument && settings.UseDebugPaths == 0) {
    State().config_path = "c:\\TRSACODE\\calvex.ini";
  }
}

const std::string& ConfigFilePath() {
  return State().config_path;
}

void SetConfigFilePath(std::string_view drive_path) {
  State().config_path = drive_path;
}

}  // namespace calvex
