#pragma once
// Test support for the program editors on the screen: each is shown by the
// Qt presenter offscreen, in the instrument's layout and the desktop's, on
// a program written to the program root of the layout, and its shown
// controls must lie inside it and clear of each other.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/ProgramPictures.h"
#include "frontend/shell/Settings.h"
#include "frontend/status/StatusReset.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex::testing {

// No two shown controls of the editor cover each other.
inline void ExpectNoOverlaps(const platform::ui::Snapshot& shown,
                             platform::ui::WindowHandle editor) {
  const auto overlap = [](const platform::ui::Rect& a, const platform::ui::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  std::vector<const platform::ui::WindowSnapshot*> controls;
  for (const platform::ui::WindowSnapshot& window : shown.windows) {
    if (window.parent == editor && window.visible) {
      controls.push_back(&window);
    }
  }
  for (std::size_t a = 0; a < controls.size(); ++a) {
    for (std::size_t b = a + 1; b < controls.size(); ++b) {
      EXPECT_FALSE(overlap(controls[a]->rect, controls[b]->rect))
          << controls[a]->control_id << " covers " << controls[b]->control_id;
    }
  }
}

// An editor on the screen in one layout: a GUI thread of its own under the
// test clock, and the presenter showing its windows with the program
// pictures.
class ShownEditor {
 public:
  explicit ShownEditor(int desktop) : screen_(driver_.System(), OptionsFor(desktop)) {}

  // Runs open on the GUI thread over a main window.
  void Open(std::function<void(platform::ui::WindowHandle main)> open) {
    driver_.Start([open] { open(OpenTestMainWindow("Calvex")); });
  }

  // Leaves the editor with Cancel, waits for the GUI thread to end and puts
  // the floor's state back for the next layout.
  void Leave(platform::ui::WindowHandle editor) {
    ASSERT_TRUE(screen_.Click(driver_.ControlOf(editor, IDCANCEL)));
    ASSERT_TRUE(driver_.WaitFinished());
    ResetStatusFloor();
  }

  platform::ui::TestDriver& Driver() { return driver_; }
  platform::qt::OffscreenHarness& Screen() { return screen_; }

 private:
  static platform::qt::PresenterOptions OptionsFor(int desktop) {
    platform::qt::PresenterOptions options;
    options.layout = platform::qt::LayoutFor(desktop);
    options.bitmap_lookup = ProgramPicture;
    return options;
  }

  platform::ui::TestDriver driver_;
  platform::qt::OffscreenHarness screen_;
};

// The editors' screen tests: a drive of their own, the flashing of fields
// off, and for each layout its folders made with a program in its program
// root.
class EditorScreenTest : public FreshStateTest<ResetStatusFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    TheSettings().FlashDelay = {0, 0, 0};
  }

  // The layout (0 the instrument's, 1 the desktop's) chosen with its
  // folders, and file written with text in its program root; the root.
  static std::string PrepareLayout(int desktop, const std::string& file, const std::string& text) {
    TheSettings().UsingDeskTopPC = desktop;
    ChooseFolders(TheSettings());
    EXPECT_EQ(MakeFolders(), 0);
    const std::string folder = ProgramRootFolder();
    WriteDriveFile(folder + "\\" + file, text);
    return folder;
  }

  platform::paths::ScopedTempDrive drive_{"editor-screen"};
};

}  // namespace calvex::testing
