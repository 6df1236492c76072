#pragma once
// The folder dialogs of the program library: the folder password check
// "FOLDER_PASSWORD", "NEWFOLDER", the change of a password
// "FOLDER_CHANGE_PASSWORD" and "SELECTFOLDER" in its delete and password
// modes. Each runs modally over its owner on the GUI thread.

#include <optional>
#include <string>
#include <string_view>

#include "frontend/library/ProgramLibrary.h"
#include "platform/ui/Types.h"

namespace calvex {

// "FOLDER_PASSWORD": asks for the password of folder_name (typed with
// "EDIT" on the keypad, shown masked), its label saying which folder by
// side. OK with the same text gives 1; a different one shows "Invalid
// Password!!!" and gives 0; Cancel gives 0.
int FolderPasswordDialog(platform::ui::WindowHandle owner, std::string_view password,
                         FolderSide side, std::string_view folder_name);

// "NEWFOLDER" (caption "New Folder"): a name typed with "Edit Name", and
// with the "Password" box checked a password set through "Edit Password".
// OK creates the folder in parent_path (see CreateLibraryFolder) and
// writes its password file; on a failure the dialog stays. Returns 1 when
// a folder was created (its name in created_name), 0 on Cancel.
int NewFolderDialog(platform::ui::WindowHandle owner, std::string_view parent_path,
                    std::string* created_name = nullptr);

// "FOLDER_CHANGE_PASSWORD" (caption "Change Password"): Old, New and
// Confirm. Old is asked only when current_password is set and the service
// override is off, and must equal it ("Invalid Old Password!!!"); New must
// equal Confirm ("New and Confirm Passwords do not Match!!!"). Returns 1
// with the new password (empty when none was typed), 0 on Cancel.
int ChangePasswordDialog(platform::ui::WindowHandle owner,
                         const std::optional<std::string>& current_password,
                         std::string& new_password);

enum class SelectFolderMode { kDelete, kPassword };

// "SELECTFOLDER" over the program root's folders. Delete mode (buttons
// "Delete" and "Exit", heading "Select Folder To Delete:") deletes the
// chosen folder after its password and a question, and stays open. Password
// mode (caption given by the caller) changes, adds or removes the chosen
// sub-folder's password and closes. Returns 1 when something was done, 0
// when the user left without.
int SelectFolderDialog(platform::ui::WindowHandle owner, SelectFolderMode mode,
                       std::string_view caption = {});

}  // namespace calvex
