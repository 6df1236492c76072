// Feeds arbitrary text to the program library's path and name rules, as a
// folder path from a block file or the current directory would reach them:
// whatever the text, a folder that the rules accept must name a directory
// directly below the program root, and every path built from an accepted
// name must stay inside it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontend/library/ProgramLibrary.h"
#include "frontend/shell/Folders.h"

namespace {

using namespace calvex;

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// A path built from a name must be the folder plus one safe component.
void RequireOneBelow(const std::string& path, const std::string& folder) {
  if (path.empty()) {
    return;
  }
  Require(path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '\\');
  Require(IsSafeLibraryName(std::string_view(path).substr(folder.size() + 1)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string& root = ProgramRootFolder();

  std::string folder = "unset";
  const int result = FolderOfPath(text, folder);
  if (result == kFolderOfPathOk) {
    Require(folder.empty() || IsSafeLibraryName(folder));
    Require(text.size() <= kLibraryPathChars);
    if (!folder.empty()) {
      RequireOneBelow(LibraryFolderPath(folder), root);
      RequireOneBelow(PasswordFilePath(folder), root);
    }
  } else {
    Require(folder.empty());
  }

  // The text as a name, and as a folder list entry.
  if (IsValidFolderName(text)) {
    Require(IsSafeLibraryName(text) && text.size() <= kLibraryNameChars);
  }
  if (!text.empty()) {
    RequireOneBelow(LibraryFolderPath(text), root);
  }
  RequireOneBelow(PasswordFilePath(text), root);
  RequireOneBelow(LibraryFilePath(root, text), root);
  std::string entry_folder;
  if (ParseFolderListEntry(text, entry_folder) == FolderEntryKind::kSubFolder) {
    RequireOneBelow(LibraryFolderPath(entry_folder), root);
  }
  return 0;
}
