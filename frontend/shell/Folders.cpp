/*
 * Holds two fixed folder sets, one for the instrument and one for a desktop PC, and a process-wide
 * state naming the set in force and the configuration file path. ChooseFolders points the state at
 * a set, the accessors read from it, MakeFolders creates its folders through platform::paths, and
 * ResetFolders restores the start-up state.
 */
#include "frontend/shell/Folders.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "frontend/shell/MessageFunctions.h"
#include "platform/paths/DrivePaths.h"

namespace calvex {

namespace {

struct FolderSet {
  std::string program_root;
  std::string program_pattern;
  std::string data;
  std::string error_texts;
};

// A function-local static, built on first use and then shared by every caller.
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
  // The default is the instrument set, so the accessors give valid paths before ChooseFolders
  // runs.
  const FolderSet* folders = &InstrumentFolders();
  std::string config_path;
};

FolderState& State() {
  static FolderState state;
  return state;
}

// Turns an errno value from MakeDirectory into the reason shown; codes not listed fall back to
// strerror.
std::string MakeFailureReason(int error) {
  switch (error) {
    case ENOTDIR:
      return "a file of that name is in the way";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOENT:
      return "the folder for drive C: does not exist";
    default:
      return std::strerror(error);
  }
}

// True only for a path strictly inside parent: "C:\DATFILES\Errors" is inside "C:\DATFILES", but
// "C:\DATFILES2" is not, because a backslash must follow the prefix.
bool Inside(const std::string& folder, const std::string& parent) {
  return folder.size() > parent.size() && folder.compare(0, parent.size(), parent) == 0 &&
         folder[parent.size()] == '\\';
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
  // Non-zero UseDebugPaths forces the instrument set even on a desktop PC.
  const bool instrument = settings.UsingDeskTopPC == 0 || settings.UseDebugPaths != 0;
  State().folders = instrument ? &InstrumentFolders() : &DesktopFolders();
  // In every other case the config path is left as it was, not cleared.
  if (instrument && settings.UseDebugPaths == 0) {
    State().config_path = "c:\\TRSACODE\\calvex.ini";
  }
}

int MakeFolders() {
  const FolderSet& folders = *State().folders;
  std::vector<std::string> failed;
  // The order matters: the error text folder lies inside the data folder and comes after it, so a
  // failed data folder causes it to be skipped rather than reported twice.
  for (const std::string* folder : {&folders.program_root, &folders.data, &folders.error_texts}) {
    bool under_failed = false;
    for (const std::string& parent : failed) {
      under_failed = under_failed || Inside(*folder, parent);
    }
    if (under_failed) {
      continue;  // its parent has been reported already
    }
    if (const int error = platform::paths::MakeDirectory(*folder); error != 0) {
      failed.push_back(*folder);
      CaptionMessage("  ", "Cannot make the folder " + *folder + " (" +
                               platform::paths::HostPath(*folder) +
                               "): " + MakeFailureReason(error) + ".");
    }
  }
  // 9999 when at least one folder was reported or skipped under a failed one.
  return failed.empty() ? 0 : 9999;
}

const std::string& ConfigFilePath() {
  return State().config_path;
}

void SetConfigFilePath(std::string_view drive_path) {
  State().config_path = drive_path;
}

void ResetFolders() {
  // Assigning a fresh FolderState restores the default instrument set and clears the config path
  // together.
  State() = FolderState{};
}

}  // namespace calvex
