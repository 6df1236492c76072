// The program editor in both layouts, the instrument's full-screen
// "PROGRAM" and the desktop's captioned "PROGRAM1", shown by the Qt
// presenter offscreen and saved as pictures under the build tree; each
// shown control must lie inside the editor and clear of the others.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/state/BlockTable.h"
#include "frontend/status/EditorScreenTest.h"
#include "frontend/status/ProgramEditor.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

using ProgramEditorGuiTest = testing::EditorScreenTest;

// Each shown control lies within the editor, and no two shown controls
// cover each other.
void ExpectTidyLayout(const ui::Snapshot& shown, ui::WindowHandle editor) {
  const ui::WindowSnapshot* frame = shown.Find(editor);
  ASSERT_NE(frame, nullptr);
  std::vector<const ui::WindowSnapshot*> controls;
  for (const ui::WindowSnapshot& window : shown.windows) {
    if (window.parent == editor && window.visible) {
      controls.push_back(&window);
    }
  }
  ASSERT_GT(controls.size(), 10U);
  for (const ui::WindowSnapshot* c : controls) {
    SCOPED_TRACE(c->control_id);
    EXPECT_GE(c->rect.left, 0);
    EXPECT_GE(c->rect.top, 0);
    EXPECT_LE(c->screen_rect.right, frame->screen_rect.right);
    EXPECT_LE(c->screen_rect.bottom, frame->screen_rect.bottom);
  }
  testing::ExpectNoOverlaps(shown, editor);
}

TEST_F(ProgramEditorGuiTest, BothLayoutsOnTheScreen) {
  for (const int desktop : {0, 1}) {
    SCOPED_TRACE(desktop != 0 ? "PROGRAM1" : "PROGRAM");
    const std::string folder = PrepareLayout(
        desktop, "PCR35.PRG",
        "METHOD BLOCK\r\nLID CONSTANT;TEMP 105.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;\r\n"
        "TEMP 95.0, 120;\r\nTEMP 55.0, 30;INC -0.5;BEEP;\r\nGRAD 55, 65, 30;EXT 2;\r\n"
        "GOTO 1, 29;\r\nLIDSTEP OPEN;\r\nTEMP 4.0, 0;\r\nEND\r\n");
    Block(1).Present = 1;

    testing::ShownEditor shown(desktop);
    platform::qt::OffscreenHarness& screen = shown.Screen();
    shown.Open([&](ui::WindowHandle main) {
      RunProgramEditor(main, ProgramChoice{folder, "PCR35.PRG"});
    });
    ui::WindowHandle editor;
    ASSERT_TRUE(screen.PumpUntil([&] {
      for (const ui::WindowSnapshot& w : screen.Shown().windows) {
        if (w.control_id == IDC_PROGRAM_DISPLAY && screen.IsShown(w.parent)) {
          editor = w.parent;
        }
      }
      return static_cast<bool>(editor);
    }));
    ASSERT_TRUE(shown.Driver().WaitIdle());
    ExpectTidyLayout(screen.Shown(), editor);
    const std::string name = desktop != 0 ? "program_editor_desktop" : "program_editor";
    const platform::qt::ScreenshotResult picture =
        screen.Screenshot(editor, std::string(CALVEX_GUI_SCREENSHOTS) + "/" + name + ".png");
    EXPECT_TRUE(picture.saved);
    EXPECT_FALSE(picture.blank);
    ASSERT_NO_FATAL_FAILURE(shown.Leave(editor));
  }
}

}  // namespace
}  // namespace calvex
