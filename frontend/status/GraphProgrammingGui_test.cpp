// The graphical editor in both layouts, the instrument's "GRAPH_PROGRAMMING"
// and the desktop's captioned "GRAPH_PROGRAMMING1", shown by the Qt
// presenter offscreen with a three-step PCR program with a loop and a
// six-step program with a gradient, and saved as pictures under the build
// tree; each shown control must lie inside the editor and clear of the
// others.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/programs/BasicLayout.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/ProgramPictures.h"
#include "frontend/shell/ScreenTesting.h"
#include "frontend/shell/Settings.h"
#include "frontend/status/GraphProgramming.h"
#include "frontend/status/StatusReset.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

using GraphProgrammingGuiTest = testing::FreshStateTest<ResetStatusFloor>;

bool Overlap(const ui::Rect& a, const ui::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// No two shown controls of the editor cover each other.
void ExpectNoOverlaps(const ui::Snapshot& shown, ui::WindowHandle editor) {
  std::vector<const ui::WindowSnapshot*> controls;
  for (const ui::WindowSnapshot& window : shown.windows) {
    if (window.parent == editor && window.visible) {
      controls.push_back(&window);
    }
  }
  for (std::size_t a = 0; a < controls.size(); ++a) {
    for (std::size_t b = a + 1; b < controls.size(); ++b) {
      EXPECT_FALSE(Overlap(controls[a]->rect, controls[b]->rect))
          << controls[a]->control_id << " covers " << controls[b]->control_id;
    }
  }
}

struct Picture {
  const char* name;
  const char* text;
  int fields;  // the edit fields the drawing shows
};

TEST_F(GraphProgrammingGuiTest, ProgramsDrawnInBothLayouts) {
  platform::paths::ScopedTempDrive drive("graph-programming-gui");
  ASSERT_TRUE(drive.Valid());
  TheSettings().FlashDelay = {0, 0, 0};
  const std::vector<Picture> pictures = {
      {"pcr", "METHOD BLOCK\r\nLID CONSTANT;TEMP 105.0;MIN 30.0;\r\nTEMP 95.0, 30;\r\n"
              "TEMP 55.0, 30;\r\nTEMP 72.0, 60;\r\nGOTO 1, 29;\r\nEND\r\n", 10},
      {"six_steps", "METHOD CALC\r\nLID TRACKING;TEMP 5.0;MIN 30.0;\r\nTEMP 95.0, 180;\r\n"
                    "TEMP 95.0, 15;\r\nGRAD 81, 105, 5999;\r\nTEMP 72.0, 45;\r\n"
                    "TEMP 72.0, 600;\r\nTEMP 4.0, 0;\r\nEND\r\n", 17},
  };
  for (const int desktop : {0, 1}) {
    for (const Picture& picture : pictures) {
      const std::string name =
          std::string("graph_programming_") + picture.name + (desktop != 0 ? "_desktop" : "");
      SCOPED_TRACE(name);
      TheSettings().UsingDeskTopPC = desktop;
      ChooseFolders(TheSettings());
      ASSERT_EQ(MakeFolders(), 0);
      const std::string folder = ProgramRootFolder();
      WriteDriveFile(folder + "\\SHOWN.PRG", picture.text);

      ui::TestDriver driver;
      platform::qt::PresenterOptions options;
      options.layout = platform::qt::LayoutFor(desktop);
      options.bitmap_lookup = ProgramPicture;
      platform::qt::OffscreenHarness screen(driver.System(), options);
      driver.Start([&] {
        const ui::WindowHandle main = OpenTestMainWindow("Calvex");
        RunGraphicalEditor(main, ProgramChoice{folder, "SHOWN.PRG"});
      });
      ui::WindowHandle editor;
      ASSERT_TRUE(screen.PumpUntil([&] {
        int fields = 0;
        for (const ui::WindowSnapshot& w : screen.Shown().windows) {
          if (w.control_id == IDC_GRAPH_PROGRAMMING_NAME && screen.IsShown(w.parent)) {
            editor = w.parent;
          }
          fields += w.visible && w.kind == ui::ControlKind::kEdit ? 1 : 0;
        }
        driver.Clock().AdvanceToNextDeadline();
        return editor && fields == picture.fields;
      }));
      ASSERT_TRUE(driver.WaitIdle());
      testing::ExpectControlsInside(screen.Shown(), editor, name);
      ExpectNoOverlaps(screen.Shown(), editor);
      testing::SaveScreenshot(screen, editor,
                              std::string(CALVEX_GUI_SCREENSHOTS) + "/" + name + ".png");
      ASSERT_TRUE(screen.Click(driver.ControlOf(editor, IDCANCEL)));
      ASSERT_TRUE(driver.WaitFinished());
      ResetStatusFloor();
    }
  }
}

}  // namespace
}  // namespace calvex
