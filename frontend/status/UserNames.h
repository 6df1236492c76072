#pragma once
// The user names: "Users.txt" in the data folder, one name a line, offered
// in the user lists of both run dialogs and kept in the "User Name" dialog
// (Utilities > Config > User Name).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Types.h"

namespace calvex {

inline constexpr const char* kUsersFileName = "Users.txt";
// A name typed on the keypad holds at most this many characters; a name
// read from the file is kept to what a block's UserName holds.
inline constexpr int kUserNameTypedChars = 10;
inline constexpr std::size_t kUserNameKeptChars = 11;
// A users file this long or longer is not read.
inline constexpr std::size_t kUsersFileLimit = 64 * 1024;
// The name that cannot be deleted.
inline constexpr const char* kGuestUser = "GUEST";
// The characters the keypad leaves out when a name is typed.
inline constexpr std::string_view kUserNameExcludedCharacters = "'.-~?,\"*+:\\";

enum UsersFileResult : int {
  kUsersOk = 0,
  kUsersMissing = 1,     // "User Name File Missing!!"
  kUsersUnreadable = 2,  // "Error Length, User Name File"
  kUsersWriteError = 4,
};

// The names of a users file's text: every line, without its line end,
// cut to kUserNameKeptChars; empty lines are skipped.
std::vector<std::string> ParseUserNames(std::string_view text);
// The file's text for the names: each followed by CR LF.
std::string UserNamesText(const std::vector<std::string>& names);

// Reads the users file of the data folder.
int ReadUsersFile(std::vector<std::string>& names);
// Replaces it: written beside the old file and renamed over it, so a failed
// write leaves the old list whole.
int WriteUsersFile(const std::vector<std::string>& names);

// A new installation has no users file: it gets one that holds GUEST, so
// that the run dialogs offer a user instead of reporting a missing file
// every time. An existing file is kept as it is.
int InstallUsersFile();

// Fills a list or combo box with the names of the users file; a missing or
// unreadable file is reported in a message and leaves the list empty.
int LoadUserList(platform::ui::WindowHandle list);

// The "User Name" dialog: 1 when the list was written back, else 0.
int UserNameDialog(platform::ui::WindowHandle owner);

}  // namespace calvex
