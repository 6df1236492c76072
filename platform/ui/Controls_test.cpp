/*
 * Exercises WindowSystem's built-in controls, dialog templates and menus through one modal dialog
 * that a TestDriver runs on its own GUI thread. SetUp builds the template, starts the dialog, and
 * waits until it is shown and its thread is idle. Each test then drives input through the driver's
 * input face and reads state back through WindowSystem or snapshots. The dialog procedure runs on
 * the GUI thread and appends every kCommand to a list under a mutex. The test thread drains that
 * list with TakeNotifications after waiting for idle, so each expectation sees only what its own
 * input caused.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/TestDriver.h"
#include "platform/ui/WindowSystem.h"

namespace platform::ui {
namespace {

constexpr std::int32_t kPlainCheck = 10;
constexpr std::int32_t kAutoCheck = 11;
constexpr std::int32_t kRadioA = 20;
constexpr std::int32_t kRadioB = 21;
constexpr std::int32_t kRadioC = 22;  // starts a second group
constexpr std::int32_t kEdit = 30;
constexpr std::int32_t kList = 40;
constexpr std::int32_t kCombo = 41;
constexpr std::int32_t kOwnerDrawn = 50;

// Builds one control 100 dialog units wide and 12 high at row y, so rows 12 apart never overlap.
// kTabStop is always added to the given words, so every control of the test dialog is a tab stop.
ControlTemplate Control(ControlKind kind, const char* text, std::int32_t control_id,
                        std::uint32_t words, std::int32_t y) {
  ControlTemplate control;
  control.kind = kind;
  control.text = text;
  control.id = control_id;
  control.rect = Rect{5, y, 105, y + 12};
  control.style = words | style::kTabStop;
  return control;
}

// One kCommand as the dialog procedure saw it: the control id and notification code taken from
// wparam. Defaulted equality lets whole vectors of them be compared in EXPECT_EQ.
struct Notification {
  std::int32_t id;
  std::uint32_t code;
  friend bool operator==(const Notification&, const Notification&) = default;
};

// One dialog with every kind of control, run modally on the GUI thread; the
// dialog procedure records what its controls tell it.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DialogTemplate dialog;
    dialog.caption = "Controls";
    dialog.rect = Rect{0, 0, 300, 200};
    dialog.controls = {
        Control(ControlKind::kCheckBox, "Plain", kPlainCheck, 0, 0),
        Control(ControlKind::kCheckBox, "Auto", kAutoCheck, style::kAuto, 12),
        Control(ControlKind::kRadioButton, "A", kRadioA, style::kAuto | style::kGroup, 24),
        Control(ControlKind::kRadioButton, "B", kRadioB, style::kAuto, 36),
        Control(ControlKind::kRadioButton, "C", kRadioC, style::kAuto | style::kGroup, 48),
        Control(ControlKind::kEdit, "", kEdit, 0, 60),
        Control(ControlKind::kListBox, "", kList, style::kNotify, 72),
        Control(ControlKind::kComboBox, "", kCombo, style::kDropDownList, 150),
        Control(ControlKind::kOwnerDrawnButton, "", kOwnerDrawn, 0, 170),
    };
    // The template is captured by value because the lambda runs later on the driver's GUI thread,
    // where DialogBox blocks until the dialog ends. The procedure's reference to system lives as
    // long as that call.
    driver_.Start([this, dialog] {
      WindowSystem& system = driver_.System();
      system.DialogBox({}, dialog, [this, &system](const Message& m) {
        if (m.id == msg::kInitDialog) {
          const WindowHandle list = system.DialogItem(m.window, kList);
          // Each list item carries its text length as data, so "[PCR]" holds 5, which
          // ListAndComboSelectionsNotifyTheDialog reads back as ItemData(list, 1).
          for (const char* item : {"[MAIN]", "[PCR]", "ALPHA.PRG"}) {
            system.AddItem(list, item, static_cast<std::int64_t>(std::string(item).size()));
          }
          const WindowHandle combo = system.DialogItem(m.window, kCombo);
          system.AddItem(combo, " Block 1", 1);
          system.AddItem(combo, " Block 2", 2);
          // Answering true makes DialogProcedure return 1, so the first control in tab order (the
          // plain check box) is saved as the control to focus when the dialog activates.
          return true;
        }
        if (m.id == msg::kDrawItem) {
          // The drawn item's window handle arrives in lparam; painting into it fills that button's
          // display list, which OwnerDrawnButtonsAreDrawnByTheirDialog waits for.
          Canvas canvas = system.BeginPaint(HandleFromParam(m.lparam));
          canvas.Text(Point{2, 2}, "drawn");
          return true;
        }
        if (m.id == msg::kCommand) {
          // This runs on the GUI thread while tests read notifications_ from theirs, so both sides
          // take mutex_.
          std::lock_guard<std::mutex> guard(mutex_);
          notifications_.push_back(Notification{CommandId(m.wparam), CommandCode(m.wparam)});
          return true;
        }
        // Unhandled messages return false so DialogProcedure applies its defaults, such as turning
        // kClose into a kCancel command.
        return false;
      });
    });
    // Blocks until a window captioned "Controls" exists; WaitIdle then makes sure kInitDialog has
    // filled the list and combo before any test starts.
    dialog_ = driver_.WaitForWindow("Controls");
    ASSERT_TRUE(dialog_);
    ASSERT_TRUE(driver_.WaitIdle());
  }

  WindowHandle Item(std::int32_t control_id) { return driver_.ControlOf(dialog_, control_id); }

  // Waiting for idle first lets the GUI thread deliver every notification from earlier input. The
  // exchange leaves the list empty, so each call returns only what came since the last one.
  std::vector<Notification> TakeNotifications() {
    EXPECT_TRUE(driver_.WaitIdle());
    std::lock_guard<std::mutex> guard(mutex_);
    return std::exchange(notifications_, {});
  }

  TestDriver driver_;
  WindowHandle dialog_;
  std::mutex mutex_;
  std::vector<Notification> notifications_;
};

// Plain check boxes leave their state to the dialog; automatic ones toggle
// themselves; automatic radio buttons clear the others of their group only.
TEST_F(ControlsTest, ButtonsClickAndCheckAsTheirStyleSays) {
  WindowSystem& system = driver_.System();
  struct Case {
    std::int32_t clicked;
    std::vector<std::int32_t> checks;  // plain, auto, A, B, C afterwards
  };
  // C is checked by the program before any click. Because it starts a group of its own, clicks on
  // A and B must never clear it, and every expected row keeps its 1.
  system.SetCheck(Item(kRadioC), kChecked);
  // Clicking the plain box notifies but leaves it at 0. The automatic box goes 0 to 1 and back on
  // its second click. A and then B check themselves in turn, each clearing the other.
  const std::vector<Case> cases = {
      {kPlainCheck, {0, 0, 0, 0, 1}}, {kAutoCheck, {0, 1, 0, 0, 1}}, {kAutoCheck, {0, 0, 0, 0, 1}},
      {kRadioA, {0, 0, 1, 0, 1}},     {kRadioB, {0, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(driver_.Input().Click(Item(c.clicked)));
    EXPECT_EQ(TakeNotifications(), (std::vector<Notification>{{c.clicked, notify::kClicked}}));
    std::vector<std::int32_t> checks;
    for (std::int32_t id : {kPlainCheck, kAutoCheck, kRadioA, kRadioB, kRadioC}) {
      checks.push_back(system.Check(Item(id)));
    }
    EXPECT_EQ(checks, c.checks) << "after clicking " << c.clicked;
  }
  system.Enable(Item(kAutoCheck), false);
  // A disabled control takes no click, so Click reports failure.
  EXPECT_FALSE(driver_.Input().Click(Item(kAutoCheck)));
}

TEST_F(ControlsTest, EditFieldsTakeTypedTextWithinTheirLimitAndStyle) {
  WindowSystem& system = driver_.System();
  const WindowHandle edit = Item(kEdit);
  // With a limit of 5 characters, the sixth character of "95.05x" is dropped, leaving "95.05".
  system.SetTextLimit(edit, 5);
  ASSERT_TRUE(driver_.Input().TypeText(edit, "95.05x"));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(system.Caption(edit), "95.05");  // the limit holds
  TakeNotifications();

  // Backspace removes the last character ("95.0"), Home only moves the caret, and Delete removes
  // the first ("5.0"). That is two kEditChange notifications for three keys.
  ASSERT_TRUE(driver_.Input().PressKey(edit, key::kBackspace));
  ASSERT_TRUE(driver_.Input().PressKey(edit, key::kHome));
  ASSERT_TRUE(driver_.Input().PressKey(edit, key::kDelete));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(system.Caption(edit), "5.0");
  EXPECT_EQ(TakeNotifications(), (std::vector<Notification>{{kEdit, notify::kEditChange},
                                                            {kEdit, notify::kEditChange}}));

  // An end of -1 extends the selection to the end of the text.
  system.SetSelection(edit, 0, -1);
  ASSERT_TRUE(driver_.Input().TypeText(edit, "1"));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(system.Caption(edit), "1");  // typing replaces the selection

  system.SetStyle(edit, system.Style(edit) | style::kReadOnly);
  ASSERT_TRUE(driver_.Input().TypeText(edit, "2"));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(system.Caption(edit), "1");

  // Read-only is cleared and upper case set, so the typed "ab" lands after "1" as "AB".
  system.SetStyle(edit, (system.Style(edit) & ~style::kReadOnly) | style::kUpperCase);
  ASSERT_TRUE(driver_.Input().TypeText(edit, "ab"));
  ASSERT_TRUE(driver_.WaitIdle());
  EXPECT_EQ(system.Caption(edit), "1AB");
}

TEST_F(ControlsTest, ListAndComboSelectionsNotifyTheDialog) {
  WindowSystem& system = driver_.System();
  const WindowHandle list = Item(kList);
  EXPECT_EQ(system.ItemCount(list), 3);
  // Lowercase "alpha" finding "ALPHA.PRG" at index 2 shows the search ignores case and need not
  // match the whole text.
  EXPECT_EQ(system.FindItem(list, "alpha"), 2);
  EXPECT_EQ(system.ItemData(list, 1), 5);

  // A plain selection and then a double-clicked one: each selection sends kSelectionChange, and
  // the double click adds kDoubleClick after its own.
  ASSERT_TRUE(driver_.Input().SelectItem(list, 1));
  ASSERT_TRUE(driver_.Input().SelectItem(list, 2, true));
  EXPECT_EQ(TakeNotifications(), (std::vector<Notification>{{kList, notify::kSelectionChange},
                                                            {kList, notify::kSelectionChange},
                                                            {kList, notify::kDoubleClick}}));
  EXPECT_EQ(system.SelectedIndex(list), 2);
  // Index 3 is past the last of three items, so the selection is refused.
  EXPECT_FALSE(driver_.Input().SelectItem(list, 3));

  // Items move under the selection as others come and go.
  system.InsertItem(list, 0, "[..]");
  // Inserting at 0 moves the selected item from index 2 to 3. Deleting that item leaves no
  // selection (-1).
  EXPECT_EQ(system.SelectedIndex(list), 3);
  system.DeleteItem(list, 3);
  EXPECT_EQ(system.SelectedIndex(list), -1);

  const WindowHandle combo = Item(kCombo);
  // A drop-down list combo shows the chosen item's text as its caption, and the item keeps the
  // data 2 it was added with.
  ASSERT_TRUE(driver_.Input().SelectItem(combo, 1));
  EXPECT_EQ(TakeNotifications(), (std::vector<Notification>{{kCombo, notify::kSelectionChange}}));
  EXPECT_EQ(system.Caption(combo), " Block 2");
  EXPECT_EQ(system.ItemData(combo, system.SelectedIndex(combo)), 2);
}

TEST_F(ControlsTest, OwnerDrawnButtonsAreDrawnByTheirDialog) {
  // Owner drawing happens on the GUI thread, so the test waits for a snapshot whose button display
  // list is non-empty rather than reading once.
  const std::optional<Snapshot> drawn = driver_.WaitFor([&](const Snapshot& s) {
    const WindowSnapshot* button = s.FindControl(dialog_, kOwnerDrawn);
    return button != nullptr && button->display && !button->display->empty();
  });
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->FindControl(dialog_, kOwnerDrawn)->display->front().text, "drawn");
}

// Menus are values on their windows: entries change by id, and the input
// face chooses only entries that exist and are enabled.
TEST_F(ControlsTest, MenuEntriesChangeByIdAndOnlyEnabledOnesCanBeChosen) {
  WindowSystem& system = driver_.System();
  Menu menu;
  menu.name = "STATUSMAIN";
  // Each MenuItem is given as id, text, two flags and sub-entries. The entry with id 0 holds Run
  // (1710) and Stop (1711).
  menu.items = {
      MenuItem{0,
               "Command",
               false,
               true,
               {MenuItem{1710, "Run", false, true, {}}, MenuItem{1711, "Stop", false, true, {}}}},
      MenuItem{1656, " ", false, true, {}}};
  ASSERT_TRUE(system.SetMenu(dialog_, menu));
  EXPECT_TRUE(system.EnableMenuItem(dialog_, 1711, false));
  EXPECT_TRUE(system.CheckMenuItem(dialog_, 1710, true));
  EXPECT_TRUE(system.SetMenuItemText(dialog_, 1710, "Run Block 1"));
  // Id 9999 appears nowhere in the menu, so changing it fails.
  EXPECT_FALSE(system.CheckMenuItem(dialog_, 9999, true));
  const std::optional<MenuItem> run = system.MenuItemState(dialog_, 1710);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->checked);
  EXPECT_EQ(run->text, "Run Block 1");

  // Stop was disabled and 9999 does not exist, so neither can be chosen. Choosing Run sends the
  // dialog one kClicked command with its id.
  EXPECT_FALSE(driver_.Input().ChooseMenuItem(dialog_, 1711));
  EXPECT_FALSE(driver_.Input().ChooseMenuItem(dialog_, 9999));
  ASSERT_TRUE(driver_.Input().ChooseMenuItem(dialog_, 1710));
  EXPECT_EQ(TakeNotifications(), (std::vector<Notification>{{1710, notify::kClicked}}));
  const Snapshot snapshot = driver_.Observe().Take();
  // The snapshot shows the menu as changed, including Stop's disabled state.
  EXPECT_FALSE(snapshot.Find(dialog_)->menu->Find(1711)->enabled);
}

}  // namespace
}  // namespace platform::ui
