#include "frontend/shell/EditKeypad.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// Opens the keypad on a GUI thread run by a test driver, over a plain
// owner window, with the keypad message filter installed as the main
// window installs it. Messages are captured and answered with OK.
class KeypadTest : public ::testing::Test {
 protected:
  void Open(const std::string& disabled, int maximum, int mode, const std::string& field = "") {
    driver_.Start([this, disabled, maximum, mode, field] {
      ui::WindowSystem& ws = ui::System();
      ws.RegisterClass("KeypadOwner", [&ws](const ui::Message& m) { return ws.DefaultProc(m); });
      ui::WindowParams params;
      params.class_name = "KeypadOwner";
      params.caption = "Owner";
      params.rect = ui::Rect{0, 0, 640, 480};
      const ui::WindowHandle owner = ws.CreateWindow(params);
      InstallMessageFilter();
      const std::string typed = EditKeypad(owner, disabled, maximum, mode, field);
      std::lock_guard lock(mutex_);
      result_ = typed;
    });
    keypad_ = driver_.WaitForWindow("Edit KeyPad");
    ASSERT_TRUE(keypad_);
    ASSERT_TRUE(driver_.WaitIdle());
  }

  ui::WindowHandle Key(std::int32_t id) const { return driver_.ControlOf(keypad_, id); }
  std::string Text() { return driver_.System().DialogItemText(keypad_, IDC_EDITKEYPAD_TEXT); }
  bool Shown(std::int32_t id) { return driver_.System().IsVisible(Key(id)); }
  std::int32_t Focused() {
    return driver_.System().ControlId(driver_.System().FocusOfThreadOf(keypad_));
  }

  // Taps keys of the keypad, each as a click.
  void Tap(std::initializer_list<std::int32_t> ids) {
    for (const std::int32_t id : ids) {
      ASSERT_TRUE(driver_.Input().Click(Key(id))) << id;
      ASSERT_TRUE(driver_.WaitIdle());
    }
  }
  // Presses keys of the physical keyboard on whatever has the focus.
  void Press(std::uint32_t code, char character = 0) {
    ASSERT_TRUE(driver_.Input().PressKey({}, code, character));
    ASSERT_TRUE(driver_.WaitIdle());
  }
  // The same for the key that ends the keypad: its GUI thread then ends
  // too, so there is no idle state to wait for.
  void TapToClose(std::int32_t id) { ASSERT_TRUE(driver_.Input().Click(Key(id))) << id; }
  void PressToClose(std::uint32_t code, char character = 0) {
    ASSERT_TRUE(driver_.Input().PressKey({}, code, character));
  }
  void Type(const std::string& text) {
    for (const char c : text) {
      Press(ui::key::ForCharacter(c), c);
    }
  }

  bool Closed() {
    return driver_.WaitFor([this](const ui::Snapshot& s) { return s.Find(keypad_) == nullptr; })
        .has_value();
  }
  std::string Result() {
    EXPECT_TRUE(driver_.WaitFinished());
    std::lock_guard lock(mutex_);
    return result_;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const ShownMessage& shown : capture_->Messages()) {
      texts.push_back(shown.text);
    }
    return texts;
  }

  ui::TestDriver driver_;
  std::optional<ScopedMessageCapture> capture_{std::in_place};
  ui::WindowHandle keypad_;
  std::mutex mutex_;
  std::string result_ = "<not returned>";
};

TEST_F(KeypadTest, TappedKeysTypeAndEditTheText) {
  Open("", 30, kKeypadStartEmpty);
  EXPECT_EQ(Text(), "");
  Tap({IDC_KEY_R, IDC_KEY_U, IDC_KEY_N, IDC_KEY_SPACE, IDC_KEY_1, IDC_KEY_PERIOD, IDC_KEY_5});
  EXPECT_EQ(Text(), "RUN 1.5");
  Tap({IDC_KEY_BACKSPACE});
  EXPECT_EQ(Text(), "RUN 1.");
  Tap({IDC_KEY_DELETE});
  EXPECT_EQ(Text(), "RUN 1");
  Tap({IDC_KEY_CLEAR});
  EXPECT_EQ(Text(), "");
  Tap({IDC_KEY_BACKSPACE});  // nothing left to delete
  EXPECT_EQ(Text(), "");
  Tap({IDC_KEY_EXCLAIM, IDC_KEY_QUOTE, IDC_KEY_COLON, IDC_KEY_APOSTROPHE, IDC_KEY_BACKSLASH,
       IDC_KEY_QUESTION, IDC_KEY_PLUS});
  EXPECT_EQ(Text(), "!\":'\\?+");
  TapToClose(IDOK);
  EXPECT_EQ(Result(), "!\":'\\?+");
  EXPECT_TRUE(Messages().empty());
}

// With the program's own message box on screen, the box takes the keys;
// once it is answered the keypad takes them again.
TEST_F(KeypadTest, KeysReturnToTheKeypadAfterAMessageBox) {
  capture_.reset();
  Open("", 2, kKeypadStartEmpty);
  Type("AB");
  ASSERT_TRUE(driver_.Input().PressKey({}, 'C', 'c'));
  const ui::WindowHandle box = driver_.WaitForWindow(" ");
  ASSERT_TRUE(box);
  ASSERT_TRUE(driver_.WaitIdle());
  const std::optional<ui::Snapshot> shown = driver_.WaitFor([&](const ui::Snapshot& s) {
    for (const ui::WindowSnapshot* child : s.ChildrenOf(box)) {
      if (child->caption == "No More Than 2 Characters Allowed !!!") {
        return true;
      }
    }
    return false;
  });
  EXPECT_TRUE(shown.has_value());
  Press(ui::key::kEnter, '\r');  // answers the box
  ASSERT_TRUE(driver_.WaitFor([&](const ui::Snapshot& s) { return s.Find(box) == nullptr; }));
  EXPECT_EQ(KeypadMode(), 3);
  Press(ui::key::kBackspace);
  Type("X");
  EXPECT_EQ(Text(), "AX");
  TapToClose(IDOK);
  EXPECT_EQ(Result(), "AX");
}

struct PhysicalCase {
  const char* name;
  std::uint32_t code;
  char character;
  const char* typed;  // what the key adds to the text, "" for nothing
};

TEST_F(KeypadTest, PhysicalKeysDriveTheSameKeys) {
  Open("", 30, kKeypadStartEmpty);
  // clang-format off
  const PhysicalCase cases[] = {
    {"main row digit", '7', '7', "7"},
    {"pad digit", ui::key::kPad0 + 3, '3', "3"},
    {"lower-case letter", 'Q', 'q', "Q"},
    {"upper-case letter", 'Z', 'Z', "Z"},
    {"full stop", '.', '.', "."},
    {"pad decimal point", ui::key::kPadDecimal, '.', "."},
    {"comma", ',', ',', ","},
    {"minus", '-', '-', "-"},
    {"pad minus", ui::key::kPadMinus, '-', "-"},
    {"backslash", '\\', '\\', "\\"},
    {"apostrophe", '\'', '\'', "'"},
    {"slash key", '/', '/', "?"},
    {"shifted slash key", '?', '?', "?"},
    {"space bar", ui::key::kSpace, ' ', " "},
    {"semicolon has no key", ';', ';', ""},
    {"function key", ui::key::kF1, 0, ""},
    {"tab", ui::key::kTab, '\t', ""},
  };
  // clang-format on
  for (const PhysicalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Text();
    Press(c.code, c.character);
    EXPECT_EQ(Text(), before + c.typed);
  }
  const std::string before = Text();
  Press(ui::key::kBackspace, '\b');
  EXPECT_EQ(Text(), before.substr(0, before.size() - 1));
  // Nothing typed reached the focused button or the field directly.
  EXPECT_FALSE(driver_.Finished());
  EXPECT_TRUE(Messages().empty());
}

// The disabled characters' keys are hidden; neither a tap nor the physical
// keyboard types them, in either case of a letter.
TEST_F(KeypadTest, DisabledCharactersHaveNoKeys) {
  Open("\\?:q ", 30, kKeypadStartEmpty);
  for (const std::int32_t id :
       {IDC_KEY_BACKSLASH, IDC_KEY_QUESTION, IDC_KEY_COLON, IDC_KEY_Q, IDC_KEY_SPACE}) {
    EXPECT_FALSE(Shown(id)) << id;
    EXPECT_FALSE(driver_.Input().Click(Key(id)));
  }
  EXPECT_TRUE(Shown(IDC_KEY_W));
  Press('\\', '\\');
  Press('/', '/');
  Press('Q', 'q');
  Press(ui::key::kSpace, ' ');
  Press('W', 'w');
  EXPECT_EQ(Text(), "W");
}

TEST_F(KeypadTest, MaximumLengthRefusesMoreWithAMessage) {
  Open("", 3, kKeypadStartEmpty);
  Type("ABC");
  EXPECT_TRUE(Messages().empty());
  Type("D");
  Tap({IDC_KEY_E});
  EXPECT_EQ(Text(), "ABC");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"No More Than 3 Characters Allowed !!!",
                                                  "No More Than 3 Characters Allowed !!!"}));
  // After the message the keypad still takes its keys.
  Press(ui::key::kBackspace);
  Type("X");
  EXPECT_EQ(Text(), "ABX");
  TapToClose(IDOK);
  EXPECT_EQ(Result(), "ABX");
}

// Above 30 the keypad warns once on opening, then holds 30 characters and
// ignores further keys silently.
TEST_F(KeypadTest, MaximumAbove30IsHeldAt30) {
  Open("", 40, kKeypadStartEmpty);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Exceeded max number of Keyboard chars"});
  capture_->Clear();
  const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  Type(thirty + "45");
  EXPECT_EQ(Text(), thirty);
  EXPECT_TRUE(Messages().empty());
  PressToClose(ui::key::kEnter, '\r');  // the focus is on OK
  EXPECT_EQ(Result(), thirty);
}

TEST_F(KeypadTest, AFileNameMustBeEntered) {
  Open("", 8, kKeypadFileName, "OLD");
  EXPECT_EQ(Text(), "OLD");
  Tap({IDC_KEY_CLEAR, IDOK});
  EXPECT_EQ(Messages(), std::vector<std::string>{"File Error: File Name must be entered"});
  EXPECT_FALSE(driver_.Finished());
  Type("NEW");
  TapToClose(IDOK);
  EXPECT_EQ(Result(), "NEW");
}

enum class CancelBy { kCancelKey, kEscape, kCloseBox };

struct CancelCase {
  const char* name;
  int mode;
  const char* field;
  CancelBy how;
  const char* result;
};

void PrintTo(const CancelCase& c, std::ostream* os) {
  *os << c.name;
}

class KeypadCancelTest : public KeypadTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(KeypadCancelTest, ReturnsTheStartingText) {
  const CancelCase& c = GetParam();
  Open("", 30, c.mode, c.field);
  Type("XY");
  switch (c.how) {
    case CancelBy::kCancelKey:
      TapToClose(IDCANCEL);
      break;
    case CancelBy::kEscape:
      PressToClose(ui::key::kEscape);
      break;
    case CancelBy::kCloseBox:
      ASSERT_TRUE(driver_.Input().Close(keypad_));
      break;
  }
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Result(), c.result);
}

// clang-format off
const CancelCase kCancelCases[] = {
  {"EmptyStartIgnoresTheField", kKeypadStartEmpty, "KEEP", CancelBy::kCancelKey, ""},
  {"FileName", kKeypadFileName, "A.PRG", CancelBy::kCancelKey, "A.PRG"},
  {"FieldText", kKeypadStartWithText, "95.0", CancelBy::kCancelKey, "95.0"},
  {"FieldTextByEscape", kKeypadStartWithText, "95.0", CancelBy::kEscape, "95.0"},
  {"FileNameByCloseBox", kKeypadFileName, "B.PRG", CancelBy::kCloseBox, "B.PRG"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, KeypadCancelTest, ::testing::ValuesIn(kCancelCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The starting text may be longer than the keypad holds: OK gives its
// first 30 characters, Cancel gives it whole.
TEST_F(KeypadTest, OkTakesAtMost30Characters) {
  const std::string long_text(35, 'L');
  Open("", 30, kKeypadStartWithText, long_text);
  EXPECT_EQ(Text(), long_text);
  Type("M");
  EXPECT_EQ(Text(), long_text);
  TapToClose(IDOK);
  EXPECT_EQ(Result(), long_text.substr(0, 30));
}

// The arrows move the focus by the key grid from OK, where the keypad
// starts, passing over hidden keys; Enter presses the focused key, and the
// keypad's own "Enter" key accepts.
TEST_F(KeypadTest, ArrowsMoveByTheGridAndEnterPressesTheFocusedKey) {
  Open("Z", 30, kKeypadStartEmpty);
  EXPECT_EQ(Focused(), IDOK);
  Press(ui::key::kLeft);
  EXPECT_EQ(Focused(), IDC_KEY_SPACE);
  Press(ui::key::kEnter, '\r');
  EXPECT_EQ(Text(), " ");
  const std::int32_t above_space = GridEntry(IDC_KEY_SPACE).up;
  Press(ui::key::kUp);
  EXPECT_EQ(Focused(), above_space);
  // Along the bottom letter row to the apostrophe, then right over the
  // hidden Z to X.
  while (Focused() != IDC_KEY_APOSTROPHE) {
    const std::int32_t before = Focused();
    Press(ui::key::kLeft);
    ASSERT_NE(Focused(), before);
  }
  Press(ui::key::kRight);
  EXPECT_EQ(Focused(), IDC_KEY_X);
  Press(ui::key::kEnter, '\r');
  Press(ui::key::kUp);
  EXPECT_EQ(Focused(), IDC_KEY_S);
  Press(ui::key::kEnter, '\r');
  EXPECT_EQ(Text(), " XS");
  TapToClose(IDC_KEY_ENTER);
  EXPECT_EQ(Result(), " XS");
}

}  // namespace
}  // namespace calvex
