// The message box and the on-screen keypad shown by the Qt presenter and
// worked through Qt, as a user at the instrument would: mouse clicks on the
// widgets and key presses, with the window system seeing the result.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/EditKeypad.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageBox.h"
#include "frontend/shell/MessageBoxTesting.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/ScreenTesting.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/ShellReset.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

// Joins the directory built in as CALVEX_GUI_SCREENSHOTS to the name: "keypad.png" becomes that
// directory, a slash, and "keypad.png".
std::string ScreenshotPath(const char* name) {
  return std::string(CALVEX_GUI_SCREENSHOTS) + "/" + name;
}

// What the GUI thread's session produced.
struct Session {
  // Guards the fields below: the GUI thread writes them, the test thread reads them.
  std::mutex mutex;
  // -1 until the GUI thread stores the box's answer.
  int answer = -1;
  std::string typed;
  // Set last, under the same lock as answer and typed, so once the test sees it both are final.
  bool done = false;
};

using KeypadGuiTest = testing::FreshStateTest<ResetShellFloor>;

// The session runs on the driver's GUI thread: a question box, then the keypad only if Yes is
// chosen. The test thread works both through the offscreen harness.
TEST_F(KeypadGuiTest, AMessageBoxAndTheKeypadWorkedThroughQt) {
  // Zero delays make every focus flash during the session sleep for no time.
  TheSettings().FlashDelay = {0, 0, 0};
  Session session;
  ui::TestDriver driver;
  platform::qt::OffscreenHarness screen(driver.System());
  // QuestionMessage and EditKeypad are modal: each call returns only when its window closes.
  driver.Start([&session] {
    ui::WindowSystem& ws = ui::System();
    const ui::WindowHandle main = OpenTestMainWindow("Calvex");
    ws.SetFocus(main);
    const int answer = QuestionMessage("Type a program name?");
    std::string typed;
    if (answer == ui::id::kYes) {
      // On any answer but Yes the keypad never opens and typed stays empty.
      typed = EditKeypad(main, "", 8, kKeypadStartEmpty);
    }
    {
      std::lock_guard<std::mutex> lock(session.mutex);
      session.answer = answer;
      session.typed = typed;
      session.done = true;
    }
    // Keeps the GUI thread pumping messages after both dialogs have closed.
    ws.RunMessageLoop();
  });

  // The box: shown, pictured, and answered with the keys.
  ui::WindowHandle box;
  // Waits until the box and its Yes button are both shown, so the screenshot is taken of a painted
  // box.
  ASSERT_TRUE(screen.PumpUntil([&] {
    const ui::WindowSnapshot* shown = FindProgramMessageBox(screen.Shown());
    box = shown != nullptr ? shown->handle : ui::WindowHandle();
    return box && screen.IsShown(driver.ControlOf(box, IDYES));
  }));
  const platform::qt::ScreenshotResult box_picture =
      screen.Screenshot(box, ScreenshotPath("message_box.png"));
  // The picture must be saved and must not be blank.
  EXPECT_TRUE(box_picture.saved);
  EXPECT_FALSE(box_picture.blank);
  const ui::WindowHandle yes = driver.ControlOf(box, IDYES);
  const ui::WindowHandle no = driver.ControlOf(box, IDNO);
  // Takes a fresh snapshot on each call and compares the focused window with the one given.
  auto focused = [&driver](ui::WindowHandle window) {
    const ui::WindowSnapshot* now = driver.Observe().Take().Focused();
    return now != nullptr && now->handle == window;
  };
  // Each press waits until the focus has moved, so no key overtakes the move of the one before.
  ASSERT_TRUE(screen.PumpUntil([&] { return focused(yes); }));
  ASSERT_TRUE(screen.PressKey({}, ui::key::kRight));
  ASSERT_TRUE(screen.PumpUntil([&] { return focused(no); })) << "Right moves to No";
  ASSERT_TRUE(screen.PressKey({}, ui::key::kLeft));
  ASSERT_TRUE(screen.PumpUntil([&] { return focused(yes); }));
  // Enter on Yes answers the box, and the session goes on to the keypad.
  ASSERT_TRUE(screen.PressKey({}, ui::key::kEnter, '\r'));

  // The keypad: keys clicked with the mouse and typed on the keyboard.
  ui::WindowHandle keypad;
  // The keypad is found by its title "Edit KeyPad" and counts as up once its P key is shown.
  ASSERT_TRUE(screen.PumpUntil([&] {
    const ui::WindowSnapshot* shown = screen.Shown().FindTopLevel("Edit KeyPad");
    keypad = shown != nullptr ? shown->handle : ui::WindowHandle();
    return keypad && screen.IsShown(driver.ControlOf(keypad, IDC_KEY_P));
  }));
  // Clicking P, C and R in turn builds "PCR" in the field.
  for (const std::int32_t key : {IDC_KEY_P, IDC_KEY_C, IDC_KEY_R}) {
    ASSERT_TRUE(screen.Click(driver.ControlOf(keypad, key)));
  }
  const ui::WindowHandle field = driver.ControlOf(keypad, IDC_EDITKEYPAD_TEXT);
  ASSERT_TRUE(screen.PumpUntil([&] { return driver.System().Caption(field) == "PCR"; }));
  // Digits typed on the keyboard join the clicked letters: "PCR" becomes "PCR35".
  ASSERT_TRUE(screen.TypeText({}, "35"));
  ASSERT_TRUE(screen.PumpUntil([&] { return driver.System().Caption(field) == "PCR35"; }));
  // An arrow moves the focus over the keys by the key grid.
  const ui::WindowSnapshot* before = driver.Observe().Take().Focused();
  ASSERT_NE(before, nullptr);
  // The focused key's right neighbour in the grid; 0 would mean none, so the test stops there.
  const std::int32_t next = GridEntry(before->control_id).right;
  ASSERT_NE(next, 0);
  ASSERT_TRUE(screen.PressKey({}, ui::key::kRight));
  ASSERT_TRUE(screen.PumpUntil([&] { return focused(driver.ControlOf(keypad, next)); }));
  const platform::qt::ScreenshotResult keypad_picture =
      screen.Screenshot(keypad, ScreenshotPath("keypad.png"));
  EXPECT_TRUE(keypad_picture.saved);
  EXPECT_FALSE(keypad_picture.blank);
  // OK closes the keypad, and EditKeypad returns the field's text.
  ASSERT_TRUE(screen.Click(driver.ControlOf(keypad, IDOK)));

  ASSERT_TRUE(screen.PumpUntil([&] {
    std::lock_guard<std::mutex> lock(session.mutex);
    return session.done;
  }));
  // The lock is held for both reads, which were written together.
  std::lock_guard<std::mutex> lock(session.mutex);
  EXPECT_EQ(session.answer, ui::id::kYes);
  EXPECT_EQ(session.typed, "PCR35");
}

// A text of seven lines, as the debug report gives, shows whole: the text
// area has a row for every line, and the box with its button stays inside
// the screen.
TEST_F(KeypadGuiTest, AMessageOfSevenLinesShowsWhole) {
  const std::string text =
      "Status Replies: 120\nStatus Errors: 0\nFail Streak: 0\nLink Restarts: 0\n"
      "Aborts: 0\nRepeats: 0\nBay Changes: 0";
  // Atomic: the GUI thread writes it while the test thread polls it.
  std::atomic<int> answer{-1};
  ui::TestDriver driver;
  platform::qt::OffscreenHarness screen(driver.System());
  driver.Start([&answer, &text] {
    ui::WindowSystem& ws = ui::System();
    const ui::WindowHandle main = OpenTestMainWindow("Calvex");
    ws.SetFocus(main);
    // Returns the id of the button that closed the box.
    answer = RunMessageBox(main, text, "Debug", ui::box::kOk);
    ws.RunMessageLoop();
  });

  ui::WindowHandle box;
  // Waits until the box and its OK button are shown before measuring anything.
  ASSERT_TRUE(screen.PumpUntil([&] {
    const ui::WindowSnapshot* shown = FindProgramMessageBox(screen.Shown());
    box = shown != nullptr ? shown->handle : ui::WindowHandle();
    return box && screen.IsShown(driver.ControlOf(box, IDOK));
  }));
  const ui::Snapshot& shown = screen.Shown();
  testing::ExpectControlsInside(shown, box, "message box");
  const ui::WindowSnapshot* text_area = shown.FindControl(box, IDC_MSGBOX_TEXT);
  ASSERT_NE(text_area, nullptr);
  EXPECT_EQ(text_area->caption, text);
  // Room for seven rows of kMessageBoxLineHeight: the text area may be taller, never shorter.
  EXPECT_GE(text_area->rect.Height(), 7 * kMessageBoxLineHeight);
  const ui::Rect on_screen = shown.Find(box)->screen_rect;
  const ui::Rect desktop = driver.System().Screen();
  // The box's top and bottom edges must lie within the desktop.
  EXPECT_GE(on_screen.top, desktop.top);
  EXPECT_LE(on_screen.bottom, desktop.bottom);
  const platform::qt::ScreenshotResult picture =
      screen.Screenshot(box, ScreenshotPath("message_box_seven_lines.png"));
  EXPECT_TRUE(picture.saved);
  EXPECT_FALSE(picture.blank);
  ASSERT_TRUE(screen.Click(driver.ControlOf(box, IDOK)));
  // -1 stays until RunMessageBox has returned on the GUI thread.
  ASSERT_TRUE(screen.PumpUntil([&answer] { return answer.load() != -1; }));
  EXPECT_EQ(answer.load(), ui::id::kOk);
}

}  // namespace
}  // namespace calvex
