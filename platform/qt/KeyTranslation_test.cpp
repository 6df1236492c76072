/*
 * Checks TranslateKey against a table of Qt key presses, each with its modifiers, its text and the
 * stroke expected, or none. The rows cover the named keys, digits, letters in both cases, a letter
 * without text, a Control chord, the numeric pad, punctuation, a function key and Shift alone. Two
 * rows are keys the window system has no code for. Every row is checked, and a failure names its
 * row, so one mismatch does not hide the rest.
 */
#include "platform/qt/KeyTranslation.h"

#include <gtest/gtest.h>

#include "platform/ui/Messages.h"

namespace platform::qt {
namespace {

namespace key = ui::key;

// One row: a name for the failure message, Qt's key, its modifiers, its UTF-8 text, and the
// expected stroke, or nullopt when no stroke should result.
struct KeyCase {
  const char* what;
  int qt_key;
  Qt::KeyboardModifiers modifiers;
  const char* text;
  std::optional<KeyStroke> expected;
};

TEST(KeyTranslationTest, QtKeysBecomeTheWindowSystemsKeys) {
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  // The shift-tab row expects '\t' although its text is empty, because named keys take their
  // character from the key, not from the text.
  const KeyCase cases[] = {
      {"left arrow", Qt::Key_Left, none, "", KeyStroke{key::kLeft, 0}},
      {"up arrow", Qt::Key_Up, none, "", KeyStroke{key::kUp, 0}},
      {"right arrow", Qt::Key_Right, none, "", KeyStroke{key::kRight, 0}},
      {"down arrow", Qt::Key_Down, none, "", KeyStroke{key::kDown, 0}},
      {"return", Qt::Key_Return, none, "\r", KeyStroke{key::kEnter, '\r'}},
      {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", KeyStroke{key::kEnter, '\r'}},
      {"escape", Qt::Key_Escape, none, "\x1b", KeyStroke{key::kEscape, '\x1b'}},
      {"backspace", Qt::Key_Backspace, none, "\b", KeyStroke{key::kBackspace, '\b'}},
      {"tab", Qt::Key_Tab, none, "\t", KeyStroke{key::kTab, '\t'}},
      {"shift tab", Qt::Key_Backtab, Qt::ShiftModifier, "", KeyStroke{key::kTab, '\t'}},
      {"delete", Qt::Key_Delete, none, "", KeyStroke{key::kDelete, 0}},
      {"digit", Qt::Key_7, none, "7", KeyStroke{'7', '7'}},
      {"small letter", Qt::Key_A, none, "a", KeyStroke{'A', 'a'}},
      {"capital letter", Qt::Key_Q, Qt::ShiftModifier, "Q", KeyStroke{'Q', 'Q'}},
      {"letter without text", Qt::Key_B, none, "", KeyStroke{'B', 'b'}},
      {"control chord types nothing", Qt::Key_C, Qt::ControlModifier, "\x03", KeyStroke{'C', 0}},
      {"pad digit", Qt::Key_5, Qt::KeypadModifier, "5", KeyStroke{key::kPad0 + 5, '5'}},
      {"pad point", Qt::Key_Period, Qt::KeypadModifier, ".", KeyStroke{key::kPadDecimal, '.'}},
      {"pad minus", Qt::Key_Minus, Qt::KeypadModifier, "-", KeyStroke{key::kPadMinus, '-'}},
      {"point", Qt::Key_Period, none, ".", KeyStroke{'.', '.'}},
      {"minus", Qt::Key_Minus, none, "-", KeyStroke{'-', '-'}},
      {"space", Qt::Key_Space, none, " ", KeyStroke{key::kSpace, ' '}},
      {"F2", Qt::Key_F2, none, "", KeyStroke{key::kF1 + 1, 0}},
      {"shift alone", Qt::Key_Shift, Qt::ShiftModifier, "", KeyStroke{key::kShift, 0}},
      {"a key the window system lacks", Qt::Key_VolumeUp, none, "", std::nullopt},
      {"a character no key types", Qt::Key_unknown, none, "\xc3\xa9", std::nullopt},
  };
  // EXPECT_EQ keeps going after a mismatch, and c.what tells which row failed.
  for (const KeyCase& c : cases) {
    EXPECT_EQ(TranslateKey(c.qt_key, c.modifiers, QString::fromUtf8(c.text)), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace platform::qt
