// The advanced program editor driven as a user would, on a GUI thread under
// the test clock: opening a named and a new program, adding, editing,
// deleting and paging, the ways of saving with their refusals, and Cancel.

#include "frontend/status/ProgramEditor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontend/library/ProgramLibrary.h"
#include "frontend/shell/DialogTest.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/StatusReset.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/Control.h"
#include "platform/ui/DisplayList.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// The program both folders start with: METHOD, LID, three steps and END with CRLF endings. A saved
// file equal to it shows that nothing was written.
constexpr char kProgram[] =
    "METHOD BLOCK\r\n"
    "LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;\r\n"
    "TEMP 95.0, 120;\r\n"
    "GRAD 55, 65, 30;\r\n"
    "GOTO 1, 29;\r\n"
    "END\r\n";

// The program as the line list keeps it, numbers and all.
const std::vector<std::string> kProgramLines = {
    "METHOD BLOCK",       "LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;",
    "1. TEMP 95.0, 120;", "2. GRAD 55, 65, 30;",
    "3. GOTO 1, 29;",     "4. END"};

std::string FileText(const std::string& drive_path) {
  // An unreadable file reads as "", so a comparison with kProgram fails instead of throwing.
  return ReadDriveFile(drive_path).value_or("");
}

// Blocks 1 and 2 present and free; programs in "C:\MAIN" and the protected
// folder "C:\MAIN\SAFE" (password "KEY").
class ProgramEditorTest : public testing::FreshStateTest<ResetStatusFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    TheSettings().FlashDelay = {0, 0, 0};
    ChooseFolders(TheSettings());
    // The save-as dialog starts in the current folder, and SaveAsNamed relies on that being
    // C:\MAIN.
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
    WriteDriveFile("C:\\MAIN\\PCR.PRG", kProgram);
    WriteDriveFile("C:\\MAIN\\SAFE\\PCR.PRG", kProgram);
    ASSERT_EQ(WriteFolderPassword("SAFE", "KEY"), 0);
    // The blocks are left with their fresh status text; the cases below set "64" where a block
    // must be busy.
    for (int n = 1; n <= 2; ++n) {
      Block(n).Present = 1;
      Block(n).Unit = static_cast<std::uint8_t>(n);
    }
  }

  // Runs the editor on the GUI thread and waits for it (unless it is not
  // meant to open, or a new program's mode dialog comes first).
  void Open(const ProgramChoice& program, bool wait = true) {
    // RunProgramEditor blocks the GUI thread until the editor ends. The exit is stored under the
    // mutex because Finish reads it from the test thread.
    driver_->Start([this, program] {
      const ui::WindowHandle owner = OpenTestMainWindow("Owner");
      const EditorExit exit = RunProgramEditor(owner, program);
      std::lock_guard lock(mutex_);
      exit_ = exit;
    });
    // Not waiting is for an editor that never appears, or for a new program, whose mode dialog
    // comes up first.
    if (wait) {
      WaitForEditor();
    }
  }
  // A fresh GUI thread for the next case (one window system at a time).
  void NewDriver() {
    // The old driver is destroyed before the new one is made, so two window systems never exist
    // together.
    driver_.reset();
    driver_ = std::make_unique<ui::TestDriver>();
  }
  void OpenPcr() { Open({"C:\\MAIN", "PCR.PRG"}); }

  // The editor has no caption on the instrument: it is the dialog that
  // holds the line list.
  void WaitForEditor() {
    // The line list is hidden when the editor opens, so the dialog is found as its parent and is
    // awaited until that dialog shows.
    const auto found = driver_->WaitFor([](const ui::Snapshot& s) {
      for (const ui::WindowSnapshot& w : s.windows) {
        if (w.control_id == IDC_PROGRAM_LINE_LIST) {
          const ui::WindowSnapshot* dialog = s.Find(w.parent);
          return dialog != nullptr && dialog->shown;
        }
      }
      return false;
    });
    ASSERT_TRUE(found);
    for (const ui::WindowSnapshot& w : found->windows) {
      if (w.control_id == IDC_PROGRAM_LINE_LIST) {
        editor_ = w.parent;
      }
    }
    // Waiting for idle lets the name and selection set while opening settle before a test reads
    // them.
    ASSERT_TRUE(driver_->WaitIdle());
  }
  // A dialog the editor opened, by its caption.
  ui::WindowHandle WaitForDialog(const char* caption) {
    ui::WindowHandle found;
    // EXPECT rather than ASSERT, so a missing dialog yields an empty handle that the caller
    // asserts on.
    EXPECT_TRUE(Pump([this, caption, &found] {
      found = driver_->System().FindWindow("", caption);
      return found && driver_->System().IsVisible(found);
    })) << caption;
    EXPECT_TRUE(driver_->WaitIdle());
    return found;
  }
  bool Pump(const std::function<bool()>& done) { return testing::RunClockUntil(*driver_, done); }
  EditorExit Finish() {
    // Waits for the GUI thread's function to return, then reads the exit under the same mutex it
    // was written under. It is kClosed if it was never written.
    EXPECT_TRUE(Pump([this] { return driver_->Finished(); }));
    EXPECT_TRUE(driver_->WaitFinished());
    std::lock_guard lock(mutex_);
    return exit_;
  }
  // The handle stops being a window once the editor's dialog has ended.
  bool EditorOpen() { return driver_->System().IsWindow(editor_); }

  ui::WindowHandle Control(ui::WindowHandle dialog, std::int32_t id) {
    return driver_->ControlOf(dialog, id);
  }
  void Click(ui::WindowHandle dialog, std::int32_t id) {
    ASSERT_TRUE(driver_->Input().Click(Control(dialog, id))) << id;
    ASSERT_TRUE(driver_->WaitIdle());
  }
  void Click(std::int32_t id) { Click(editor_, id); }
  // A click that ends the editor: the GUI thread's function returns, so
  // there is no idle loop to wait for.
  void ClickToClose(ui::WindowHandle dialog, std::int32_t id) {
    ASSERT_TRUE(driver_->Input().Click(Control(dialog, id))) << id;
  }
  void ClickToClose(std::int32_t id) { ClickToClose(editor_, id); }
  void Type(ui::WindowHandle dialog, std::int32_t id, const std::string& text) {
    // The text is set directly through the window system, not typed key by key.
    ASSERT_TRUE(driver_->System().SetDialogItemText(dialog, id, text));
  }
  std::vector<std::string> Items(std::int32_t id) {
    std::vector<std::string> items;
    const ui::WindowHandle list = Control(editor_, id);
    for (std::int32_t i = 0; i < driver_->System().ItemCount(list); ++i) {
      items.push_back(driver_->System().ItemText(list, i));
    }
    return items;
  }
  std::vector<std::string> Lines() { return Items(IDC_PROGRAM_LINE_LIST); }
  // Taps display line index (a double tap edits it).
  void Tap(std::int32_t index, bool twice = false) {
    ASSERT_TRUE(driver_->Input().SelectItem(Control(editor_, IDC_PROGRAM_DISPLAY), index, twice));
    ASSERT_TRUE(driver_->WaitIdle());
  }
  // Taps the first display line of program line i.
  void TapLine(int i, bool twice = false) {
    const ui::WindowHandle list = Control(editor_, IDC_PROGRAM_LINE_LIST);
    // The same item-data mapping that SelectLine uses turns a line-list index into its first
    // display line.
    Tap(static_cast<std::int32_t>(driver_->System().ItemData(list, i)), twice);
  }
  std::string SelectedDisplay() {
    const ui::WindowHandle list = Control(editor_, IDC_PROGRAM_DISPLAY);
    return driver_->System().ItemText(list, driver_->System().SelectedIndex(list));
  }
  std::int32_t SelectedIndex(std::int32_t id) {
    return driver_->System().SelectedIndex(Control(editor_, id));
  }
  std::vector<std::string> Messages() const {
    // The texts of all messages the capture has shown, in order. capture_.Answer presets the
    // answer to the next question.
    std::vector<std::string> texts;
    for (const ShownMessage& shown : capture_.Messages()) {
      texts.push_back(shown.text);
    }
    return texts;
  }
  // Adds a lid step through its dialog, after the selected line.
  void AddLidStep() {
    // The lid dialog's defaults, accepted with OK, give "LIDSTEP CLOSE;".
    Click(IDC_PROGRAM_LID);
    const ui::WindowHandle lid = WaitForDialog("Lid Control");
    ASSERT_TRUE(lid);
    Click(lid, IDOK);
  }
  // The save-as dialog, answered with a name in the folder it starts in
  // (the current folder).
  void SaveAsNamed(const char* name, bool closes = false) {
    const ui::WindowHandle save = WaitForDialog("File Save As");
    ASSERT_TRUE(save);
    // The name goes in without an extension; "COPY1" is written as COPY1.PRG.
    Type(save, IDC_FILESAVEAS_NAME, name);
    if (closes) {
      ClickToClose(save, IDOK);
    } else {
      Click(save, IDOK);
    }
  }
  void RunOnBlock(int n, const char* folder, const char* file) {
    // The block's fields name the program it runs, and status text "64" marks the block busy. The
    // save's in-use check and the free-block check both read these fields.
    CopyToField(Block(n).ProgramName, file);
    CopyToField(Block(n).FolderPath, folder);
    CopyToField(StatusTexts(n).StatusRegisterText, "64");
  }

  // The drive gets C:\MAIN\SAFE and C:\DATFILES; C:\MAIN exists as their parent.
  platform::paths::ScopedTempDrive drive_{"programeditor", {"C:\\MAIN\\SAFE", "C:\\DATFILES"}};
  std::unique_ptr<ui::TestDriver> driver_ = std::make_unique<ui::TestDriver>();
  ScopedMessageCapture capture_;
  ui::WindowHandle editor_;
  std::mutex mutex_;
  EditorExit exit_ = EditorExit::kClosed;
};

// ---- Opening ----

TEST_F(ProgramEditorTest, OpensANamedProgramWithItsLidLineSelected) {
  OpenPcr();
  // The name shows up to the first ".", so "PCR.PRG" becomes "PCR".
  EXPECT_EQ(driver_->System().DialogItemText(editor_, IDC_PROGRAM_NAME), "PCR");
  EXPECT_EQ(Lines(), kProgramLines);
  EXPECT_EQ(Items(IDC_PROGRAM_DISPLAY).front(), "Temperature Control Mode: Block");
  EXPECT_EQ(SelectedDisplay(),
            "Lid Control Mode: Constant at 100\xB0"
            "C");
  // Opening selects line-list index 1, the LID line.
  EXPECT_EQ(SelectedIndex(IDC_PROGRAM_LINE_LIST), 1);
  EXPECT_TRUE(driver_->System().IsEnabled(Control(editor_, IDC_PROGRAM_SAVE_RUN)));
  // The raw line list stays hidden behind the display until F1, and this layout neither shows nor
  // enables the ramp button.
  EXPECT_FALSE(driver_->System().IsVisible(Control(editor_, IDC_PROGRAM_LINE_LIST)));
  EXPECT_FALSE(driver_->System().IsVisible(Control(editor_, IDC_PROGRAM_RAMP)));
  EXPECT_FALSE(driver_->System().IsEnabled(Control(editor_, IDC_PROGRAM_RAMP)));
  EXPECT_TRUE(SameFolderPath(platform::paths::CurrentDirectory(), "C:\\MAIN"));
  // Nothing changed, so Cancel closes without a question.
  ClickToClose(IDCANCEL);
  EXPECT_EQ(Finish(), EditorExit::kClosed);
  EXPECT_TRUE(Messages().empty()) << "no question for a program without changes";
}

// Save+Run is offered only while some present block is free.
TEST_F(ProgramEditorTest, SaveAndRunNeedsAPresentFreeBlock) {
  struct Case {
    const char* name;
    // A value of -1 means the block is absent; otherwise it is the status text, where 0 leaves a
    // block free and 64 or 16 make it busy.
    int block1_register;  // -1: not present
    int block2_register;
    bool enabled;
  };
  for (const Case& c : {Case{"one free", 64, 0, true}, Case{"all busy", 64, 16, false},
                        Case{"none present", -1, -1, false}}) {
    SCOPED_TRACE(c.name);
    // Each case opens a fresh editor, so it needs a fresh GUI thread.
    NewDriver();
    for (int n = 1; n <= 2; ++n) {
      const int value = n == 1 ? c.block1_register : c.block2_register;
      Block(n).Present = value >= 0 ? 1 : 0;
      // std::max writes an absent block's -1 as "0".
      CopyToField(StatusTexts(n).StatusRegisterText, std::to_string(std::max(value, 0)));
    }
    OpenPcr();
    EXPECT_EQ(driver_->System().IsEnabled(Control(editor_, IDC_PROGRAM_SAVE_RUN)), c.enabled);
    ClickToClose(IDCANCEL);
    Finish();
  }
}

TEST_F(ProgramEditorTest, AProgramThatCannotBeReadOpensNoEditor) {
  struct Case {
    ProgramChoice program;
    std::vector<std::string> messages;
  };
  // A missing folder fails before the load with "Invalid Path 2". A missing file fails inside the
  // load, and its message is the file's path.
  for (const Case& c : {Case{{"C:\\MAIN\\GONE", "PCR.PRG"}, {"Invalid Path 2"}},
                        Case{{"C:\\MAIN", "NONE.PRG"}, {"C:\\MAIN\\NONE.PRG"}}}) {
    SCOPED_TRACE(c.program.folder + "\\" + c.program.file_name);
    NewDriver();
    capture_.Clear();
    // No editor appears, so Open must not wait for one.
    Open(c.program, false);
    EXPECT_EQ(Finish(), EditorExit::kClosed);
    EXPECT_EQ(Messages(), c.messages);
  }
}

TEST_F(ProgramEditorTest, ANewProgramStartsFromTheModeDialog) {
  // An empty choice is a new program, so the mode dialog appears before the editor does.
  Open({}, false);
  const ui::WindowHandle mode = WaitForDialog("Mode Selection");
  ASSERT_TRUE(mode);
  Click(mode, IDOK);
  WaitForEditor();
  EXPECT_EQ(driver_->System().DialogItemText(editor_, IDC_PROGRAM_NAME), "Untitled");
  // The mode dialog's defaults give METHOD CALC, a constant lid line and END as step 1.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "METHOD CALC", "LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;",
                         "1. END"}));
  EXPECT_EQ(SelectedIndex(IDC_PROGRAM_LINE_LIST), 1);
  // A new program counts as changed: leaving asks.
  capture_.Answer(IDNO);
  ClickToClose(IDCANCEL);
  EXPECT_EQ(Finish(), EditorExit::kClosed);
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Your program has changed.  Do you\nwant to save it?"});
}

TEST_F(ProgramEditorTest, CancellingANewProgramsModeDialogClosesTheEditor) {
  Open({}, false);
  const ui::WindowHandle mode = WaitForDialog("Mode Selection");
  ASSERT_TRUE(mode);
  // Cancelling the mode dialog ends the editor, so no idle loop is left to wait for.
  ClickToClose(mode, IDCANCEL);
  EXPECT_EQ(Finish(), EditorExit::kClosed);
  EXPECT_TRUE(Messages().empty());
}

// ---- Adding, editing and deleting ----

TEST_F(ProgramEditorTest, AStepAddedAfterTheLidLineBecomesStepOne) {
  OpenPcr();
  // The LID line is still selected from opening, so the new step goes in at index 2 and the old
  // steps move down one number.
  AddLidStep();
  EXPECT_EQ(Lines(), (std::vector<std::string>{kProgramLines[0], kProgramLines[1],
                                               "1. LIDSTEP CLOSE;", "2. TEMP 95.0, 120;",
                                               "3. GRAD 55, 65, 30;", "4. GOTO 1, 29;", "5. END"}));
  EXPECT_EQ(SelectedDisplay(), " 1. Close Lid");
  EXPECT_EQ(SelectedIndex(IDC_PROGRAM_LINE_LIST), 2);
  // The next step goes after the one just added.
  Click(IDC_PROGRAM_GOTO);
  const ui::WindowHandle go = WaitForDialog("GoTo Step");
  ASSERT_TRUE(go);
  Type(go, IDC_EDITGOTO_STEP, "1");
  Type(go, IDC_EDITGOTO_CYCLES, "3");
  Click(go, IDOK);
  EXPECT_EQ(Lines()[3], "2. GOTO 1, 3;");
  EXPECT_EQ(Lines()[4], "3. TEMP 95.0, 120;");
}

TEST_F(ProgramEditorTest, RefusesStepsBeforeTheLidLineAndAfterEnd) {
  OpenPcr();
  struct Case {
    int line;
    std::int32_t button;
    const char* message;
  };
  for (const Case& c : {Case{0, IDC_PROGRAM_TEMP, "Cannot add Step Before Lid Command"},
                        Case{5, IDC_PROGRAM_LID, "Cannot add Step After End"},
                        Case{0, IDC_PROGRAM_DELETE_STEP, "Cannot delete this step"},
                        Case{1, IDC_PROGRAM_DELETE_STEP, "Cannot delete this step"},
                        Case{5, IDC_PROGRAM_DELETE_STEP, "Cannot delete this step"}}) {
    SCOPED_TRACE(c.message + std::string(" at line ") + std::to_string(c.line));
    capture_.Clear();
    TapLine(c.line);
    Click(c.button);
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    // A refusal leaves every line as it was.
    EXPECT_EQ(Lines(), kProgramLines);
  }
  ClickToClose(IDCANCEL);
  EXPECT_EQ(Finish(), EditorExit::kClosed) << "nothing changed, nothing asked";
}

TEST_F(ProgramEditorTest, ACancelledStepDialogChangesNothing) {
  OpenPcr();
  Click(IDC_PROGRAM_TEMP);
  const ui::WindowHandle temp = WaitForDialog("Temperature Step");
  ASSERT_TRUE(temp);
  // A cancelled dialog returns empty text: nothing is inserted and the program is not marked
  // modified, so Cancel asks nothing.
  Click(temp, IDCANCEL);
  EXPECT_EQ(Lines(), kProgramLines);
  ClickToClose(IDCANCEL);
  EXPECT_EQ(Finish(), EditorExit::kClosed);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ProgramEditorTest, DeletingAStepRenumbersTheRest) {
  OpenPcr();
  // Index 2 is step 1 (TEMP). Afterwards GRAD becomes step 1 and takes its place in the selection.
  TapLine(2);
  Click(IDC_PROGRAM_DELETE_STEP);
  EXPECT_EQ(Lines(), (std::vector<std::string>{kProgramLines[0], kProgramLines[1],
                                               "1. GRAD 55, 65, 30;", "2. GOTO 1, 29;", "3. END"}));
  EXPECT_EQ(SelectedIndex(IDC_PROGRAM_LINE_LIST), 2);
}

// A double tap on any display line of a step, Enter from the keypad, and
// the hidden "Edit" open the step's own dialog with its text.
TEST_F(ProgramEditorTest, EditsTheLineOfTheTappedDisplayLine) {
  OpenPcr();
  // A double tap on the step's display line opens its dialog with the step's values filled in.
  TapLine(2, true);
  const ui::WindowHandle temp = WaitForDialog("Temperature Step");
  ASSERT_TRUE(temp);
  EXPECT_EQ(driver_->System().DialogItemText(temp, IDC_EDITTEMP_TEMP), "95.0");
  Type(temp, IDC_EDITTEMP_TEMP, "94.0");
  Click(temp, IDOK);
  EXPECT_EQ(Lines()[2], "1. TEMP 94.0, 120;");
  EXPECT_EQ(SelectedIndex(IDC_PROGRAM_LINE_LIST), 2);

  TapLine(4);
  // Keypad Enter carries the display's handle and reaches OnCommand as a click, the way it arrives
  // on the instrument.
  ASSERT_TRUE(driver_->System().Post(editor_, kKeypadMessage, ui::key::kEnter,
                                     ui::HandleParam(Control(editor_, IDC_PROGRAM_DISPLAY))));
  const ui::WindowHandle go = WaitForDialog("GoTo Step");
  ASSERT_TRUE(go);
  EXPECT_EQ(driver_->System().DialogItemText(go, IDC_EDITGOTO_CYCLES), "29");
  Click(go, IDCANCEL);
  EXPECT_EQ(Lines()[4], "3. GOTO 1, 29;");

  TapLine(5);
  // The Edit button is hidden, so its command is posted directly; END refuses editing.
  ASSERT_TRUE(
      driver_->System().Post(editor_, ui::msg::kCommand, ui::MakeCommand(IDC_PROGRAM_EDIT), 0));
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot Edit This Line"});
}

// The mode dialog changes the METHOD and LID lines together, whichever of
// the two was tapped.
TEST_F(ProgramEditorTest, EditingAHeaderLineRunsTheModeDialog) {
  OpenPcr();
  // Tapping METHOD opens the mode dialog, which rewrites METHOD and LID together without adding or
  // removing lines.
  TapLine(0, true);
  const ui::WindowHandle mode = WaitForDialog("Mode Selection");
  ASSERT_TRUE(mode);
  Click(mode, IDC_MODE_SELECT_PROBE);
  Click(mode, IDC_MODE_SELECT_OFF);
  Click(mode, IDOK);
  EXPECT_EQ(Lines()[0], "METHOD PROBE");
  EXPECT_EQ(Lines()[1], "LID OFF;LIDFORCE 0;LIDANGLE 100;");
  EXPECT_EQ(SelectedIndex(IDC_PROGRAM_LINE_LIST), 0) << "the tapped line again";
  EXPECT_EQ(Lines().size(), kProgramLines.size());
}

// ---- Paging ----

TEST_F(ProgramEditorTest, TheArrowsMoveOnePageAndStopAtTheEnds) {
  std::string text = "METHOD BLOCK\r\nLID OFF;\r\n";
  // Sixty steps give a program much longer than a page, one display line per step.
  for (int step = 1; step <= 60; ++step) {
    text += "TEMP " + std::to_string(step) + ".0, 10;\r\n";
  }
  WriteDriveFile("C:\\MAIN\\LONG.PRG", text + "END\r\n");
  Open({"C:\\MAIN", "LONG.PRG"});
  const ui::WindowHandle display = Control(editor_, IDC_PROGRAM_DISPLAY);
  // The page is worked out the way Page does it: the list's height divided by the item height.
  const std::int32_t page = driver_->System().WindowRect(display).Height() / ui::kListItemHeight;
  const std::int32_t last = driver_->System().ItemCount(display) - 1;
  ASSERT_GT(page, 1);
  ASSERT_GT(last, 2 * page);
  // Down from the LID line at index 1 moves one page to 1 + page.
  Click(IDC_PROGRAM_DOWN);
  EXPECT_EQ(SelectedIndex(IDC_PROGRAM_DISPLAY), 1 + page);
  EXPECT_EQ(SelectedIndex(IDC_PROGRAM_LINE_LIST), 1 + page) << "one display line a step";
  Click(IDC_PROGRAM_UP);
  // The first Up returns to 1; the second stops at 0 instead of going below it.
  Click(IDC_PROGRAM_UP);
  EXPECT_EQ(SelectedIndex(IDC_PROGRAM_DISPLAY), 0);
  // Ten Down presses stop at the last line instead of running past it.
  for (int i = 0; i < 10; ++i) {
    Click(IDC_PROGRAM_DOWN);
  }
  EXPECT_EQ(SelectedIndex(IDC_PROGRAM_DISPLAY), last);
}

// Each arrow is drawn with its picture, the pressed one for a moment after
// it was pressed.
TEST_F(ProgramEditorTest, TheArrowsShowTheirPressedPictureForAMoment) {
  OpenPcr();
  const auto picture = [this](std::int32_t id) -> std::string {
    // The arrow's picture is the text of the first bitmap command in its display list, or "" when
    // it has none.
    const ui::Snapshot s = driver_->Observe().Take();
    const ui::WindowSnapshot* arrow = s.FindControl(editor_, id);
    if (arrow == nullptr || !arrow->display) {
      return "";
    }
    for (const ui::DrawCommand& command : *arrow->display) {
      if (command.kind == ui::DrawKind::kBitmap) {
        return command.text;
      }
    }
    return "";
  };
  EXPECT_EQ(picture(IDC_PROGRAM_UP), "ArrowUp");
  EXPECT_EQ(picture(IDC_PROGRAM_DOWN), "ArrowDown");
  Click(IDC_PROGRAM_DOWN);
  EXPECT_EQ(picture(IDC_PROGRAM_DOWN), "ArrowDownPressed");
  EXPECT_EQ(picture(IDC_PROGRAM_UP), "ArrowUp");
  // Advancing 200 ms passes the editor's 150 ms arrow timer, which redraws the arrow unpressed.
  ASSERT_TRUE(driver_->Advance(200));
  EXPECT_EQ(picture(IDC_PROGRAM_DOWN), "ArrowDown");
}

// ---- Saving ----

TEST_F(ProgramEditorTest, SaveWritesTheProgramWithoutNumbersAndCloses) {
  OpenPcr();
  AddLidStep();
  // A successful Save closes the editor, so no idle loop is left to wait for.
  ClickToClose(IDC_PROGRAM_SAVE);
  EXPECT_EQ(Finish(), EditorExit::kSaved);
  // The step numbers are stripped and CRLF endings added; the new lid step comes first.
  EXPECT_EQ(FileText("C:\\MAIN\\PCR.PRG"),
            "METHOD BLOCK\r\nLID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;\r\n"
            "LIDSTEP CLOSE;\r\nTEMP 95.0, 120;\r\nGRAD 55, 65, 30;\r\nGOTO 1, 29;\r\nEND\r\n");
  EXPECT_TRUE(Messages().empty());
}

// What a block runs is never written over; a protected folder's program is
// saved only with its password.
TEST_F(ProgramEditorTest, SaveRefusesAProgramInUseAndAWrongPassword) {
  // Block 2 runs PCR.PRG from C:\MAIN, so saving over it is refused.
  RunOnBlock(2, "C:\\MAIN", "PCR.PRG");
  OpenPcr();
  AddLidStep();
  Click(IDC_PROGRAM_SAVE);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Unable to Save File, Program in Use"});
  EXPECT_TRUE(EditorOpen());
  // The refused save left the program modified, so Cancel asks and is answered No.
  capture_.Answer(IDNO);
  ClickToClose(IDCANCEL);
  Finish();
  EXPECT_EQ(FileText("C:\\MAIN\\PCR.PRG"), kProgram);

  NewDriver();
  Open({"C:\\MAIN\\SAFE", "PCR.PRG"});
  AddLidStep();
  // In the protected folder the password is asked only after the in-use check has passed;
  // cancelling it leaves the file and the editor as they were.
  Click(IDC_PROGRAM_SAVE);
  const ui::WindowHandle password = WaitForDialog("Folder Password");
  ASSERT_TRUE(password);
  Click(password, IDCANCEL);
  EXPECT_TRUE(EditorOpen());
  EXPECT_EQ(FileText("C:\\MAIN\\SAFE\\PCR.PRG"), kProgram);
  Click(IDC_PROGRAM_SAVE);
  const ui::WindowHandle again = WaitForDialog("Folder Password");
  ASSERT_TRUE(again);
  Type(again, IDC_FOLDER_PASSWORD_TEXT, "KEY");
  ClickToClose(again, IDOK);
  EXPECT_EQ(Finish(), EditorExit::kSaved);
  EXPECT_NE(FileText("C:\\MAIN\\SAFE\\PCR.PRG").find("LIDSTEP CLOSE;"), std::string::npos);
}

// Save As asks for the name, writes there and keeps the editor open on the
// new name; the program it came from stays as it was.
TEST_F(ProgramEditorTest, SaveAsWritesUnderTheNewNameAndStays) {
  OpenPcr();
  AddLidStep();
  Click(IDC_PROGRAM_SAVE_AS);
  // Save As keeps the editor open, so Click waits for idle as usual.
  SaveAsNamed("COPY1");
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_TRUE(EditorOpen());
  EXPECT_EQ(driver_->System().DialogItemText(editor_, IDC_PROGRAM_NAME), "COPY1");
  EXPECT_NE(FileText("C:\\MAIN\\COPY1.PRG").find("LIDSTEP CLOSE;"), std::string::npos);
  // Save As writes only the new file.
  EXPECT_EQ(FileText("C:\\MAIN\\PCR.PRG"), kProgram);
  // Saved: leaving asks nothing.
  ClickToClose(IDCANCEL);
  EXPECT_EQ(Finish(), EditorExit::kSaved);
  EXPECT_TRUE(Messages().empty());
}

// A file that cannot be replaced is reported and the editor keeps the
// program as changed.
TEST_F(ProgramEditorTest, AWriteThatFailsIsReportedAndTheEditorStays) {
  // A directory named BAD.PRG stands where the file should go, so writing it fails.
  std::filesystem::create_directories(HostOf("C:\\MAIN\\BAD.PRG\\X"));
  OpenPcr();
  AddLidStep();
  capture_.Answer(IDYES);  // to "File Exists, Overwrite?"
  Click(IDC_PROGRAM_SAVE_AS);
  SaveAsNamed("BAD");
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_TRUE(EditorOpen());
  EXPECT_EQ(Messages().back(), "Unable to Save File");
  // The name stays "PCR" because the editor's program changes only after a successful write; the
  // program also stays modified, so Cancel asks.
  EXPECT_EQ(driver_->System().DialogItemText(editor_, IDC_PROGRAM_NAME), "PCR");
  capture_.Clear();
  capture_.Answer(IDNO);
  ClickToClose(IDCANCEL);
  EXPECT_EQ(Finish(), EditorExit::kClosed);
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Your program has changed.  Do you\nwant to save it?"});
}

// A new program asks for its name on every save, Save As or Save.
TEST_F(ProgramEditorTest, SavingANewProgramAsksForItsName) {
  Open({}, false);
  Click(WaitForDialog("Mode Selection"), IDOK);
  WaitForEditor();
  Click(IDC_PROGRAM_SAVE_AS);
  // A new program asks for a name even on Save, so the second save asks again and then closes.
  SaveAsNamed("FIRST");
  EXPECT_EQ(driver_->System().DialogItemText(editor_, IDC_PROGRAM_NAME), "FIRST");
  Click(IDC_PROGRAM_SAVE);
  SaveAsNamed("FRESH", true);
  EXPECT_EQ(Finish(), EditorExit::kSaved);
  const std::string text =
      "METHOD CALC\r\nLID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;\r\nEND\r\n";
  // Both files get the same text: the header and END, with no step numbers.
  EXPECT_EQ(FileText("C:\\MAIN\\FIRST.PRG"), text);
  EXPECT_EQ(FileText("C:\\MAIN\\FRESH.PRG"), text);
  EXPECT_TRUE(Messages().empty());
}

// Cancel on a changed program: Cancel stays, No leaves the file as it was,
// Yes saves it and closes.
TEST_F(ProgramEditorTest, CancelOffersToSaveAChangedProgram) {
  struct Case {
    int answer;
    bool stays;
    bool saved;
  };
  // Cancel keeps the editor open, No closes it without writing, and Yes saves and closes.
  for (const Case& c :
       {Case{IDCANCEL, true, false}, Case{IDNO, false, false}, Case{IDYES, false, true}}) {
    SCOPED_TRACE(c.answer);
    NewDriver();
    capture_.Clear();
    WriteDriveFile("C:\\MAIN\\PCR.PRG", kProgram);
    OpenPcr();
    AddLidStep();
    capture_.Answer(c.answer);
    // After the Cancel answer the editor is still open; it is then left with No.
    if (c.stays) {
      Click(IDCANCEL);
      EXPECT_TRUE(EditorOpen());
      capture_.Answer(IDNO);
    }
    ClickToClose(IDCANCEL);
    EXPECT_EQ(Finish(), c.saved ? EditorExit::kSaved : EditorExit::kClosed);
    EXPECT_EQ(Messages().at(0), "Your program has changed.  Do you\nwant to save it?");
    EXPECT_EQ(FileText("C:\\MAIN\\PCR.PRG") != kProgram, c.saved);
  }
}

// Lines the editor cannot show or does not know are kept as they were read
// when the program is saved.
TEST_F(ProgramEditorTest, KeepsLinesItCannotShow) {
  WriteDriveFile("C:\\MAIN\\ODD.PRG",
                 "METHOD BLOCK\r\nLID OFF;\r\nRAMP 1.5, 60.0;BEEP\r\nHOLD 4, 5;\r\n"
                 "TEMP 4.0, 0;\r\nEND\r\n");
  Open({"C:\\MAIN", "ODD.PRG"});
  TapLine(4);
  Click(IDC_PROGRAM_DELETE_STEP);
  ClickToClose(IDC_PROGRAM_SAVE);
  EXPECT_EQ(Finish(), EditorExit::kSaved);
  EXPECT_EQ(FileText("C:\\MAIN\\ODD.PRG"),
            "METHOD BLOCK\r\nLID OFF;\r\nRAMP 1.5, 60.0;BEEP\r\nHOLD 4, 5;\r\nEND\r\n");
}

TEST_F(ProgramEditorTest, SaveAndRunWithoutAFreeBlockSaysSo) {
  OpenPcr();
  for (int n = 1; n <= 2; ++n) {
    // Both blocks are made busy after opening, while Save+Run is still enabled.
    CopyToField(StatusTexts(n).StatusRegisterText, "64");
  }
  ASSERT_TRUE(
      driver_->System().Post(editor_, ui::msg::kCommand, ui::MakeCommand(IDC_PROGRAM_SAVE_RUN), 0));
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_EQ(Messages(), std::vector<std::string>{"No Blocks Available"});
  EXPECT_TRUE(EditorOpen());
  // After the refusal the editor checks again for a free block and disables Save+Run.
  EXPECT_FALSE(driver_->System().IsEnabled(Control(editor_, IDC_PROGRAM_SAVE_RUN)));
}

// F1 on the instrument shows the raw lines in place of the display.
TEST_F(ProgramEditorTest, FunctionKeyOneSwitchesToTheRawLines) {
  OpenPcr();
  const auto press_f1 = [this] {
    // F1 arrives as a keypad message, which RunProgramEditor catches on the instrument before the
    // dialog conventions see it.
    ASSERT_TRUE(driver_->System().Post(editor_, kKeypadMessage, ui::key::kF1, 0));
    ASSERT_TRUE(driver_->WaitIdle());
  };
  press_f1();
  EXPECT_TRUE(driver_->System().IsVisible(Control(editor_, IDC_PROGRAM_LINE_LIST)));
  EXPECT_FALSE(driver_->System().IsVisible(Control(editor_, IDC_PROGRAM_DISPLAY)));
  // The LID line's selection carries over to the raw list.
  EXPECT_EQ(SelectedIndex(IDC_PROGRAM_LINE_LIST), 1);
  press_f1();
  EXPECT_FALSE(driver_->System().IsVisible(Control(editor_, IDC_PROGRAM_LINE_LIST)));
  EXPECT_TRUE(driver_->System().IsVisible(Control(editor_, IDC_PROGRAM_DISPLAY)));
}

}  // namespace
}  // namespace calvex
