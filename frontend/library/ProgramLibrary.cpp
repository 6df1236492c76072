/*
 * Maps the program library onto the drive: a root folder with one level of sub-folders holding
 * program files, and for each sub-folder an optional password file beside it in the root. Name
 * checks built on IsSafeLibraryName guard the paths made from folder and file names, so a name
 * cannot carry separators, a colon or control characters. Drive paths use backslashes and go
 * through platform::paths::HostPath before any POSIX or filesystem call. The password override
 * flag and the free-space probe are process-wide statics that ResetLibraryFloor puts back to off
 * and empty.
 */
#include "frontend/library/ProgramLibrary.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "frontend/library/FolderDialogs.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockTable.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;
namespace fs = std::filesystem;

namespace {

// A password file longer than this is no password file of ours.
constexpr long kPasswordFileLimit = 256;

// ASCII-only upper-casing that ignores the locale; other bytes, including non-ASCII ones, compare
// unchanged.
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

// Case-insensitive strict weak order for sorting names: "abc" sorts before "ABD", and "Abc" and
// "abc" are equivalent.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Upper(x) < Upper(y); });
}

// The components of a drive path, "/" and "\" both separating; empty
// components (doubled or trailing separators) are dropped.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs while start <= size so the last component, which has no separator after it, is still
  // taken: for "C:\A\B" the final search gives npos, clamped to size, yielding "B", and start
  // becomes size + 1; "\\A//" gives only "A".
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
    if (end > start) {
      parts.push_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

// lstat, not stat, so a symbolic link to a directory does not count as a directory.
bool IsDirectoryEntry(const std::string& host) {
  struct stat info {};
  return ::lstat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularEntry(const std::string& host) {
  struct stat info {};
  return ::lstat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const std::string& host) {
  struct stat info {};
  return ::lstat(host.c_str(), &info) == 0;
}

// f_bavail blocks free to unprivileged users times the fragment size f_frsize gives bytes; nullopt
// when statvfs fails.
std::optional<std::uint64_t> StatvfsFreeSpace(const std::string& host_path) {
  struct statvfs info {};
  if (::statvfs(host_path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

// Empty unless set, in which case HasFreeSpaceFor falls back to statvfs.
FreeSpaceProbe& Probe() {
  static FreeSpaceProbe probe;
  return probe;
}

bool& OverrideFlag() {
  static bool on = false;
  return on;
}

}  // namespace

// ---- Names ----

bool IsSafeLibraryName(std::string_view name) {
  // Rejects empty, "." and "..", so a name can never mean the folder itself or its parent, and any
  // separator, colon or control byte; dots inside a name are allowed here.
  if (name.empty() || name == "." || name == "..") {
    return false;
  }
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '\\' || c == '/' || c == ':' || u < 0x20 || u == 0x7F;
  });
}

// Folder names also have a length limit, may contain no dot at all (so "A.B" fails though it is a
// safe name), and may not equal the main folder's name in any case.
bool IsValidFolderName(std::string_view name) {
  return IsSafeLibraryName(name) && name.size() <= kLibraryNameChars &&
         name.find('.') == std::string_view::npos && !EqualIgnoringCase(name, kMainFolderName);
}

// The checks run in a fixed order, so a name that is both dotted and too long reports
// kProgramNameHasDot.
int ProgramNameCheck(std::string_view name) {
  if (name.empty()) {
    return kProgramNameEmpty;
  }
  if (name.find('.') != std::string_view::npos) {
    return kProgramNameHasDot;
  }
  if (!IsSafeLibraryName(name)) {
    return kProgramNameUnsafe;
  }
  if (name.size() > kLibraryNameChars) {
    return kProgramNameTooLong;
  }
  return kProgramNameOk;
}

// Appends the extension without checking the name, so the result is only as valid as the name
// passed in.
std::string ProgramFileName(std::string_view program_name) {
  return std::string(program_name) + std::string(kProgramExtension);
}

// An empty name means the root itself; an unsafe name gives an empty string, which LibraryFilePath
// and ListProgramFiles treat as no folder.
std::string LibraryFolderPath(std::string_view folder_name) {
  if (folder_name.empty()) {
    return ProgramRootFolder();
  }
  if (!IsSafeLibraryName(folder_name)) {
    return {};
  }
  return ProgramRootFolder() + "\\" + std::string(folder_name);
}

std::string LibraryFilePath(std::string_view folder_path, std::string_view file_name) {
  if (folder_path.empty() || !IsSafeLibraryName(file_name)) {
    return {};
  }
  std::string path(folder_path);
  // path is non-empty here, so back() is valid; a separator is added only when missing, so "X\"
  // and "X" both give "X\f".
  if (path.back() != '\\' && path.back() != '/') {
    path += '\\';
  }
  return path + std::string(file_name);
}

// Empty paths never match, not even each other; case and repeated or trailing separators are
// ignored, so "C:\Progs\" equals "c:/progs".
bool SameFolderPath(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> left = Components(a);
  const std::vector<std::string_view> right = Components(b);
  if (left.empty() || left.size() != right.size()) {
    return false;
  }
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (!EqualIgnoringCase(left[i], right[i])) {
      return false;
    }
  }
  return true;
}

int FolderOfPath(std::string_view folder_path, std::string& folder_name) {
  folder_name.clear();
  // The result is the first component below the root, or empty when the path is the root itself;
  // deeper components are only checked for safety. With root C:\P, path C:\P\Demo\X gives "Demo"
  // and C:\Q gives kFolderOfPathOutside.
  if (folder_path.size() > kLibraryPathChars) {
    return kFolderOfPathTooLong;
  }
  const std::vector<std::string_view> root = Components(ProgramRootFolder());
  const std::vector<std::string_view> path = Components(folder_path);
  if (path.size() < root.size()) {
    return kFolderOfPathOutside;
  }
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (!EqualIgnoringCase(root[i], path[i])) {
      return kFolderOfPathOutside;
    }
  }
  for (std::size_t i = root.size(); i < path.size(); ++i) {
    if (!IsSafeLibraryName(path[i])) {
      return kFolderOfPathUnsafe;
    }
  }
  if (path.size() > root.size()) {
    folder_name = std::string(path[root.size()]);
  }
  return kFolderOfPathOk;
}

std::string CurrentFolderPath() {
  return platform::paths::CurrentDirectory();
}

std::optional<std::string> CurrentLibraryFolder() {
  std::string name;
  // nullopt when the current directory is outside the library, too long or has an unsafe
  // component; at the root itself the root path is returned.
  if (FolderOfPath(CurrentFolderPath(), name) != kFolderOfPathOk) {
    return std::nullopt;
  }
  std::string path = LibraryFolderPath(name);
  if (path.empty()) {
    return std::nullopt;
  }
  return path;
}

std::vector<std::string> ListSubFolders() {
  std::vector<std::string> names;
  std::error_code error;
  // Any error opening or advancing the iterator ends the listing, so a missing root gives an empty
  // list.
  fs::directory_iterator it(platform::paths::HostPath(ProgramRootFolder()), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    // Links are left out: a folder of the library is a real directory in it.
    if (IsSafeLibraryName(name) && IsDirectoryEntry(it->path().string())) {
      names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

std::vector<std::string> ListProgramFiles(std::string_view folder_path) {
  std::vector<std::string> names;
  if (folder_path.empty()) {
    return names;
  }
  // The pattern goes through LibraryFilePath like a file name, so it must pass IsSafeLibraryName
  // or the pattern becomes empty; ListDirectory does the matching.
  const std::string pattern = LibraryFilePath(folder_path, kProgramPattern);
  for (std::string& name : platform::paths::ListDirectory(pattern)) {
    const std::string path = LibraryFilePath(folder_path, name);
    // Only regular files count; links and directories that match the pattern are dropped.
    if (!path.empty() && IsRegularEntry(platform::paths::HostPath(path))) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

std::string FolderListEntry(std::string_view folder_name) {
  if (folder_name.empty()) {
    return std::string(kMainFolderEntry);
  }
  return "[" + std::string(folder_name) + "]";
}

FolderEntryKind ParseFolderListEntry(std::string_view entry, std::string& folder_name) {
  folder_name.clear();
  // The fixed entries are tested before the bracket form; "[]" is shorter than three characters
  // and gives kNone.
  if (entry == kMainFolderEntry) {
    return FolderEntryKind::kMain;
  }
  if (entry == kParentFolderEntry) {
    return FolderEntryKind::kParent;
  }
  if (entry == kCurrentFolderEntry) {
    return FolderEntryKind::kCurrent;
  }
  if (entry.size() < 3 || entry.front() != '[' || entry.back() != ']') {
    return FolderEntryKind::kNone;
  }
  const std::string_view name = entry.substr(1, entry.size() - 2);
  if (!IsSafeLibraryName(name)) {
    return FolderEntryKind::kNone;
  }
  folder_name = std::string(name);
  return FolderEntryKind::kSubFolder;
}

// ---- Password files ----

std::string PasswordFilePath(std::string_view folder_name) {
  if (!IsSafeLibraryName(folder_name)) {
    return {};
  }
  return ProgramRootFolder() + "\\" + std::string(folder_name) + std::string(kPasswordExtension);
}

int ReadFolderPassword(std::string_view folder_name, std::string& password) {
  password.clear();
  // An empty folder name is the root, which has no password file.
  if (folder_name.empty()) {
    return kNoPasswordFile;
  }
  const std::string path = PasswordFilePath(folder_name);
  if (path.empty()) {
    return kPasswordFileError;
  }
  if (!Exists(platform::paths::HostPath(path))) {
    return kNoPasswordFile;
  }
  long size = 0;
  // The file's whole content, read up to kPasswordFileLimit, is the password; on a read error it
  // is cleared so a partial password is never returned.
  if (ReadProgramFile(path, kPasswordFileLimit, password, size) != kProgramOk) {
    password.clear();
    return kPasswordFileError;
  }
  return kPasswordRead;
}

int WriteFolderPassword(std::string_view folder_name, std::string_view password) {
  const std::string path = PasswordFilePath(folder_name);
  // Gives 9999 for an empty or unsafe folder name, 0 on success and 1 when writing fails; an empty
  // password deletes the file instead of writing it.
  if (folder_name.empty() || path.empty()) {
    return 9999;
  }
  if (password.empty()) {
    return DeleteFolderPassword(folder_name);
  }
  return ReplaceProgramFile(path, password) == kProgramOk ? 0 : 1;
}

int DeleteFolderPassword(std::string_view folder_name) {
  const std::string path = PasswordFilePath(folder_name);
  if (folder_name.empty() || path.empty()) {
    return 9999;
  }
  const std::string host = platform::paths::HostPath(path);
  // A password file that is already gone counts as deleted.
  if (::unlink(host.c_str()) == 0 || errno == ENOENT) {
    return 0;
  }
  return 1;
}

void SetFolderPasswordOverride(bool on) {
  OverrideFlag() = on;
}

bool FolderPasswordOverride() {
  return OverrideFlag();
}

// Returns 1 to let the move go ahead for the root or when no password file exists, otherwise the
// password dialog's result; 0 after a bad name or an unreadable password file.
int CheckFolderNamePassword(ui::WindowHandle owner, std::string_view folder_name, FolderSide side) {
  if (folder_name.empty()) {
    return 1;
  }
  if (!IsSafeLibraryName(folder_name)) {
    PlainMessage("Path Error");
    return 0;
  }
  std::string password;
  switch (ReadFolderPassword(folder_name, password)) {
    case kNoPasswordFile:
      return 1;
    case kPasswordRead:
      return FolderPasswordDialog(owner, password, side, folder_name);
    default:
      PlainMessage("Password File Error!!");
      return 0;
  }
}

int CheckFolderPassword(ui::WindowHandle owner, std::string_view folder_path, FolderSide side) {
  std::string folder;
  switch (FolderOfPath(folder_path, folder)) {
    case kFolderOfPathOk:
      return CheckFolderNamePassword(owner, folder, side);
    // Paths outside the library have no password and pass.
    case kFolderOfPathOutside:
      return 1;
    default:
      PlainMessage("Path Error");
      return 0;
  }
}

int AskCurrentFolderPassword(ui::WindowHandle owner) {
  return CheckFolderPassword(owner, CurrentFolderPath(), FolderSide::kToFolder);
}

// ---- Programs in use ----

bool ProgramInUse(std::string_view folder_path, std::string_view file_name) {
  if (file_name.empty()) {
    return false;
  }
  // A block counts only while present and active, running or paused; program names compare
  // ignoring case and folders through SameFolderPath, so separator spelling does not matter.
  constexpr std::uint32_t kRunningOrPaused = kBsrActive | kBsrProgramRunning | kBsrPaused;
  // Blocks are numbered from 1 to kMaxBlocks inclusive.
  for (int n = 1; n <= kMaxBlocks; ++n) {
    const BlockInfo& info = Block(n);
    if (info.Present != 0 && (StatusRegister(n) & kRunningOrPaused) != 0 &&
        EqualIgnoringCase(FieldView(info.ProgramName), file_name) &&
        SameFolderPath(FieldView(info.FolderPath), folder_path)) {
      return true;
    }
  }
  return false;
}

// ---- Folder operations ----

int CreateLibraryFolder(std::string_view parent_path, std::string_view name) {
  if (name.empty()) {
    return kFolderBadName;
  }
  // Only the root may get sub-folders, which keeps the library one level deep.
  if (!SameFolderPath(parent_path, ProgramRootFolder())) {
    PlainMessage("Only one Sub-Folder Allowed");
    return kFolderNotInRoot;
  }
  if (EqualIgnoringCase(name, kMainFolderName)) {
    PlainMessage("Cannot Create Duplicate Folders");
    return kFolderDuplicate;
  }
  if (!IsValidFolderName(name)) {
    PlainMessage("Unable to Create Folder");
    return kFolderCreateFailed;
  }
  const std::string host = platform::paths::HostPath(LibraryFolderPath(name));
  // The early check gives the duplicate message in the common case; EEXIST from mkdir covers a
  // folder that appears between the check and the call.
  if (Exists(host)) {
    PlainMessage("Cannot Create Duplicate Folders");
    return kFolderDuplicate;
  }
  if (::mkdir(host.c_str(), 0777) != 0) {
    const int error = errno;
    if (error == EEXIST) {
      PlainMessage("Cannot Create Duplicate Folders");
      return kFolderDuplicate;
    }
    if (error == ENOENT || error == ENOTDIR) {
      PlainMessage("Path Not Found");
      return kFolderPathNotFound;
    }
    PlainMessage("Unable to Create Folder");
    return kFolderCreateFailed;
  }
  return kFolderDone;
}

int DeleteLibraryFolder(std::string_view name) {
  const std::string folder_path = name.empty() ? std::string() : LibraryFolderPath(name);
  if (folder_path.empty()) {
    PlainMessage("Unable to Delete Folder");
    return kFolderDeleteFailed;
  }
  // The process may not stand in the folder it removes.
  std::string current_folder;
  if (FolderOfPath(CurrentFolderPath(), current_folder) == kFolderOfPathOk &&
      EqualIgnoringCase(current_folder, name)) {
    platform::paths::SetCurrentDirectory(ProgramRootFolder());
  }
  const std::string host = platform::paths::HostPath(folder_path);
  if (!IsDirectoryEntry(host)) {
    PlainMessage("Unable to Delete Folder");
    return kFolderDeleteFailed;
  }
  if (::rmdir(host.c_str()) != 0) {
    const int error = errno;
    if (error == ENOTEMPTY || error == EEXIST) {
      PlainMessage("Unable to Delete Folder. May not be Empty.");
      return kFolderNotEmpty;
    }
    PlainMessage("Unable to Delete Folder");
    return kFolderDeleteFailed;
  }
  // The password file is removed only once the folder is gone, so a failed delete leaves the
  // folder's password in place.
  DeleteFolderPassword(name);
  return kFolderDone;
}

// ---- Free space ----

bool HasFreeSpaceFor(std::string_view drive_path, std::uint64_t bytes) {
  // The nearest folder of the path that exists: the file to be written
  // usually does not yet.
  fs::path host(platform::paths::HostPath(drive_path));
  std::error_code error;
  // Walks up the parents until one exists, stopping at the filesystem root (whose parent_path is
  // itself) or an empty path; /lib/P/new.prg becomes /lib/P while the file is absent.
  while (!host.empty() && !fs::exists(host, error) && host != host.parent_path()) {
    host = host.parent_path();
  }
  const FreeSpaceProbe& probe = Probe();
  const std::optional<std::uint64_t> free =
      probe ? probe(host.string()) : StatvfsFreeSpace(host.string());
  // When the free space cannot be found out, the write is not blocked.
  if (!free) {
    return true;
  }
  // The margin is compared first so the subtraction cannot wrap: if the margin were 1000 and 900
  // bytes were free, the result would be false rather than a huge unsigned difference.
  return *free >= kFreeSpaceMargin && *free - kFreeSpaceMargin >= bytes;
}

void SetFreeSpaceProbe(FreeSpaceProbe probe) {
  Probe() = std::move(probe);
}

// ---- Files ----

int WriteTextToFile(const std::string& path, std::string_view text) {
  if (path.empty()) {
    PlainMessage("FileName = Null");
    return 0;
  }
  if (text.empty()) {
    PlainMessage("lpstrBuffer = Null");
  }
  ui::WindowSystem& ws = ui::System();
  // The wait cursor is shown only around the write itself.
  ws.SetWaitCursor(true);
  const int result = ReplaceProgramFile(path, text) == kProgramOk ? 1 : 0;
  ws.SetWaitCursor(false);
  return result;
}

std::optional<std::string> ReadWholeFile(const std::string& path, long limit) {
  std::string text;
  long size = 0;
  // The size out-parameter is discarded; any read result other than kProgramOk gives nullopt.
  if (ReadProgramFile(path, limit, text, size) != kProgramOk) {
    return std::nullopt;
  }
  return text;
}

int LoadFileIntoWindow(const std::string& path, ui::WindowHandle window) {
  // The file's text becomes the window's text; an allocation failure while reading or setting it
  // is reported through MemoryErrorMessage(20) and gives 0.
  try {
    std::string text;
    long size = 0;
    if (ReadProgramFile(path, kWindowFileLimit, text, size) != kProgramOk) {
      return 0;
    }
    return ui::System().SetCaption(window, text) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    MemoryErrorMessage(20);
    return 0;
  }
}

int SaveWindowText(ui::WindowHandle window, const std::string& path) {
  ui::WindowSystem& ws = ui::System();
  // Gives 0 for an empty path or a handle that is no longer a window; otherwise the window's text
  // replaces the file.
  if (path.empty() || !ws.IsWindow(window)) {
    return 0;
  }
  return ReplaceProgramFile(path, ws.Caption(window)) == kProgramOk ? 1 : 0;
}

int ListProgramFile(const std::string& path, ui::WindowHandle list) {
  return LoadProgramFile(path, list);
}

}  // namespace calvex
