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
#include "frontend/shell/ScreenTesting.h"
#include "frontend/status/EditorScreenTest.h"
#include "frontend/status/GraphProgramming.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

using GraphProgrammingGuiTest = testing::EditorScreenTest;

struct Picture {
  const char* name;
  const char* text;
  int fields;  // the edit fields the drawing shows
};

TEST_F(GraphProgrammingGuiTest, ProgramsDrawnInBothLayouts) {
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
      const std::string folder = PrepareLayout(desktop, "SHOWN.PRG", picture.text);

      testing::ShownEditor shown(desktop);
      platform::qt::OffscreenHarness& screen = shown.Screen();
      shown.Open([&](ui::WindowHandle main) {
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
        shown.Driver().Clock().AdvanceToNextDeadline();
        return editor && fields == picture.fields;
      }));
      ASSERT_TRUE(shown.Driver().WaitIdle());
      testing::ExpectControlsInside(screen.Shown(), editor, name);
      testing::ExpectNoOverlaps(screen.Shown(), editor);
      testing::SaveScreenshot(screen, editor,
                              std::string(CALVEX_GUI_SCREENSHOTS) + "/" + name + ".png");
      ASSERT_NO_FATAL_FAILURE(shown.Leave(editor));
    }
  }
}

}  // namespace
}  // namespace calvex
