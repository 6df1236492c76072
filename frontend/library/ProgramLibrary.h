#pragma once
// The program library: thermal programs ("*.PRG") kept in the program root
// folder (ProgramRootFolder(), shown as "[MAIN]") and in one level of
// sub-folders below it, some of them protected by a password kept in the
// file "<folder>.PWD" in the program root. These are the folder model, the
// name rules, the password files, the folder operations and the file
// functions that the library's dialogs, the editors and the frame use.
//
// Folders are named two ways: by their folder name ("" for the program
// root, "PCR1" for a sub-folder) and by their folder path, the drive path
// of the directory ("C:\MAIN", "C:\MAIN\PCR1"), as the current directory
// and BlockInfo::FolderPath hold it. A name that reaches a path, whatever
// its source (keypad, list entry, file listing, block table), is checked
// first: nothing here ever names a file outside the program root.
//
// Everything runs on the GUI thread. Results follow the front end's rule
// (0 success, small codes for failures, 9999 for empty or impossible
// input) except where a function says it returns 1 for done.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Types.h"

namespace calvex {

// ---- The folder model and the name rules ----

// Folder and program names typed on the keypad hold at most this many characters.
inline constexpr std::size_t kLibraryNameChars = 8;
// Passwords too.
inline constexpr std::size_t kFolderPasswordChars = 8;
// The program root's own name: no sub-folder may take it.
inline constexpr std::string_view kMainFolderName = "MAIN";
// How folders appear in the lists.
inline constexpr std::string_view kMainFolderEntry = "[MAIN]";
inline constexpr std::string_view kParentFolderEntry = "[..]";
inline constexpr std::string_view kCurrentFolderEntry = "*Current Folder ";
inline constexpr std::string_view kProgramExtension = ".PRG";
inline constexpr std::string_view kProgramPattern = "*.PRG";
inline constexpr std::string_view kPasswordExtension = ".PWD";
// A folder path longer than this is refused by the password check ("Path Error").
inline constexpr std::size_t kLibraryPathChars = 79;

// The characters the on-screen keypad leaves out (their keys hidden):
// for folder names and program names,
inline constexpr std::string_view kNameExcludedCharacters = "'.-~ ?,\"*+:\\";
// for passwords (the blank may be typed),
inline constexpr std::string_view kPasswordExcludedCharacters = "'.-~?,\"*+:\\";
// for the open dialog's name field (round brackets and underscore instead of the plus).
inline constexpr std::string_view kOpenNameExcludedCharacters = "'.-~ ?,\"*():\\_";

// One path component that stays where it is put: not empty, no "\" or "/",
// no ":" (drive letters), not "." or "..", no control characters. Says
// nothing about length or dots inside the name.
bool IsSafeLibraryName(std::string_view name);

// A name a new sub-folder may take: safe, 1 to 8 characters, no ".", and
// not "MAIN" in any case.
bool IsValidFolderName(std::string_view name);

// Program name rules (the name without ".PRG").
inline constexpr int kProgramNameOk = 0;
inline constexpr int kProgramNameEmpty = 1;
inline constexpr int kProgramNameHasDot = 2;   // "." is not allowed in a program name
inline constexpr int kProgramNameTooLong = 3;  // more than 8 characters
inline constexpr int kProgramNameUnsafe = 4;   // separators, ":" or control characters
int ProgramNameCheck(std::string_view name);

// The file name of a program name: name + ".PRG".
std::string ProgramFileName(std::string_view program_name);

// The drive path of a folder: the program root for "", else root + "\" +
// name. Empty when the name is not a safe name.
std::string LibraryFolderPath(std::string_view folder_name);

// The drive path of a file in a folder (folder_path + "\" + file_name).
// Empty when the file name is not a safe name or the folder path is empty.
std::string LibraryFilePath(std::string_view folder_path, std::string_view file_name);

// Whether two drive paths name the same folder: compared without regard to
// case, "/" taken as "\", trailing separators ignored.
bool SameFolderPath(std::string_view a, std::string_view b);

// The folder of a folder path: the component that follows the program root
// (after the second "\" of "C:\MAIN\PCR1", the third of "C:\KQR\MAIN\PCR1").
inline constexpr int kFolderOfPathOk = 0;       // folder_name set ("" for the root)
inline constexpr int kFolderOfPathTooLong = 1;  // more than 79 characters
inline constexpr int kFolderOfPathOutside = 2;  // not in the program library
inline constexpr int kFolderOfPathUnsafe = 3;   // ".", ".." or a bad component
int FolderOfPath(std::string_view folder_path, std::string& folder_name);

// The current program folder is the process's current directory.
std::string CurrentFolderPath();

// The folder of the library that the current directory is in: the program
// root or a sub-folder (as a canonical folder path), or nothing when the
// current directory is outside the library (as the start-up directory
// usually is).
std::optional<std::string> CurrentLibraryFolder();

// The sub-folders of the program root, sorted without regard to case
// (directories only; names that are not safe are left out).
std::vector<std::string> ListSubFolders();

// The program files ("*.PRG", any case) of a folder, sorted without regard
// to case; regular files only.
std::vector<std::string> ListProgramFiles(std::string_view folder_path);

// "[MAIN]" for "", else "[" + name + "]".
std::string FolderListEntry(std::string_view folder_name);

// What a folder list entry stands for.
enum class FolderEntryKind { kNone, kMain, kSubFolder, kParent, kCurrent };
// Decodes an entry; for kSubFolder folder_name receives the name (checked
// safe: an unsafe name gives kNone), for kMain it is "".
FolderEntryKind ParseFolderListEntry(std::string_view entry, std::string& folder_name);

// ---- Password files ----

// The drive path of a folder's password file: root + "\" + name + ".PWD";
// empty for the root or a name that is not safe.
std::string PasswordFilePath(std::string_view folder_name);

inline constexpr int kPasswordRead = 0;
inline constexpr int kNoPasswordFile = 1;     // the folder has no password
inline constexpr int kPasswordFileError = 2;  // there is one but it cannot be read
// Reads a folder's password (the file's whole content). The root never
// has one.
int ReadFolderPassword(std::string_view folder_name, std::string& password);

// Writes a folder's password file (replaced whole, never left half
// written). An empty password removes the protection: the file is deleted.
// 0 done, 1 failed, 9999 for the root or a name that is not safe.
int WriteFolderPassword(std::string_view folder_name, std::string_view password);

// Deletes a folder's password file. 0 when it is gone (or was never there),
// 1 when it could not be deleted, 9999 for the root or an unsafe name.
int DeleteFolderPassword(std::string_view folder_name);

// The service override of folder passwords (Utilities > Service > Folder
// Passwords): while it is on the change dialog does not ask for the old
// password. Process-wide, off at start.
void SetFolderPasswordOverride(bool on);
bool FolderPasswordOverride();

// Which folder a password is asked for: the side of a copy or move (the
// password dialog's label says "From Folder" or "To Folder"), or the folder
// itself when it is deleted (the label names it).
enum class FolderSide { kToFolder, kFromFolder, kTheFolder };

// The folder password check for the folder of a folder path: a folder
// without a password file passes; otherwise "FOLDER_PASSWORD" asks for it
// ("Password File Error!!" and refusal when the file cannot be read). A
// path over 79 characters or not safe shows "Path Error" and refuses; a
// path outside the library has no password and passes. Returns 1 when the
// operation may go on, 0 when refused.
int CheckFolderPassword(platform::ui::WindowHandle owner, std::string_view folder_path,
                        FolderSide side = FolderSide::kToFolder);

// The same for a folder named by its folder name ("" is the root: passes).
int CheckFolderNamePassword(platform::ui::WindowHandle owner, std::string_view folder_name,
                            FolderSide side = FolderSide::kToFolder);

// Before an editor saves into the current folder: 1 allowed, 0 refused.
int AskCurrentFolderPassword(platform::ui::WindowHandle owner);

// ---- Programs in use ----

// Whether some block that is running or paused has this program file
// (file name with ".PRG", compared without regard to case) as ProgramName
// in this folder (FolderPath).
bool ProgramInUse(std::string_view folder_path, std::string_view file_name);

// ---- Folder operations ----

inline constexpr int kFolderDone = 0;
inline constexpr int kFolderDuplicate = 1;     // "Cannot Create Duplicate Folders"
inline constexpr int kFolderPathNotFound = 2;  // "Path Not Found"
inline constexpr int kFolderCreateFailed = 3;  // "Unable to Create Folder"
inline constexpr int kFolderNotInRoot = 4;     // "Only one Sub-Folder Allowed"
inline constexpr int kFolderNotEmpty = 5;      // "Unable to Delete Folder. May not be Empty."
inline constexpr int kFolderDeleteFailed = 6;  // "Unable to Delete Folder"
inline constexpr int kFolderBadName = 9999;    // empty, "MAIN" is refused as a duplicate

// Creates sub-folder name in the folder parent_path, which must be the
// program root ("Only one Sub-Folder Allowed" otherwise). "MAIN" (any
// case) or an existing folder: "Cannot Create Duplicate Folders"; a
// missing program root: "Path Not Found"; a name that is not a valid
// folder name or any other failure: "Unable to Create Folder". Every
// failure is shown; returns one of the codes above (9999, silently, for an
// empty name).
int CreateLibraryFolder(std::string_view parent_path, std::string_view name);

// Removes sub-folder name and then its password file. When the folder is
// the current directory, the current directory steps up to the program
// root first. A folder that is not empty: "Unable to Delete Folder. May not
// be Empty."; any other failure (also the root or an unsafe name): "Unable
// to Delete Folder". Returns kFolderDone or the code shown.
int DeleteLibraryFolder(std::string_view name);

// ---- Free space ----

// Space kept free beside any file written (64 KiB).
inline constexpr std::uint64_t kFreeSpaceMargin = 64 * 1024;

// Whether the file system of a drive path (the nearest existing folder of
// it) has room for bytes more and the margin. When the free space cannot be
// found out the test passes: the write itself then reports any failure.
bool HasFreeSpaceFor(std::string_view drive_path, std::uint64_t bytes);

// Tests: replaces the statvfs query (host path -> free bytes available to
// the user, or nothing when unknown). An empty function restores it.
using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::string& host_path)>;
void SetFreeSpaceProbe(FreeSpaceProbe probe);

// ---- Files ----

// Writes text to the file at the drive path under the wait cursor: the
// text goes to a new file beside the old one, which is then renamed over
// it (the old file stays whole if that fails). An empty path shows
// "FileName = Null" and writes nothing; an empty text shows "lpstrBuffer =
// Null" and then writes the empty file. Returns 1 when every byte was
// written, 0 otherwise.
int WriteTextToFile(const std::string& path, std::string_view text);

// Reads a whole file (a drive path) of fewer than limit bytes. Nothing for
// a file that cannot be read or is too big.
inline constexpr long kReadWholeFileLimit = 4L * 1024 * 1024;
std::optional<std::string> ReadWholeFile(const std::string& path, long limit = kReadWholeFileLimit);

// A file of fewer than this many bytes may be loaded into a window.
inline constexpr long kWindowFileLimit = 32000;
// Makes the file's text the window's text. A larger file loads nothing;
// running out of memory shows memory error 20. Returns 1 done, 0 failed.
int LoadFileIntoWindow(const std::string& path, platform::ui::WindowHandle window);
// Replaces the file (created when it does not exist) by the window's whole
// text, the same way WriteTextToFile does, without its messages. Returns 1
// when every character was written, 0 otherwise.
int SaveWindowText(platform::ui::WindowHandle window, const std::string& path);

// The listing of a program file into a list box (cleared first): the first
// two lines as they are, each further non-empty line as "%d. %s" numbered
// from 1, at most 100 characters kept of each. A file that cannot be opened
// shows "File Open Error", one of 32000 bytes or more "File Too Big to
// Open"; one of fewer than 8 bytes puts "Illegal file format error 1" into
// the list, shows "Illegal File. This will be deleted" and is deleted.
// Returns 0 listed, 1 open error, 2 too big, 3 too small (deleted).
int ListProgramFile(const std::string& path, platform::ui::WindowHandle list);

}  // namespace calvex
