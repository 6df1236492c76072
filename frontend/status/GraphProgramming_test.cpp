// The graphical editor worked as a user would on a GUI thread under the
// test clock (the desktop layout, "Graphical Programming"): opening a file
// or the template, clicking steps and the loop, typing on the drawing with
// its refusals, the add, GoTo, Forever and delete buttons within the basic
// limits, the question for a file it cannot show, and the ways of saving.

#include "frontend/status/GraphProgramming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/library/ProgramLibrary.h"
#include "frontend/programs/BasicLayout.h"
#include "frontend/programs/BasicMode.h"
#include "frontend/shell/DialogTest.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/StatusReset.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/Messages.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

constexpr char kCaption[] = "Graphical Programming";
// A hold, a gradient and a hold, the loop back to the first step.
constexpr char kPcr[] =
    "METHOD BLOCK\r\nLID CONSTANT;TEMP 100.0;MIN 30.0;\r\nTEMP 95.0, 30;\r\n"
    "GRAD 50, 65, 30;\r\nTEMP 72.0, 60;\r\nGOTO 1, 29;\r\nEND\r\n";

class GraphProgrammingTest
    : public testing::DialogTestOn<testing::FreshStateTest<ResetStatusFloor>> {
 protected:
  void SetUp() override {
    DialogTestOn::SetUp();
    ASSERT_TRUE(drive_.Valid());
    TheSettings().UsingDeskTopPC = 1;
    ChooseFolders(TheSettings());
    ASSERT_EQ(MakeFolders(), 0);
    root_ = ProgramRootFolder();
    ASSERT_EQ(InstallTemplate(), 0);
    WriteDriveFile(root_ + "\\PCR.PRG", kPcr);
    Block(1).Present = 1;
  }

  // Opens the editor on a file of the root ("" for a new program) and waits
  // until the program is drawn.
  void OpenEditor(const std::string& file, bool basic_test = false) {
    const ProgramChoice choice = file.empty() ? ProgramChoice{} : ProgramChoice{root_, file};
    Open(
        [choice, basic_test](ui::WindowHandle owner) {
          const EditorExit exit = basic_test ? OpenBasicEditor(owner, choice)
                                             : RunGraphicalEditor(owner, choice);
          return std::to_string(static_cast<int>(exit));
        },
        kCaption);
    ASSERT_TRUE(Pump([this] { return !DialogOpen() || Control(kBasicTempFieldBase); }));
    if (DialogOpen()) {
      ASSERT_TRUE(Driver().WaitIdle());
    }
  }
  // A click on the drawing at p, in the dialog's own pixels.
  void ClickAt(ui::Point p) {
    ASSERT_TRUE(Driver().Input().MouseClick(Dialog(), p));
    ASSERT_TRUE(Driver().WaitIdle());
  }
  // A click on step i's segment.
  void ClickStep(int i) { ClickAt({kBasicFirstGuide + kBasicStepPitch * i + 30, 40}); }
  // A click on the plot away from steps and loop: the fields are taken.
  void ClickAside() { ClickAt({480, 40}); }
  EditorExit Exit() { return static_cast<EditorExit>(std::stoi(Result())); }
  std::string File(const std::string& name) {
    return ReadDriveFile(root_ + "\\" + name).value_or("<none>");
  }

  platform::paths::ScopedTempDrive drive_{"graphprogramming", {"C:\\DATFILES"}};
  std::string root_;
};

TEST_F(GraphProgrammingTest, OpensAFileWithEveryValueOnTheDrawing) {
  OpenEditor("PCR.PRG");
  EXPECT_EQ(Text(IDC_GRAPH_PROGRAMMING_NAME), "PCR");
  EXPECT_EQ(Text(IDC_GRAPH_PROGRAMMING_LID_MODE), "CONSTANT @ 100.0C");
  EXPECT_EQ(Text(IDC_GRAPH_PROGRAMMING_CONTROL_MODE), "BLOCK");
  EXPECT_EQ(Text(kBasicTempFieldBase + 0), "95.0");
  EXPECT_EQ(Text(kBasicTempFieldBase + 1), "50.0");
  EXPECT_EQ(Text(kBasicUpperFieldBase + 1), "65.0");
  EXPECT_FALSE(Control(kBasicUpperFieldBase + 0));
  EXPECT_EQ(Text(kBasicMinutesFieldBase + 2), "01");
  EXPECT_EQ(Text(kBasicSecondsFieldBase + 2), "00");
  EXPECT_EQ(Text(kBasicColonBase + 2), ":");
  EXPECT_EQ(Text(kBasicPassCountBase + 2), "29");
  EXPECT_EQ(Text(kBasicPassLabelBase + 2), "X");
  // The fields stand where the drawing puts them.
  EXPECT_EQ(System().WindowRect(Control(kBasicTempFieldBase + 2)),
            (ui::Rect{176, 92, 214, 106}));
  EXPECT_TRUE(Enabled(IDC_GRAPH_PROGRAMMING_TEMP));
  EXPECT_FALSE(Enabled(IDC_GRAPH_PROGRAMMING_GOTO));  // one loop only
  Press(IDCANCEL);
  EXPECT_EQ(Exit(), EditorExit::kClosed);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(File("PCR.PRG"), kPcr);
}

TEST_F(GraphProgrammingTest, ANewProgramStartsFromTheTemplate) {
  OpenEditor("");
  EXPECT_EQ(Text(IDC_GRAPH_PROGRAMMING_NAME), "TEMPLATE");
  EXPECT_EQ(Text(kBasicTempFieldBase + 5), "4.0");
  EXPECT_FALSE(Shown(kBasicMinutesFieldBase + 5));  // held without end
  // Six steps: nothing more can be added until one goes.
  EXPECT_FALSE(Enabled(IDC_GRAPH_PROGRAMMING_TEMP));
  EXPECT_FALSE(Enabled(IDC_GRAPH_PROGRAMMING_GRAD));
  Click(IDC_GRAPH_PROGRAMMING_DELETE_STEP);
  EXPECT_TRUE(Enabled(IDC_GRAPH_PROGRAMMING_TEMP));
  EXPECT_TRUE(Enabled(IDC_GRAPH_PROGRAMMING_GRAD));
  EXPECT_EQ(Text(kBasicTempFieldBase + 0), "95.0");
  EXPECT_FALSE(Control(kBasicTempFieldBase + 5));
  Press(IDCANCEL);
  EXPECT_EQ(Exit(), EditorExit::kClosed);
}

TEST_F(GraphProgrammingTest, AProgramThatCannotBeReadClosesTheEditor) {
  WriteDriveFile(root_ + "\\BAD.PRG", "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 30;BEEP;\r\nEND\r\n");
  OpenEditor("BAD.PRG");
  EXPECT_EQ(Exit(), EditorExit::kClosed);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Error loading program"});
  EXPECT_EQ(Capture().Messages().back().caption, "Error");
}

// Each typed value is tested when the fields are taken; one that fails is
// put back silently.
TEST_F(GraphProgrammingTest, TypedValuesAreKeptOrPutBack) {
  struct Case {
    std::int32_t field;
    const char* typed;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {kBasicTempFieldBase + 0, "105.0", "105.0"}, {kBasicTempFieldBase + 0, "105.1", "105.0"},
      {kBasicTempFieldBase + 0, "-1", "105.0"},    {kBasicTempFieldBase + 0, "94.55", "105.0"},
      {kBasicTempFieldBase + 0, "60", "60.0"},     {kBasicUpperFieldBase + 1, "74", "74.0"},
      {kBasicUpperFieldBase + 1, "75", "74.0"},    {kBasicTempFieldBase + 1, "74", "50.0"},
      {kBasicTempFieldBase + 1, "29", "50.0"},     {kBasicMinutesFieldBase + 0, "99", "99"},
      {kBasicSecondsFieldBase + 0, "59", "59"},    {kBasicMinutesFieldBase + 0, "100", "99"},
      {kBasicSecondsFieldBase + 0, "-", "59"},     {kBasicPassCountBase + 2, "0", "29"},
      {kBasicPassCountBase + 2, "", "29"},         {kBasicPassCountBase + 2, "9999", "9999"},
  };
  OpenEditor("PCR.PRG");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " " + c.typed);
    Type(c.field, c.typed);
    ClickAside();
    EXPECT_EQ(Text(c.field), c.shown);
  }
  // The hold moved up with its value; the loop arrow with the lowest step.
  EXPECT_EQ(System().WindowRect(Control(kBasicTempFieldBase + 0)).top, 250 - 2 * 60 - 14);
  Click(IDC_GRAPH_PROGRAMMING_SAVE);
  EXPECT_TRUE(DialogOpen());
  EXPECT_EQ(File("PCR.PRG"),
            "METHOD BLOCK\r\nLID CONSTANT;TEMP 100.0;MIN 30.0;\r\nTEMP 60.0, 5999;\r\n"
            "GRAD 50, 74, 30;\r\nTEMP 72.0, 60;\r\nGOTO 1, 9999;\r\nEND\r\n");
  EXPECT_TRUE(Messages().empty());
  Press(IDCANCEL);
  EXPECT_EQ(Exit(), EditorExit::kSaved);
}

TEST_F(GraphProgrammingTest, StepsAreSelectedAddedAndDeleted) {
  OpenEditor("PCR.PRG");
  // Beyond the last step: the last step, and the pointer goes to it.
  ClickAt({kBasicFirstGuide + kBasicStepPitch * 4 + 30, 100});
  const ui::Rect screen = System().ScreenRect(Dialog());
  EXPECT_EQ(System().Pointer().x - screen.left, 175 + 33);
  Click(IDC_GRAPH_PROGRAMMING_GRAD);
  EXPECT_EQ(Text(kBasicTempFieldBase + 3), "50.0");
  EXPECT_EQ(Text(kBasicUpperFieldBase + 3), "65.0");
  EXPECT_EQ(Text(kBasicSecondsFieldBase + 3), "30");
  ClickStep(0);
  Click(IDC_GRAPH_PROGRAMMING_TEMP);  // inside the loop: the loop moves right
  EXPECT_EQ(Text(kBasicTempFieldBase + 1), "55.0");
  EXPECT_EQ(Text(kBasicPassCountBase + 3), "29");
  // "Forever" follows the selected step.
  Click(IDC_GRAPH_PROGRAMMING_FOREVER);
  EXPECT_TRUE(Checked(IDC_GRAPH_PROGRAMMING_FOREVER));
  EXPECT_FALSE(Shown(kBasicMinutesFieldBase + 1));
  Click(IDC_GRAPH_PROGRAMMING_FOREVER);
  EXPECT_TRUE(Shown(kBasicMinutesFieldBase + 1));
  EXPECT_EQ(Text(kBasicSecondsFieldBase + 1), "30");
  // The loop arrow selects the loop, which Delete Step then removes.
  const BasicLoopLayout loop = [&] {
    BasicProgram program;
    program.step_count = 5;
    for (const int i : {0, 1, 2, 3, 4}) {
      program.steps[static_cast<std::size_t>(i)].temperature = 95.0f;
    }
    program.steps[2].temperature = 50.0f;
    return BasicLoopAt(program, 3, 0);
  }();
  ClickAt({loop.to_x + 20, loop.y + 5});
  EXPECT_FALSE(Enabled(IDC_GRAPH_PROGRAMMING_FOREVER));
  Click(IDC_GRAPH_PROGRAMMING_DELETE_STEP);
  EXPECT_FALSE(Control(kBasicPassCountBase + 3));
  EXPECT_TRUE(Enabled(IDC_GRAPH_PROGRAMMING_GOTO));
  // Deleting every step leaves nothing to run.
  for (int i = 0; i < 5; ++i) {
    Click(IDC_GRAPH_PROGRAMMING_DELETE_STEP);
  }
  EXPECT_FALSE(Control(kBasicTempFieldBase));
  EXPECT_FALSE(Enabled(IDC_GRAPH_PROGRAMMING_DELETE_STEP));
  EXPECT_FALSE(Enabled(IDC_GRAPH_PROGRAMMING_SAVE_RUN));
  EXPECT_FALSE(Enabled(IDC_GRAPH_PROGRAMMING_GOTO));
  EXPECT_EQ(FocusedId(), IDCANCEL);
  Click(IDC_GRAPH_PROGRAMMING_TEMP);
  EXPECT_EQ(Text(kBasicTempFieldBase), "55.0");
  Press(IDCANCEL);
  EXPECT_EQ(Exit(), EditorExit::kClosed);
}

TEST_F(GraphProgrammingTest, TheLoopIsMadeWithTwoClicks) {
  WriteDriveFile(root_ + "\\THREE.PRG",
                 "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 30;\r\nTEMP 55.0, 30;\r\n"
                 "TEMP 72.0, 30;\r\nEND\r\n");
  OpenEditor("THREE.PRG");
  EXPECT_EQ(Text(IDC_GRAPH_PROGRAMMING_LID_MODE), "OFF");
  Click(IDC_GRAPH_PROGRAMMING_GOTO);  // the first step is selected
  EXPECT_EQ(Messages(), std::vector<std::string>{"GoTo Error: GoTo Steps cannot start on first step"});
  ClickStep(2);
  Click(IDC_GRAPH_PROGRAMMING_GOTO);
  EXPECT_FALSE(Enabled(IDC_GRAPH_PROGRAMMING_SAVE));
  EXPECT_FALSE(Enabled(IDCANCEL));
  // A second click at or after the loop's own step starts over.
  Capture().Clear();
  ClickStep(2);
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "GoTo Error: Second click must be on a previous step. Please start over."});
  ASSERT_TRUE(Pump([this] { return Enabled(IDC_GRAPH_PROGRAMMING_SAVE); }));
  EXPECT_FALSE(Control(kBasicPassCountBase + 2));
  Click(IDC_GRAPH_PROGRAMMING_GOTO);
  ClickStep(1);
  EXPECT_EQ(Text(kBasicPassCountBase + 2), "25");
  EXPECT_EQ(FocusedId(), kBasicPassCountBase + 2);
  EXPECT_FALSE(Enabled(IDC_GRAPH_PROGRAMMING_GOTO));
  Click(IDC_GRAPH_PROGRAMMING_SAVE);
  EXPECT_EQ(File("THREE.PRG"),
            "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 30;\r\nTEMP 55.0, 30;\r\nTEMP 72.0, 30;\r\n"
            "GOTO 2, 25;\r\nEND\r\n");
  Press(IDCANCEL);
  EXPECT_EQ(Exit(), EditorExit::kSaved);

  WriteDriveFile(root_ + "\\ONE.PRG", "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 30;\r\nEND\r\n");
  OpenEditor("ONE.PRG");
  Click(IDC_GRAPH_PROGRAMMING_GOTO);
  EXPECT_EQ(Messages(), std::vector<std::string>{"GoTo Error: No GoTo Steps with less than 2 Steps"});
  Press(IDCANCEL);
  Exit();
}

// Left and Right go through the buttons and then the selected step's
// fields; Enter presses the focused button.
TEST_F(GraphProgrammingTest, TheKeysMoveThroughButtonsAndTheSelectedStepsFields) {
  OpenEditor("PCR.PRG");
  ClickStep(1);
  System().SetDialogCurrentControl(Dialog(), Control(IDC_GRAPH_PROGRAMMING_CONTROL_MODE_SET));
  const std::vector<std::int32_t> expected = {
      kBasicTempFieldBase + 1, kBasicUpperFieldBase + 1, kBasicMinutesFieldBase + 1,
      kBasicSecondsFieldBase + 1, kBasicPassCountBase + 2, IDC_GRAPH_PROGRAMMING_TEMP};
  for (const std::int32_t id : expected) {
    ASSERT_TRUE(Driver().Input().PressKey({}, ui::key::kRight));
    ASSERT_TRUE(Driver().WaitIdle());
    EXPECT_EQ(FocusedId(), id);
  }
  ASSERT_TRUE(Driver().Input().PressKey({}, ui::key::kEnter));
  ASSERT_TRUE(Driver().WaitIdle());
  EXPECT_EQ(Text(kBasicTempFieldBase + 2), "55.0");  // a hold after step 1
  Press(IDCANCEL);
  Exit();
}

// A file the basic editor cannot show is offered to the advanced editor.
TEST_F(GraphProgrammingTest, AFileWithOptionsIsOfferedToTheAdvancedEditor) {
  WriteDriveFile(root_ + "\\BEEP.PRG",
                 "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 30;BEEP;\r\nEND\r\n");
  // No opens nothing: the next program the user opens comes up as usual.
  // (Opening clears the queued answers; the question gets its own.)
  int answer = IDNO;
  Capture().WhenShown([this, &answer](const ShownMessage& shown) {
    if (shown.text == kNotBasicQuestion) {
      Capture().Answer(answer);
    }
  });
  EditorExit declined = EditorExit::kSaved;
  Open(
      [this, &declined](ui::WindowHandle owner) {
        declined = OpenBasicEditor(owner, ProgramChoice{root_, "BEEP.PRG"});
        return std::to_string(
            static_cast<int>(RunGraphicalEditor(owner, ProgramChoice{root_, "PCR.PRG"})));
      },
      kCaption);
  EXPECT_EQ(declined, EditorExit::kClosed);
  EXPECT_FALSE(System().FindWindow("", "Edit Program"));
  ASSERT_EQ(Capture().Messages().size(), 1U);
  EXPECT_EQ(Capture().Messages()[0].text, kNotBasicQuestion);
  EXPECT_EQ(Capture().Messages()[0].caption, "Confirm");
  EXPECT_EQ(Capture().Messages()[0].flags & ui::box::kButtonMask, ui::box::kYesNo);
  Press(IDCANCEL);
  EXPECT_EQ(Exit(), EditorExit::kClosed);

  answer = IDYES;
  Open(
      [this](ui::WindowHandle owner) {
        return std::to_string(
            static_cast<int>(OpenBasicEditor(owner, ProgramChoice{root_, "BEEP.PRG"})));
      },
      "Edit Program");
  EXPECT_EQ(Messages(), std::vector<std::string>{kNotBasicQuestion});
  Press(IDCANCEL);
  EXPECT_EQ(Exit(), EditorExit::kClosed);
  // A basic file goes straight to the drawing.
  OpenEditor("PCR.PRG", true);
  EXPECT_EQ(Text(IDC_GRAPH_PROGRAMMING_NAME), "PCR");
  EXPECT_TRUE(Messages().empty());
  Press(IDCANCEL);
  Exit();
}

// The template is saved in its own place and cannot be run; every other
// program is a ".PRG" file that a running block keeps from being written.
TEST_F(GraphProgrammingTest, SavingTheTemplateAndTheRefusals) {
  OpenEditor("");
  Type(kBasicTempFieldBase + 0, "96.0");
  Click(IDC_GRAPH_PROGRAMMING_SAVE);
  EXPECT_TRUE(DialogOpen());
  const std::string saved = ReadDriveFile("C:\\KQR\\MAIN\\TEMPLATE.TXT").value_or("");
  EXPECT_NE(saved.find("TEMP 96.0, 120;\r\n"), std::string::npos);
  EXPECT_EQ(File("TEMPLATE.PRG"), "<none>");
  Click(IDC_GRAPH_PROGRAMMING_SAVE_RUN);
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Cannot Run TEMPLATE Program.  Use SaveAs to save program first with a "
                            "different name than TEMPLATE."});
  Press(IDCANCEL);
  EXPECT_EQ(Exit(), EditorExit::kSaved);

  CopyToField(Block(1).ProgramName, "PCR.PRG");
  CopyToField(Block(1).FolderPath, root_);
  CopyToField(StatusTexts(1).StatusRegisterText, "64");
  OpenEditor("PCR.PRG");
  Type(kBasicTempFieldBase + 0, "90.0");
  Click(IDC_GRAPH_PROGRAMMING_SAVE);
  Click(IDC_GRAPH_PROGRAMMING_SAVE_RUN);
  EXPECT_EQ(Messages(), std::vector<std::string>(2, "Unable to Save File, Program in Use"));
  EXPECT_EQ(File("PCR.PRG"), kPcr);
  // Save As under another name writes there and takes the name.
  Capture().Clear();
  Click(IDC_GRAPH_PROGRAMMING_SAVE_AS);
  const ui::WindowHandle save = WaitForWindow("File Save As");
  ASSERT_TRUE(save);
  Type(IDC_FILESAVEAS_NAME, "PCR2", save);
  Click(IDOK, save);
  EXPECT_EQ(Text(IDC_GRAPH_PROGRAMMING_NAME), "PCR2");
  EXPECT_NE(File("PCR2.PRG").find("TEMP 90.0, 30;"), std::string::npos);
  EXPECT_EQ(File("PCR.PRG"), kPcr);
  // With every step gone there is nothing to run.
  for (int i = 0; i < 3; ++i) {
    Click(IDC_GRAPH_PROGRAMMING_DELETE_STEP);
  }
  ASSERT_TRUE(System().Enable(Control(IDC_GRAPH_PROGRAMMING_SAVE_RUN), true));
  Click(IDC_GRAPH_PROGRAMMING_SAVE_RUN);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Error: Cannot Run a Program with No Steps."});
  Press(IDCANCEL);
  EXPECT_EQ(Exit(), EditorExit::kSaved);
}

}  // namespace
}  // namespace calvex
