/*
 * Checks the program library against a drive built in a temporary folder: the name and path rules,
 * folder-of-path decoding, folder list entries, listings, password files and checks, folder
 * creation and deletion, the in-use test on the block table, the free-space test and the file
 * helpers. Tests on LibraryTest run on a fixture whose set-up chooses folders from the settings
 * and then makes the program root, so the drive paths below resolve under C:\MAIN; the plain TEST
 * cases need no drive. Table tests loop over cases under SCOPED_TRACE so a failure names its
 * input, and several seed an output with "stale" to prove the function sets or clears it. Message
 * captures are cleared before cases whose texts are compared, since LastText and MessageTexts
 * would otherwise still hold earlier messages.
 */
#include "frontend/library/ProgramLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/library/LibraryReset.h"
#include "frontend/programs/ProgramTestFixture.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "platform/paths/DrivePaths.h"

namespace calvex {
namespace {
namespace ui = platform::ui;
namespace fs = std::filesystem;

// A drive in a temporary folder with the instrument's program root
// "C:\MAIN" on it, an empty block table, and every message captured.
class LibraryTest : public testing::ProgramFixture<ResetLibraryFloor> {
 protected:
  // Folders are chosen after the base set-up so the root follows the current settings; the root is
  // then made on the host, because a missing root gives Path Not Found and empty listings (see the
  // tests below).
  void SetUp() override {
    ProgramFixture::SetUp();
    ChooseFolders(TheSettings());
    fs::create_directories(Host("C:\\MAIN"));
  }
  // Asks the host file system directly, so the check does not go through the library code it is
  // checking.
  static bool IsDir(const std::string& drive_path) { return fs::is_directory(Host(drive_path)); }
  // Every entry below the drive root, as host paths relative to it.
  std::vector<std::string> DriveEntries() const {
    // Sorted because recursive_directory_iterator has no fixed order; the relative host paths use
    // the host separator, so nested entries read as "MAIN/NEW". Used to prove that an operation
    // made nothing else anywhere on the drive.
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(drive_.Root())) {
      entries.push_back(fs::relative(entry.path(), drive_.Root()).string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }
};

// ---- Names ----

TEST(LibraryNames, NameRules) {
  // Each name goes through all three rules: safe is IsSafeLibraryName, folder is
  // IsValidFolderName, program is the ProgramNameCheck code. The rows show that the dot test comes
  // before the separator test ("..\\X" reports HasDot, "A\\B" Unsafe), that "." and ".." are
  // unsafe yet report HasDot, that "MAIN" is a good program name but never a folder name, and that
  // the 9-character "ABCDEFGHI" is safe but too long for both.
  struct Case {
    std::string name;
    bool safe;
    bool folder;
    int program;
  };
  const Case cases[] = {
      {"PCR1", true, true, kProgramNameOk},
      {"ABCDEFGH", true, true, kProgramNameOk},
      {"ABCDEFGHI", true, false, kProgramNameTooLong},
      {"", false, false, kProgramNameEmpty},
      {"MAIN", true, false, kProgramNameOk},  // a program may be called MAIN
      {"main", true, false, kProgramNameOk},
      {"A.B", true, false, kProgramNameHasDot},
      {".", false, false, kProgramNameHasDot},
      {"..", false, false, kProgramNameHasDot},
      {"A\\B", false, false, kProgramNameUnsafe},
      {"A/B", false, false, kProgramNameUnsafe},
      {"..\\X", false, false, kProgramNameHasDot},
      {"C:X", false, false, kProgramNameUnsafe},
      {std::string("A\nB"), false, false, kProgramNameUnsafe},
      {"#$%(=)", true, true, kProgramNameOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSafeLibraryName(c.name), c.safe);
    EXPECT_EQ(IsValidFolderName(c.name), c.folder);
    EXPECT_EQ(ProgramNameCheck(c.name), c.program);
  }
}

// What the keypad hides for each kind of field.
TEST(LibraryNames, KeypadExclusions) {
  // The password set is the name set without the blank, and the open-dialog set is the name set
  // without the plus.
  for (const char c : std::string("'.-~ ?,\"*+:\\")) {
    EXPECT_NE(kNameExcludedCharacters.find(c), std::string_view::npos) << c;
    EXPECT_EQ(kPasswordExcludedCharacters.find(c) != std::string_view::npos, c != ' ') << c;
    EXPECT_EQ(kOpenNameExcludedCharacters.find(c) != std::string_view::npos, c != '+') << c;
  }
  // The open dialog also hides these three, which folder and program names may use.
  for (const char c : std::string("()_")) {
    EXPECT_NE(kOpenNameExcludedCharacters.find(c), std::string_view::npos) << c;
    EXPECT_EQ(kNameExcludedCharacters.find(c), std::string_view::npos) << c;
  }
}

// A trailing separator on the folder path is collapsed, not doubled, and the password file sits in
// the root beside the folders, not inside them.
TEST_F(LibraryTest, PathsAreBuiltOnlyFromSafeNames) {
  EXPECT_EQ(LibraryFolderPath(""), "C:\\MAIN");
  EXPECT_EQ(LibraryFolderPath("PCR1"), "C:\\MAIN\\PCR1");
  EXPECT_EQ(LibraryFilePath("C:\\MAIN\\PCR1", "A.PRG"), "C:\\MAIN\\PCR1\\A.PRG");
  EXPECT_EQ(LibraryFilePath("C:\\MAIN\\", "A.PRG"), "C:\\MAIN\\A.PRG");
  EXPECT_EQ(PasswordFilePath("PCR1"), "C:\\MAIN\\PCR1.PWD");
  // The empty name is skipped only for LibraryFolderPath, where it means the root; file and
  // password paths refuse it like the other bad names.
  for (const std::string bad : {"..", ".", "A\\B", "..\\..\\ETC", "A/B", "D:X", ""}) {
    SCOPED_TRACE(bad);
    if (!bad.empty()) {
      EXPECT_EQ(LibraryFolderPath(bad), "");
    }
    EXPECT_EQ(LibraryFilePath("C:\\MAIN", bad), "");
    EXPECT_EQ(PasswordFilePath(bad), "");
  }
  EXPECT_EQ(ProgramFileName("PCR"), "PCR.PRG");
}

TEST_F(LibraryTest, FolderOfPath) {
  struct Case {
    bool desktop;
    std::string path;
    int result;
    std::string folder;
  };
  // 8 characters of "C:\\MAIN\\" plus 72 make 80, one over the 79 limit; the 79-character prefix
  // keeps 71 A's and is accepted as that folder.
  const std::string long_path = "C:\\MAIN\\" + std::string(72, 'A');  // 80 characters
  // A name keeps the spelling of its path: "c:\\main\\pcr1\\" gives "pcr1".
  const Case cases[] = {
      {false, "C:\\MAIN", kFolderOfPathOk, ""},
      {false, "C:\\MAIN\\", kFolderOfPathOk, ""},
      {false, "C:\\MAIN\\PCR1", kFolderOfPathOk, "PCR1"},
      {false, "c:\\main\\pcr1\\", kFolderOfPathOk, "pcr1"},
      {false, "C:/MAIN/PCR1", kFolderOfPathOk, "PCR1"},
      {false, "C:\\DATFILES\\X", kFolderOfPathOutside, ""},
      {false, "C:\\", kFolderOfPathOutside, ""},
      {false, "C:\\MAIN\\..\\X", kFolderOfPathUnsafe, ""},
      {false, "C:\\MAIN\\PCR1\\..\\..", kFolderOfPathUnsafe, ""},
      {false, long_path, kFolderOfPathTooLong, ""},
      {false, long_path.substr(0, 79), kFolderOfPathOk, std::string(71, 'A')},
      {true, "C:\\KQR\\MAIN\\PCR1", kFolderOfPathOk, "PCR1"},
      {true, "C:\\KQR\\MAIN", kFolderOfPathOk, ""},
      {true, "C:\\MAIN\\PCR1", kFolderOfPathOutside, ""},
  };
  // The settings switch per case and folders are chosen again, so desktop rows find the root at
  // C:\KQR\MAIN and a plain C:\MAIN path then lies outside the library.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TheSettings().UsingDeskTopPC = c.desktop ? 1 : 0;
    ChooseFolders(TheSettings());
    // Every row, failures included, must leave folder_name set: to the name, or to empty when the
    // path is refused or outside.
    std::string folder = "stale";
    EXPECT_EQ(FolderOfPath(c.path, folder), c.result);
    EXPECT_EQ(folder, c.folder);
  }
}

TEST(LibraryNames, FolderListEntries) {
  struct Case {
    std::string entry;
    FolderEntryKind kind;
    std::string folder;
  };
  // Only bracketed entries name sub-folders; "[..\\X]", "[.]" and "[]" fail the safe-name check
  // and give kNone, and a bare name or a program file is no folder entry at all.
  const Case cases[] = {
      {"[MAIN]", FolderEntryKind::kMain, ""},
      {"[..]", FolderEntryKind::kParent, ""},
      {"*Current Folder ", FolderEntryKind::kCurrent, ""},
      {"[PCR1]", FolderEntryKind::kSubFolder, "PCR1"},
      {"[..\\X]", FolderEntryKind::kNone, ""},
      {"[.]", FolderEntryKind::kNone, ""},
      {"[]", FolderEntryKind::kNone, ""},
      {"PCR1", FolderEntryKind::kNone, ""},
      {"A.PRG", FolderEntryKind::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // A failed parse must also clear the output, not leave the earlier value.
    std::string folder = "stale";
    EXPECT_EQ(ParseFolderListEntry(c.entry, folder), c.kind);
    EXPECT_EQ(folder, c.folder);
  }
  EXPECT_EQ(FolderListEntry(""), "[MAIN]");
  EXPECT_EQ(FolderListEntry("PCR1"), "[PCR1]");
}

TEST_F(LibraryTest, SameFolderPath) {
  EXPECT_TRUE(SameFolderPath("C:\\MAIN\\PCR1", "c:/main/pcr1/"));
  // Doubled separators inside the path are collapsed too, not only trailing ones.
  EXPECT_TRUE(SameFolderPath("C:\\MAIN\\\\PCR1", "C:\\MAIN\\PCR1"));
  EXPECT_FALSE(SameFolderPath("C:\\MAIN\\PCR1", "C:\\MAIN"));
  EXPECT_FALSE(SameFolderPath("C:\\MAIN\\PCR1", "C:\\MAIN\\PCR2"));
  // Two empty paths never name the same folder.
  EXPECT_FALSE(SameFolderPath("", ""));
}

// ---- Listing folders and programs ----

TEST_F(LibraryTest, ListsSubFoldersAndProgramsOnly) {
  fs::create_directories(Host("C:\\MAIN\\beta"));
  fs::create_directories(Host("C:\\MAIN\\ALPHA"));
  fs::create_directories(Host("C:\\MAIN\\DIR.PRG"));  // a folder, not a program
  WriteFile("C:\\MAIN\\ALPHA.PWD", "X");
  WriteFile("C:\\MAIN\\b.prg", "METHOD BLOCK\r\n");
  WriteFile("C:\\MAIN\\A.PRG", "METHOD BLOCK\r\n");
  WriteFile("C:\\MAIN\\NOTES.TXT", "x");
  // LINK is a symbolic link to a directory off the drive; ListSubFolders leaves it out.
  fs::create_symlink("/tmp", Host("C:\\MAIN\\LINK"));
  // DIR.PRG is listed as a folder and left out of the programs; ALPHA.PWD and NOTES.TXT are
  // neither; sorting ignores case, so "beta" falls between "ALPHA" and "DIR.PRG", and "A.PRG"
  // before "b.prg".
  EXPECT_EQ(ListSubFolders(), (std::vector<std::string>{"ALPHA", "beta", "DIR.PRG"}));
  EXPECT_EQ(ListProgramFiles("C:\\MAIN"), (std::vector<std::string>{"A.PRG", "b.prg"}));
  EXPECT_TRUE(ListProgramFiles("C:\\MAIN\\beta").empty());
  // An empty folder path lists nothing.
  EXPECT_TRUE(ListProgramFiles("").empty());
}

TEST_F(LibraryTest, NoRootListsNothing) {
  // With the root gone both listings are empty rather than failing.
  fs::remove_all(Host("C:\\MAIN"));
  EXPECT_TRUE(ListSubFolders().empty());
  EXPECT_TRUE(ListProgramFiles("C:\\MAIN").empty());
}

// ---- Password files ----

TEST_F(LibraryTest, PasswordFiles) {
  fs::create_directories(Host("C:\\MAIN\\PCR1"));
  // Seeded so the no-file case can be seen to clear the password.
  std::string password = "stale";
  // No file: no password.
  EXPECT_EQ(ReadFolderPassword("PCR1", password), kNoPasswordFile);
  EXPECT_EQ(password, "");
  // The whole content is the password, blanks included, no line end added.
  EXPECT_EQ(WriteFolderPassword("PCR1", "AB 12"), 0);
  EXPECT_EQ(ReadFile("C:\\MAIN\\PCR1.PWD"), "AB 12");
  EXPECT_EQ(ReadFolderPassword("PCR1", password), kPasswordRead);
  EXPECT_EQ(password, "AB 12");
  // Found without regard to case, as the folder itself.
  EXPECT_EQ(ReadFolderPassword("pcr1", password), kPasswordRead);
  // An empty new password takes the protection away.
  EXPECT_EQ(WriteFolderPassword("PCR1", ""), 0);
  EXPECT_FALSE(Exists("C:\\MAIN\\PCR1.PWD"));
  EXPECT_EQ(ReadFolderPassword("PCR1", password), kNoPasswordFile);
  EXPECT_EQ(DeleteFolderPassword("PCR1"), 0);  // already gone
  // The root has none and can get none.
  EXPECT_EQ(ReadFolderPassword("", password), kNoPasswordFile);
  EXPECT_EQ(WriteFolderPassword("", "X"), 9999);
  EXPECT_EQ(DeleteFolderPassword(""), 9999);
  // None of the password file calls shows a message; only the checks talk to the user.
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(LibraryTest, PasswordFilesNeverLeaveTheRoot) {
  WriteFile("C:\\SECRET.PWD", "keep");
  // Each name, if joined to the root, would point outside it or into a sub-path; every read
  // reports a file error and every write or delete the 9999 refusal, so the file beside the root
  // stays as it was.
  for (const std::string bad : {"..\\SECRET", "../SECRET", "A\\B", "C:SECRET", "."}) {
    SCOPED_TRACE(bad);
    std::string password;
    EXPECT_EQ(ReadFolderPassword(bad, password), kPasswordFileError);
    EXPECT_EQ(WriteFolderPassword(bad, "X"), 9999);
    EXPECT_EQ(DeleteFolderPassword(bad), 9999);
  }
  EXPECT_EQ(ReadFile("C:\\SECRET.PWD"), "keep");
  // The drive holds only the root and the untouched file, so no call made a file or folder
  // anywhere.
  EXPECT_EQ(DriveEntries(), (std::vector<std::string>{"MAIN", "SECRET.PWD"}));
}

TEST_F(LibraryTest, UnreadablePasswordFileIsAnError) {
  // A directory in the password file's place exists but cannot be read, which must count as an
  // error, not as no password.
  fs::create_directories(Host("C:\\MAIN\\PCR1.PWD"));  // there, but no file to read
  std::string password;
  EXPECT_EQ(ReadFolderPassword("PCR1", password), kPasswordFileError);
  // A 300-character file is refused as well, and the password is left empty rather than partly
  // read.
  WriteFile("C:\\MAIN\\BIG.PWD", std::string(300, 'X'));
  EXPECT_EQ(ReadFolderPassword("BIG", password), kPasswordFileError);
  EXPECT_EQ(password, "");
}

// The checks that decide without asking the user.
TEST_F(LibraryTest, PasswordCheckWithoutDialog) {
  // OPEN has no password file and BROKEN has an unreadable one, so every row decides without
  // opening the dialog.
  fs::create_directories(Host("C:\\MAIN\\OPEN"));
  fs::create_directories(Host("C:\\MAIN\\BROKEN"));
  fs::create_directories(Host("C:\\MAIN\\BROKEN.PWD"));
  struct Case {
    std::string path;
    int result;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"C:\\MAIN", 1, {}},
      {"C:\\MAIN\\OPEN", 1, {}},  // no password file: no password
      {"C:\\DATFILES", 1, {}},    // not a library folder
      {"C:\\MAIN\\BROKEN", 0, {"Password File Error!!"}},
      {"C:\\MAIN\\" + std::string(80, 'A'), 0, {"Path Error"}},
      {"C:\\MAIN\\..\\..\\X", 0, {"Path Error"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    capture_.Clear();
    EXPECT_EQ(CheckFolderPassword(window_, c.path, FolderSide::kFromFolder), c.result);
    EXPECT_EQ(MessageTexts(), c.messages);
  }
  // Moving into OPEN makes AskCurrentFolderPassword check that folder, which passes; ".." as a
  // folder name is refused without asking.
  ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN\\OPEN"));
  EXPECT_EQ(AskCurrentFolderPassword(window_), 1);
  EXPECT_EQ(CheckFolderNamePassword(window_, "..", FolderSide::kToFolder), 0);
}

TEST_F(LibraryTest, OverrideFlagIsProcessWide) {
  EXPECT_FALSE(FolderPasswordOverride());
  // The value set is read back unchanged both ways.
  SetFolderPasswordOverride(true);
  EXPECT_TRUE(FolderPasswordOverride());
  SetFolderPasswordOverride(false);
  EXPECT_FALSE(FolderPasswordOverride());
}

// ---- Folders ----

TEST_F(LibraryTest, CreateFolderRules) {
  // PCR1 exists first so both of its spellings meet the duplicate rule.
  fs::create_directories(Host("C:\\MAIN\\PCR1"));
  struct Case {
    std::string parent;
    std::string name;
    int result;
    std::string message;
  };
  // A parent that is not the root fails even when it is another library folder or outside the
  // library; "MAIN" in any case is a duplicate, though IsValidFolderName refuses it anyway;
  // unsafe, dotted or 9-character names all give the general failure, and only the empty name
  // returns 9999 without a message.
  const Case cases[] = {
      {"C:\\MAIN", "NEW", kFolderDone, ""},
      {"c:\\main\\", "NEW2", kFolderDone, ""},
      {"C:\\MAIN", "MAIN", kFolderDuplicate, "Cannot Create Duplicate Folders"},
      {"C:\\MAIN", "Main", kFolderDuplicate, "Cannot Create Duplicate Folders"},
      {"C:\\MAIN", "PCR1", kFolderDuplicate, "Cannot Create Duplicate Folders"},
      {"C:\\MAIN", "pcr1", kFolderDuplicate, "Cannot Create Duplicate Folders"},
      {"C:\\MAIN\\PCR1", "SUB", kFolderNotInRoot, "Only one Sub-Folder Allowed"},
      {"C:\\DATFILES", "SUB", kFolderNotInRoot, "Only one Sub-Folder Allowed"},
      {"C:\\MAIN", "..", kFolderCreateFailed, "Unable to Create Folder"},
      {"C:\\MAIN", "..\\OUT", kFolderCreateFailed, "Unable to Create Folder"},
      {"C:\\MAIN", "A\\B", kFolderCreateFailed, "Unable to Create Folder"},
      {"C:\\MAIN", "A/B", kFolderCreateFailed, "Unable to Create Folder"},
      {"C:\\MAIN", "D:X", kFolderCreateFailed, "Unable to Create Folder"},
      {"C:\\MAIN", "A.B", kFolderCreateFailed, "Unable to Create Folder"},
      {"C:\\MAIN", "NINECHARS", kFolderCreateFailed, "Unable to Create Folder"},
      {"C:\\MAIN", "", kFolderBadName, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parent + " " + c.name);
    capture_.Clear();
    EXPECT_EQ(CreateLibraryFolder(c.parent, c.name), c.result);
    EXPECT_EQ(capture_.LastText(), c.message);
  }
  // Only NEW and NEW2 were made, and the parent spelled "c:\\main\\" still counted as the root.
  EXPECT_EQ(ListSubFolders(), (std::vector<std::string>{"NEW", "NEW2", "PCR1"}));
  EXPECT_EQ(DriveEntries(),
            (std::vector<std::string>{"MAIN", "MAIN/NEW", "MAIN/NEW2", "MAIN/PCR1"}));
}

TEST_F(LibraryTest, CreateFolderWithoutRoot) {
  // A missing root is told apart from other failures by its own message.
  fs::remove_all(Host("C:\\MAIN"));
  EXPECT_EQ(CreateLibraryFolder("C:\\MAIN", "NEW"), kFolderPathNotFound);
  EXPECT_EQ(capture_.LastText(), "Path Not Found");
}

TEST_F(LibraryTest, DeletingAFolderTakesItsPasswordAlong) {
  // Creating, protecting and deleting shows the .PWD file goes with the folder, so a new folder of
  // the same name starts unprotected and passes the check silently.
  ASSERT_EQ(CreateLibraryFolder("C:\\MAIN", "PCR1"), kFolderDone);
  ASSERT_EQ(WriteFolderPassword("PCR1", "SECRET"), 0);
  EXPECT_EQ(DeleteLibraryFolder("PCR1"), kFolderDone);
  EXPECT_FALSE(Exists("C:\\MAIN\\PCR1"));
  EXPECT_FALSE(Exists("C:\\MAIN\\PCR1.PWD"));
  // The same name again is a folder without a password.
  ASSERT_EQ(CreateLibraryFolder("C:\\MAIN", "PCR1"), kFolderDone);
  std::string password;
  EXPECT_EQ(ReadFolderPassword("PCR1", password), kNoPasswordFile);
  EXPECT_EQ(CheckFolderPassword(window_, "C:\\MAIN\\PCR1"), 1);
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(LibraryTest, DeleteFolderRefusals) {
  // FULL holds a program and a password, FILE is a plain file named like a folder, and OUTSIDE
  // lies beyond the root for the names that try to climb out.
  fs::create_directories(Host("C:\\MAIN\\FULL"));
  WriteFile("C:\\MAIN\\FULL\\A.PRG", "METHOD BLOCK\r\n");
  WriteFile("C:\\MAIN\\FULL.PWD", "PW");
  WriteFile("C:\\MAIN\\FILE", "not a folder");
  fs::create_directories(Host("C:\\OUTSIDE"));
  struct Case {
    std::string name;
    int result;
    std::string message;
  };
  // Only the non-empty folder has its own message; a missing folder, a plain file, the empty root
  // name and the unsafe names all give the general failure.
  const Case cases[] = {
      {"FULL", kFolderNotEmpty, "Unable to Delete Folder. May not be Empty."},
      {"MISSING", kFolderDeleteFailed, "Unable to Delete Folder"},
      {"FILE", kFolderDeleteFailed, "Unable to Delete Folder"},
      {"", kFolderDeleteFailed, "Unable to Delete Folder"},
      {"..\\OUTSIDE", kFolderDeleteFailed, "Unable to Delete Folder"},
      {"..", kFolderDeleteFailed, "Unable to Delete Folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_.Clear();
    EXPECT_EQ(DeleteLibraryFolder(c.name), c.result);
    EXPECT_EQ(capture_.LastText(), c.message);
  }
  // A folder that stays keeps its password.
  EXPECT_EQ(ReadFile("C:\\MAIN\\FULL.PWD"), "PW");
  // The climbing names touched neither the outside folder nor the root.
  EXPECT_TRUE(IsDir("C:\\OUTSIDE"));
  EXPECT_TRUE(IsDir("C:\\MAIN"));
}

TEST_F(LibraryTest, DeletingTheCurrentFolderStepsUpFirst) {
  fs::create_directories(Host("C:\\MAIN\\PCR1"));
  // The current directory is entered in another spelling, so the library must match it to "PCR1"
  // without regard to case and step up to the root before removing it.
  ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN\\pcr1"));
  EXPECT_EQ(DeleteLibraryFolder("PCR1"), kFolderDone);
  EXPECT_TRUE(SameFolderPath(CurrentFolderPath(), "C:\\MAIN"));
  EXPECT_FALSE(Exists("C:\\MAIN\\PCR1"));
}

// ---- Programs in use ----

TEST_F(LibraryTest, ProgramInUse) {
  struct Case {
    bool present;
    std::string status_register;
    std::string program;
    std::string folder;
    bool in_use;
  };
  const Case cases[] = {
      {true, "96", "A.PRG", "C:\\MAIN\\PCR1", true},    // running
      {true, "66", "A.PRG", "C:\\MAIN\\PCR1", true},    // paused
      {true, "96", "a.prg", "c:\\main\\pcr1\\", true},  // spelled another way
      {true, "0", "A.PRG", "C:\\MAIN\\PCR1", false},    // idle
      {true, "128", "A.PRG", "C:\\MAIN\\PCR1", false},  // faulted, not running
      {false, "96", "A.PRG", "C:\\MAIN\\PCR1", false},  // not present
      {true, "96", "B.PRG", "C:\\MAIN\\PCR1", false},   // another program
      {true, "96", "A.PRG", "C:\\MAIN", false},         // the same name elsewhere
      {true, "96", "A.PRG", "C:\\MAIN\\PCR2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.folder + " " + c.status_register);
    // The table is reset and only block 5 filled in each row, so each row tests one block alone.
    ResetBlockTable();
    BlockInfo& block = Block(5);
    block.Present = c.present ? 1 : 0;
    CopyToField(block.ProgramName, c.program);
    CopyToField(block.FolderPath, c.folder);
    CopyToField(StatusTexts(5).StatusRegisterText, c.status_register);
    // The folder is matched by SameFolderPath rules, so case and a trailing separator do not
    // matter, while the same program in the root or in PCR2 is not in use.
    EXPECT_EQ(ProgramInUse("C:\\MAIN\\PCR1", "A.PRG"), c.in_use);
  }
  // An empty file name matches no block.
  EXPECT_FALSE(ProgramInUse("C:\\MAIN\\PCR1", ""));
}

// ---- Free space ----

TEST_F(LibraryTest, FreeSpaceTest) {
  std::string asked;
  // Installs a probe that records the host path asked and returns a fixed answer.
  const auto free_bytes = [&asked](std::optional<std::uint64_t> bytes) {
    SetFreeSpaceProbe([&asked, bytes](const std::string& host) {
      asked = host;
      return bytes;
    });
  };
  // With margin + 1000 free, 1000 bytes fit exactly and 1001 do not, so a write passes while bytes
  // + margin is at most the free space.
  free_bytes(kFreeSpaceMargin + 1000);
  EXPECT_TRUE(HasFreeSpaceFor("C:\\MAIN\\NEW.PRG", 1000));
  EXPECT_FALSE(HasFreeSpaceFor("C:\\MAIN\\NEW.PRG", 1001));
  // The file does not exist yet: its folder is asked.
  EXPECT_EQ(fs::path(asked), fs::path(Host("C:\\MAIN")));
  // A file whose folders are missing too is measured at the nearest existing folder, the root.
  HasFreeSpaceFor("C:\\MAIN\\MISSING\\DEEP\\NEW.PRG", 1);
  EXPECT_EQ(fs::path(asked), fs::path(Host("C:\\MAIN")));
  // One byte under the margin refuses even a write of 0 bytes.
  free_bytes(kFreeSpaceMargin - 1);
  EXPECT_FALSE(HasFreeSpaceFor("C:\\MAIN\\NEW.PRG", 0));
  free_bytes(std::nullopt);  // unknown: the write itself will tell
  EXPECT_TRUE(HasFreeSpaceFor("C:\\MAIN\\NEW.PRG", 1000));
  // The real query.
  SetFreeSpaceProbe({});
  EXPECT_TRUE(HasFreeSpaceFor("C:\\MAIN\\NEW.PRG", 100));
  EXPECT_FALSE(HasFreeSpaceFor("C:\\MAIN\\NEW.PRG", std::uint64_t{1} << 62));
}

// ---- Files ----

TEST_F(LibraryTest, WriteTextToFile) {
  // The old text is longer than the new, so reading back "new" shows the file was replaced whole,
  // not overwritten in place.
  WriteFile("C:\\MAIN\\LOG.TXT", "old text that is longer");
  EXPECT_EQ(WriteTextToFile("C:\\MAIN\\LOG.TXT", "new"), 1);
  EXPECT_EQ(ReadFile("C:\\MAIN\\LOG.TXT"), "new");
  EXPECT_EQ(WriteTextToFile("C:\\MAIN\\FRESH.TXT", "made"), 1);
  EXPECT_EQ(ReadFile("C:\\MAIN\\FRESH.TXT"), "made");
  EXPECT_TRUE(MessageTexts().empty());
  // No temporary file is left beside them.
  EXPECT_EQ(Names("C:\\MAIN").size(), 2U);

  EXPECT_EQ(WriteTextToFile("", "text"), 0);
  EXPECT_EQ(capture_.LastText(), "FileName = Null");
  capture_.Clear();
  // An empty text still writes the empty file; the call returns 1 after its message.
  EXPECT_EQ(WriteTextToFile("C:\\MAIN\\LOG.TXT", ""), 1);  // told, then written
  EXPECT_EQ(capture_.LastText(), "lpstrBuffer = Null");
  EXPECT_EQ(ReadFile("C:\\MAIN\\LOG.TXT"), "");
  // A folder that is not there: nothing written, nothing made.
  EXPECT_EQ(WriteTextToFile("C:\\NOWHERE\\LOG.TXT", "x"), 0);
  EXPECT_FALSE(Exists("C:\\NOWHERE"));
}

TEST_F(LibraryTest, ReadWholeFile) {
  // Embedded zero bytes survive, so the read goes by byte count, not by C string.
  WriteFile("C:\\MAIN\\A.TXT", std::string("a\0b", 3));
  EXPECT_EQ(ReadWholeFile("C:\\MAIN\\A.TXT"), std::string("a\0b", 3));
  EXPECT_EQ(ReadWholeFile("C:\\MAIN\\MISSING.TXT"), std::nullopt);
  // A directory reads as nothing.
  EXPECT_EQ(ReadWholeFile("C:\\MAIN"), std::nullopt);
  // The limit excludes a file of exactly that size: 3 bytes need a limit of 4.
  EXPECT_EQ(ReadWholeFile("C:\\MAIN\\A.TXT", 3), std::nullopt);  // too big for the limit
  EXPECT_EQ(ReadWholeFile("C:\\MAIN\\A.TXT", 4), std::string("a\0b", 3));
}

TEST_F(LibraryTest, LoadAndSaveWindowText) {
  // An edit control in the fixture window gives and takes the text.
  const ui::WindowHandle edit =
      system_.CreateControl(window_, ui::ControlKind::kEdit, "before", 103, {0, 0, 100, 100}, 0);
  ASSERT_TRUE(edit);
  // 31999 bytes is the largest file that loads; 32000 bytes, or a missing file, loads nothing and
  // leaves the text as it was.
  WriteFile("C:\\MAIN\\A.PRG", std::string(kWindowFileLimit - 1, 'x'));
  EXPECT_EQ(LoadFileIntoWindow("C:\\MAIN\\A.PRG", edit), 1);
  EXPECT_EQ(system_.Caption(edit).size(), static_cast<std::size_t>(kWindowFileLimit - 1));

  system_.SetCaption(edit, "kept");
  WriteFile("C:\\MAIN\\BIG.PRG", std::string(kWindowFileLimit, 'x'));
  EXPECT_EQ(LoadFileIntoWindow("C:\\MAIN\\BIG.PRG", edit), 0);
  EXPECT_EQ(LoadFileIntoWindow("C:\\MAIN\\MISSING.PRG", edit), 0);
  EXPECT_EQ(system_.Caption(edit), "kept");

  system_.SetCaption(edit, "METHOD BLOCK\r\nEND\r\n");
  EXPECT_EQ(SaveWindowText(edit, "C:\\MAIN\\SAVED.PRG"), 1);
  EXPECT_EQ(ReadFile("C:\\MAIN\\SAVED.PRG"), "METHOD BLOCK\r\nEND\r\n");
  system_.SetCaption(edit, "X");
  EXPECT_EQ(SaveWindowText(edit, "C:\\MAIN\\SAVED.PRG"), 1);  // replaced whole
  EXPECT_EQ(ReadFile("C:\\MAIN\\SAVED.PRG"), "X");
  // An empty path, a null window and a missing folder each fail quietly, without a message.
  EXPECT_EQ(SaveWindowText(edit, ""), 0);
  EXPECT_EQ(SaveWindowText(ui::WindowHandle{}, "C:\\MAIN\\SAVED.PRG"), 0);
  EXPECT_EQ(SaveWindowText(edit, "C:\\NOWHERE\\SAVED.PRG"), 0);
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(LibraryTest, ProgramListing) {
  // The first two lines stay unnumbered, the blank line is skipped without using a number, and the
  // 120-character line is cut to 100.
  WriteFile("C:\\MAIN\\A.PRG", "METHOD BLOCK\r\nLID OFF\r\n\r\nTEMP 95.0, 10;\r\n" +
                                   std::string(120, 'T') + "\r\nEND\r\n");
  EXPECT_EQ(ListProgramFile("C:\\MAIN\\A.PRG", line_list_), 0);
  EXPECT_EQ(Items(line_list_),
            (std::vector<std::string>{"METHOD BLOCK", "LID OFF", "1. TEMP 95.0, 10;",
                                      "2. " + std::string(100, 'T'), "3. END"}));
  EXPECT_TRUE(MessageTexts().empty());

  // "END\r\n" is 5 bytes, under the 8-byte minimum, so the file is listed as illegal and deleted.
  WriteFile("C:\\MAIN\\SHORT.PRG", "END\r\n");
  EXPECT_EQ(ListProgramFile("C:\\MAIN\\SHORT.PRG", line_list_), 3);
  EXPECT_EQ(Items(line_list_), (std::vector<std::string>{"Illegal file format error 1"}));
  EXPECT_EQ(capture_.LastText(), "Illegal File. This will be deleted");
  EXPECT_FALSE(Exists("C:\\MAIN\\SHORT.PRG"));

  // Exactly 32000 bytes is already too big; the file is kept, and the list shows it was cleared
  // before the size check.
  WriteFile("C:\\MAIN\\BIG.PRG", std::string(32000, 'x'));
  EXPECT_EQ(ListProgramFile("C:\\MAIN\\BIG.PRG", line_list_), 2);
  EXPECT_EQ(capture_.LastText(), "File Too Big to Open");
  EXPECT_TRUE(Items(line_list_).empty());
  EXPECT_TRUE(Exists("C:\\MAIN\\BIG.PRG"));

  // Cleared so that the single message proves a missing file shows only the one, with "File Open
  // Error" as its caption.
  capture_.Clear();
  EXPECT_EQ(ListProgramFile("C:\\MAIN\\MISSING.PRG", line_list_), 1);
  ASSERT_EQ(capture_.Messages().size(), 1U);
  EXPECT_EQ(capture_.Messages()[0].caption, "File Open Error");
}

}  // namespace
}  // namespace calvex
