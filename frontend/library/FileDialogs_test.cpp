/*
 * Tests the open, delete, save-as, copy and move dialogs by driving them as a user would, on a
 * temporary drive whose current directory starts at C:\MAIN. Each test builds folders, programs,
 * password files and block states first, then calls Open, which runs the dialog on the test
 * driver's GUI thread and waits until its window is idle. The test thread then clicks and selects
 * through the driver. The dialog's return value and the current directory it leaves are read back
 * under a mutex once that thread has finished. Captured messages record each refusal, and a queued
 * answer decides each question. PinnedFile makes a source file that can be read but neither
 * renamed nor deleted, for the move's partial-failure case.
 */
#include "frontend/library/FileDialogs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frontend/library/LibraryReset.h"
#include "frontend/library/ProgramLibrary.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/EditKeypad.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;
namespace fs = std::filesystem;

// A program whose first two lines come before its steps. The open test expects the listing to show
// those two lines unnumbered and the three that follow numbered "1." to "3.".
constexpr char kProgram[] =
    "METHOD BLOCK\r\n"
    "LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;\r\n"
    "TEMP 95.0, 120;\r\n"
    "GOTO 1, 29;\r\n"
    "END\r\n";
// Different bytes from kProgram, so reading a destination back tells whether it was overwritten or
// kept.
constexpr char kOtherProgram[] = "METHOD CALC\r\nLID OFF;\r\nTEMP 4.0, 0;\r\nEND\r\n";

// A drive in a temporary folder with the program root "C:\MAIN" as the
// current directory. The dialog under test runs on a GUI thread over a
// plain owner window with the keypad filter installed; messages are
// captured and answered with their first button unless an answer is queued.
class FileDialogTest : public testing::FreshStateTest<ResetLibraryFloor> {
 protected:
  // The dialogs head their folder lists with the current directory, so setting it to C:\MAIN makes
  // the root the "*Current Folder " entry. Tests that switch UsingDeskTopPC call ChooseFolders
  // again so the folders follow the new setting.
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    TheSettings().FlashDelay = {0, 0, 0};
    ChooseFolders(TheSettings());
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
  }

  // The password file sits beside the folder, not inside it. For example, MakeFolder("SAFE",
  // "OPEN1") writes C:\MAIN\SAFE.PWD holding "OPEN1", and leaves C:\MAIN\SAFE with only its
  // programs.
  static void MakeFolder(const std::string& name, std::optional<std::string> password = {}) {
    fs::create_directories(HostOf("C:\\MAIN\\" + name));
    if (password) {
      WriteDriveFile("C:\\MAIN\\" + name + ".PWD", *password);
    }
  }
  // Block n runs (or, paused, holds) the program file of the folder.
  static void RunOnBlock(int n, const std::string& folder, const std::string& file,
                         const char* register_text = "96") {
    // The in-use checks find the program through these two fields. The move test passes them in
    // lower case and still expects "Destination Program in Use", so that match does not depend on
    // case.
    Block(n).Present = 1;
    CopyToField(Block(n).ProgramName, file);
    CopyToField(Block(n).FolderPath, folder);
    CopyToField(StatusTexts(n).StatusRegisterText, register_text);
  }

  // Runs a dialog on the GUI thread and waits for its window.
  void Open(std::function<int(ui::WindowHandle)> run, const std::string& caption) {
    // This runs on the GUI thread. result_ and current_after_ are written under mutex_ because the
    // test thread reads them through Result and CurrentAfter. The directory is read only after the
    // dialog has returned, so it is the one the dialog left current.
    driver_.Start([this, run] {
      const ui::WindowHandle owner = OpenTestMainWindow("Owner");
      const int result = run(owner);
      std::lock_guard lock(mutex_);
      result_ = result;
      current_after_ = platform::paths::CurrentDirectory();
    });
    // WaitIdle after the window appears lets the dialog finish filling its lists before the test
    // reads them.
    dialog_ = driver_.WaitForWindow(caption);
    ASSERT_TRUE(dialog_);
    ASSERT_TRUE(driver_.WaitIdle());
  }
  void OpenProgram() {
    Open([this](ui::WindowHandle owner) { return OpenProgramDialog(owner, choice_); },
         "Open Program");
  }
  void SaveAs(const std::string& name) {
    Open([this, name](ui::WindowHandle owner) { return SaveAsDialog(owner, name, choice_); },
         "File Save As");
  }
  void Transfer(TransferMode mode) {
    Open([mode](ui::WindowHandle owner) { return TransferProgramsDialog(owner, mode); },
         mode == TransferMode::kCopy ? "Copy Program" : "Move Program");
  }

  // WaitFinished comes before the read, so the value is the dialog's own return. It must therefore
  // be called only after the click that ends the dialog. result_ stays -1 until the dialog
  // returns.
  int Result() {
    EXPECT_TRUE(driver_.WaitFinished());
    std::lock_guard lock(mutex_);
    return result_;
  }
  // Copied under the lock, because the GUI thread fills choice_ through the reference passed to
  // the dialog.
  ProgramChoice Choice() {
    std::lock_guard lock(mutex_);
    return choice_;
  }
  std::string CurrentAfter() {
    std::lock_guard lock(mutex_);
    return current_after_;
  }

  ui::WindowHandle Control(ui::WindowHandle window, std::int32_t id) const {
    return driver_.ControlOf(window, id);
  }
  void Click(std::int32_t id) { Click(dialog_, id); }
  // WaitIdle after each click lets the dialog finish reacting before the next assertion: showing a
  // message, refilling a list or moving focus. ClickToClose leaves it out because that thread
  // ends.
  void Click(ui::WindowHandle window, std::int32_t id) {
    ASSERT_TRUE(driver_.Input().Click(Control(window, id))) << id;
    ASSERT_TRUE(driver_.WaitIdle());
  }
  // The click that ends the dialog: its thread then ends too.
  void ClickToClose(std::int32_t id) {
    ASSERT_TRUE(driver_.Input().Click(Control(dialog_, id))) << id;
  }
  // Selects the entry with this text, as a user taps it.
  void Choose(std::int32_t list_id, const std::string& entry) {
    // Looks the entry up by its text, so tests do not depend on list positions. SelectItem goes
    // through the driver's input as a tap would, so the dialog gets the same selection notice a
    // user's tap gives.
    const std::vector<std::string> items = Items(list_id);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i] == entry) {
        ASSERT_TRUE(
            driver_.Input().SelectItem(Control(dialog_, list_id), static_cast<std::int32_t>(i)));
        ASSERT_TRUE(driver_.WaitIdle());
        return;
      }
    }
    FAIL() << "no entry " << entry;
  }
  // Reads the control's text from the dialog as it stands now, for instance a folder label such as
  // "[PCR1]".
  std::string Text(std::int32_t id) { return driver_.System().DialogItemText(dialog_, id); }
  bool Shown(std::int32_t id) { return driver_.System().IsVisible(Control(dialog_, id)); }
  // Walks the list by count and index, so the vector keeps the order the dialog shows.
  std::vector<std::string> Items(std::int32_t id) {
    std::vector<std::string> items;
    const ui::WindowHandle list = Control(dialog_, id);
    for (std::int32_t i = 0; i < driver_.System().ItemCount(list); ++i) {
      items.push_back(driver_.System().ItemText(list, i));
    }
    return items;
  }
  // Returns "" when nothing is highlighted (index below zero), so an empty selection compares as
  // an empty string.
  std::string Selected(std::int32_t id) {
    const ui::WindowHandle list = Control(dialog_, id);
    const std::int32_t index = driver_.System().SelectedIndex(list);
    return index < 0 ? "" : driver_.System().ItemText(list, index);
  }
  // Focus is looked up on the dialog's thread and turned into a control id, so it can be compared
  // with IDOK or a list's id.
  std::int32_t FocusedId() {
    return driver_.System().ControlId(driver_.System().FocusOfThreadOf(dialog_));
  }
  // Both layouts are as wide as the main window; their heights tell them
  // apart.
  std::int32_t Height() {
    // Pixels, from the window rectangle. Tests compare it with dialog units times kDialogBaseUnitY
    // / 8, so 270 units on the instrument and 200 on a desktop PC tell the two templates apart.
    const ui::Rect rect = driver_.System().WindowRect(dialog_);
    return rect.bottom - rect.top;
  }
  // Both must hold: the window still exists and the GUI thread has not returned from the dialog.
  bool StillOpen() { return driver_.System().IsWindow(dialog_) && !driver_.Finished(); }

  // Answers the folder password dialog: "EDIT", the password key by key on
  // the keypad, then OK.
  // closes: OK there ends the dialog under test, and with it the GUI thread.
  void GivePassword(const std::string& password, const char* side, bool closes = false) {
    // side is the label the password dialog shows, "From Folder" for a source and "To Folder" for
    // a destination. The test checks it, so it also catches the dialog asking for the wrong
    // folder.
    const ui::WindowHandle asked = driver_.WaitForWindow("Folder Password");
    ASSERT_TRUE(asked);
    ASSERT_TRUE(driver_.WaitIdle());
    EXPECT_EQ(driver_.System().DialogItemText(asked, IDC_FOLDER_PASSWORD_SIDE), side);
    Click(asked, IDC_FOLDER_PASSWORD_EDIT);
    const ui::WindowHandle keypad = driver_.WaitForWindow("Edit KeyPad");
    ASSERT_TRUE(keypad);
    ASSERT_TRUE(driver_.WaitIdle());
    for (const char c : password) {
      Click(keypad, KeypadKeyOfCharacter(c));
    }
    Click(keypad, IDOK);
    // When OK on the password dialog ends the dialog under test, its thread ends too, so the click
    // is not followed by WaitIdle.
    if (closes) {
      ASSERT_TRUE(driver_.Input().Click(Control(asked, IDOK)));
    } else {
      Click(asked, IDOK);
    }
  }
  // Presses a dialog's "New Folder" button and makes the folder name there,
  // typed on the keypad.
  void MakeFolderFromDialog(std::int32_t button, const std::string& name) {
    // The folder name is typed on the keypad one key per character. KeypadKeyOfCharacter maps each
    // character to its key id, so only characters the keypad has can be used here.
    Click(button);
    const ui::WindowHandle made = driver_.WaitForWindow("New Folder");
    ASSERT_TRUE(made);
    ASSERT_TRUE(driver_.WaitIdle());
    Click(made, IDC_NEWFOLDER_EDIT_NAME);
    const ui::WindowHandle keypad = driver_.WaitForWindow("Edit KeyPad");
    ASSERT_TRUE(keypad);
    ASSERT_TRUE(driver_.WaitIdle());
    for (const char c : name) {
      Click(keypad, KeypadKeyOfCharacter(c));
    }
    Click(keypad, IDOK);
    Click(made, IDOK);
  }
  // Presses a button that asks a password and answers it.
  void ClickAndGivePassword(std::int32_t id, const std::string& password, const char* side,
                            bool closes = false) {
    // Not followed by WaitIdle. GivePassword then waits for the "Folder Password" window that this
    // click opens.
    ASSERT_TRUE(driver_.Input().Click(Control(dialog_, id))) << id;
    GivePassword(password, side, closes);
  }

  // The texts in the order they were shown. The capture keeps earlier texts until Clear, so a
  // later check sees the whole sequence.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const ShownMessage& shown : capture_.Messages()) {
      texts.push_back(shown.text);
    }
    return texts;
  }

  // Members are built in this order and destroyed in reverse, so the temporary drive outlives the
  // driver and its GUI thread.
  platform::paths::ScopedTempDrive drive_{"filedialogs", {"C:\\MAIN"}};
  ui::TestDriver driver_;
  ScopedMessageCapture capture_;
  ui::WindowHandle dialog_;
  std::mutex mutex_;
  // The dialogs return 0 or 1; -1 here means the dialog has not returned.
  int result_ = -1;
  ProgramChoice choice_;
  std::string current_after_;
};

// ---- Open ----

TEST_F(FileDialogTest, OpensAProgramFromASubFolder) {
  WriteDriveFile("C:\\MAIN\\A.PRG", kProgram);
  MakeFolder("PCR1");
  MakeFolder("ZEBRA");
  WriteDriveFile("C:\\MAIN\\PCR1\\B.PRG", kProgram);
  WriteDriveFile("C:\\MAIN\\PCR1\\C.PRG", kOtherProgram);
  OpenProgram();
  // At the root the list holds "*Current Folder " and the sub-folders, with no "[MAIN]" entry. The
  // label still names the folder as "[MAIN]".
  EXPECT_EQ(Items(IDC_OPENFILE_FOLDER_LIST),
            (std::vector<std::string>{"*Current Folder ", "[PCR1]", "[ZEBRA]"}));
  EXPECT_EQ(Selected(IDC_OPENFILE_FOLDER_LIST), "*Current Folder ");
  EXPECT_EQ(Text(IDC_OPENFILE_FOLDER_NAME), "[MAIN]");
  EXPECT_EQ(Items(IDC_OPENFILE_FILE_LIST), std::vector<std::string>{"A.PRG"});
  EXPECT_TRUE(Shown(IDC_OPENFILE_NEW_FOLDER));

  Choose(IDC_OPENFILE_FOLDER_LIST, "[PCR1]");
  EXPECT_EQ(Text(IDC_OPENFILE_FOLDER_NAME), "[PCR1]");
  EXPECT_EQ(Items(IDC_OPENFILE_FILE_LIST), (std::vector<std::string>{"B.PRG", "C.PRG"}));
  Choose(IDC_OPENFILE_FILE_LIST, "B.PRG");
  EXPECT_EQ(Text(IDC_OPENFILE_LISTING_NAME), "B.PRG");
  // Two header lines are shown as they are. The step lines after them are numbered from 1: "TEMP"
  // is 1, "GOTO" is 2 and "END" is 3.
  EXPECT_EQ(Items(IDC_OPENFILE_LISTING),
            (std::vector<std::string>{"METHOD BLOCK",
                                      "LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;",
                                      "1. TEMP 95.0, 120;", "2. GOTO 1, 29;", "3. END"}));
  ClickToClose(IDOK);
  EXPECT_EQ(Result(), 1);
  EXPECT_EQ(Choice().folder, "C:\\MAIN\\PCR1");
  EXPECT_EQ(Choice().file_name, "B.PRG");
  // Read on the GUI thread after the dialog returned: opening a program leaves its folder current.
  EXPECT_TRUE(SameFolderPath(CurrentAfter(), "C:\\MAIN\\PCR1"));
  EXPECT_TRUE(Messages().empty());
}

// From a sub-folder the root is listed by name, and "Up f" goes back to it.
TEST_F(FileDialogTest, OpenStartsInTheCurrentFolderAndGoesUp) {
  WriteDriveFile("C:\\MAIN\\A.PRG", kProgram);
  MakeFolder("PCR1");
  WriteDriveFile("C:\\MAIN\\PCR1\\B.PRG", kProgram);
  ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN\\PCR1"));
  OpenProgram();
  // From a sub-folder the list shows "[MAIN]" for the root and none of PCR1's sub-folders, because
  // PCR1 has none.
  EXPECT_EQ(Items(IDC_OPENFILE_FOLDER_LIST),
            (std::vector<std::string>{"*Current Folder ", "[MAIN]"}));
  EXPECT_EQ(Items(IDC_OPENFILE_FILE_LIST), std::vector<std::string>{"B.PRG"});
  Click(IDC_OPENFILE_UP_FOLDER);
  EXPECT_EQ(Selected(IDC_OPENFILE_FOLDER_LIST), "[MAIN]");
  EXPECT_EQ(Items(IDC_OPENFILE_FILE_LIST), std::vector<std::string>{"A.PRG"});
  Click(IDC_OPENFILE_UP_FOLDER);  // already at the top: nothing changes
  EXPECT_EQ(Items(IDC_OPENFILE_FILE_LIST), std::vector<std::string>{"A.PRG"});
  ClickToClose(IDCANCEL);
  EXPECT_EQ(Result(), 0);
  // Cancel restores the directory that was current when the dialog opened, here PCR1, even though
  // "Up f" had moved the lists to MAIN.
  EXPECT_TRUE(SameFolderPath(CurrentAfter(), "C:\\MAIN\\PCR1"));
}

TEST_F(FileDialogTest, OpenWithoutAProgramSaysSoAndStays) {
  MakeFolder("EMPTY");
  OpenProgram();
  Choose(IDC_OPENFILE_FOLDER_LIST, "[EMPTY]");
  // OK with an empty program list gives a message rather than closing, so StillOpen stays true.
  Click(IDOK);
  EXPECT_EQ(Messages(), std::vector<std::string>{"No File Selected"});
  EXPECT_TRUE(StillOpen());
  ClickToClose(IDCANCEL);
  EXPECT_EQ(Result(), 0);
}

// A file too short to be a program is deleted when it is listed, and
// leaves the program list.
TEST_F(FileDialogTest, ListingAShortFileDeletesIt) {
  WriteDriveFile("C:\\MAIN\\A.PRG", kProgram);
  // "END" alone is too short to be a program, so the dialog deletes it as soon as it is listed.
  WriteDriveFile("C:\\MAIN\\BAD.PRG", "END\r\n");
  OpenProgram();
  Choose(IDC_OPENFILE_FILE_LIST, "BAD.PRG");
  EXPECT_EQ(Messages(), std::vector<std::string>{"Illegal File. This will be deleted"});
  EXPECT_FALSE(DriveFileExists("C:\\MAIN\\BAD.PRG"));
  EXPECT_EQ(Items(IDC_OPENFILE_FILE_LIST), std::vector<std::string>{"A.PRG"});
  ClickToClose(IDCANCEL);
  EXPECT_EQ(Result(), 0);
}

// The front-panel way: "Ok" under the folders takes the highlighted folder
// and moves to its programs, "Ok" under the programs moves to OK, and
// Enter presses the focused control.
TEST_F(FileDialogTest, OpenByTheFrontPanelKeys) {
  MakeFolder("PCR1");
  WriteDriveFile("C:\\MAIN\\PCR1\\B.PRG", kProgram);
  OpenProgram();
  // Mode 1 and ActiveDialog equal to the dialog show that the keypad filter took the open dialog
  // as its target.
  EXPECT_EQ(KeypadMode(), 1);
  EXPECT_EQ(ActiveDialog(), dialog_);
  // The highlight is set directly rather than by a tap. Index 1 is "[PCR1]", because index 0 is
  // "*Current Folder ". The folder "Ok" then takes it, highlights the first program and shows its
  // listing.
  ASSERT_TRUE(driver_.System().SetSelectedIndex(Control(dialog_, IDC_OPENFILE_FOLDER_LIST), 1));
  Click(IDC_OPENFILE_FOLDER_OK);
  EXPECT_EQ(FocusedId(), IDC_OPENFILE_FILE_LIST);
  EXPECT_EQ(Selected(IDC_OPENFILE_FILE_LIST), "B.PRG");
  EXPECT_EQ(Text(IDC_OPENFILE_LISTING_NAME), "B.PRG");
  Click(IDC_OPENFILE_FILE_OK);
  EXPECT_EQ(FocusedId(), IDOK);
  // Left from OK wraps round to the last reachable control and back.
  ASSERT_TRUE(driver_.Input().PressKey({}, ui::key::kLeft));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(FocusedId(), IDC_OPENFILE_LISTING);
  ASSERT_TRUE(driver_.Input().PressKey({}, ui::key::kRight));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(FocusedId(), IDOK);
  // Enter on the focused OK ends the dialog, so the result is read without waiting idle.
  ASSERT_TRUE(driver_.Input().PressKey({}, ui::key::kEnter, '\r'));
  EXPECT_EQ(Result(), 1);
  EXPECT_EQ(Choice().file_name, "B.PRG");
  EXPECT_EQ(Choice().folder, "C:\\MAIN\\PCR1");
}

// On a desktop PC the captioned variant opens over the desktop's program
// root, "C:\KQR\MAIN".
TEST_F(FileDialogTest, OpenOnADesktopPC) {
  // ChooseFolders again so the folders follow the desktop setting; the program root becomes
  // C:\KQR\MAIN.
  TheSettings().UsingDeskTopPC = 1;
  ChooseFolders(TheSettings());
  fs::create_directories(HostOf("C:\\KQR\\MAIN\\PCR1"));
  WriteDriveFile("C:\\KQR\\MAIN\\PCR1\\B.PRG", kProgram);
  ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\KQR\\MAIN"));
  OpenProgram();
  // 200 dialog units high, the desktop layout; the instrument's is 270.
  EXPECT_EQ(Height(), 200 * ui::kDialogBaseUnitY / 8) << "OPENFILE1";
  EXPECT_EQ(Items(IDC_OPENFILE_FOLDER_LIST),
            (std::vector<std::string>{"*Current Folder ", "[PCR1]"}));
  Choose(IDC_OPENFILE_FOLDER_LIST, "[PCR1]");
  Choose(IDC_OPENFILE_FILE_LIST, "B.PRG");
  ClickToClose(IDOK);
  EXPECT_EQ(Result(), 1);
  EXPECT_EQ(Choice().folder, "C:\\KQR\\MAIN\\PCR1");
  EXPECT_EQ(Choice().file_name, "B.PRG");
}

TEST_F(FileDialogTest, OpenOnTheInstrumentTakesItsOwnLayout) {
  OpenProgram();
  EXPECT_EQ(Height(), 270 * ui::kDialogBaseUnitY / 8) << "OPENFILE";
  ClickToClose(IDCANCEL);
  EXPECT_EQ(Result(), 0);
}

// "New Folder" in the open dialog makes the folder and shows it, empty.
TEST_F(FileDialogTest, OpenMakesANewFolderAndShowsIt) {
  WriteDriveFile("C:\\MAIN\\A.PRG", kProgram);
  OpenProgram();
  ASSERT_NO_FATAL_FAILURE(MakeFolderFromDialog(IDC_OPENFILE_NEW_FOLDER, "NEW2"));
  EXPECT_TRUE(fs::is_directory(HostOf("C:\\MAIN\\NEW2")));
  // A folder made from the dialog gets no password file.
  EXPECT_FALSE(DriveFileExists("C:\\MAIN\\NEW2.PWD"));
  EXPECT_EQ(Items(IDC_OPENFILE_FOLDER_LIST),
            (std::vector<std::string>{"*Current Folder ", "[NEW2]"}));
  EXPECT_EQ(Selected(IDC_OPENFILE_FOLDER_LIST), "[NEW2]");
  EXPECT_EQ(Text(IDC_OPENFILE_FOLDER_NAME), "[NEW2]");
  // The new folder is selected and its program list is empty, so OK below gives "No File
  // Selected".
  EXPECT_TRUE(Items(IDC_OPENFILE_FILE_LIST).empty());
  Click(IDOK);
  EXPECT_EQ(Messages(), std::vector<std::string>{"No File Selected"});
  ClickToClose(IDCANCEL);
  EXPECT_EQ(Result(), 0);
  EXPECT_TRUE(SameFolderPath(CurrentAfter(), "C:\\MAIN"));
}

// ---- Delete ----

struct DeleteCase {
  // One delete scenario for program B.PRG in folder PCR1, with a second program, C.PRG, that must
  // survive every case.
  const char* name;
  std::optional<std::string> password;  // of the folder PCR1
  bool password_unreadable;             // a password file that cannot be read
  std::string typed;                    // the password given
  // When set, block 3 holds B.PRG paused.
  bool in_use;
  // Queued on the capture, so the first question gets it instead of the first button.
  int answer;  // to the question
  // Whether B.PRG is expected gone; the dialog's result is 1 exactly when it is.
  bool deleted;
  std::vector<std::string> messages;
};
void PrintTo(const DeleteCase& c, std::ostream* os) {
  *os << c.name;
}

class DeleteProgram : public FileDialogTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteProgram, AsksAndRefusesAsItShould) {
  const DeleteCase& c = GetParam();
  MakeFolder("PCR1", c.password);
  // A directory named PCR1.PWD exists where the password file belongs but cannot be read as a
  // file. The case expects "Password File Error!!" and no deletion, not a folder treated as
  // unprotected.
  if (c.password_unreadable) {
    fs::create_directories(HostOf("C:\\MAIN\\PCR1.PWD"));  // there, but nothing to read
  }
  WriteDriveFile("C:\\MAIN\\PCR1\\B.PRG", kProgram);
  WriteDriveFile("C:\\MAIN\\PCR1\\C.PRG", kOtherProgram);
  if (c.in_use) {
    RunOnBlock(3, "C:\\MAIN\\PCR1", "B.PRG", "66");  // paused
  }
  capture_.Answer(c.answer);
  Open([](ui::WindowHandle owner) { return DeleteProgramDialog(owner); }, "Delete Program");
  EXPECT_EQ(Text(IDOK), "Delete");
  EXPECT_EQ(Text(IDCANCEL), "Exit");
  // The delete variant hides "New Folder".
  EXPECT_FALSE(Shown(IDC_OPENFILE_NEW_FOLDER));
  Choose(IDC_OPENFILE_FOLDER_LIST, "[PCR1]");
  Choose(IDC_OPENFILE_FILE_LIST, "B.PRG");
  // The cases show the order of checks. Password first: a wrong one stops with "Invalid
  // Password!!!" and no question. Then use: a program in use stops with its own message and no
  // question. Only then comes the question.
  if (c.password) {
    ClickAndGivePassword(IDOK, c.typed, "From Folder");
    ASSERT_TRUE(driver_.WaitIdle());
  } else {
    Click(IDOK);
  }
  EXPECT_EQ(Messages(), c.messages);
  EXPECT_EQ(DriveFileExists("C:\\MAIN\\PCR1\\B.PRG"), !c.deleted);
  EXPECT_TRUE(DriveFileExists("C:\\MAIN\\PCR1\\C.PRG"));
  EXPECT_TRUE(StillOpen());
  // After a deletion the program list is refilled, so only C.PRG remains.
  const std::vector<std::string> left =
      c.deleted ? std::vector<std::string>{"C.PRG"} : std::vector<std::string>{"B.PRG", "C.PRG"};
  EXPECT_EQ(Items(IDC_OPENFILE_FILE_LIST), left);
  ClickToClose(IDCANCEL);
  // The dialog stays open after each deletion, so its result shows only whether anything was
  // deleted before Exit.
  EXPECT_EQ(Result(), c.deleted ? 1 : 0);
  EXPECT_TRUE(SameFolderPath(CurrentAfter(), "C:\\MAIN"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteProgram,
    ::testing::Values(
        DeleteCase{"Deleted",
                   {},
                   false,
                   "",
                   false,
                   IDYES,
                   true,
                   {"Are You Sure You Want to Delete B.PRG?"}},
        DeleteCase{"NotSure",
                   {},
                   false,
                   "",
                   false,
                   IDNO,
                   false,
                   {"Are You Sure You Want to Delete B.PRG?"}},
        DeleteCase{
            "InUse", {}, false, "", true, IDYES, false, {"Unable to Delete File, Program in Use"}},
        DeleteCase{"RightPassword",
                   "KEY1",
                   false,
                   "KEY1",
                   false,
                   IDYES,
                   true,
                   {"Are You Sure You Want to Delete B.PRG?"}},
        DeleteCase{
            "WrongPassword", "KEY1", false, "KEY2", false, IDYES, false, {"Invalid Password!!!"}},
        DeleteCase{"InUseBehindPassword",
                   "KEY1",
                   false,
                   "KEY1",
                   true,
                   IDYES,
                   false,
                   {"Unable to Delete File, Program in Use"}},
        // A folder whose password cannot be read is not taken as unprotected.
        DeleteCase{"PasswordFileUnreadable",
                   {},
                   true,
                   "",
                   false,
                   IDYES,
                   false,
                   {"Password File Error!!"}}),
    [](const ::testing::TestParamInfo<DeleteCase>& param_info) { return param_info.param.name; });

TEST_F(FileDialogTest, DeleteOfAVanishedFileSaysItCouldNot) {
  WriteDriveFile("C:\\MAIN\\A.PRG", kProgram);
  Open([](ui::WindowHandle owner) { return DeleteProgramDialog(owner); }, "Delete Program");
  // OK before any program is chosen gives "No File Selected".
  Click(IDOK);
  EXPECT_EQ(Messages(), std::vector<std::string>{"No File Selected"});
  Choose(IDC_OPENFILE_FILE_LIST, "A.PRG");
  fs::remove(HostOf("C:\\MAIN\\A.PRG"));  // gone behind the dialog's back
  // Clear drops that first message, so the next check sees only this deletion's messages.
  capture_.Clear();
  Click(IDOK);
  // The question is asked first. The failed delete then reports "Unable to Delete File", refills
  // the list without A.PRG, and leaves the result 0.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Are You Sure You Want to Delete A.PRG?",
                                                  "Unable to Delete File"}));
  EXPECT_TRUE(Items(IDC_OPENFILE_FILE_LIST).empty());
  ClickToClose(IDCANCEL);
  EXPECT_EQ(Result(), 0);
}

// ---- Save as ----

struct SaveNameCase {
  const char* name;
  // The name the dialog is opened with. OK is pressed without editing it.
  const char* start;
  std::vector<std::string> messages;
};
void PrintTo(const SaveNameCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveAsName : public FileDialogTest, public ::testing::WithParamInterface<SaveNameCase> {};

TEST_P(SaveAsName, RefusesANameThatIsNoProgramName) {
  const SaveNameCase& c = GetParam();
  SaveAs(c.start);
  Click(IDOK);
  EXPECT_EQ(Messages(), c.messages);
  EXPECT_TRUE(StillOpen());
  ClickToClose(IDCANCEL);
  EXPECT_EQ(Result(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveAsName,
    ::testing::Values(SaveNameCase{"Empty", "", {"Please Enter a Program Name"}},
                      SaveNameCase{"Untitled", "Untitled", {"Please Enter a Program Name"}},
                      SaveNameCase{
                          "UntitledWithExtension", "Untitled.PRG", {"Please Enter a Program Name"}},
                      SaveNameCase{"Dot", "A.B", {"Illegal Character in Program Name"}},
                      SaveNameCase{"Separator", "A\\B", {"Illegal Character in Program Name"}}),
    [](const ::testing::TestParamInfo<SaveNameCase>& param_info) { return param_info.param.name; });

// The name typed on the keypad, in a folder chosen from the list; ".PRG"
// is added.
TEST_F(FileDialogTest, SaveAsTakesTheTypedNameAndTheChosenFolder) {
  MakeFolder("PCR1");
  WriteDriveFile("C:\\MAIN\\PCR1\\OLD.PRG", kProgram);
  SaveAs("Untitled");
  EXPECT_EQ(Text(IDC_FILESAVEAS_NAME), "Untitled");
  Choose(IDC_FILESAVEAS_FOLDER_LIST, "[PCR1]");
  EXPECT_EQ(Text(IDC_FILESAVEAS_FOLDER_NAME), "[PCR1]");
  EXPECT_EQ(Items(IDC_FILESAVEAS_FILE_LIST), std::vector<std::string>{"OLD.PRG"});
  Click(IDC_FILESAVEAS_EDIT_NAME);
  const ui::WindowHandle keypad = driver_.WaitForWindow("Edit KeyPad");
  ASSERT_TRUE(keypad);
  ASSERT_TRUE(driver_.WaitIdle());
  // The keypad starts with the name and has no keys for what a name may not hold.
  EXPECT_EQ(driver_.System().DialogItemText(keypad, IDC_EDITKEYPAD_TEXT), "Untitled");
  // The keypad has no period key, so a name typed there cannot hold a dot.
  EXPECT_FALSE(driver_.System().IsVisible(Control(keypad, IDC_KEY_PERIOD)));
  Click(keypad, IDC_KEY_CLEAR);
  for (const char c : std::string("PCR95X")) {
    Click(keypad, KeypadKeyOfCharacter(c));
  }
  Click(keypad, IDOK);
  EXPECT_EQ(Text(IDC_FILESAVEAS_NAME), "PCR95X");
  ClickToClose(IDOK);
  EXPECT_EQ(Result(), 1);
  EXPECT_EQ(Choice().folder, "C:\\MAIN\\PCR1");
  // The dialog adds ".PRG" to the typed name "PCR95X".
  EXPECT_EQ(Choice().file_name, "PCR95X.PRG");
  EXPECT_TRUE(SameFolderPath(CurrentAfter(), "C:\\MAIN\\PCR1"));
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(DriveFileExists("C:\\MAIN\\PCR1\\PCR95X.PRG")) << "the caller writes the file";
}

struct SaveCase {
  const char* name;
  bool exists;
  bool in_use;
  bool disk_full;
  // Only the overwrite question is asked in these cases, so the answer matters only when the file
  // exists.
  int answer;  // to the question, when one is asked
  int result;  // 1 when the dialog closed with the choice
  std::vector<std::string> messages;
};
void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveAsChecks : public FileDialogTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveAsChecks, GuardsTheFileSavedOver) {
  const SaveCase& c = GetParam();
  if (c.exists) {
    WriteDriveFile("C:\\MAIN\\RUN1.PRG", kProgram);
  }
  if (c.in_use) {
    RunOnBlock(1, "C:\\MAIN", "RUN1.PRG");
  }
  if (c.disk_full) {
    // The probe reports 1000 free bytes for any path, which the dialog refuses as too little to
    // save into.
    SetFreeSpaceProbe([](const std::string&) { return std::optional<std::uint64_t>(1000); });
  }
  capture_.Answer(c.answer);
  SaveAs("RUN1.PRG");
  // The extension is stripped for display; the choice returned gets ".PRG" back.
  EXPECT_EQ(Text(IDC_FILESAVEAS_NAME), "RUN1");
  // A successful OK ends the dialog and its thread, so it gets the click without WaitIdle. A
  // refusal leaves the dialog open, and Cancel ends it.
  if (c.result == 1) {
    ClickToClose(IDOK);
  } else {
    Click(IDOK);
    EXPECT_TRUE(StillOpen());
    ClickToClose(IDCANCEL);
  }
  EXPECT_EQ(Result(), c.result);
  EXPECT_EQ(Messages(), c.messages);
  if (c.result == 1) {
    EXPECT_EQ(Choice().file_name, "RUN1.PRG");
  }
}

// The in-use check comes before the overwrite question: "InUse" shows only its own message, though
// RUN1.PRG exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveAsChecks,
    ::testing::Values(
        SaveCase{"New", false, false, false, IDYES, 1, {}},
        SaveCase{"Overwrite", true, false, false, IDYES, 1, {"File Exists, Overwrite?"}},
        SaveCase{"KeepTheOld", true, false, false, IDNO, 0, {"File Exists, Overwrite?"}},
        SaveCase{"InUse", true, true, false, IDYES, 0, {"Unable to Save File, Program in Use"}},
        SaveCase{"DiskFull",
                 false,
                 false,
                 true,
                 IDYES,
                 0,
                 {"Cannot Save File!!! No Disk Space Available!"}}),
    [](const ::testing::TestParamInfo<SaveCase>& param_info) { return param_info.param.name; });

TEST_F(FileDialogTest, SaveAsIntoAProtectedFolderAsksItsPassword) {
  MakeFolder("SAFE", "OPEN1");
  SaveAs("RUN2");
  Choose(IDC_FILESAVEAS_FOLDER_LIST, "[SAFE]");
  // The wrong password leaves the dialog open. The right one below passes closes, because OK on
  // the password dialog then lets save-as return.
  ClickAndGivePassword(IDOK, "OPEN2", "To Folder");
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid Password!!!"});
  EXPECT_TRUE(StillOpen());
  ClickAndGivePassword(IDOK, "OPEN1", "To Folder", true);
  EXPECT_EQ(Result(), 1);
  EXPECT_EQ(Choice().folder, "C:\\MAIN\\SAFE");
  EXPECT_EQ(Choice().file_name, "RUN2.PRG");
}

// A folder made from the dialog ("New Folder") is listed and chosen.
TEST_F(FileDialogTest, SaveAsIntoANewFolder) {
  SaveAs("RUN3");
  ASSERT_NO_FATAL_FAILURE(MakeFolderFromDialog(IDC_FILESAVEAS_NEW_FOLDER, "NEW1"));
  EXPECT_TRUE(fs::is_directory(HostOf("C:\\MAIN\\NEW1")));
  // The new folder is listed beside "*Current Folder " and selected, so OK saves into it.
  EXPECT_EQ(Items(IDC_FILESAVEAS_FOLDER_LIST),
            (std::vector<std::string>{"*Current Folder ", "[NEW1]"}));
  EXPECT_EQ(Selected(IDC_FILESAVEAS_FOLDER_LIST), "[NEW1]");
  EXPECT_EQ(Text(IDC_FILESAVEAS_FOLDER_NAME), "[NEW1]");
  ClickToClose(IDOK);
  EXPECT_EQ(Result(), 1);
  EXPECT_EQ(Choice().folder, "C:\\MAIN\\NEW1");
  EXPECT_EQ(Choice().file_name, "RUN3.PRG");
  EXPECT_TRUE(Messages().empty());
}

// ---- Copy and move ----

TEST_F(FileDialogTest, CopyRefusesWithoutAProgramOrBetweenOneFolder) {
  WriteDriveFile("C:\\MAIN\\A.PRG", kProgram);
  MakeFolder("PCR1");
  Transfer(TransferMode::kCopy);
  EXPECT_EQ(Text(IDC_FILECOPY_PROGRAM_LABEL), "Copy Program:");
  EXPECT_EQ(Text(IDC_FILECOPY_COPY), "Copy");
  EXPECT_EQ(Items(IDC_FILECOPY_FROM_FOLDER_LIST),
            (std::vector<std::string>{"*Current Folder ", "[PCR1]"}));
  // The destination list starts on "[MAIN]" and has no "*Current Folder " entry.
  EXPECT_EQ(Items(IDC_FILECOPY_TO_FOLDER_LIST), (std::vector<std::string>{"[MAIN]", "[PCR1]"}));
  EXPECT_EQ(Selected(IDC_FILECOPY_TO_FOLDER_LIST), "[MAIN]");
  // Copy with no program chosen gives "Please Select a Program". A.PRG from MAIN into MAIN then
  // gives the same-folder refusal.
  Click(IDC_FILECOPY_COPY);
  Choose(IDC_FILECOPY_FROM_FILE_LIST, "A.PRG");
  Click(IDC_FILECOPY_COPY);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"Please Select a Program",
                                      "Source and Destination Folder can not be Same"}));
  ClickToClose(IDC_FILECOPY_EXIT);
  EXPECT_EQ(Result(), 0);
}

// Copies into a protected folder: the wrong password copies nothing, the
// right one copies; the dialog stays open for the next program, and Exit
// leaves the current directory where it was.
TEST_F(FileDialogTest, CopyIntoAProtectedFolder) {
  WriteDriveFile("C:\\MAIN\\A.PRG", kProgram);
  WriteDriveFile("C:\\MAIN\\B.PRG", kOtherProgram);
  MakeFolder("SAFE", "TULIP");
  Transfer(TransferMode::kCopy);
  Choose(IDC_FILECOPY_FROM_FILE_LIST, "A.PRG");
  Choose(IDC_FILECOPY_TO_FOLDER_LIST, "[SAFE]");
  EXPECT_EQ(Text(IDC_FILECOPY_TO_FOLDER_NAME), "[SAFE]");
  // The password is asked on each Copy press. "TULIPS" is refused, and nothing is copied.
  ClickAndGivePassword(IDC_FILECOPY_COPY, "TULIPS", "To Folder");
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid Password!!!"});
  EXPECT_FALSE(DriveFileExists("C:\\MAIN\\SAFE\\A.PRG"));

  ClickAndGivePassword(IDC_FILECOPY_COPY, "TULIP", "To Folder");
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(ReadDriveFile("C:\\MAIN\\SAFE\\A.PRG"), kProgram);
  EXPECT_EQ(ReadDriveFile("C:\\MAIN\\A.PRG"), kProgram);
  // After a copy the source program stays highlighted, so the user can copy it again or pick
  // another.
  EXPECT_EQ(Selected(IDC_FILECOPY_FROM_FILE_LIST), "A.PRG");
  EXPECT_TRUE(StillOpen());

  Choose(IDC_FILECOPY_FROM_FILE_LIST, "B.PRG");
  ClickAndGivePassword(IDC_FILECOPY_COPY, "TULIP", "To Folder");
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(ReadDriveFile("C:\\MAIN\\SAFE\\B.PRG"), kOtherProgram);
  // Still only the earlier refusal: the capture was not cleared, and the two right passwords added
  // nothing.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid Password!!!"});
  ClickToClose(IDC_FILECOPY_EXIT);
  // 1 because at least one copy succeeded, though the first attempt was refused.
  EXPECT_EQ(Result(), 1);
  EXPECT_TRUE(SameFolderPath(CurrentAfter(), "C:\\MAIN"));
}

struct CopyCase {
  const char* name;
  bool exists;
  // Block 2 runs PCR1\A.PRG, the file a copy would overwrite.
  bool destination_in_use;
  bool disk_full;
  int answer;
  bool copied;
  std::vector<std::string> messages;
};
void PrintTo(const CopyCase& c, std::ostream* os) {
  *os << c.name;
}

class CopyChecks : public FileDialogTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyChecks, GuardsTheDestination) {
  const CopyCase& c = GetParam();
  WriteDriveFile("C:\\MAIN\\A.PRG", kProgram);
  MakeFolder("PCR1");
  if (c.exists) {
    WriteDriveFile("C:\\MAIN\\PCR1\\A.PRG", kOtherProgram);
  }
  if (c.destination_in_use) {
    RunOnBlock(2, "C:\\MAIN\\PCR1", "A.PRG");
  }
  if (c.disk_full) {
    // The probe reports zero free bytes for any path.
    SetFreeSpaceProbe([](const std::string&) { return std::optional<std::uint64_t>(0); });
  }
  capture_.Answer(c.answer);
  Transfer(TransferMode::kCopy);
  Choose(IDC_FILECOPY_FROM_FILE_LIST, "A.PRG");
  Choose(IDC_FILECOPY_TO_FOLDER_LIST, "[PCR1]");
  Click(IDC_FILECOPY_COPY);
  EXPECT_EQ(Messages(), c.messages);
  // Three outcomes: the source's bytes when copied, the old destination's when kept, no file when
  // nothing existed.
  const std::optional<std::string> copy = ReadDriveFile("C:\\MAIN\\PCR1\\A.PRG");
  if (c.copied) {
    EXPECT_EQ(copy, kProgram);
  } else if (c.exists) {
    EXPECT_EQ(copy, kOtherProgram);
  } else {
    EXPECT_FALSE(copy.has_value());
  }
  EXPECT_TRUE(StillOpen());
  ClickToClose(IDC_FILECOPY_EXIT);
  EXPECT_EQ(Result(), c.copied ? 1 : 0);
}

// In the copy, the overwrite question comes before the destination-in-use check, so
// "DestinationInUse" shows both messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyChecks,
    ::testing::Values(
        CopyCase{"New", false, false, false, IDYES, true, {}},
        CopyCase{"Overwrite", true, false, false, IDYES, true, {"File Exists, Overwrite?"}},
        CopyCase{"KeepTheOld", true, false, false, IDNO, false, {"File Exists, Overwrite?"}},
        CopyCase{"DestinationInUse",
                 true,
                 true,
                 false,
                 IDYES,
                 false,
                 {"File Exists, Overwrite?", "Unable to Copy File, Destination Program in Use"}},
        CopyCase{"DiskFull",
                 false,
                 false,
                 true,
                 IDYES,
                 false,
                 {"Cannot Save File!!! No Disk Space Available!"}}),
    [](const ::testing::TestParamInfo<CopyCase>& param_info) { return param_info.param.name; });

TEST_F(FileDialogTest, CopyOfAVanishedProgramSaysItCouldNot) {
  WriteDriveFile("C:\\MAIN\\A.PRG", kProgram);
  MakeFolder("PCR1");
  Transfer(TransferMode::kCopy);
  Choose(IDC_FILECOPY_FROM_FILE_LIST, "A.PRG");
  Choose(IDC_FILECOPY_TO_FOLDER_LIST, "[PCR1]");
  fs::remove(HostOf("C:\\MAIN\\A.PRG"));
  // The source vanished after it was chosen: the copy reports "Unable to Copy File", refills the
  // source list (now empty) and writes nothing.
  Click(IDC_FILECOPY_COPY);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Unable to Copy File"});
  EXPECT_FALSE(DriveFileExists("C:\\MAIN\\PCR1\\A.PRG"));
  EXPECT_TRUE(Items(IDC_FILECOPY_FROM_FILE_LIST).empty());
  ClickToClose(IDC_FILECOPY_EXIT);
  EXPECT_EQ(Result(), 0);
}

// Each screen has its own layout of the copy dialog: "FILECOPY" on the
// instrument, the captioned "FILECOPY1" over the desktop's program root.
struct ScreenCase {
  const char* name;
  int desktop;
  const char* root;
  // The dialog's height in dialog units, turned into pixels as Height() measures them.
  std::int32_t height;  // dialog units
};
void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.name;
}

class CopyOnEachScreen : public FileDialogTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(CopyOnEachScreen, OpensItsLayoutAndCopies) {
  const ScreenCase& c = GetParam();
  TheSettings().UsingDeskTopPC = c.desktop;
  ChooseFolders(TheSettings());
  const std::string root = c.root;
  fs::create_directories(HostOf(root + "\\PCR1"));
  WriteDriveFile(root + "\\A.PRG", kProgram);
  ASSERT_TRUE(platform::paths::SetCurrentDirectory(root));
  Transfer(TransferMode::kCopy);
  // For example, the instrument expects 270 * kDialogBaseUnitY / 8 pixels.
  EXPECT_EQ(Height(), c.height * ui::kDialogBaseUnitY / 8);
  EXPECT_EQ(Items(IDC_FILECOPY_FROM_FOLDER_LIST),
            (std::vector<std::string>{"*Current Folder ", "[PCR1]"}));
  EXPECT_EQ(Items(IDC_FILECOPY_TO_FOLDER_LIST), (std::vector<std::string>{"[MAIN]", "[PCR1]"}));
  Choose(IDC_FILECOPY_FROM_FILE_LIST, "A.PRG");
  Choose(IDC_FILECOPY_TO_FOLDER_LIST, "[PCR1]");
  Click(IDC_FILECOPY_COPY);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(ReadDriveFile(root + "\\PCR1\\A.PRG"), kProgram);
  EXPECT_EQ(ReadDriveFile(root + "\\A.PRG"), kProgram);
  ClickToClose(IDC_FILECOPY_EXIT);
  EXPECT_EQ(Result(), 1);
  // Exit leaves the root that was current when the dialog opened.
  EXPECT_TRUE(SameFolderPath(CurrentAfter(), root));
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyOnEachScreen,
                         ::testing::Values(ScreenCase{"Instrument", 0, "C:\\MAIN", 270},
                                           ScreenCase{"DesktopPC", 1, "C:\\KQR\\MAIN", 200}),
                         [](const ::testing::TestParamInfo<ScreenCase>& param_info) {
                           return param_info.param.name;
                         });

// Keeps a file from being renamed or deleted while it can still be read:
// the immutable flag where the file system and the user's rights allow
// it, else a folder without write permission (which binds only a user
// without override rights). Taken off again when it goes.
class PinnedFile {
 public:
  // The immutable flag is tried first, and folder permission 0555 only if that fails. Renaming the
  // file to ".MOVED" then shows whether either took hold. If the rename works, the file is renamed
  // back and Pinned() stays false.
  explicit PinnedFile(std::string host)
      : host_(std::move(host)), folder_(fs::path(host_).parent_path().string()) {
    if (SetImmutable(true)) {
      immutable_ = true;
    } else if (::chmod(folder_.c_str(), 0555) == 0) {
      folder_locked_ = true;
    }
    const std::string moved = host_ + ".MOVED";
    if (::rename(host_.c_str(), moved.c_str()) == 0) {
      ::rename(moved.c_str(), host_.c_str());
    } else {
      pinned_ = true;
    }
  }
  // Undoes whichever lock the constructor set. The folder gets mode 0755, not its earlier mode.
  ~PinnedFile() {
    if (immutable_) {
      SetImmutable(false);
    }
    if (folder_locked_) {
      ::chmod(folder_.c_str(), 0755);
    }
  }
  PinnedFile(const PinnedFile&) = delete;
  PinnedFile& operator=(const PinnedFile&) = delete;

  // False when the rename probe succeeded, as for a user whose rights override both locks. The
  // move test then skips.
  bool Pinned() const { return pinned_; }

 private:
  // Reads the inode flags and writes them back with FS_IMMUTABLE_FL set or cleared. Returns false
  // if the file cannot be opened or either ioctl fails; setting the flag needs file-system support
  // and the right privilege. The descriptor is closed on every path after the open.
  bool SetImmutable(bool on) const {
    const int descriptor = ::open(host_.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
      return false;
    }
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    return done;
  }

  std::string host_;
  std::string folder_;
  // Each lock is recorded, so the destructor undoes only the one that was set.
  bool immutable_ = false;
  bool folder_locked_ = false;
  bool pinned_ = false;
};

// What stops the move from renaming the file whole.
enum class MoveObstacle {
  kNone,
  kFolderInTheWay,  // a folder of the program's name in the destination
  kSourcePinned,    // the source can be read but neither renamed nor deleted
};
// kCopiedOnly: the destination holds the program, but the source could not be deleted.
enum class MoveOutcome { kMoved, kNothingDone, kCopiedOnly };

struct MoveCase {
  const char* name;
  // Block 4 runs SRC\A.PRG.
  bool source_in_use;
  // Block 5 runs DST\A.PRG, given in lower case.
  bool destination_in_use;
  bool exists;
  int answer;  // to the question, when one is asked
  MoveObstacle obstacle;
  MoveOutcome outcome;
  std::vector<std::string> messages;
};
void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.name;
}

class MoveChecks : public FileDialogTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveChecks, MovesOrSaysWhyNot) {
  const MoveCase& c = GetParam();
  MakeFolder("SRC");
  MakeFolder("DST");
  WriteDriveFile("C:\\MAIN\\SRC\\A.PRG", kProgram);
  WriteDriveFile("C:\\MAIN\\SRC\\B.PRG", kOtherProgram);
  if (c.exists) {
    WriteDriveFile("C:\\MAIN\\DST\\A.PRG", kOtherProgram);
  }
  if (c.source_in_use) {
    RunOnBlock(4, "C:\\MAIN\\SRC", "A.PRG");
  }
  if (c.destination_in_use) {
    // Lower-case path and name: the in-use check still finds this block, so its match ignores
    // case.
    RunOnBlock(5, "c:\\main\\dst", "a.prg", "2");
  }
  if (c.obstacle == MoveObstacle::kFolderInTheWay) {
    // A directory named A.PRG in DST blocks both the rename and a copy made instead.
    fs::create_directories(HostOf("C:\\MAIN\\DST\\A.PRG"));
  }
  // Made after the source exists and kept to the end of the test, so the lock holds while the move
  // runs. Its destructor undoes the lock, and this happens on the skip path too.
  std::optional<PinnedFile> pin;
  if (c.obstacle == MoveObstacle::kSourcePinned) {
    pin.emplace(HostOf("C:\\MAIN\\SRC\\A.PRG"));
    if (!pin->Pinned()) {
      GTEST_SKIP() << "this user may rename and delete any file here";
    }
  }
  capture_.Answer(c.answer);
  Transfer(TransferMode::kMove);
  EXPECT_EQ(Text(IDC_FILECOPY_PROGRAM_LABEL), "Move Program");
  EXPECT_EQ(Text(IDC_FILECOPY_COPY), "Move");
  Choose(IDC_FILECOPY_FROM_FOLDER_LIST, "[SRC]");
  EXPECT_EQ(Items(IDC_FILECOPY_FROM_FILE_LIST), (std::vector<std::string>{"A.PRG", "B.PRG"}));
  Choose(IDC_FILECOPY_FROM_FILE_LIST, "A.PRG");
  Choose(IDC_FILECOPY_TO_FOLDER_LIST, "[DST]");
  Click(IDC_FILECOPY_COPY);
  EXPECT_EQ(Messages(), c.messages);

  // moved means the source is gone; copied means the destination holds the source's bytes, which
  // is also true for kCopiedOnly.
  const bool moved = c.outcome == MoveOutcome::kMoved;
  const bool copied = c.outcome != MoveOutcome::kNothingDone;
  EXPECT_EQ(ReadDriveFile("C:\\MAIN\\SRC\\A.PRG"),
            moved ? std::nullopt : std::optional<std::string>(kProgram));
  if (c.obstacle == MoveObstacle::kFolderInTheWay) {
    EXPECT_TRUE(fs::is_directory(HostOf("C:\\MAIN\\DST\\A.PRG")));
  } else {
    EXPECT_EQ(ReadDriveFile("C:\\MAIN\\DST\\A.PRG"),
              copied ? std::optional<std::string>(kProgram)
                     : (c.exists ? std::optional<std::string>(kOtherProgram) : std::nullopt));
  }
  // Nothing half-written is left beside the destination.
  std::set<std::string> destination;
  // Lists DST's names, so a temporary file left by a failed copy or rename would show up as an
  // extra entry.
  for (const fs::directory_entry& entry : fs::directory_iterator(HostOf("C:\\MAIN\\DST"))) {
    destination.insert(entry.path().filename().string());
  }
  EXPECT_EQ(destination, (c.exists || copied || c.obstacle == MoveObstacle::kFolderInTheWay)
                             ? std::set<std::string>{"A.PRG"}
                             : std::set<std::string>{});
  const std::vector<std::string> left =
      moved ? std::vector<std::string>{"B.PRG"} : std::vector<std::string>{"A.PRG", "B.PRG"};
  EXPECT_EQ(Items(IDC_FILECOPY_FROM_FILE_LIST), left);
  EXPECT_TRUE(StillOpen());
  ClickToClose(IDC_FILECOPY_EXIT);
  // 1 when a copy reached the destination, even though the source could not be deleted.
  EXPECT_EQ(Result(), copied ? 1 : 0);
  EXPECT_TRUE(SameFolderPath(CurrentAfter(), "C:\\MAIN"));
}

using O = MoveObstacle;
using R = MoveOutcome;
// In a move the overwrite question comes first, and the source-in-use check comes before the
// destination's. "BothInUse" asks, then stops on the source.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveChecks,
    ::testing::Values(MoveCase{"Moved", false, false, false, IDYES, O::kNone, R::kMoved, {}},
                      MoveCase{"OverAnOldOne",
                               false,
                               false,
                               true,
                               IDYES,
                               O::kNone,
                               R::kMoved,
                               {"File Exists, Overwrite?"}},
                      MoveCase{"KeepTheOld",
                               false,
                               false,
                               true,
                               IDNO,
                               O::kNone,
                               R::kNothingDone,
                               {"File Exists, Overwrite?"}},
                      MoveCase{"SourceInUse",
                               true,
                               false,
                               false,
                               IDYES,
                               O::kNone,
                               R::kNothingDone,
                               {"Unable to Move File, Source Program in Use"}},
                      MoveCase{"DestinationInUse",
                               false,
                               true,
                               false,
                               IDYES,
                               O::kNone,
                               R::kNothingDone,
                               {"Unable to Move File, Destination Program in Use"}},
                      MoveCase{"BothInUse",
                               true,
                               true,
                               true,
                               IDYES,
                               O::kNone,
                               R::kNothingDone,
                               {"File Exists, Overwrite?",
                                "Unable to Move File, Source Program in Use"}},
                      // The rename fails, and so does the copy made instead.
                      MoveCase{"NeitherRenamedNorCopied",
                               false,
                               false,
                               false,
                               IDYES,
                               O::kFolderInTheWay,
                               R::kNothingDone,
                               {"Unable to Move File"}},
                      // The rename fails, the copy is made, the source cannot be deleted.
                      MoveCase{"CopiedButNotDeleted",
                               false,
                               false,
                               false,
                               IDYES,
                               O::kSourcePinned,
                               R::kCopiedOnly,
                               {"Unable to Delete File"}}),
    [](const ::testing::TestParamInfo<MoveCase>& param_info) { return param_info.param.name; });

// A move out of a protected folder asks the source's password ("From
// Folder"), then the destination's ("To Folder").
TEST_F(FileDialogTest, MoveBetweenProtectedFoldersAsksBothPasswords) {
  MakeFolder("SRC", "ONE");
  MakeFolder("DST", "TWO");
  WriteDriveFile("C:\\MAIN\\SRC\\A.PRG", kProgram);
  Transfer(TransferMode::kMove);
  Choose(IDC_FILECOPY_FROM_FOLDER_LIST, "[SRC]");
  Choose(IDC_FILECOPY_FROM_FILE_LIST, "A.PRG");
  Choose(IDC_FILECOPY_TO_FOLDER_LIST, "[DST]");
  // The source's password ("ONE") is right but the destination's is given as "ONE" as well. That
  // gives "Invalid Password!!!" and leaves A.PRG in SRC.
  ClickAndGivePassword(IDC_FILECOPY_COPY, "ONE", "From Folder");
  GivePassword("ONE", "To Folder");
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid Password!!!"});
  EXPECT_TRUE(DriveFileExists("C:\\MAIN\\SRC\\A.PRG"));
  // Both passwords right: A.PRG leaves SRC and lands in DST with the same bytes.
  ClickAndGivePassword(IDC_FILECOPY_COPY, "ONE", "From Folder");
  GivePassword("TWO", "To Folder");
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_FALSE(DriveFileExists("C:\\MAIN\\SRC\\A.PRG"));
  EXPECT_EQ(ReadDriveFile("C:\\MAIN\\DST\\A.PRG"), kProgram);
  ClickToClose(IDC_FILECOPY_EXIT);
  EXPECT_EQ(Result(), 1);
}

}  // namespace
}  // namespace calvex
