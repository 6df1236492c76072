/*
 * Tests for the keypad's process-wide state, the message filter, Navigate with its focus styles,
 * the navigation records, the dialog-conventions kit and the on-screen key grid. DialogHarness
 * runs one modal dialog on a GUI thread of a TestDriver, records what reaches its procedure, and
 * hands keypad messages to Navigate or GridNavigate. Navigation tests overwrite the record at
 * kTestIndex with SetRecord before starting the dialog, then press a key and read the focus back
 * from a snapshot. Filter tests call KeypadMessageFilter directly on the test thread and read what
 * its posts delivered to FilterHarness's recording windows. NavigationCases spells out each record
 * against the dialog templates.
 */
#include "frontend/shell/KeypadNavigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/ShellReset.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

// The process-wide state of the keypad, put back for every test, with the
// navigation records filled afresh; after the test without the limit a
// test may have set, so that every record is there again.
class KeypadTest : public testing::FreshStateTest<ResetShellFloor> {
 protected:
  // Fills every record, so each test starts from the full table; tests then overwrite only
  // kTestIndex.
  void SetUp() override { SetUpNavigationRecords(); }
  // The limit is removed before the refill: refilling while a test's limit still stood would leave
  // the later records unallocated for the next test.
  void TearDown() override {
    SetNavigationAllocationLimit(-1);
    SetUpNavigationRecords();
  }
};

// hidden and disabled default to false, so {kind, id} gives a control that can take the focus.
struct ControlSpec {
  ui::ControlKind kind;
  std::int32_t id;
  bool hidden = false;
  bool disabled = false;
};

// Stacks the controls 14 units apart, each 12 high, from y = 4: the third control spans 32 to 44.
// Each shows "c" and its id, as "c101", and has a tab stop and a border.
ui::DialogTemplate MakeTemplate(const std::vector<ControlSpec>& controls) {
  ui::DialogTemplate dialog;
  dialog.name = "KEYPADTEST";
  dialog.caption = "Keypad Test";
  dialog.rect = {10, 10, 300, 200};
  std::int32_t y = 4;
  for (const ControlSpec& wanted : controls) {
    ui::ControlTemplate control;
    control.kind = wanted.kind;
    control.id = wanted.id;
    control.text = "c" + std::to_string(wanted.id);
    control.rect = {4, y, 100, y + 12};
    control.style = ui::style::kTabStop | ui::style::kBorder;
    control.hidden = wanted.hidden;
    control.disabled = wanted.disabled;
    dialog.controls.push_back(control);
    y += 14;
  }
  return dialog;
}

// Puts a record of ids and focus styles at a navigation index.
void SetRecord(int index, const std::vector<std::uint32_t>& ids,
               const std::vector<std::uint8_t>& styles = {}) {
  // Fails the test when the record is missing, as after an allocation limit, since there is
  // nothing to write into.
  NavigationRecord* record = NavigationRecordAt(index);
  ASSERT_NE(record, nullptr);
  *record = NavigationRecord{};
  // ids may hold at most kMaxNavigationControls (20) entries, the length of the record's arrays.
  record->count = static_cast<std::uint32_t>(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    record->ids[i] = ids[i];
    // A position without a given style gets 0, plain focus.
    record->styles[i] = i < styles.size() ? styles[i] : 0;
  }
}

// What the test dialog saw, read by the test after the GUI thread settles.
struct Seen {
  // Written by Proc on the GUI thread and read by the test through Read, both under this mutex.
  std::mutex mutex;
  // One entry per keypad message: the key and the window it arrived on.
  std::vector<std::pair<std::uint64_t, ui::WindowHandle>> keypad;  // key, key window
  std::vector<std::pair<std::int32_t, std::uint32_t>> commands;    // id, code
  // Navigate's return for each keypad message: the newly focused id, or 0.
  std::vector<std::int32_t> navigated;                             // Navigate's results
};

// The record slot the tests rewrite; TearDown's refill puts its real contents back.
constexpr int kTestIndex = kNavSetForce;

// A GUI thread running one modal test dialog that follows the dialog
// conventions: it records itself as the active dialog with its keypad mode,
// and hands the keypad message to Navigate (or, for the on-screen keypad,
// to GridNavigate).
class DialogHarness {
 public:
  // kNavigate hands keypad messages to Navigate, kGrid to GridNavigate, and kRecord only records
  // them.
  enum class Keys { kNavigate, kGrid, kRecord };

  // init runs on the GUI thread once the dialog's controls exist.
  using Init = std::function<void(ui::WindowHandle dialog)>;

  // Runs DialogBox on the driver's GUI thread after installing the filter there, then waits on the
  // test thread for the window by caption and for the GUI thread to go idle.
  void Start(const ui::DialogTemplate& dialog, int mode, Keys keys, Init init = {}) {
    // Captures the template, mode, keys and init by value, so the GUI thread keeps its own copies
    // after the caller's arguments are gone.
    driver_.Start([this, dialog, mode, keys, init] {
      InstallMessageFilter();
      ui::System().DialogBox({}, dialog, [this, mode, keys, init](const ui::Message& m) {
        return Proc(m, mode, keys, init);
      });
    });
    window_ = driver_.WaitForWindow(dialog.caption);
    ASSERT_TRUE(window_);
    // Waiting for idle lets the activation run ActivateDialog before any key is pressed; otherwise
    // the filter could post to a stale active dialog.
    ASSERT_TRUE(driver_.WaitIdle());
  }

  ui::TestDriver& Driver() { return driver_; }
  ui::WindowHandle Window() const { return window_; }
  ui::WindowHandle Control(std::int32_t id) const { return driver_.ControlOf(window_, id); }

  // Presses a key on a control and lets the GUI thread handle it.
  void Press(std::int32_t id, std::uint32_t key, char character = 0) {
    // WaitSettled lets the key pass the filter, the posted keypad message arrive, and Navigate or
    // GridNavigate finish before the test looks.
    ASSERT_TRUE(driver_.Input().PressKey(Control(id), key, character));
    ASSERT_TRUE(driver_.WaitSettled());
  }
  // Returns a default snapshot when the control is not found, so a missing control reads as
  // neither visible nor focused.
  ui::WindowSnapshot State(std::int32_t id) const {
    const ui::Snapshot snapshot = driver_.Observe().Take();
    const ui::WindowSnapshot* control = snapshot.FindControl(window_, id);
    return control != nullptr ? *control : ui::WindowSnapshot{};
  }
  // -1 when nothing has the focus, an id that no test control uses.
  std::int32_t FocusedId() const {
    const ui::Snapshot snapshot = driver_.Observe().Take();
    const ui::WindowSnapshot* focused = snapshot.Focused();
    return focused != nullptr ? focused->control_id : -1;
  }
  // A running count; tests compare it before and after a press.
  std::uint64_t Beeps() const { return driver_.Observe().Take().beeps; }

  // Copies one member of Seen under the lock, as in Read(&Seen::navigated).
  template <class T>
  T Read(T Seen::*field) {
    std::lock_guard<std::mutex> lock(seen_.mutex);
    return seen_.*field;
  }

 private:
  // Returns true for the messages it handles; false leaves the rest to the dialog manager.
  bool Proc(const ui::Message& m, int mode, Keys keys, const Init& init) {
    switch (m.id) {
      // init runs here because the controls exist only once the dialog is being initialised.
      case ui::msg::kInitDialog:
        if (init) {
          init(m.window);
        }
        return true;
      case ui::msg::kActivate:
        // Deactivation records nothing, and false lets the dialog manager handle the activation as
        // usual.
        if (m.wparam != ui::kInactive) {
          ActivateDialog(m.window, mode);
        }
        return false;
      // Posted by the filter: wparam is the key, lparam the handle of the window that received it.
      case kKeypadMessage: {
        const ui::WindowHandle key_window = ui::HandleFromParam(m.lparam);
        const auto key = static_cast<std::uint32_t>(m.wparam);
        {
          std::lock_guard<std::mutex> lock(seen_.mutex);
          seen_.keypad.emplace_back(m.wparam, key_window);
        }
        if (keys == Keys::kNavigate) {
          // Uses kTestIndex whatever the mode; the result is kept so tests can tell a move (the
          // new id) from a refusal (0).
          const std::int32_t id = Navigate(m.window, key_window, key, kTestIndex);
          std::lock_guard<std::mutex> lock(seen_.mutex);
          seen_.navigated.push_back(id);
        } else if (keys == Keys::kGrid) {
          GridNavigate(key_window, key);
        }
        return true;
      }
      // Every command is kept with its notification code, so the list selection change that style
      // 5 sends can be found.
      case ui::msg::kCommand: {
        std::lock_guard<std::mutex> lock(seen_.mutex);
        seen_.commands.emplace_back(ui::CommandId(m.wparam), ui::CommandCode(m.wparam));
        return true;
      }
      default:
        return false;
    }
  }

  // Declared before driver_, so it is destroyed after driver_, which is the object whose GUI
  // thread writes into it.
  Seen seen_;
  ui::TestDriver driver_;
  ui::WindowHandle window_;
};

constexpr auto kButton = ui::ControlKind::kPushButton;
constexpr auto kEdit = ui::ControlKind::kEdit;

// ---- Navigate ----

TEST_F(KeypadTest, NavigateMovesByTheRecordSkippingWhatCannotTakeTheFocus) {
  struct Case {
    const char* what;
    std::vector<ControlSpec> controls;
    std::vector<std::uint32_t> record;
    std::int32_t from;
    std::uint32_t key;
    std::int32_t expected;
  };
  // Four buttons in the record and 200, which the template has but the record lacks; the "not
  // listed" cases start from 200.
  const std::vector<ControlSpec> four = {
      {kButton, 101}, {kButton, 102}, {kButton, 103}, {kButton, 104}, {kButton, 200}};
  const std::vector<std::uint32_t> order = {101, 102, 103, 104};
  // A full record of twenty positions where only the first control can
  // take the focus, the others hidden or disabled: the walk passes every
  // other position (nineteen extra steps) and comes back to it.
  std::vector<ControlSpec> twenty = {{kButton, 101}};
  std::vector<std::uint32_t> twenty_order = {101};
  for (std::int32_t id = 102; id <= 120; ++id) {
    // Even ids are hidden and odd ids disabled, so only 101 can take the focus.
    twenty.push_back({kButton, id, id % 2 == 0, id % 2 != 0});
    twenty_order.push_back(static_cast<std::uint32_t>(id));
  }
  // Worked cases: from 200 (not listed) Right starts at position 4 and wraps to 1 (101), Left
  // starts at 2 and steps to 1 (101), Enter stays at 2 (102). From 104, Right wraps to 1 (101
  // disabled), 2 (102 hidden), then 3 (103). In {101, 150, 102} the template has no 150, so
  // DialogItem finds nothing and the walk goes on to 102. Left over twenty positions from 101 goes
  // to 20, fails down to 2 (nineteen extra steps), and comes back to 1.
  const Case cases[] = {
      {"Right to the next", four, order, 101, ui::key::kRight, 102},
      {"Left to the previous", four, order, 103, ui::key::kLeft, 102},
      {"Right on the last wraps to the first", four, order, 104, ui::key::kRight, 101},
      {"Left on the first wraps to the last", four, order, 101, ui::key::kLeft, 104},
      {"a hidden control is skipped going right",
       {{kButton, 101}, {kButton, 102, true}, {kButton, 103}, {kButton, 104}},
       order,
       101,
       ui::key::kRight,
       103},
      {"a disabled control is skipped going left, across the wrap",
       {{kButton, 101}, {kButton, 102}, {kButton, 103}, {kButton, 104, false, true}},
       order,
       101,
       ui::key::kLeft,
       103},
      {"several skipped across the wrap",
       {{kButton, 101, false, true}, {kButton, 102, true}, {kButton, 103}, {kButton, 104}},
       order,
       104,
       ui::key::kRight,
       103},
      {"a position whose control is not in the template is skipped",
       four,
       {101, 150, 102},
       101,
       ui::key::kRight,
       102},
      {"not listed, Right starts after the last: the first", four, order, 200, ui::key::kRight,
       101},
      {"not listed, Left starts at the second: the first", four, order, 200, ui::key::kLeft, 101},
      {"not listed, Enter starts at the second", four, order, 200, ui::key::kEnter, 102},
      {"Enter keeps the focus where it is", four, order, 103, ui::key::kEnter, 103},
      {"twenty positions, Left goes all the way round to the start", twenty, twenty_order, 101,
       ui::key::kLeft, 101},
  };
  // Each case gets a new harness and dialog; the record is written before Start so the dialog
  // never sees the previous case's record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetRecord(kTestIndex, c.record);
    DialogHarness h;
    // Mode 1 lets the filter post the keypad message and swallow the arrows, so only Navigate
    // moves the focus.
    ASSERT_NO_FATAL_FAILURE(h.Start(MakeTemplate(c.controls), 1, DialogHarness::Keys::kNavigate));
    ASSERT_NO_FATAL_FAILURE(h.Press(c.from, c.key));
    EXPECT_EQ(h.FocusedId(), c.expected);
    // Exactly one entry: only the key-down is posted, so each press calls Navigate once.
    EXPECT_EQ(h.Read(&Seen::navigated), std::vector<std::int32_t>{c.expected});
  }
}

TEST_F(KeypadTest, AnEditInsideAComboMovesFromItsCombo) {
  // Position 1 is the combo itself; its inner edit field (id 300) is in no record.
  SetRecord(kTestIndex, {101, 102, 103});
  const ui::DialogTemplate dialog =
      MakeTemplate({{ui::ControlKind::kComboBox, 101}, {kButton, 102}, {kButton, 103}});
  // The combo's own edit field, as a combo with a typed entry has.
  std::atomic<std::uint64_t> inner_value{0};
  DialogHarness h;
  ASSERT_NO_FATAL_FAILURE(
      h.Start(dialog, 1, DialogHarness::Keys::kNavigate, [&inner_value](ui::WindowHandle d) {
        ui::WindowSystem& ws = ui::System();
        // The edit is a child of the combo. Navigate finds a parent that is not the dialog but
        // inside it and uses the combo, position 1, so Right gives 102. Were the edit taken as is,
        // id 300 would not be found: Right would start at position 3 and wrap to 1, the combo.
        inner_value = ws.CreateControl(ws.DialogItem(d, 101), kEdit, "", 300, {2, 2, 40, 14},
                                       ui::style::kVisible | ui::style::kTabStop)
                          .value;
      }));
  // Rebuilds the handle from the raw value stored by the GUI thread.
  const ui::WindowHandle inner{inner_value.load()};
  ASSERT_TRUE(inner);
  ASSERT_TRUE(h.Driver().Input().PressKey(inner, ui::key::kRight));
  ASSERT_TRUE(h.Driver().WaitSettled());
  EXPECT_EQ(h.FocusedId(), 102);
}

TEST_F(KeypadTest, NavigateReportsWhatItCannotDo) {
  struct Case {
    const char* what;
    std::vector<ControlSpec> controls;
    std::vector<std::uint32_t> record;
    std::uint32_t key;
    const char* message;
  };
  // The key arrives on a control outside the record; none of the twenty
  // positions can take the focus.
  std::vector<ControlSpec> twenty_closed = {{kButton, 101}};
  // Twenty ids, 102 to 121, filling the record; 101, where the key arrives, is outside it.
  std::vector<std::uint32_t> twenty_closed_order;
  for (std::int32_t id = 102; id <= 121; ++id) {
    // Even ids hidden, odd ids disabled: no position can take the focus.
    twenty_closed.push_back({kButton, id, id % 2 == 0, id % 2 != 0});
    twenty_closed_order.push_back(static_cast<std::uint32_t>(id));
  }
  // Up is no direction and is refused at once. In {101, 0, 103}, Right from 101 reaches position
  // 2, whose id is 0. With {102, 103}, Right from 101 (not listed) starts at position 2 and fails
  // at every position until the extra steps pass 20. Over twenty closed positions Left starts at
  // 2, steps to 1, and fails 21 times, meeting position 1 twice, before giving up.
  const Case cases[] = {
      {"a key that is no direction",
       {{kButton, 101}, {kButton, 102}},
       {101, 102},
       ui::key::kUp,
       "Invalid NextDlgItem 1"},
      {"a position that holds no control id",
       {{kButton, 101}, {kButton, 103}},
       {101, 0, 103},
       ui::key::kRight,
       "Can't get here"},
      {"nothing can take the focus",
       {{kButton, 101}, {kButton, 102, true}, {kButton, 103, false, true}},
       {102, 103},
       ui::key::kRight,
       "Hit Max Dlg Items"},
      {"twenty positions and none can take the focus", twenty_closed, twenty_closed_order,
       ui::key::kLeft, "Hit Max Dlg Items"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetRecord(kTestIndex, c.record);
    // Collects the texts and captions of the messages shown while it lives, so each case can count
    // them.
    ScopedMessageCapture capture;
    DialogHarness h;
    ASSERT_NO_FATAL_FAILURE(h.Start(MakeTemplate(c.controls), 1, DialogHarness::Keys::kNavigate));
    ASSERT_NO_FATAL_FAILURE(h.Press(101, c.key));
    // Each failure returns 0, so the dialog's focus is left where it was.
    EXPECT_EQ(h.Read(&Seen::navigated), std::vector<std::int32_t>{0});
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.LastText(), c.message);
    // The caption these messages carry is a single space.
    EXPECT_EQ(capture.Messages()[0].caption, " ");
  }
}

// From 101 Right steps to position 2 and fails through 20 (nineteen extra steps), then wraps to 1.
// 19 does not exceed 20, so the walk ends on 101 without a message.
TEST_F(KeypadTest, AHiddenOnlyControlIsPassedAtMostTwentyExtraSteps) {
  // One visible control and nineteen hidden ones: from the visible control
  // the walk goes round the whole record (19 extra steps) and comes back.
  std::vector<ControlSpec> controls = {{kButton, 101}};
  std::vector<std::uint32_t> record = {101};
  for (std::int32_t id = 102; id <= 120; ++id) {
    controls.push_back({kButton, id, true});
    record.push_back(static_cast<std::uint32_t>(id));
  }
  SetRecord(kTestIndex, record);
  ScopedMessageCapture capture;
  DialogHarness h;
  ASSERT_NO_FATAL_FAILURE(h.Start(MakeTemplate(controls), 1, DialogHarness::Keys::kNavigate));
  ASSERT_NO_FATAL_FAILURE(h.Press(101, ui::key::kRight));
  EXPECT_EQ(h.Read(&Seen::navigated), std::vector<std::int32_t>{101});
  EXPECT_TRUE(capture.Messages().empty());
}

// Flash delays below are {100, 200, 300}. Style 1 flashes once for delay 3 (300) and makes the
// control current; styles 2 and 3 flash for delay 1 (100); style 5 flashes twice for delay 2 (400
// in all); styles 0 and 4 only set the focus.
TEST_F(KeypadTest, EachFocusStyleFlashesForItsDelayAndFocusesItsWay) {
  struct Case {
    std::uint8_t style;
    ui::ControlKind kind;
    std::uint64_t hidden_ms;  // 0: no flash
    bool becomes_default;
  };
  const Case cases[] = {
      {0, kButton, 0, false},
      {4, kButton, 0, false},
      {1, kButton, 300, true},
      {2, kButton, 100, false},
      {3, ui::ControlKind::kCheckBox, 100, false},
      {5, ui::ControlKind::kListBox, 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    // Set again in every case because FlashDelay reads the settings at each flash.
    TheSettings().FlashDelay = {100, 200, 300};
    // Only position 2's style matters: Right from 101 lands there.
    SetRecord(kTestIndex, {101, 102}, {0, c.style});
    DialogHarness h;
    ASSERT_NO_FATAL_FAILURE(
        h.Start(MakeTemplate({{ui::ControlKind::kDefaultButton, 101}, {c.kind, 102}}), 1,
                DialogHarness::Keys::kNavigate));
    ASSERT_TRUE(h.Driver().Input().PressKey(h.Control(101), ui::key::kRight));
    ASSERT_TRUE(h.Driver().WaitSettled());
    // While the flash sleeps the control is hidden and the focus has not moved, because
    // FocusByStyle sets it only after the last flash.
    if (c.hidden_ms > 0) {
      EXPECT_FALSE(h.State(102).visible) << "hidden while it flashes";
      EXPECT_NE(h.FocusedId(), 102);
      // The clock is advanced by the driver: one millisecond short of the whole delay still leaves
      // the focus where it was; the last millisecond ends the flash.
      ASSERT_TRUE(h.Driver().Advance(c.hidden_ms - 1));
      EXPECT_NE(h.FocusedId(), 102) << "not before the whole delay";
      ASSERT_TRUE(h.Driver().Advance(1));
    }
    ASSERT_TRUE(h.Driver().WaitIdle());
    const ui::WindowSnapshot target = h.State(102);
    EXPECT_TRUE(target.visible);
    EXPECT_TRUE(target.focused);
    EXPECT_EQ(h.Read(&Seen::navigated), std::vector<std::int32_t>{102});
    // Only push buttons can show the default change; check boxes and lists are not compared.
    if (c.kind == kButton) {
      EXPECT_EQ(target.kind == ui::ControlKind::kDefaultButton, c.becomes_default);
    }
  }
}

// Style 5 selects entry 0 of a list box with entries and no selection and sends the dialog a
// selection-change command; a list with a selection, or with no entries, is left alone and nothing
// is sent.
TEST_F(KeypadTest, StyleFiveSelectsTheFirstEntryOfAListWithoutSelection) {
  struct Case {
    const char* what;
    std::vector<std::string> items;
    std::int32_t selected_before;
    std::int32_t selected_after;
    bool notified;
  };
  const Case cases[] = {
      {"entries, none selected", {"A.PRG", "B.PRG"}, -1, 0, true},
      {"a selection is kept", {"A.PRG", "B.PRG"}, 1, 1, false},
      {"an empty list stays empty", {}, -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Delay 2 is 50, and style 5 flashes twice, so 100 ms of clock covers both flashes.
    TheSettings().FlashDelay = {0, 50, 0};
    SetRecord(kTestIndex, {101, 102}, {0, 5});
    DialogHarness h;
    ASSERT_NO_FATAL_FAILURE(
        h.Start(MakeTemplate({{kButton, 101}, {ui::ControlKind::kListBox, 102}}), 1,
                DialogHarness::Keys::kNavigate));
    ui::WindowSystem& ws = h.Driver().System();
    // Entries are added from the test thread through the driver's window system before the key is
    // pressed.
    for (const std::string& item : c.items) {
      ws.AddItem(h.Control(102), item);
    }
    // -1 stands for no selection in the first and last cases.
    ws.SetSelectedIndex(h.Control(102), c.selected_before);
    ASSERT_TRUE(h.Driver().Input().PressKey(h.Control(101), ui::key::kRight));
    ASSERT_TRUE(h.Driver().WaitSettled());
    ASSERT_TRUE(h.Driver().Advance(100));
    ASSERT_TRUE(h.Driver().WaitIdle());
    EXPECT_EQ(h.State(102).selected, c.selected_after);
    const auto commands = h.Read(&Seen::commands);
    // Proc records each command as (id, code), so the notification shows as the pair (102,
    // kSelectionChange).
    const bool notified = std::find(commands.begin(), commands.end(),
                                    std::make_pair(std::int32_t{102},
                                                   ui::notify::kSelectionChange)) != commands.end();
    EXPECT_EQ(notified, c.notified);
  }
}

// FlashDelay reads the settings on each call, so a change takes effect at once; a negative setting
// is clamped to 0 by std::max.
TEST_F(KeypadTest, FlashDelaysAreReadWhenUsed) {
  TheSettings().FlashDelay = {10, 20, 30};
  EXPECT_EQ(FlashDelay(1), 10u);
  EXPECT_EQ(FlashDelay(3), 30u);
  TheSettings().FlashDelay = {-5, 20, 70};
  EXPECT_EQ(FlashDelay(1), 0u) << "a negative delay is no delay";
  EXPECT_EQ(FlashDelay(3), 70u);
}

// ---- The records ----

TEST_F(KeypadTest, RecordsAreAllocatedAtStartUpAndFreed) {
  // Every record from start-up holds between 1 and 20 positions, and no position within its count
  // holds id 0.
  for (int index = 0; index < kNavigationRecords; ++index) {
    SCOPED_TRACE(index);
    const NavigationRecord* record = NavigationRecordAt(index);
    ASSERT_NE(record, nullptr);
    EXPECT_GE(record->count, 1u);
    EXPECT_LE(record->count, static_cast<std::uint32_t>(kMaxNavigationControls));
    for (std::uint32_t p = 0; p < record->count; ++p) {
      EXPECT_NE(record->ids[p], 0u) << "position " << p + 1;
    }
  }
  // Indices below 0 or at kNavigationRecords (43) and above are out of range and give null.
  EXPECT_EQ(NavigationRecordAt(-1), nullptr);
  EXPECT_EQ(NavigationRecordAt(kNavigationRecords), nullptr);
  // After freeing, even index 0 is null: nothing is left allocated.
  FreeNavigationRecords();
  EXPECT_EQ(NavigationRecordAt(0), nullptr);
}

TEST_F(KeypadTest, AFailedAllocationShowsMemoryErrorEightAndStartUpGoesOn) {
  ScopedMessageCapture capture;
  // With a limit of 5, records 0 to 4 are allocated and the sixth allocation fails.
  SetNavigationAllocationLimit(5);
  EXPECT_EQ(SetUpNavigationRecords(), 8);
  ASSERT_EQ(capture.Messages().size(), 1u);
  EXPECT_EQ(capture.LastText(), "No Memory Error# 8");
  EXPECT_EQ(capture.Messages()[0].caption, " ");
  for (int index = 0; index < kNavigationRecords; ++index) {
    // Only indices 0 to 4 are present; 5 and later stay null.
    EXPECT_EQ(NavigationRecordAt(index) != nullptr, index < 5) << index;
  }
  // A dialog without its record navigates nowhere, without a message.
  capture.Clear();
  // kTestIndex (40) is among the missing records, so Navigate finds no record and returns 0 before
  // it can show any message.
  DialogHarness h;
  ASSERT_NO_FATAL_FAILURE(
      h.Start(MakeTemplate({{kButton, 101}, {kButton, 102}}), 1, DialogHarness::Keys::kNavigate));
  ASSERT_NO_FATAL_FAILURE(h.Press(101, ui::key::kRight));
  EXPECT_EQ(h.Read(&Seen::navigated), std::vector<std::int32_t>{0});
  EXPECT_TRUE(capture.Messages().empty());
}

// What stands at one position of a dialog's keypad order, as its template
// shows it: the kind of control, its text ("" where it shows none), its id
// and the focus style the keypad gives it.
enum class Part { kPushButton, kCheck, kRadio, kEditField, kList, kCombo, kNotInTemplate };
// One expected position: the kind of control, the text it must show, its id and its focus style.
struct Stop {
  Part part;
  const char* label;
  std::int32_t id;
  std::uint8_t style;
};
Stop Button(const char* label, std::int32_t id, std::uint8_t style) {
  return {Part::kPushButton, label, id, style};
}
// Check boxes always expect style 3.
Stop Check(const char* label, std::int32_t id) {
  return {Part::kCheck, label, id, 3};
}
// Edit fields expect style 2 unless a dialog gives them another.
Stop Edit(std::int32_t id, std::uint8_t style = 2) {
  return {Part::kEditField, "", id, style};
}
// Lists expect style 5 unless a dialog gives them another.
Stop List(std::int32_t id, std::uint8_t style = 5) {
  return {Part::kList, "", id, style};
}
Stop Combo(std::int32_t id, std::uint8_t style) {
  return {Part::kCombo, "", id, style};
}
// OK and Cancel expect style 1 in most records; EDITGRADIENT writes them out with style 2.
Stop Ok() {
  return Button("OK", IDOK, 1);
}
Stop Cancel() {
  return Button("Cancel", IDCANCEL, 1);
}

// One record's expectations: its index, the names of every template that uses it, and its
// positions in order.
struct NavigationCase {
  int index;
  std::vector<const char*> dialogs;  // the templates that use the record
  std::vector<Stop> order;
};

// One entry per record, in index order, as the next test requires; a dialog's keypad order is
// written here position by position.
std::vector<NavigationCase> NavigationCases() {
  // A position whose id its templates must not contain; it expects style 0.
  const auto not_in_template = [](std::int32_t id) {
    return Stop{Part::kNotInTemplate, "", id, 0};
  };
  return {
      {0,
       {"EDITTEMP"},
       {Edit(IDC_EDITTEMP_TEMP), Button("+/-", IDC_EDITTEMP_SIGN, 1),
        Check("Beep on Target", IDC_EDITTEMP_BEEP), Edit(IDC_EDITTEMP_HOURS),
        Edit(IDC_EDITTEMP_MINUTES), Edit(IDC_EDITTEMP_SECONDS),
        Check("Forever", IDC_EDITTEMP_FOREVER), Check("Increment Temp", IDC_EDITTEMP_INCREMENT),
        Button("Set Parameters", IDC_EDITTEMP_INCREMENT_SET, 2),
        Check("Extend Time", IDC_EDITTEMP_EXTEND),
        Button("Set Parameters", IDC_EDITTEMP_EXTEND_SET, 2),
        Check("Slow Ramp", IDC_EDITTEMP_SLOW_RAMP),
        Button("Set Parameters", IDC_EDITTEMP_SLOW_RAMP_SET, 2), Ok(), Cancel()}},
      {1,
       {"OPENFILE", "OPENFILE1"},
       {Ok(), Cancel(), Button("Up f", IDC_OPENFILE_UP_FOLDER, 0),
        Button("Ok", IDC_OPENFILE_FOLDER_OK, 0), List(IDC_OPENFILE_FOLDER_LIST),
        Button("Ok", IDC_OPENFILE_FILE_OK, 0), List(IDC_OPENFILE_FILE_LIST),
        List(IDC_OPENFILE_LISTING), not_in_template(IDC_OPENFILE_UNUSED)}},
      {2,
       {"MAINWIN", "MAINWIN1"},
       {Combo(IDC_MAINWIN_BLOCK, 4), Button("Run", IDC_MAINWIN_RUN, 1),
        Button("Instant", IDC_MAINWIN_INSTANT, 1), Button("Stop", IDC_MAINWIN_STOP, 1),
        Button("Pause", IDC_MAINWIN_PAUSE, 1), Button("Skip", IDC_MAINWIN_SKIP, 1),
        Button("Graphs", IDC_MAINWIN_GRAPHS, 1), not_in_template(IDC_MAINWIN_UNUSED)}},
      {3,
       {"GRAPH", "GRAPH1"},
       {Button("Status", IDC_GRAPH_STATUS, 1), Combo(IDC_GRAPH_BLOCK_COMBO, 4),
        Check("Block", IDC_GRAPH_SHOW_BLOCK), Check("Sample", IDC_GRAPH_SHOW_SAMPLE),
        Check("Lid", IDC_GRAPH_SHOW_LID), Button("Run", IDC_GRAPH_RUN, 1),
        Button("Instant", IDC_GRAPH_INSTANT, 1), Button("Stop", IDC_GRAPH_STOP, 1),
        Button("Pause", IDC_GRAPH_PAUSE, 1), Button("Skip", IDC_GRAPH_SKIP, 1)}},
      // OK and Cancel flash and take plain focus here, unlike everywhere else.
      {4,
       {"EDITGRADIENT"},
       {Edit(IDC_EDITGRADIENT_LOWER), Edit(IDC_EDITGRADIENT_UPPER), Edit(IDC_EDITGRADIENT_HOURS),
        Edit(IDC_EDITGRADIENT_MINUTES), Edit(IDC_EDITGRADIENT_SECONDS),
        Check("Forever", IDC_EDITGRADIENT_FOREVER), Check("Extend Time", IDC_EDITGRADIENT_EXTEND),
        Button("Set Parameters", IDC_EDITGRADIENT_EXTEND_SET, 2),
        Button("Preview", IDC_EDITGRADIENT_PREVIEW, 1), Button("OK", IDOK, 2),
        Button("Cancel", IDCANCEL, 2)}},
      {5, {"EDITGOTO"}, {Edit(IDC_EDITGOTO_STEP), Edit(IDC_EDITGOTO_CYCLES), Ok(), Cancel()}},
      {6,
       {"PROGRAM", "PROGRAM1"},
       {Cancel(), Button("Ok", IDC_PROGRAM_LINE_OK, 1), List(IDC_PROGRAM_DISPLAY),
        Button("Temp", IDC_PROGRAM_TEMP, 1), Button("Gradient", IDC_PROGRAM_GRADIENT, 1),
        Button("GoTo", IDC_PROGRAM_GOTO, 1), Button("Lid", IDC_PROGRAM_LID, 1),
        Button("Delete Step", IDC_PROGRAM_DELETE_STEP, 1), Button("Edit", IDC_PROGRAM_EDIT, 1),
        Button("Save+Run", IDC_PROGRAM_SAVE_RUN, 1), Button("Save ", IDC_PROGRAM_SAVE, 1),
        Button("Save As", IDC_PROGRAM_SAVE_AS, 1),
        Button("Preview Graph", IDC_PROGRAM_PREVIEW_GRAPH, 1)}},
      {7,
       {"EDIT_GRADIENT_EXTEND"},
       {Edit(IDC_EDIT_GRADIENT_EXTEND_SECONDS), Ok(), Cancel(),
        Check("Increase", IDC_EDIT_GRADIENT_EXTEND_INCREASE),
        Check("Decrease", IDC_EDIT_GRADIENT_EXTEND_DECREASE)}},
      {8,
       {"EDIT_LID_CONTROL"},
       {Check("Open Lid", IDC_EDIT_LID_CONTROL_OPEN_LID),
        Check("Close Lid", IDC_EDIT_LID_CONTROL_CLOSE_LID), Ok(), Cancel()}},
      {9,
       {"EDIT_TEMP_INC"},
       {Check("Increase", IDC_EDIT_TEMP_INC_INCREASE),
        Check("Decrease", IDC_EDIT_TEMP_INC_DECREASE), Edit(IDC_EDIT_TEMP_INC_DEGREES), Ok(),
        Cancel()}},
      {10, {"EDIT_TEMP_RATE"}, {Edit(IDC_EDIT_TEMP_RATE_RATE), Ok(), Cancel()}},
      {11,
       {"EDIT_TEMP_EXTEND"},
       {Check("Increase", IDC_EDIT_TEMP_EXTEND_INCREASE),
        Check("Decrease", IDC_EDIT_TEMP_EXTEND_DECREASE), Edit(IDC_EDIT_TEMP_EXTEND_SECONDS), Ok(),
        Cancel()}},
      // The user combo flashes and becomes current here, but takes plain
      // focus in the incubate dialog.
      {12,
       {"RUN_MULTIPLE"},
       {Check("Block 1", IDC_RUN_MULTIPLE_BLOCK1), Check("Block 2", IDC_RUN_MULTIPLE_BLOCK2),
        Check("Block 3", IDC_RUN_MULTIPLE_BLOCK3), Check("Block 4", IDC_RUN_MULTIPLE_BLOCK4),
        Check("Block 5", IDC_RUN_MULTIPLE_BLOCK5), Check("Block 6", IDC_RUN_MULTIPLE_BLOCK6),
        Check("Block 7", IDC_RUN_MULTIPLE_BLOCK7), Check("Block 8", IDC_RUN_MULTIPLE_BLOCK8),
        Button("Select All", IDC_RUN_MULTIPLE_SELECT_ALL, 1),
        Button("Clear", IDC_RUN_MULTIPLE_CLEAR, 1), Ok(), Cancel(),
        Combo(IDC_RUN_MULTIPLE_USER, 1)}},
      {13,
       {"RUN_MULTIPLE_INCUBATE"},
       {Edit(IDC_RUN_MULTIPLE_INCUBATE_TEMP),
        Check("Heated Lid", IDC_RUN_MULTIPLE_INCUBATE_HEATED_LID),
        Check("Block 1", IDC_RUN_MULTIPLE_INCUBATE_BLOCK1),
        Check("Block 2", IDC_RUN_MULTIPLE_INCUBATE_BLOCK2),
        Check("Block 3", IDC_RUN_MULTIPLE_INCUBATE_BLOCK3),
        Check("Block 4", IDC_RUN_MULTIPLE_INCUBATE_BLOCK4),
        Check("Block 5", IDC_RUN_MULTIPLE_INCUBATE_BLOCK5),
        Check("Block 6", IDC_RUN_MULTIPLE_INCUBATE_BLOCK6),
        Check("Block 7", IDC_RUN_MULTIPLE_INCUBATE_BLOCK7),
        Check("Block 8", IDC_RUN_MULTIPLE_INCUBATE_BLOCK8),
        Button("Select All", IDC_RUN_MULTIPLE_INCUBATE_SELECT_ALL, 1),
        Button("Clear", IDC_RUN_MULTIPLE_INCUBATE_CLEAR, 1), Ok(), Cancel(),
        Combo(IDC_RUN_MULTIPLE_INCUBATE_USER, 4)}},
      {14,
       {"SELECTFOLDER"},
       {List(IDC_SELECTFOLDER_FOLDER_LIST, 0),
        Button("Edit Password", IDC_SELECTFOLDER_EDIT_PASSWORD, 1),
        Button("New Folder", IDC_SELECTFOLDER_NEW_FOLDER, 1), Ok(), Cancel(),
        Button("Up Folder", IDC_SELECTFOLDER_UP_FOLDER, 0),
        Button("Ok", IDC_SELECTFOLDER_FOLDER_OK, 0)}},
      // The vessel choices are radio buttons the dialog sets itself.
      {15,
       {"CALC_MODE_PARAM"},
       {Edit(IDC_CALC_MODE_PARAM_VOLUME),
        {Part::kRadio, "Plates", IDC_CALC_MODE_PARAM_PLATES, 3},
        {Part::kRadio, "Tubes", IDC_CALC_MODE_PARAM_TUBES, 3},
        {Part::kRadio, "Mass", IDC_CALC_MODE_PARAM_MASS, 3},
        Ok(),
        Cancel()}},
      {16,
       {"FILECOPY", "FILECOPY1"},
       {Button("Copy", IDC_FILECOPY_COPY, 1), Button("Exit", IDC_FILECOPY_EXIT, 1),
        Button("Up Folder", IDC_FILECOPY_FROM_UP_FOLDER, 1), List(IDC_FILECOPY_FROM_FOLDER_LIST),
        List(IDC_FILECOPY_FROM_FILE_LIST), Button("Ok", IDC_FILECOPY_FROM_FOLDER_OK, 0),
        Button("Up Folder", IDC_FILECOPY_TO_UP_FOLDER, 1), List(IDC_FILECOPY_TO_FOLDER_LIST),
        Button("Ok", IDC_FILECOPY_TO_FOLDER_OK, 0)}},
      {17,
       {"FILESAVEAS"},
       {List(IDC_FILESAVEAS_FOLDER_LIST), Button("Edit Name", IDC_FILESAVEAS_EDIT_NAME, 1), Ok(),
        Cancel(), Button("Up Folder", IDC_FILESAVEAS_UP_FOLDER, 0),
        Button("New Folder", IDC_FILESAVEAS_NEW_FOLDER, 1),
        Button("Ok", IDC_FILESAVEAS_FOLDER_OK, 0)}},
      {18,
       {"LID_CONSTANT"},
       {Edit(IDC_LID_CONSTANT_TEMP), Edit(IDC_LID_CONSTANT_MIN_TEMP), Ok(), Cancel()}},
      {19,
       {"MODE_SELECT"},
       {Check("Calculated", IDC_MODE_SELECT_CALCULATED), Check("Block", IDC_MODE_SELECT_BLOCK),
        Check("In Sample Probe", IDC_MODE_SELECT_PROBE),
        Check("Constant", IDC_MODE_SELECT_CONSTANT), Check("Tracking", IDC_MODE_SELECT_TRACKING),
        Check("Off", IDC_MODE_SELECT_OFF),
        Button("Control Parameters", IDC_MODE_SELECT_CONTROL_PARAMETERS, 1),
        Button("Power Lid Parameters", IDC_MODE_SELECT_LID_PARAMETERS, 1), Ok(), Cancel()}},
      {20,
       {"LID_TRACKING"},
       {Edit(IDC_LID_TRACKING_OFFSET), Edit(IDC_LID_TRACKING_MIN_TEMP), Ok(), Cancel()}},
      {21, {"NEWFOLDER"}, {Cancel(), Edit(IDC_NEWFOLDER_NAME), Ok()}},
      {22,
       {"ERROR_LOG", "ERROR_LOG32"},
       {Button("Exit", IDC_ERROR_LOG_EXIT, 1), Button("Clear", IDC_ERROR_LOG_CLEAR, 1),
        List(IDC_ERROR_LOG_LIST)}},
      {23,
       {"CYCLER_LOG", "CYCLER_LOG32"},
       {Button("Exit", IDC_CYCLER_LOG_EXIT, 1), Button("Clear", IDC_CYCLER_LOG_CLEAR, 1),
        List(IDC_CYCLER_LOG_LIST)}},
      {24,
       {"GRADCALC"},
       {Edit(IDC_GRADCALC_LOWER), Edit(IDC_GRADCALC_UPPER),
        Button("Calculate Gradient", IDC_GRADCALC_CALCULATE, 1),
        Button("Exit", IDC_GRADCALC_EXIT, 1), Combo(IDC_GRADCALC_BLOCK, 4)}},
      {25,
       {"DATE_TIME"},
       {Combo(IDC_DATE_TIME_MONTH, 4), Combo(IDC_DATE_TIME_DAY, 4), Combo(IDC_DATE_TIME_YEAR, 4),
        Edit(IDC_DATE_TIME_HOURS), Edit(IDC_DATE_TIME_MINUTES), Edit(IDC_DATE_TIME_SECONDS), Ok(),
        Cancel()}},
      {26,
       {"SERVICE_PASSWORD"},
       {Edit(IDC_SERVICE_PASSWORD_PASSWORD), Button("EDIT", IDC_SERVICE_PASSWORD_EDIT, 1), Ok(),
        Cancel()}},
      {27,
       {"COMMAND"},
       {Button("SEND COMMAND", IDC_COMMAND_SEND, 1), Combo(IDC_COMMAND_COMMAND, 1),
        Button("Close", IDC_COMMAND_CLOSE, 1)}},
      {28,
       {"USERNAME"},
       {Ok(), Cancel(), List(IDC_USERNAME_LIST), Button("Delete User Name", IDC_USERNAME_DELETE, 1),
        Button("Add User Name", IDC_USERNAME_ADD, 1)}},
      {29,
       {"ERRORMESSAGE"},
       {Button("Corrective Action", IDC_ERRORMESSAGE_CORRECTIVE_ACTION, 1), Ok()}},
      {30,
       {"ERROR_ALLERT", "ERROR_ALLERT32"},
       {Button("Exit", IDC_ERROR_ALLERT_EXIT, 1), List(IDC_ERROR_ALLERT_LIST)}},
      {31,
       {"NETWORK_CONFIG"},
       {Check("Static", IDC_NETWORK_CONFIG_STATIC), Check("DHCP", IDC_NETWORK_CONFIG_DHCP),
        Edit(IDC_NETWORK_CONFIG_ADDRESS), Edit(IDC_NETWORK_CONFIG_MASK),
        Edit(IDC_NETWORK_CONFIG_GATEWAY), Edit(IDC_NETWORK_CONFIG_DNS), Ok(), Cancel()}},
      {32, {"MSGBOX"}, {Button("Yes", IDYES, 1), Button("No", IDNO, 1), Ok(), Cancel()}},
      // The list flashes once and the edit field becomes current: the other
      // way round from every other dialog.
      {33,
       {"HTTP_GETFILE"},
       {Button("Display Versions", IDC_HTTP_GETFILE_DISPLAY_VERSIONS, 5),
        List(IDC_HTTP_GETFILE_VERSION_LIST, 2), Edit(IDC_HTTP_GETFILE_ADDRESS, 1),
        Button("Update", IDC_HTTP_GETFILE_UPDATE, 1),
        Check("Internal(ORRIN)", IDC_HTTP_GETFILE_INTERNAL), Button("Log", IDC_HTTP_GETFILE_LOG, 1),
        Button("Network Config", IDC_HTTP_GETFILE_NETWORK_CONFIG, 1), Cancel()}},
      {34,
       {"PING"},
       {Button("PING", IDC_PING_PING, 1), Button("Exit", IDC_PING_EXIT, 1),
        Button("Ping Setup", IDC_PING_SETUP, 1), Button("Host Names", IDC_PING_HOST_NAMES, 1)}},
      {35,
       {"ENGINE_LOG"},
       {Combo(IDC_ENGINE_LOG_BLOCK, 4), Check("Errors", IDC_ENGINE_LOG_ERRORS),
        Check("Tally", IDC_ENGINE_LOG_TALLY), Button("Exit", IDC_ENGINE_LOG_EXIT, 1),
        List(IDC_ENGINE_LOG_LIST)}},
      {36,
       {"REMOTE"},
       {Button("Exit", IDC_REMOTE_EXIT, 1), Check("Syntax Checking", IDC_REMOTE_SYNTAX_CHECKING),
        Check("Auto Remote", IDC_REMOTE_AUTO_REMOTE), Button("Clear", IDC_REMOTE_CLEAR, 1)}},
      {37,
       {"BLOCK_CONFIG"},
       {Check("Bay 1", IDC_BLOCK_CONFIG_BAY1), Check("Bay 2", IDC_BLOCK_CONFIG_BAY2),
        Check("Bay 3", IDC_BLOCK_CONFIG_BAY3), Check("Bay 4", IDC_BLOCK_CONFIG_BAY4),
        Check("Bay 5", IDC_BLOCK_CONFIG_BAY5), Check("Bay 6", IDC_BLOCK_CONFIG_BAY6),
        Check("Bay 7", IDC_BLOCK_CONFIG_BAY7), Check("Bay 8", IDC_BLOCK_CONFIG_BAY8),
        Button("Select All", IDC_BLOCK_CONFIG_SELECT_ALL, 1),
        Button("Clear", IDC_BLOCK_CONFIG_CLEAR, 1), Ok(), Cancel()}},
      {38, {"FOLDER_PASSWORD"}, {Button("EDIT", IDC_FOLDER_PASSWORD_EDIT, 1), Ok(), Cancel()}},
      {39,
       {"FOLDER_CHANGE_PASSWORD"},
       {Button("EDIT", IDC_FOLDER_CHANGE_PASSWORD_EDIT_OLD, 1),
        Button("EDIT", IDC_FOLDER_CHANGE_PASSWORD_EDIT_NEW, 1),
        Button("EDIT", IDC_FOLDER_CHANGE_PASSWORD_EDIT_CONFIRM, 1), Ok(), Cancel()}},
      {40,
       {"SET_FORCE"},
       {Ok(), Cancel(), Check("", IDC_SET_FORCE_FORCE1), Check("", IDC_SET_FORCE_FORCE2),
        Check("", IDC_SET_FORCE_FORCE3), Check("", IDC_SET_FORCE_FORCE4),
        Check("", IDC_SET_FORCE_FORCE5), Check("", IDC_SET_FORCE_FORCE6),
        Check("", IDC_SET_FORCE_FORCE7), Check("", IDC_SET_FORCE_FORCE8)}},
      {41,
       {"COMM_CONFIG"},
       {Ok(), Cancel(), Check("RS-232", IDC_COMM_CONFIG_RS232), Check("USB", IDC_COMM_CONFIG_USB),
        Check("Ethernet", IDC_COMM_CONFIG_ETHERNET), Check("Com1", IDC_COMM_CONFIG_COM1),
        Check("Com2", IDC_COMM_CONFIG_COM2), Check("Com3", IDC_COMM_CONFIG_COM3),
        Check("Com4", IDC_COMM_CONFIG_COM4),
        Check("Multiple Ports", IDC_COMM_CONFIG_MULTIPLE_PORTS)}},
      // The bay identification dialog takes plain focus throughout.
      {42,
       {"BAY_ID"},
       {Edit(IDC_BAY_ID_BAY_NUMBER, 0),
        Button("Flash Led", IDC_BAY_ID_FLASH_LED, 0),
        Button("Exit", IDC_BAY_ID_EXIT, 0),
        {Part::kCheck, "Bay 1", IDC_BAY_ID_BAY1, 0},
        {Part::kCheck, "Bay 2", IDC_BAY_ID_BAY2, 0},
        {Part::kCheck, "Bay 3", IDC_BAY_ID_BAY3, 0},
        {Part::kCheck, "Bay 4", IDC_BAY_ID_BAY4, 0},
        {Part::kCheck, "Bay 5", IDC_BAY_ID_BAY5, 0},
        {Part::kCheck, "Bay 6", IDC_BAY_ID_BAY6, 0},
        {Part::kCheck, "Bay 7", IDC_BAY_ID_BAY7, 0},
        {Part::kCheck, "Bay 8", IDC_BAY_ID_BAY8, 0}}},
  };
}

// Says whether a template control is of the kind a position expects.
bool IsPart(const ui::ControlTemplate& control, Part part) {
  switch (part) {
    case Part::kPushButton:
      // A default button counts as a push button, since OK can be either.
      return control.kind == ui::ControlKind::kPushButton ||
             control.kind == ui::ControlKind::kDefaultButton;
    case Part::kCheck:
      return control.kind == ui::ControlKind::kCheckBox;
    case Part::kRadio:
      return control.kind == ui::ControlKind::kRadioButton;
    case Part::kEditField:
      return control.kind == ui::ControlKind::kEdit;
    case Part::kList:
      return control.kind == ui::ControlKind::kListBox;
    case Part::kCombo:
      return control.kind == ui::ControlKind::kComboBox;
    case Part::kNotInTemplate:
      // A position meant to be unreachable matches no control.
      return false;
  }
  // Reached only by a Part value outside the enumerators.
  return false;
}

// Every record holds its dialog's controls in the keypad's order with their
// focus styles, and nothing past its count. Where a dialog's template is
// written, each position is the control it should be (kind and text), the
// check boxes are ones the dialog sets itself, and a position meant to be
// unreachable names no control. Ids other than the standard ones come from
// the dialog's own block of ids, so one dialog's id cannot stand in
// another's record.
TEST_F(KeypadTest, EveryRecordHoldsItsDialogsControlsInOrderWithTheirFocusStyles) {
  const std::vector<NavigationCase> cases = NavigationCases();
  // One case per record, so no record goes untested.
  ASSERT_EQ(cases.size(), static_cast<std::size_t>(kNavigationRecords));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const NavigationCase& c = cases[i];
    // The case at vector position i must describe record i.
    ASSERT_EQ(c.index, static_cast<int>(i));
    SCOPED_TRACE(std::string(c.dialogs[0]) + " (record " + std::to_string(c.index) + ")");
    const NavigationRecord* record = NavigationRecordAt(c.index);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->count, c.order.size());
    // Checks all twenty slots: past the count both id and style must be 0.
    for (std::size_t p = 0; p < static_cast<std::size_t>(kMaxNavigationControls); ++p) {
      SCOPED_TRACE("position " + std::to_string(p + 1));
      if (p < c.order.size()) {
        EXPECT_EQ(record->ids[p], static_cast<std::uint32_t>(c.order[p].id));
        EXPECT_EQ(record->styles[p], c.order[p].style);
        const std::int32_t id = c.order[p].id;
        // Ids no greater than IDNO are the shared standard ones and are exempt. Any other id must
        // come from the block of 30 plus the index, in hundreds: record 5's ids must lie in 3500
        // to 3599.
        if (id > IDNO) {
          EXPECT_EQ(id / 100, 30 + c.index) << "an id of another dialog's block";
        }
      } else {
        EXPECT_EQ(record->ids[p], 0u);
        EXPECT_EQ(record->styles[p], 0u);
      }
    }
    for (const char* name : c.dialogs) {
      // A template missing from the registry is skipped, so only written templates are compared.
      const ui::DialogTemplate* dialog = resources::FindDialogTemplate(name);
      if (dialog == nullptr) {
        continue;  // not written yet
      }
      SCOPED_TRACE(name);
      for (std::size_t p = 0; p < c.order.size(); ++p) {
        const Stop& stop = c.order[p];
        SCOPED_TRACE("position " + std::to_string(p + 1));
        const auto control =
            std::find_if(dialog->controls.begin(), dialog->controls.end(),
                         [&stop](const ui::ControlTemplate& t) { return t.id == stop.id; });
        // The id must be absent from the template.
        if (stop.part == Part::kNotInTemplate) {
          EXPECT_TRUE(control == dialog->controls.end())
              << "the template has \"" << control->text << "\" there";
          continue;
        }
        ASSERT_NE(control, dialog->controls.end());
        EXPECT_TRUE(IsPart(*control, stop.part)) << ui::ControlKindName(control->kind);
        EXPECT_EQ(control->text, stop.label);
        // Check boxes and radio buttons must not carry kAuto: the dialog sets their state itself.
        if (stop.part == Part::kCheck || stop.part == Part::kRadio) {
          EXPECT_EQ(control->style & ui::style::kAuto, 0u) << "the dialog sets it itself";
        }
      }
    }
  }
}

// ---- The message filter ----

// Two plain windows that record what reaches them: one stands for the
// active dialog and a menu's window, the other for the main status window.
class FilterHarness {
 public:
  // The GUI thread registers a window class that keeps keypad, key and command messages and leaves
  // the rest to DefaultProc, then makes the "Recorder" and "Status" windows and runs the message
  // loop for the harness's life.
  FilterHarness() {
    driver_.Start([this] {
      ui::WindowSystem& ws = ui::System();
      ws.RegisterClass("RECORDER", [this, &ws](const ui::Message& m) {
        if (m.id == kKeypadMessage || m.id == ui::msg::kKeyDown || m.id == ui::msg::kKeyUp ||
            m.id == ui::msg::kCommand) {
          std::lock_guard<std::mutex> lock(mutex_);
          seen_.push_back(m);
          // Returning 0 marks the message handled.
          return std::int64_t{0};
        }
        return ws.DefaultProc(m);
      });
      for (const char* caption : {"Recorder", "Status"}) {
        ui::WindowParams params;
        params.class_name = "RECORDER";
        params.caption = caption;
        params.rect = {0, 0, 100, 100};
        ws.CreateWindow(params);
      }
      ws.RunMessageLoop();
    });
    window_ = driver_.WaitForWindow("Recorder");
    status_ = driver_.WaitForWindow("Status");
    EXPECT_TRUE(window_ && status_);
  }
  ui::WindowHandle Window() const { return window_; }
  ui::WindowHandle StatusWindow() const { return status_; }
  // What reached one of the windows (the first by default).
  std::vector<ui::Message> Seen(bool status = false) {
    // Waits for idle first, so messages the filter posted from the test thread have been
    // delivered.
    EXPECT_TRUE(driver_.WaitIdle());
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ui::Message> seen;
    for (const ui::Message& m : seen_) {
      if (m.window == (status ? status_ : window_)) {
        seen.push_back(m);
      }
    }
    return seen;
  }
  // Called before each case, so Seen returns only what that case posted.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
  }

 private:
  // Guards seen_, written by the GUI thread and read by the test thread.
  std::mutex mutex_;
  std::vector<ui::Message> seen_;
  ui::TestDriver driver_;
  ui::WindowHandle window_;
  ui::WindowHandle status_;
};

// KeypadMessageFilter is called directly on the test thread, with the recorder standing in for the
// active dialog, so whatever the filter posts arrives at the recorder.
TEST_F(KeypadTest, TheFilterDecidesWhatPassesAndWhatBecomesAKeypadMessage) {
  struct Case {
    const char* what;
    int mode;
    ui::FilterContext context;
    ui::MessageId id;
    std::uint32_t key;
    bool swallowed;
    bool keypad_message;
  };
  using C = ui::FilterContext;
  // Mode 5 returns false before looking. Tab, down or up, is swallowed in every context. Only a
  // key-down in the dialog context is posted; it is swallowed in mode 3 or when it is Left, Right
  // or Enter. Key-ups, message box keys and char messages are neither posted nor swallowed.
  const Case cases[] = {
      {"mode 5 passes arrows untouched", 5, C::kDialog, ui::msg::kKeyDown, ui::key::kRight, false,
       false},
      {"mode 5 passes Tab", 5, C::kDialog, ui::msg::kKeyDown, ui::key::kTab, false, false},
      {"Tab is swallowed", 1, C::kDialog, ui::msg::kKeyDown, ui::key::kTab, true, false},
      {"so is its release", 1, C::kDialog, ui::msg::kKeyUp, ui::key::kTab, true, false},
      {"Tab even in a message box", 1, C::kMessageBox, ui::msg::kKeyDown, ui::key::kTab, true,
       false},
      {"a digit passes and is told", 1, C::kDialog, ui::msg::kKeyDown, '7', false, true},
      {"Left is told and swallowed", 1, C::kDialog, ui::msg::kKeyDown, ui::key::kLeft, true, true},
      {"Right is told and swallowed", 1, C::kDialog, ui::msg::kKeyDown, ui::key::kRight, true,
       true},
      {"Enter is told and swallowed", 1, C::kDialog, ui::msg::kKeyDown, ui::key::kEnter, true,
       true},
      {"Up is told and passes", 1, C::kDialog, ui::msg::kKeyDown, ui::key::kUp, false, true},
      {"a release is not told", 1, C::kDialog, ui::msg::kKeyUp, ui::key::kRight, false, false},
      {"mode 3 swallows every key", 3, C::kDialog, ui::msg::kKeyDown, 'A', true, true},
      {"a message box's keys pass", 1, C::kMessageBox, ui::msg::kKeyDown, ui::key::kRight, false,
       false},
      {"not a key", 1, C::kDialog, ui::msg::kChar, '7', false, false},
  };
  FilterHarness h;
  SetActiveDialog(h.Window());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.Clear();
    SetKeypadMode(c.mode);
    // The message is addressed to the recorder, so the posted lparam must name the recorder as the
    // key window.
    ui::Message message{h.Window(), c.id, c.key, 0};
    EXPECT_EQ(KeypadMessageFilter(c.context, message), c.swallowed);
    const std::vector<ui::Message> seen = h.Seen();
    if (c.keypad_message) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].id, kKeypadMessage);
      EXPECT_EQ(seen[0].wparam, c.key);
      EXPECT_EQ(ui::HandleFromParam(seen[0].lparam), h.Window()) << "the window that got the key";
    } else {
      EXPECT_TRUE(seen.empty());
    }
  }
}

TEST_F(KeypadTest, TheFilterNotesLeftClicksAndLetsOneMessagePassOnReentry) {
  FilterHarness h;
  SetActiveDialog(h.Window());
  SetKeypadMode(1);
  ui::Message press{h.Window(), ui::msg::kLeftButtonDown, 0, 0};
  // A left press in mode 1 sets the flag and passes.
  EXPECT_FALSE(KeypadMessageFilter(ui::FilterContext::kDialog, press));
  EXPECT_TRUE(MouseClickFlag());
  ClearMouseClickFlag();
  SetKeypadMode(5);
  // Mode 5 returns before the press is looked at, so the cleared flag stays clear.
  EXPECT_FALSE(KeypadMessageFilter(ui::FilterContext::kDialog, press));
  EXPECT_FALSE(MouseClickFlag()) << "mode 5 looks at nothing";

  SetKeypadMode(1);
  // The re-entry flag lets exactly one message through: the first Right passes without a post and
  // clears the flag, and the second is posted and swallowed.
  SetFilterReentry();
  ui::Message right{h.Window(), ui::msg::kKeyDown, ui::key::kRight, 0};
  EXPECT_FALSE(KeypadMessageFilter(ui::FilterContext::kDialog, right));
  EXPECT_TRUE(h.Seen().empty());
  EXPECT_TRUE(KeypadMessageFilter(ui::FilterContext::kDialog, right)) << "only once";
  EXPECT_EQ(h.Seen().size(), 1u);
}

TEST_F(KeypadTest, TheBlankMenuEntriesLeaveTheMenuAndReachTheMainStatusWindow) {
  struct Case {
    std::int32_t item;
    bool sentinel;
  };
  FilterHarness h;
  // The sentinels' commands go to this window.
  SetMainStatusWindow(h.StatusWindow());
  SetKeypadMode(1);
  for (const Case c :
       {Case{kMenuBarLeftSentinel, true}, Case{kMenuBarRightSentinel, true}, Case{1700, false}}) {
    SCOPED_TRACE(c.item);
    h.Clear();
    ui::Message select{h.Window(), ui::msg::kMenuSelect, static_cast<std::uint64_t>(c.item), 0};
    // The filter returns false for menu selections, sentinel or not; the sentinels act only
    // through the posts.
    EXPECT_FALSE(KeypadMessageFilter(ui::FilterContext::kMenu, select));
    const std::vector<ui::Message> to_menu = h.Seen();
    const std::vector<ui::Message> to_status = h.Seen(true);
    if (!c.sentinel) {
      EXPECT_TRUE(to_menu.empty());
      EXPECT_TRUE(to_status.empty());
      continue;
    }
    // Enter down then up to the menu's window, in that order, and one command to the status window
    // carrying the sentinel's id.
    ASSERT_EQ(to_menu.size(), 2u);
    EXPECT_EQ(to_menu[0].id, ui::msg::kKeyDown);
    EXPECT_EQ(to_menu[0].wparam, ui::key::kEnter);
    EXPECT_EQ(to_menu[1].id, ui::msg::kKeyUp);
    EXPECT_EQ(to_menu[1].wparam, ui::key::kEnter);
    ASSERT_EQ(to_status.size(), 1u);
    EXPECT_EQ(to_status[0].id, ui::msg::kCommand);
    EXPECT_EQ(ui::CommandId(to_status[0].wparam), c.item);
  }
}

// Runs through the real dialog with kRecord, so keypad messages are recorded but move nothing.
// What the field shows then comes from what the filter swallowed or let pass.
TEST_F(KeypadTest, InADialogTheKeysOfAnEditFieldGoWhereTheModeSays) {
  struct Case {
    const char* what;
    int mode;
    std::uint32_t key;
    char character;
    std::string text_after;  // the field starts as "12", caret at the end
    std::int32_t caret_after;
    std::size_t keypad_messages;
    bool ok_pressed;
  };
  // Mode 1 lets a digit through ("123") and swallows Left, Right and Enter, so the caret stays at
  // 2 and OK is not pressed. Mode 3 swallows the digit too. Mode 5 posts nothing and swallows
  // nothing: Left moves the caret to 1, and Enter presses the default button, OK.
  const Case cases[] = {
      {"a digit reaches the field and is told", 1, '3', '3', "123", 3, 1, false},
      {"Left never reaches the field", 1, ui::key::kLeft, 0, "12", 2, 1, false},
      {"Right never reaches the field", 1, ui::key::kRight, 0, "12", 2, 1, false},
      {"Enter never reaches the dialog manager", 1, ui::key::kEnter, '\r', "12", 2, 1, false},
      {"mode 3 keeps even digits out", 3, '3', '3', "12", 2, 1, false},
      {"mode 5: Left moves the caret", 5, ui::key::kLeft, 0, "12", 1, 0, false},
      {"mode 5: Enter presses the default button", 5, ui::key::kEnter, '\r', "12", 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogHarness h;
    ASSERT_NO_FATAL_FAILURE(
        h.Start(MakeTemplate({{kEdit, 101}, {ui::ControlKind::kDefaultButton, ui::id::kOk}}),
                c.mode, DialogHarness::Keys::kRecord));
    ui::WindowSystem& ws = h.Driver().System();
    // The field starts as "12" with an empty selection at 2, the caret at the end.
    ws.SetCaption(h.Control(101), "12");
    ws.SetSelection(h.Control(101), 2, 2);
    ASSERT_NO_FATAL_FAILURE(h.Press(101, c.key, c.character));
    ASSERT_TRUE(h.Driver().WaitIdle());
    const ui::WindowSnapshot edit = h.State(101);
    EXPECT_EQ(edit.caption, c.text_after);
    // selection_end is the caret position.
    EXPECT_EQ(edit.selection_end, c.caret_after);
    const auto keypad = h.Read(&Seen::keypad);
    ASSERT_EQ(keypad.size(), c.keypad_messages);
    if (!keypad.empty()) {
      EXPECT_EQ(keypad[0].first, c.key);
      EXPECT_EQ(keypad[0].second, h.Control(101));
    }
    const auto commands = h.Read(&Seen::commands);
    const bool ok = std::any_of(commands.begin(), commands.end(),
                                [](const auto& command) { return command.first == ui::id::kOk; });
    EXPECT_EQ(ok, c.ok_pressed);
  }
}

// ---- The dialog conventions ----

// What a procedure written for the kit saw: each activation with what the
// kit had recorded by then, the keypad messages and the commands.
struct KitSeen {
  // how is the activation's wparam. active_dialog and keypad_mode are what the kit had recorded
  // when the procedure saw the message.
  struct Activation {
    std::uint64_t how;
    bool active_dialog;  // the dialog was the active dialog already
    int keypad_mode;
  };
  std::mutex mutex;
  std::vector<Activation> activations;
  std::vector<std::uint64_t> keypad;
  std::vector<std::int32_t> commands;
  // Counts kInitDialog, so a test can check that the procedure was initialised exactly once.
  int inits = 0;
};

// A procedure that handles only its own messages, as a dialog written for
// the kit does, and records them.
ui::DialogProc RecordingProc(KitSeen& seen) {
  // Captures seen by reference: seen must outlive every call of the returned procedure.
  return [&seen](const ui::Message& m) {
    std::lock_guard<std::mutex> lock(seen.mutex);
    switch (m.id) {
      case ui::msg::kInitDialog:
        ++seen.inits;
        return true;
      case ui::msg::kActivate:
        // Reading the kit's state here shows whether the kit acted before passing the activation
        // on.
        seen.activations.push_back({m.wparam, ActiveDialog() == m.window, KeypadMode()});
        return false;
      case kKeypadMessage:
        seen.keypad.push_back(m.wparam);
        return true;
      case ui::msg::kCommand:
        seen.commands.push_back(ui::CommandId(m.wparam));
        return true;
      default:
        return false;
    }
  };
}

// The wrapped procedure is called directly with a made-up handle, 4242, with no window system
// involved.
TEST_F(KeypadTest, TheKitRecordsTheActivatedDialogAndItsModeThenShowsTheProcedure) {
  struct Case {
    const char* what;
    int keys_mode;
    std::uint64_t how;
    int mode_before;
    bool active_after;
    int mode_after;
  };
  // kActive and kClickActive record the dialog and its mode (4, 7). kInactive leaves both alone,
  // so mode 2 stays. kKeepKeypadMode records the dialog but keeps the caller's mode, 5.
  const Case cases[] = {
      {"activation: the dialog and its mode", 4, ui::kActive, 0, true, 4},
      {"a click activates alike", 7, ui::kClickActive, 0, true, 7},
      {"losing the activation changes nothing", 4, ui::kInactive, 2, false, 2},
      {"the message box keeps the caller's mode", kKeepKeypadMode, ui::kActive, 5, true, 5},
  };
  const ui::WindowHandle dialog{4242};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared first, so active_after shows only what the kit did on this activation.
    SetActiveDialog({});
    SetKeypadMode(c.mode_before);
    KitSeen seen;
    const ui::DialogProc proc =
        WithDialogConventions({c.keys_mode, kTestIndex}, RecordingProc(seen));
    // The kit returns false for activation.
    EXPECT_FALSE(proc(ui::Message{dialog, ui::msg::kActivate, c.how, 0}))
        << "the dialog manager still restores the focus";
    EXPECT_EQ(ActiveDialog() == dialog, c.active_after);
    EXPECT_EQ(KeypadMode(), c.mode_after);
    ASSERT_EQ(seen.activations.size(), 1u) << "the procedure sees the activation too";
    EXPECT_EQ(seen.activations[0].how, c.how);
    EXPECT_EQ(seen.activations[0].active_dialog, c.active_after) << "after the kit";
    EXPECT_EQ(seen.activations[0].keypad_mode, c.mode_after);
    // The dialog's own messages reach it with their answer.
    EXPECT_TRUE(proc(ui::Message{dialog, ui::msg::kCommand, ui::MakeCommand(ui::id::kOk), 0}));
    EXPECT_EQ(seen.commands, std::vector<std::int32_t>{ui::id::kOk});
  }
}

TEST_F(KeypadTest, TheKitTakesTheKeypadMessageUnlessTheDialogTakesItsOwn) {
  struct Case {
    const char* what;
    DialogKeys keys;
    std::int32_t from;
    std::uint32_t key;
    std::int32_t focus_after;
    std::vector<std::int32_t> commands;
    std::vector<std::uint64_t> procedure_keys;
  };
  constexpr auto kOwn = KeypadMessageTaker::kProcedure;
  // With a record, arrows move by it (Left from 101 wraps to 103), and Enter presses the control
  // that got it, giving a command with its id. With kNoNavigation, arrows leave the focus but
  // Enter still presses. With KeypadMessageTaker::kProcedure the procedure gets the keys, and the
  // focus stays with no command.
  const Case cases[] = {
      {"Right moves by the record", {1, kTestIndex}, 101, ui::key::kRight, 102, {}, {}},
      {"Left on the first wraps to the last", {1, kTestIndex}, 101, ui::key::kLeft, 103, {}, {}},
      {"Enter presses the control that got it",
       {1, kTestIndex},
       102,
       ui::key::kEnter,
       102,
       {102},
       {}},
      {"without a record the arrows leave the focus",
       {1, kNoNavigation},
       101,
       ui::key::kRight,
       101,
       {},
       {}},
      {"without a record Enter still presses",
       {1, kNoNavigation},
       103,
       ui::key::kEnter,
       103,
       {103},
       {}},
      {"a dialog that takes its own keys gets the arrows",
       {3, kTestIndex, kOwn},
       101,
       ui::key::kRight,
       101,
       {},
       {ui::key::kRight}},
      {"and Enter", {3, kTestIndex, kOwn}, 102, ui::key::kEnter, 102, {}, {ui::key::kEnter}},
  };
  const ui::DialogTemplate dialog = MakeTemplate({{kButton, 101}, {kButton, 102}, {kButton, 103}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again in each case, before its dialog starts.
    SetRecord(kTestIndex, {101, 102, 103});
    KitSeen seen;
    ui::TestDriver driver;
    // Captures the template and seen by reference; seen is declared before driver, so it is
    // destroyed after driver.
    driver.Start([&dialog, &seen, keys = c.keys] {
      InstallMessageFilter();
      ui::System().DialogBox({}, dialog, WithDialogConventions(keys, RecordingProc(seen)));
    });
    const ui::WindowHandle window = driver.WaitForWindow(dialog.caption);
    ASSERT_TRUE(window);
    ASSERT_TRUE(driver.WaitIdle());
    // After idle, the kit's activation handling has recorded this dialog and the case's keypad
    // mode.
    EXPECT_EQ(ActiveDialog(), window);
    EXPECT_EQ(KeypadMode(), c.keys.keypad_mode);
    const ui::WindowHandle from = driver.ControlOf(window, c.from);
    // Sets the starting focus explicitly, so the key starts from the case's control whatever the
    // dialog focused first.
    driver.System().SetFocus(from);
    ASSERT_TRUE(driver.WaitIdle());
    ASSERT_TRUE(driver.Input().PressKey(from, c.key));
    ASSERT_TRUE(driver.WaitSettled());
    const ui::Snapshot snapshot = driver.Observe().Take();
    const ui::WindowSnapshot* focused = snapshot.Focused();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->control_id, c.focus_after);
    // The lock is held while the GUI thread's records are compared.
    std::lock_guard<std::mutex> lock(seen.mutex);
    EXPECT_EQ(seen.inits, 1);
    EXPECT_EQ(seen.commands, c.commands);
    EXPECT_EQ(seen.keypad, c.procedure_keys);
  }
}

// ---- The key grid ----

std::vector<std::int32_t> KeypadKeyIds() {
  // Every control of the keypad template but its text field; empty when the template is missing,
  // which the count check below then catches.
  const ui::DialogTemplate* keypad = resources::FindDialogTemplate("EDITKEYPAD");
  std::vector<std::int32_t> ids;
  if (keypad != nullptr) {
    for (const ui::ControlTemplate& control : keypad->controls) {
      if (control.id != IDC_EDITKEYPAD_TEXT) {
        ids.push_back(control.id);
      }
    }
  }
  return ids;
}

TEST_F(KeypadTest, TheGridHoldsEveryKeyOfTheKeypadOnceWithNeighboursOnIt) {
  const std::vector<std::int32_t> keys = KeypadKeyIds();
  // All 64 keys of the template, each with its own grid entry.
  ASSERT_EQ(keys.size(), static_cast<std::size_t>(kGridKeys));
  const std::set<std::int32_t> on_keypad(keys.begin(), keys.end());
  for (const std::int32_t id : keys) {
    SCOPED_TRACE(id);
    const GridKey& key = GridEntry(id);
    EXPECT_EQ(key.id, id);
    for (const std::int32_t neighbour : {key.up, key.down, key.left, key.right}) {
      // A neighbour is either 0 (none) or a key on the keypad.
      EXPECT_TRUE(neighbour == 0 || on_keypad.count(neighbour) == 1) << neighbour;
    }
  }
  // An id that is no key, even 0, gives G's entry.
  EXPECT_EQ(GridEntry(IDC_EDITKEYPAD_TEXT).id, IDC_KEY_G) << "not a key: taken as G";
  EXPECT_EQ(GridEntry(0).id, IDC_KEY_G);
}

TEST_F(KeypadTest, ArrowKeysMoveOverTheOnScreenKeypad) {
  struct Case {
    const char* what;
    std::int32_t from;
    std::uint32_t key;
    std::vector<std::int32_t> hidden;
    std::int32_t expected;  // the key focused afterwards
    bool beeps;
  };
  // A key with no neighbour that way stays focused and beeps. Hidden keys are passed over, 2 from
  // 1 to reach 3, or T and G from 6 to reach B. When only hidden keys remain up to the end, or
  // hidden keys lead round in a circle, the focus goes back to the starting key with a beep. The
  // text field moves as G would, so Right gives H.
  const Case cases[] = {
      {"Right along a row", IDC_KEY_Q, ui::key::kRight, {}, IDC_KEY_W, false},
      {"Down a column", IDC_KEY_3, ui::key::kDown, {}, IDC_KEY_W, false},
      {"Up a column", IDC_KEY_S, ui::key::kUp, {}, IDC_KEY_W, false},
      {"Right from <--- beeps", IDC_KEY_BACKSPACE, ui::key::kRight, {}, IDC_KEY_BACKSPACE, true},
      {"Left from the first of a row beeps", IDC_KEY_STAR, ui::key::kLeft, {}, IDC_KEY_STAR, true},
      {"the Z row leads down to the space bar",
       IDC_KEY_PERIOD,
       ui::key::kDown,
       {},
       IDC_KEY_SPACE,
       false},
      {"the space bar leads down to OK", IDC_KEY_SPACE, ui::key::kDown, {}, IDOK, false},
      {"and right to Cancel", IDC_KEY_SPACE, ui::key::kRight, {}, IDCANCEL, false},
      {"Clear leads down to plus", IDC_KEY_CLEAR, ui::key::kDown, {}, IDC_KEY_PLUS, false},
      {"and left to plus", IDC_KEY_CLEAR, ui::key::kLeft, {}, IDC_KEY_PLUS, false},
      {"a hidden key is passed over", IDC_KEY_1, ui::key::kRight, {IDC_KEY_2}, IDC_KEY_3, false},
      {"hidden keys down a column",
       IDC_KEY_6,
       ui::key::kDown,
       {IDC_KEY_T, IDC_KEY_G},
       IDC_KEY_B,
       false},
      {"only hidden keys to the row's end: beep, back to the start",
       IDC_KEY_M,
       ui::key::kRight,
       {IDC_KEY_COMMA, IDC_KEY_PERIOD, IDC_KEY_QUESTION, IDC_KEY_BACKSLASH},
       IDC_KEY_M,
       true},
      {"hidden keys that lead round in a circle: beep, back to the start",
       IDC_KEY_EXCLAIM,
       ui::key::kUp,
       {IDC_KEY_CLEAR, IDC_KEY_PERIOD, IDC_KEY_L, IDC_KEY_O, IDC_KEY_0, IDC_KEY_UNDERSCORE},
       IDC_KEY_EXCLAIM,
       true},
      {"the field is not a key: moves as from G",
       IDC_EDITKEYPAD_TEXT,
       ui::key::kRight,
       {},
       IDC_KEY_H,
       false},
  };
  const ui::DialogTemplate* keypad = resources::FindDialogTemplate("EDITKEYPAD");
  ASSERT_NE(keypad, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogHarness h;
    ASSERT_NO_FATAL_FAILURE(
        h.Start(*keypad, 1, DialogHarness::Keys::kGrid, [&c](ui::WindowHandle dialog) {
          for (const std::int32_t id : c.hidden) {
            ui::System().Show(ui::System().DialogItem(dialog, id), false);
          }
        }));
    // Baseline taken before the press; a beep shows as the count rising above it.
    const std::uint64_t beeps = h.Beeps();
    // Focus goes to the starting key first, as GridNavigate moves from the key the press arrived
    // on.
    h.Driver().System().SetFocus(h.Control(c.from));
    ASSERT_NO_FATAL_FAILURE(h.Press(c.from, c.key));
    EXPECT_EQ(h.FocusedId(), c.expected);
    EXPECT_EQ(h.Beeps() > beeps, c.beeps);
  }
}

TEST_F(KeypadTest, UpFromEverySymbolKeyIsClear) {
  const ui::DialogTemplate* keypad = resources::FindDialogTemplate("EDITKEYPAD");
  ASSERT_NE(keypad, nullptr);
  DialogHarness h;
  ASSERT_NO_FATAL_FAILURE(h.Start(*keypad, 1, DialogHarness::Keys::kGrid));
  // Walks every id from EXCLAIM to PLUS, so the symbol keys' ids are taken to be consecutive; one
  // dialog serves every key.
  for (std::int32_t id = IDC_KEY_EXCLAIM; id <= IDC_KEY_PLUS; ++id) {
    SCOPED_TRACE(id);
    h.Driver().System().SetFocus(h.Control(id));
    ASSERT_NO_FATAL_FAILURE(h.Press(id, ui::key::kUp));
    EXPECT_EQ(h.FocusedId(), IDC_KEY_CLEAR);
  }
}

}  // namespace
}  // namespace calvex
