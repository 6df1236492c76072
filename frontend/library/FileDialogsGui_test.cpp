// The open dialog with a program's listing, the copy and the save-as dialog, shown by
// the Qt presenter offscreen and worked through Qt as a user at the
// instrument would; each is saved as a picture under the build tree.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/library/FileDialogs.h"
#include "frontend/library/FolderDialogs.h"
#include "frontend/library/LibraryReset.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/ScreenTesting.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;
namespace fs = std::filesystem;

std::string ScreenshotPath(const char* name) {
  return std::string(CALVEX_GUI_SCREENSHOTS) + "/" + name;
}

void WriteFile(const std::string& drive_path, const std::string& bytes) {
  const fs::path host = platform::paths::HostPath(drive_path);
  fs::create_directories(host.parent_path());
  std::ofstream out(host, std::ios::binary);
  out << bytes;
}

struct Session {
  std::mutex mutex;
  int opened = -1;
  ProgramChoice choice;
  int copied = -1;
  int saved = -1;
};

class FileDialogsGuiTest : public testing::FreshStateTest<ResetLibraryFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    TheSettings().FlashDelay = {0, 0, 0};
    ChooseFolders(TheSettings());
    WriteFile("C:\\MAIN\\HOLD4.PRG", "METHOD BLOCK\r\nLID OFF;\r\nTEMP 4.0, 0;\r\nEND\r\n");
    WriteFile("C:\\MAIN\\PCR\\PCR35.PRG",
              "METHOD CALC\r\n"
              "LID CONSTANT;TEMP 105.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;\r\n"
              "TEMP 95.0, 120;\r\n"
              "TEMP 94.0, 15;\r\n"
              "GRAD 55, 65, 30;\r\n"
              "TEMP 72.0, 45;\r\n"
              "GOTO 2, 34;\r\n"
              "TEMP 72.0, 600;\r\n"
              "TEMP 4.0, 0;\r\n"
              "END\r\n");
    WriteFile("C:\\MAIN\\PCR\\QUICK.PRG", "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 30;\r\nEND\r\n");
    fs::create_directories(platform::paths::HostPath("C:\\MAIN\\ARCHIVE"));
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
  }
  platform::paths::ScopedTempDrive drive_{"filedialogs-gui"};
};

// Waits until the presenter shows a top-level window with this caption.
ui::WindowHandle WaitShown(platform::qt::OffscreenHarness& screen, const char* caption) {
  ui::WindowHandle window;
  screen.PumpUntil([&] {
    const ui::WindowSnapshot* shown = screen.Shown().FindTopLevel(caption);
    window = shown != nullptr && screen.IsShown(shown->handle) ? shown->handle : ui::WindowHandle();
    return static_cast<bool>(window);
  });
  return window;
}

// The items the presenter shows in a list.
std::size_t ShownItems(platform::qt::OffscreenHarness& screen, ui::WindowHandle dialog,
                       std::int32_t id) {
  const ui::WindowSnapshot* list = screen.Shown().FindControl(dialog, id);
  return list == nullptr ? 0 : list->Items().size();
}

TEST_F(FileDialogsGuiTest, OpenCopyAndSaveAsOnTheScreen) {
  Session session;
  ui::TestDriver driver;
  platform::qt::OffscreenHarness screen(driver.System());
  // The instrument's own screen, the smallest the dialogs meet.
  const ui::Rect instrument_screen{0, 0, 640, 480};
  driver.System().SetScreen(instrument_screen);
  // Each dialog as the user meets it: on the screen, its controls inside.
  const auto expect_fits = [&](ui::WindowHandle dialog, const char* name) {
    testing::ExpectShownWhole(screen, dialog, instrument_screen, name);
  };
  driver.Start([&session] {
    ui::WindowSystem& ws = ui::System();
    const ui::WindowHandle main = OpenTestMainWindow("Calvex");
    ProgramChoice choice;
    const int opened = OpenProgramDialog(main, choice);
    {
      std::lock_guard<std::mutex> lock(session.mutex);
      session.opened = opened;
      session.choice = choice;
    }
    const int copied = TransferProgramsDialog(main, TransferMode::kCopy);
    {
      std::lock_guard<std::mutex> lock(session.mutex);
      session.copied = copied;
    }
    const int saved = SaveAsDialog(main, "PCR35.PRG", choice);
    {
      std::lock_guard<std::mutex> lock(session.mutex);
      session.saved = saved;
    }
    ws.RunMessageLoop();
  });

  // Open: the folder "[PCR]" and its program "PCR35.PRG" chosen with the mouse.
  const ui::WindowHandle open = WaitShown(screen, "Open Program");
  ASSERT_TRUE(open);
  ASSERT_TRUE(driver.Input().SelectItem(driver.ControlOf(open, IDC_OPENFILE_FOLDER_LIST), 2));
  ASSERT_TRUE(
      screen.PumpUntil([&] { return ShownItems(screen, open, IDC_OPENFILE_FILE_LIST) == 2; }));
  ASSERT_TRUE(driver.Input().SelectItem(driver.ControlOf(open, IDC_OPENFILE_FILE_LIST), 0));
  ASSERT_TRUE(
      screen.PumpUntil([&] { return ShownItems(screen, open, IDC_OPENFILE_LISTING) == 10; }));
  const platform::qt::ScreenshotResult open_picture =
      screen.Screenshot(open, ScreenshotPath("openfile_listing.png"));
  EXPECT_TRUE(open_picture.saved);
  EXPECT_FALSE(open_picture.blank);
  expect_fits(open, "OPENFILE");
  ASSERT_TRUE(screen.Click(driver.ControlOf(open, IDOK)));

  // Copy: "PCR35.PRG" from "[PCR]" to "[ARCHIVE]".
  const ui::WindowHandle copy = WaitShown(screen, "Copy Program");
  ASSERT_TRUE(copy);
  {
    std::lock_guard<std::mutex> lock(session.mutex);
    EXPECT_EQ(session.opened, 1);
    EXPECT_EQ(session.choice.file_name, "PCR35.PRG");
    EXPECT_EQ(session.choice.folder, "C:\\MAIN\\PCR");
  }
  // The open dialog left its folder current: it heads the copy's lists.
  ASSERT_TRUE(
      screen.PumpUntil([&] { return ShownItems(screen, copy, IDC_FILECOPY_FROM_FILE_LIST) == 2; }));
  ASSERT_TRUE(driver.Input().SelectItem(driver.ControlOf(copy, IDC_FILECOPY_FROM_FILE_LIST), 0));
  ASSERT_TRUE(driver.Input().SelectItem(driver.ControlOf(copy, IDC_FILECOPY_TO_FOLDER_LIST), 1));
  ASSERT_TRUE(screen.PumpUntil([&] {
    const ui::WindowSnapshot* label = screen.Shown().FindControl(copy, IDC_FILECOPY_TO_FOLDER_NAME);
    return label != nullptr && label->caption == "[ARCHIVE]";
  }));
  const platform::qt::ScreenshotResult copy_picture =
      screen.Screenshot(copy, ScreenshotPath("filecopy.png"));
  EXPECT_TRUE(copy_picture.saved);
  EXPECT_FALSE(copy_picture.blank);
  expect_fits(copy, "FILECOPY");
  ASSERT_TRUE(screen.Click(driver.ControlOf(copy, IDC_FILECOPY_COPY)));
  ASSERT_TRUE(screen.PumpUntil(
      [&] { return fs::exists(platform::paths::HostPath("C:\\MAIN\\ARCHIVE\\PCR35.PRG")); }));
  ASSERT_TRUE(screen.Click(driver.ControlOf(copy, IDC_FILECOPY_EXIT)));

  // Save as: the name of the open program, the folders to save into.
  const ui::WindowHandle save = WaitShown(screen, "File Save As");
  ASSERT_TRUE(save);
  {
    std::lock_guard<std::mutex> lock(session.mutex);
    EXPECT_EQ(session.copied, 1);
  }
  ASSERT_TRUE(
      screen.PumpUntil([&] { return ShownItems(screen, save, IDC_FILESAVEAS_FILE_LIST) == 2; }));
  const platform::qt::ScreenshotResult save_picture =
      screen.Screenshot(save, ScreenshotPath("filesaveas.png"));
  EXPECT_TRUE(save_picture.saved);
  EXPECT_FALSE(save_picture.blank);
  expect_fits(save, "FILESAVEAS");
  ASSERT_TRUE(screen.Click(driver.ControlOf(save, IDCANCEL)));
  ASSERT_TRUE(screen.PumpUntil([&] {
    std::lock_guard<std::mutex> lock(session.mutex);
    return session.saved >= 0;
  }));
  std::lock_guard<std::mutex> lock(session.mutex);
  EXPECT_EQ(session.saved, 0);
}

// Move, Delete, Select Folder and New Folder opened over the main window as
// the main status window opens them, on an 800 by 600 screen in each
// layout: each lies on the screen with every control inside it. Each is
// left through its own button before the next opens.
class FileDialogsOnScreenTest : public FileDialogsGuiTest,
                                public ::testing::WithParamInterface<ScreenLayout> {};

TEST_P(FileDialogsOnScreenTest, EachDialogLiesOnTheScreen) {
  const ScreenLayout& layout = GetParam();
  // The folders stay those the fixture wrote the programs into.
  TheSettings().UsingDeskTopPC = layout.using_desktop_pc;
  const std::vector<testing::ScreenCase> cases = {
      {"Move Program", "filemove",
       [](ui::WindowHandle owner) { TransferProgramsDialog(owner, TransferMode::kMove); },
       IDC_FILECOPY_EXIT},
      {"Delete Program", "filedelete", [](ui::WindowHandle o) { DeleteProgramDialog(o); },
       IDCANCEL},
      {"Select Folder", "selectfolder",
       [](ui::WindowHandle owner) { SelectFolderDialog(owner, SelectFolderMode::kDelete); },
       IDCANCEL},
      {"New Folder", "newfolder",
       [](ui::WindowHandle owner) { NewFolderDialog(owner, "C:\\MAIN"); }, IDCANCEL},
  };
  testing::CheckEachShownWhole(cases, layout, CALVEX_GUI_SCREENSHOTS);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FileDialogsOnScreenTest,
                         ::testing::Values(kInstrumentLayout, kDesktopLayout), testing::LayoutName);

}  // namespace
}  // namespace calvex
