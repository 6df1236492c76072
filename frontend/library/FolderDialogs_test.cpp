/*
 * Exercises the folder dialogs end to end on a fresh temporary drive. Each test starts a dialog on
 * the driver's GUI thread, then acts on it from the test thread with clicks, list selections, key
 * presses and keypad typing, waiting for the GUI thread to go idle between steps. The captured
 * message texts let a test check the exact messages and their order. Parameterized suites cover
 * the accepted and refused paths of the password check, delete mode, folder creation and password
 * mode. Most tests end by closing the outermost dialog, then check its 1 or 0 and the files left
 * on the drive.
 */
#include "frontend/library/FolderDialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frontend/library/LibraryReset.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/EditKeypad.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageBoxTesting.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;
namespace fs = std::filesystem;

// A drive in a temporary folder with "C:\MAIN" on it; the dialog under test
// runs on a GUI thread over a plain owner window, with the keypad filter
// installed as the main window installs it. Unless a test answers the real
// box, messages are captured and answered with their first button (or the
// queued answer).
class FolderDialogTest : public testing::FreshStateTest<ResetLibraryFloor> {
 protected:
  // The drive must be valid before the settings choose their folders. C:\MAIN is then made the
  // current directory for the code under test.
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    ChooseFolders(TheSettings());
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
  }

  // A sub-folder, with a password file when password is given.
  static void MakeFolder(const std::string& name, std::optional<std::string> password = {}) {
    // The password file sits beside the folder as <name>.PWD, not inside it.
    fs::create_directories(HostOf("C:\\MAIN\\" + name));
    if (password) {
      WriteDriveFile("C:\\MAIN\\" + name + ".PWD", *password);
    }
  }

  // Runs a dialog on the GUI thread and waits for the window captioned so.
  void Open(std::function<int(ui::WindowHandle)> run, const std::string& caption) {
    // run executes on the GUI thread. Its result is stored under the mutex because Result reads it
    // from the test thread.
    driver_.Start([this, run] {
      const ui::WindowHandle owner = OpenTestMainWindow("Owner");
      const int result = run(owner);
      std::lock_guard lock(mutex_);
      result_ = result;
    });
    // Waiting for idle as well as for the window lets init finish before the test reads any
    // control.
    dialog_ = driver_.WaitForWindow(caption);
    ASSERT_TRUE(dialog_);
    ASSERT_TRUE(driver_.WaitIdle());
  }

  // Waits for the GUI thread's run to return; result_ stays -1 if it never stored one.
  int Result() {
    EXPECT_TRUE(driver_.WaitFinished());
    std::lock_guard lock(mutex_);
    return result_;
  }

  ui::WindowHandle Control(ui::WindowHandle window, std::int32_t id) const {
    return driver_.ControlOf(window, id);
  }
  // Clicks a control of a window and waits for the GUI thread to settle.
  void Click(ui::WindowHandle window, std::int32_t id) {
    ASSERT_TRUE(driver_.Input().Click(Control(window, id))) << id;
    ASSERT_TRUE(driver_.WaitIdle());
  }
  // The click that ends the outermost dialog: its thread then ends too.
  void ClickToClose(ui::WindowHandle window, std::int32_t id) {
    ASSERT_TRUE(driver_.Input().Click(Control(window, id))) << id;
  }
  void ClickItem(ui::WindowHandle window, std::int32_t list_id, std::int32_t index) {
    ASSERT_TRUE(driver_.Input().SelectItem(Control(window, list_id), index));
    ASSERT_TRUE(driver_.WaitIdle());
  }
  // True once the window is destroyed or only hidden; false if WaitFor returns no value.
  bool Gone(ui::WindowHandle window) {
    return driver_
        .WaitFor([window](const ui::Snapshot& s) {
          const ui::WindowSnapshot* found = s.Find(window);
          return found == nullptr || !found->shown;
        })
        .has_value();
  }
  bool Shown(ui::WindowHandle window, std::int32_t id) {
    return driver_.System().IsVisible(Control(window, id));
  }
  std::string Text(ui::WindowHandle window, std::int32_t id) {
    return driver_.System().DialogItemText(window, id);
  }
  std::vector<std::string> Items(ui::WindowHandle window, std::int32_t id) {
    std::vector<std::string> items;
    const ui::WindowHandle list = Control(window, id);
    for (std::int32_t i = 0; i < driver_.System().ItemCount(list); ++i) {
      items.push_back(driver_.System().ItemText(list, i));
    }
    return items;
  }

  // Presses a button that opens the on-screen keypad, types text on it key
  // by key and presses OK, as a user does.
  void TypeWithKeypad(ui::WindowHandle window, std::int32_t button, const std::string& text) {
    Click(window, button);
    // The keypad is found by its caption after the button click.
    const ui::WindowHandle keypad = driver_.WaitForWindow("Edit KeyPad");
    ASSERT_TRUE(keypad);
    ASSERT_TRUE(driver_.WaitIdle());
    for (const char c : text) {
      // KeypadKeyOfCharacter gives 0 for a character with no key. That fails the test here rather
      // than silently skipping the character.
      ASSERT_NE(KeypadKeyOfCharacter(c), 0) << c;
      Click(keypad, KeypadKeyOfCharacter(c));
    }
    Click(keypad, IDOK);
    // Waiting for the keypad to go ensures the typed text is in the field before the next step.
    ASSERT_TRUE(Gone(keypad));
    ASSERT_TRUE(driver_.WaitIdle());
  }

  // Empty once capture_ has been reset for a test that uses the real message box.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    if (capture_) {
      for (const ShownMessage& shown : capture_->Messages()) {
        texts.push_back(shown.text);
      }
    }
    return texts;
  }

  // A new temporary drive for each test, with C:\MAIN on it.
  platform::paths::ScopedTempDrive drive_{"library", {"C:\\MAIN"}};
  ui::TestDriver driver_;
  // Engaged by default; a test resets it so that the real message box appears.
  std::optional<ScopedMessageCapture> capture_{std::in_place};
  ui::WindowHandle dialog_;
  std::mutex mutex_;
  // -1 until run returns on the GUI thread.
  int result_ = -1;
};

// ---- The folder password check ----

struct PasswordCase {
  const char* name;
  const char* typed;
  // True closes with Cancel instead of OK.
  bool cancel;
  // What the password check must return.
  int result;
  // Message texts expected, in order.
  std::vector<std::string> messages;
};

class FolderPasswordCheck : public FolderDialogTest,
                            public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(FolderPasswordCheck, ComparesTheTypedPasswordExactly) {
  const PasswordCase& c = GetParam();
  // The stored password holds a space, so both the keypad's space key and the exact comparison are
  // exercised.
  MakeFolder("PCR1", "AB 12");
  Open(
      [](ui::WindowHandle owner) {
        return CheckFolderPassword(owner, "C:\\MAIN\\PCR1", FolderSide::kFromFolder);
      },
      "Folder Password");
  EXPECT_EQ(Text(dialog_, IDC_FOLDER_PASSWORD_SIDE), "From Folder");
  // The field must carry the masked style so the typed password is never shown.
  EXPECT_NE(driver_.System().Style(Control(dialog_, IDC_FOLDER_PASSWORD_TEXT)) & ui::style::kMasked,
            0U);
  TypeWithKeypad(dialog_, IDC_FOLDER_PASSWORD_EDIT, c.typed);
  // The field holds the keypad's text before OK is pressed.
  EXPECT_EQ(Text(dialog_, IDC_FOLDER_PASSWORD_TEXT), c.typed);
  ClickToClose(dialog_, c.cancel ? IDCANCEL : IDOK);
  EXPECT_EQ(Result(), c.result);
  EXPECT_EQ(Messages(), c.messages);
}

// Prefix shows that the comparison is not a starts-with test. Cancelled types the right password
// yet still gives 0 with no message.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderPasswordCheck,
    ::testing::Values(PasswordCase{"Right", "AB 12", false, 1, {}},
                      PasswordCase{"Wrong", "AB12", false, 0, {"Invalid Password!!!"}},
                      PasswordCase{"Prefix", "AB", false, 0, {"Invalid Password!!!"}},
                      PasswordCase{"Cancelled", "AB 12", true, 0, {}}),
    [](const ::testing::TestParamInfo<PasswordCase>& param_info) { return param_info.param.name; });

TEST_F(FolderDialogTest, PasswordDialogSaysToFolderForADestination) {
  MakeFolder("PCR1", "X");
  Open(
      [](ui::WindowHandle owner) {
        return CheckFolderNamePassword(owner, "PCR1", FolderSide::kToFolder);
      },
      "Folder Password");
  // kToFolder falls to the default label.
  EXPECT_EQ(Text(dialog_, IDC_FOLDER_PASSWORD_SIDE), "To Folder");
  ClickToClose(dialog_, IDCANCEL);
  EXPECT_EQ(Result(), 0);
}

// The keypad drives the dialog: Right moves to OK, Enter presses it.
TEST_F(FolderDialogTest, PasswordDialogByTheFrontPanelKeys) {
  MakeFolder("PCR1", "X");
  Open(
      [](ui::WindowHandle owner) {
        return CheckFolderNamePassword(owner, "PCR1", FolderSide::kToFolder);
      },
      "Folder Password");
  ASSERT_TRUE(driver_.Input().PressKey({}, ui::key::kEnter, '\r'));  // on "EDIT"
  const ui::WindowHandle keypad = driver_.WaitForWindow("Edit KeyPad");
  ASSERT_TRUE(keypad);
  ASSERT_TRUE(driver_.WaitIdle());
  // X is PCR1's stored password.
  Click(keypad, IDC_KEY_X);
  Click(keypad, IDOK);
  ASSERT_TRUE(Gone(keypad));
  ASSERT_TRUE(driver_.WaitIdle());
  ASSERT_TRUE(driver_.Input().PressKey({}, ui::key::kRight));
  ASSERT_TRUE(driver_.WaitSettled());
  ASSERT_TRUE(driver_.Advance(1000));  // the focus flash
  EXPECT_EQ(driver_.System().ControlId(driver_.System().FocusOfThreadOf(dialog_)), IDOK);
  ASSERT_TRUE(driver_.Input().PressKey({}, ui::key::kEnter, '\r'));
  // Enter on OK with the right password ends the check with 1.
  EXPECT_EQ(Result(), 1);
}

// ---- SELECTFOLDER, delete mode ----

TEST_F(FolderDialogTest, DeletesAProtectedFolderWithItsPassword) {
  // ALPHA has no password file; PCR1's is PW.
  MakeFolder("ALPHA");
  MakeFolder("PCR1", "PW");
  Open([](ui::WindowHandle owner) { return SelectFolderDialog(owner, SelectFolderMode::kDelete); },
       "Select Folder");
  EXPECT_EQ(Text(dialog_, IDOK), "Delete");
  EXPECT_EQ(Text(dialog_, IDCANCEL), "Exit");
  EXPECT_EQ(Text(dialog_, IDC_SELECTFOLDER_HEADING), "Select Folder To Delete:");
  EXPECT_FALSE(Shown(dialog_, IDC_SELECTFOLDER_EDIT_PASSWORD));
  // The main entry always comes first, then one bracketed entry per sub-folder.
  EXPECT_EQ(Items(dialog_, IDC_SELECTFOLDER_FOLDER_LIST),
            (std::vector<std::string>{"[MAIN]", "[ALPHA]", "[PCR1]"}));

  // Index 2 is PCR1.
  ClickItem(dialog_, IDC_SELECTFOLDER_FOLDER_LIST, 2);
  Click(dialog_, IDOK);
  const ui::WindowHandle password = driver_.WaitForWindow("Folder Password");
  ASSERT_TRUE(password);
  ASSERT_TRUE(driver_.WaitIdle());
  // The folder's own password is asked for, by its name: no copy or move
  // has a "To Folder" here.
  EXPECT_EQ(Text(password, IDC_FOLDER_PASSWORD_SIDE), "Folder PCR1");
  TypeWithKeypad(password, IDC_FOLDER_PASSWORD_EDIT, "PW");
  Click(password, IDOK);  // then asked, and answered Yes
  ASSERT_TRUE(Gone(password));
  ASSERT_TRUE(driver_.WaitIdle());
  // Only the question appears; the correct password adds no message of its own.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Are You Sure You Want to Delete PCR1?"}));
  EXPECT_FALSE(DriveFileExists("C:\\MAIN\\PCR1"));
  // The password file is removed along with the folder.
  EXPECT_FALSE(DriveFileExists("C:\\MAIN\\PCR1.PWD"));
  // The dialog stays, with the list brought up to date.
  EXPECT_EQ(Items(dialog_, IDC_SELECTFOLDER_FOLDER_LIST),
            (std::vector<std::string>{"[MAIN]", "[ALPHA]"}));
  ClickToClose(dialog_, IDCANCEL);
  // Exit gives 1 because a folder was deleted while the dialog was open.
  EXPECT_EQ(Result(), 1);
}

TEST_F(FolderDialogTest, WrongPasswordKeepsTheFolder) {
  MakeFolder("PCR1", "PW");
  Open([](ui::WindowHandle owner) { return SelectFolderDialog(owner, SelectFolderMode::kDelete); },
       "Select Folder");
  ClickItem(dialog_, IDC_SELECTFOLDER_FOLDER_LIST, 1);
  Click(dialog_, IDOK);
  const ui::WindowHandle password = driver_.WaitForWindow("Folder Password");
  ASSERT_TRUE(password);
  ASSERT_TRUE(driver_.WaitIdle());
  // PX differs from PW by one character.
  TypeWithKeypad(password, IDC_FOLDER_PASSWORD_EDIT, "PX");
  Click(password, IDOK);
  ASSERT_TRUE(Gone(password));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Invalid Password!!!"}));
  EXPECT_TRUE(DriveFileExists("C:\\MAIN\\PCR1"));
  EXPECT_EQ(ReadDriveFile("C:\\MAIN\\PCR1.PWD"), "PW");
  ClickToClose(dialog_, IDCANCEL);
  // Nothing was deleted, so Exit gives 0.
  EXPECT_EQ(Result(), 0);
}

// Each refusal of delete mode, on folders without passwords.
struct DeleteCase {
  const char* name;
  int item;    // -1: none chosen
  int answer;  // to the question, when asked
  // Message texts expected, in order.
  std::vector<std::string> messages;
  // Whether the folder must still exist afterwards; every case expects it to.
  bool folder_left;
};

class DeleteFolderRefusal : public FolderDialogTest,
                            public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteFolderRefusal, SaysWhyAndStays) {
  const DeleteCase& c = GetParam();
  MakeFolder("FULL");
  // A file inside the folder is what makes the delete fail in the NotEmpty case.
  WriteDriveFile("C:\\MAIN\\FULL\\A.PRG", "METHOD BLOCK\r\n");
  WriteDriveFile("C:\\MAIN\\FULL.PWD", "");  // an empty password from an older version
  // Queued for the delete question; cases that stop earlier never ask it.
  capture_->Answer(c.answer);
  Open([](ui::WindowHandle owner) { return SelectFolderDialog(owner, SelectFolderMode::kDelete); },
       "Select Folder");
  if (c.item >= 0) {
    ClickItem(dialog_, IDC_SELECTFOLDER_FOLDER_LIST, c.item);
  }
  if (c.item == 1) {
    // The empty password is still a password: its dialog comes, OK with nothing typed.
    Click(dialog_, IDOK);
    const ui::WindowHandle password = driver_.WaitForWindow("Folder Password");
    ASSERT_TRUE(password);
    ASSERT_TRUE(driver_.WaitIdle());
    Click(password, IDOK);
    ASSERT_TRUE(Gone(password));
    ASSERT_TRUE(driver_.WaitIdle());
  } else {
    // Indices -1 and 0 are refused before any password is asked for.
    Click(dialog_, IDOK);
  }
  EXPECT_EQ(Messages(), c.messages);
  EXPECT_EQ(DriveFileExists("C:\\MAIN\\FULL"), c.folder_left);
  // The password file stays whenever the folder does.
  EXPECT_TRUE(DriveFileExists("C:\\MAIN\\FULL.PWD"));
  EXPECT_TRUE(driver_.System().IsWindow(dialog_));
  ClickToClose(dialog_, IDCANCEL);
  // Every refusal leaves the state not done, so Exit gives 0.
  EXPECT_EQ(Result(), 0);
}

// AnsweredNo and NotEmpty both reach the question. Only NotEmpty gets past it, on to the delete's
// own failure message.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteFolderRefusal,
    ::testing::Values(
        DeleteCase{"NothingChosen", -1, IDYES, {"Please Select a Folder to Delete"}, true},
        DeleteCase{"Main", 0, IDYES, {"Cannot Delete \"MAIN\" Folder"}, true},
        DeleteCase{"AnsweredNo", 1, IDNO, {"Are You Sure You Want to Delete FULL?"}, true},
        DeleteCase{
            "NotEmpty",
            1,
            IDYES,
            {"Are You Sure You Want to Delete FULL?", "Unable to Delete Folder. May not be Empty."},
            true}),
    [](const ::testing::TestParamInfo<DeleteCase>& param_info) { return param_info.param.name; });

// The real message box, answered as a user would.
TEST_F(FolderDialogTest, DeleteAnsweredInTheProgramsOwnBox) {
  // Without the capture, the question appears as a real box and is answered through the driver.
  capture_.reset();
  MakeFolder("OLD");
  Open([](ui::WindowHandle owner) { return SelectFolderDialog(owner, SelectFolderMode::kDelete); },
       "Select Folder");
  ClickItem(dialog_, IDC_SELECTFOLDER_FOLDER_LIST, 1);
  ASSERT_TRUE(driver_.Input().Click(Control(dialog_, IDOK)));
  // Returns the box's text, which must be the delete question for OLD.
  EXPECT_EQ(AnswerProgramMessageBox(driver_, IDYES), "Are You Sure You Want to Delete OLD?");
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_FALSE(DriveFileExists("C:\\MAIN\\OLD"));
  ClickToClose(dialog_, IDCANCEL);
  // The delete marked the state done, so Exit gives 1.
  EXPECT_EQ(Result(), 1);
}

// ---- NEWFOLDER ----

// The folder is made first, then its password file. When the file cannot
// be written the folder stays, unprotected, and the user is told.
struct ProtectedFolderCase {
  const char* name;
  bool password_file_blocked;  // a folder stands where the password file goes
  // Message texts expected after OK.
  std::vector<std::string> messages;
};

class CreatesAFolderWithAPassword : public FolderDialogTest,
                                    public ::testing::WithParamInterface<ProtectedFolderCase> {};

TEST_P(CreatesAFolderWithAPassword, ThenItsPasswordFile) {
  const ProtectedFolderCase& c = GetParam();
  if (c.password_file_blocked) {
    // A directory standing at C:\MAIN\PCR2.PWD makes the password file write fail after the folder
    // has been made.
    fs::create_directories(HostOf("C:\\MAIN\\PCR2.PWD\\KEEP"));
  }
  std::string created;
  Open(
      [&created](ui::WindowHandle owner) {
        return NewFolderDialog(owner, ProgramRootFolder(), &created);
      },
      "New Folder");
  // The password row starts hidden.
  EXPECT_FALSE(Shown(dialog_, IDC_NEWFOLDER_PASSWORD));
  EXPECT_FALSE(Shown(dialog_, IDC_NEWFOLDER_EDIT_PASSWORD));
  TypeWithKeypad(dialog_, IDC_NEWFOLDER_EDIT_NAME, "PCR2");
  EXPECT_EQ(Text(dialog_, IDC_NEWFOLDER_NAME), "PCR2");
  Click(dialog_, IDC_NEWFOLDER_HAS_PASSWORD);
  EXPECT_TRUE(Shown(dialog_, IDC_NEWFOLDER_PASSWORD));
  Click(dialog_, IDC_NEWFOLDER_EDIT_PASSWORD);
  const ui::WindowHandle change = driver_.WaitForWindow("Change Password");
  ASSERT_TRUE(change);
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_FALSE(Shown(change, IDC_FOLDER_CHANGE_PASSWORD_OLD));  // a new folder has none
  TypeWithKeypad(change, IDC_FOLDER_CHANGE_PASSWORD_EDIT_NEW, "S3 CRET");
  TypeWithKeypad(change, IDC_FOLDER_CHANGE_PASSWORD_EDIT_CONFIRM, "S3 CRET");
  Click(change, IDOK);
  ASSERT_TRUE(Gone(change));
  ASSERT_TRUE(driver_.WaitIdle());
  // OK ends the only dialog, so its thread finishes.
  ClickToClose(dialog_, IDOK);
  EXPECT_EQ(Result(), 1);
  // created is filled even when the password file could not be written.
  EXPECT_EQ(created, "PCR2");
  EXPECT_TRUE(fs::is_directory(HostOf("C:\\MAIN\\PCR2")));
  if (c.password_file_blocked) {
    EXPECT_TRUE(fs::is_directory(HostOf("C:\\MAIN\\PCR2.PWD\\KEEP")));
    // The blocking directory is left as it was, and no file replaced it.
    EXPECT_FALSE(fs::is_regular_file(HostOf("C:\\MAIN\\PCR2.PWD")));
  } else {
    EXPECT_EQ(ReadDriveFile("C:\\MAIN\\PCR2.PWD"), "S3 CRET");
  }
  EXPECT_EQ(Messages(), c.messages);
  // Nothing half-written is left in the program root.
  std::vector<std::string> root;
  for (const fs::directory_entry& entry : fs::directory_iterator(HostOf("C:\\MAIN"))) {
    root.push_back(entry.path().filename().string());
  }
  std::sort(root.begin(), root.end());
  // Only the new folder and its password entry remain, whether that entry is the file or the
  // blocking directory.
  EXPECT_EQ(root, (std::vector<std::string>{"PCR2", "PCR2.PWD"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CreatesAFolderWithAPassword,
                         ::testing::Values(ProtectedFolderCase{"Written", false, {}},
                                           ProtectedFolderCase{"PasswordFileCannotBeWritten",
                                                               true,
                                                               {"Password File Error!!"}}),
                         [](const ::testing::TestParamInfo<ProtectedFolderCase>& param_info) {
                           return param_info.param.name;
                         });

TEST_F(FolderDialogTest, UncheckedPasswordIsNotWritten) {
  Open([](ui::WindowHandle owner) { return NewFolderDialog(owner, ProgramRootFolder()); },
       "New Folder");
  TypeWithKeypad(dialog_, IDC_NEWFOLDER_EDIT_NAME, "OPEN");
  Click(dialog_, IDC_NEWFOLDER_HAS_PASSWORD);
  Click(dialog_, IDC_NEWFOLDER_EDIT_PASSWORD);
  const ui::WindowHandle change = driver_.WaitForWindow("Change Password");
  ASSERT_TRUE(change);
  ASSERT_TRUE(driver_.WaitIdle());
  TypeWithKeypad(change, IDC_FOLDER_CHANGE_PASSWORD_EDIT_NEW, "X");
  TypeWithKeypad(change, IDC_FOLDER_CHANGE_PASSWORD_EDIT_CONFIRM, "X");
  Click(change, IDOK);
  ASSERT_TRUE(Gone(change));
  ASSERT_TRUE(driver_.WaitIdle());
  Click(dialog_, IDC_NEWFOLDER_HAS_PASSWORD);  // changed their mind
  EXPECT_FALSE(Shown(dialog_, IDC_NEWFOLDER_PASSWORD));
  ClickToClose(dialog_, IDOK);
  EXPECT_EQ(Result(), 1);
  EXPECT_TRUE(fs::is_directory(HostOf("C:\\MAIN\\OPEN")));
  // A password was set, but the box was off at OK, so no file is written.
  EXPECT_FALSE(DriveFileExists("C:\\MAIN\\OPEN.PWD"));
}

struct NewFolderCase {
  const char* name;
  // Folder in which the new one is to be made.
  const char* parent;
  const char* typed;
  std::string message;
};

class NewFolderRefusal : public FolderDialogTest,
                         public ::testing::WithParamInterface<NewFolderCase> {};

TEST_P(NewFolderRefusal, SaysWhyAndStays) {
  const NewFolderCase& c = GetParam();
  MakeFolder("PCR1");
  const std::string parent = c.parent;
  // parent is copied into the lambda because the lambda runs on the GUI thread.
  Open([parent](ui::WindowHandle owner) { return NewFolderDialog(owner, parent); }, "New Folder");
  TypeWithKeypad(dialog_, IDC_NEWFOLDER_EDIT_NAME, c.typed);
  // A refused creation leaves the dialog open and shows exactly one message.
  Click(dialog_, IDOK);
  EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
  EXPECT_TRUE(driver_.System().IsWindow(dialog_));
  ClickToClose(dialog_, IDCANCEL);
  EXPECT_EQ(Result(), 0);
  // The nested case must not have made SUB.
  EXPECT_FALSE(DriveFileExists("C:\\MAIN\\PCR1\\SUB"));
}

// MAIN is refused as a duplicate of the main folder. A sub-folder as parent gives the nesting
// message instead.
INSTANTIATE_TEST_SUITE_P(Cases, NewFolderRefusal,
                         ::testing::Values(NewFolderCase{"Main", "C:\\MAIN", "MAIN",
                                                         "Cannot Create Duplicate Folders"},
                                           NewFolderCase{"Duplicate", "C:\\MAIN", "PCR1",
                                                         "Cannot Create Duplicate Folders"},
                                           NewFolderCase{"Nested", "C:\\MAIN\\PCR1", "SUB",
                                                         "Only one Sub-Folder Allowed"}),
                         [](const ::testing::TestParamInfo<NewFolderCase>& param_info) {
                           return param_info.param.name;
                         });

// The keypad shows no key for what a folder name may not hold.
TEST_F(FolderDialogTest, NameKeypadHidesExcludedKeys) {
  Open([](ui::WindowHandle owner) { return NewFolderDialog(owner, ProgramRootFolder()); },
       "New Folder");
  Click(dialog_, IDC_NEWFOLDER_EDIT_NAME);
  const ui::WindowHandle keypad = driver_.WaitForWindow("Edit KeyPad");
  ASSERT_TRUE(keypad);
  ASSERT_TRUE(driver_.WaitIdle());
  // Period, backslash, space, colon, minus and star may not appear in names; underscore may.
  for (const std::int32_t hidden : {IDC_KEY_PERIOD, IDC_KEY_BACKSLASH, IDC_KEY_SPACE, IDC_KEY_COLON,
                                    IDC_KEY_MINUS, IDC_KEY_STAR}) {
    EXPECT_FALSE(Shown(keypad, hidden)) << hidden;
  }
  EXPECT_TRUE(Shown(keypad, IDC_KEY_UNDERSCORE));
  Click(keypad, IDCANCEL);
  ASSERT_TRUE(Gone(keypad));
  ASSERT_TRUE(driver_.WaitIdle());
  // The dialog survives a cancelled keypad and closes with 0.
  ClickToClose(dialog_, IDCANCEL);
  EXPECT_EQ(Result(), 0);
}

// ---- SELECTFOLDER, password mode, and the change dialog ----

struct ChangeCase {
  const char* name;
  std::optional<std::string> before;  // the folder's password file
  // When on, Old is never asked for.
  bool override_on;
  std::string old_typed;
  std::string new_typed;
  std::string confirm_typed;
  std::vector<std::string> messages;  // before the dialog is left
  // True when OK closes both the change dialog and the picker.
  bool accepted;
  // Expected password file afterwards; nullopt means no file.
  std::optional<std::string> after;
};

class ChangePassword : public FolderDialogTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangePassword, ThroughSelectFolder) {
  const ChangeCase& c = GetParam();
  // With before unset, no password file is made.
  MakeFolder("PCR1", c.before);
  // Set before opening, so it is in force when Edit Password is pressed.
  SetFolderPasswordOverride(c.override_on);
  Open(
      [](ui::WindowHandle owner) {
        return SelectFolderDialog(owner, SelectFolderMode::kPassword, "Folder Password Change");
      },
      "Folder Password Change");
  EXPECT_TRUE(Shown(dialog_, IDC_SELECTFOLDER_EDIT_PASSWORD));
  // Index 1 is PCR1, the only sub-folder.
  ClickItem(dialog_, IDC_SELECTFOLDER_FOLDER_LIST, 1);
  Click(dialog_, IDC_SELECTFOLDER_EDIT_PASSWORD);
  const ui::WindowHandle change = driver_.WaitForWindow("Change Password");
  ASSERT_TRUE(change);
  ASSERT_TRUE(driver_.WaitIdle());
  // Mirrors the picker's rule: Old is asked only for a password that was read, with the override
  // off.
  const bool old_asked = c.before.has_value() && !c.override_on;
  EXPECT_EQ(Shown(change, IDC_FOLDER_CHANGE_PASSWORD_OLD), old_asked);
  if (old_asked) {
    TypeWithKeypad(change, IDC_FOLDER_CHANGE_PASSWORD_EDIT_OLD, c.old_typed);
  }
  // Empty fields are left untyped; two empty fields still count as matching.
  if (!c.new_typed.empty()) {
    TypeWithKeypad(change, IDC_FOLDER_CHANGE_PASSWORD_EDIT_NEW, c.new_typed);
  }
  if (!c.confirm_typed.empty()) {
    TypeWithKeypad(change, IDC_FOLDER_CHANGE_PASSWORD_EDIT_CONFIRM, c.confirm_typed);
  }
  if (c.accepted) {
    ClickToClose(change, IDOK);  // ends the change and the folder dialog
    EXPECT_EQ(Result(), 1);
    EXPECT_EQ(Messages(), c.messages);
  } else {
    Click(change, IDOK);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_TRUE(driver_.System().IsWindow(change));  // stays for another try
    Click(change, IDCANCEL);
    ASSERT_TRUE(Gone(change));
    ClickToClose(dialog_, IDCANCEL);
    EXPECT_EQ(Result(), 0);
  }
  // The file is unchanged after a refusal, and rewritten or removed after success.
  EXPECT_EQ(ReadDriveFile("C:\\MAIN\\PCR1.PWD"), c.after);
}

// EmptyRemovesProtection removes the file and EmptyOnUnprotected writes none. OverrideSkipsOld
// changes the password without knowing the old one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangePassword,
    ::testing::Values(
        ChangeCase{"Changed", "OLD", false, "OLD", "NEW", "NEW", {}, true, "NEW"},
        ChangeCase{"WrongOld",
                   "OLD",
                   false,
                   "OLX",
                   "NEW",
                   "NEW",
                   {"Invalid Old Password!!!"},
                   false,
                   "OLD"},
        ChangeCase{"Mismatch",
                   "OLD",
                   false,
                   "OLD",
                   "NEW",
                   "NEX",
                   {"New and Confirm Passwords do not Match!!!"},
                   false,
                   "OLD"},
        ChangeCase{"EmptyRemovesProtection", "OLD", false, "OLD", "", "", {}, true, std::nullopt},
        ChangeCase{"OverrideSkipsOld", "OLD", true, "", "NEW", "NEW", {}, true, "NEW"},
        ChangeCase{"AddedToUnprotected", std::nullopt, false, "", "NEW", "NEW", {}, true, "NEW"},
        ChangeCase{"EmptyOnUnprotected", std::nullopt, false, "", "", "", {}, true, std::nullopt}),
    [](const ::testing::TestParamInfo<ChangeCase>& param_info) { return param_info.param.name; });

struct PasswordModeCase {
  const char* name;
  int item;
  std::string message;
};

class PasswordModeRefusal : public FolderDialogTest,
                            public ::testing::WithParamInterface<PasswordModeCase> {};

TEST_P(PasswordModeRefusal, SaysWhyAndStays) {
  const PasswordModeCase& c = GetParam();
  MakeFolder("PCR1");
  fs::create_directories(HostOf("C:\\MAIN\\BROKEN"));
  // A directory in place of BROKEN's password file makes reading it fail.
  fs::create_directories(HostOf("C:\\MAIN\\BROKEN.PWD"));  // cannot be read
  Open(
      [](ui::WindowHandle owner) {
        return SelectFolderDialog(owner, SelectFolderMode::kPassword, "Password");
      },
      "Password");
  if (c.item >= 0) {
    ClickItem(dialog_, IDC_SELECTFOLDER_FOLDER_LIST, c.item);
  }
  // OK with nothing chosen, on the main entry or on BROKEN is refused before any change dialog
  // opens.
  Click(dialog_, IDOK);
  EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
  EXPECT_TRUE(driver_.System().IsWindow(dialog_));
  ClickToClose(dialog_, IDCANCEL);
  EXPECT_EQ(Result(), 0);
}

// Index 1 is BROKEN, listed before PCR1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordModeRefusal,
    ::testing::Values(PasswordModeCase{"NothingChosen", -1, "Please Select a Folder"},
                      PasswordModeCase{"Main", 0, "No password for MAIN folder!!"},
                      PasswordModeCase{"Unreadable", 1, "Password File Error!!"}),
    [](const ::testing::TestParamInfo<PasswordModeCase>& param_info) {
      return param_info.param.name;
    });

// "New Folder" from the folder list adds the folder to it.
TEST_F(FolderDialogTest, NewFolderFromSelectFolder) {
  Open([](ui::WindowHandle owner) { return SelectFolderDialog(owner, SelectFolderMode::kDelete); },
       "Select Folder");
  Click(dialog_, IDC_SELECTFOLDER_NEW_FOLDER);
  const ui::WindowHandle create = driver_.WaitForWindow("New Folder");
  ASSERT_TRUE(create);
  ASSERT_TRUE(driver_.WaitIdle());
  TypeWithKeypad(create, IDC_NEWFOLDER_EDIT_NAME, "ZETA");
  Click(create, IDOK);
  ASSERT_TRUE(Gone(create));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(Items(dialog_, IDC_SELECTFOLDER_FOLDER_LIST),
            (std::vector<std::string>{"[MAIN]", "[ZETA]"}));
  Click(dialog_, IDC_SELECTFOLDER_UP_FOLDER);
  // Up Folder selects the main entry at index 0.
  EXPECT_EQ(driver_.System().SelectedIndex(Control(dialog_, IDC_SELECTFOLDER_FOLDER_LIST)), 0);
  ClickToClose(dialog_, IDCANCEL);
  // Creating a folder does not count as done, so Exit gives 0.
  EXPECT_EQ(Result(), 0);
}

}  // namespace
}  // namespace calvex
