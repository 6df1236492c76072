/*
 * Maps a Qt key, its modifiers and its text to the window system's key code and typed character.
 * Named keys come first, then the numeric pad, then digits and letters, then one printable
 * punctuation character looked up through ForCharacter. The first match wins. A Control or Alt
 * chord clears the typed character, except for Enter and Escape.
 */
#include "platform/qt/KeyTranslation.h"

#include "platform/ui/Messages.h"

namespace platform::qt {

namespace {

std::optional<KeyStroke> SpecialKey(int qt_key) {
  namespace key = ui::key;
  switch (qt_key) {
    case Qt::Key_Left:
      return KeyStroke{key::kLeft, 0};
    case Qt::Key_Up:
      return KeyStroke{key::kUp, 0};
    case Qt::Key_Right:
      return KeyStroke{key::kRight, 0};
    case Qt::Key_Down:
      return KeyStroke{key::kDown, 0};
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return KeyStroke{key::kEnter, '\r'};
    case Qt::Key_Escape:
      return KeyStroke{key::kEscape, '\x1b'};
    case Qt::Key_Backspace:
      return KeyStroke{key::kBackspace, '\b'};
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return KeyStroke{key::kTab, '\t'};
    case Qt::Key_Space:
      return KeyStroke{key::kSpace, ' '};
    case Qt::Key_Delete:
      return KeyStroke{key::kDelete, 0};
    case Qt::Key_Home:
      return KeyStroke{key::kHome, 0};
    case Qt::Key_End:
      return KeyStroke{key::kEnd, 0};
    case Qt::Key_Shift:
      return KeyStroke{key::kShift, 0};
    case Qt::Key_Control:
      return KeyStroke{key::kControl, 0};
    default:
      break;
  }
  // The function keys map by offset from Key_F1, so Key_F2 becomes kF1 + 1.
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) {
    return KeyStroke{key::kF1 + static_cast<std::uint32_t>(qt_key - Qt::Key_F1), 0};
  }
  return std::nullopt;
}

}  // namespace

std::optional<KeyStroke> TranslateKey(int qt_key, Qt::KeyboardModifiers modifiers,
                                      const QString& text) {
  const bool chord = (modifiers & (Qt::ControlModifier | Qt::AltModifier)) != 0;
  std::optional<KeyStroke> stroke = SpecialKey(qt_key);
  if (stroke) {
    // Tab held with Control, for example, keeps its code but types nothing.
    if (chord && stroke->code != ui::key::kEnter && stroke->code != ui::key::kEscape) {
      stroke->character = 0;
    }
    return stroke;
  }
  // The numeric pad has keys of its own that type the same characters.
  if ((modifiers & Qt::KeypadModifier) != 0) {
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) {
      // Key_5 on the pad gives kPad0 + 5 and types '5'.
      return KeyStroke{ui::key::kPad0 + static_cast<std::uint32_t>(qt_key - Qt::Key_0),
                       static_cast<char>('0' + (qt_key - Qt::Key_0))};
    }
    if (qt_key == Qt::Key_Period || qt_key == Qt::Key_Comma) {
      return KeyStroke{ui::key::kPadDecimal, '.'};
    }
    if (qt_key == Qt::Key_Minus) {
      return KeyStroke{ui::key::kPadMinus, '-'};
    }
  }
  // Digits and letters are their own key codes, whatever the case typed.
  if ((qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) ||
      (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z)) {
    char typed = 0;
    // Qt's text wins when it is one printable ASCII character. Otherwise the key decides: Key_B
    // with no text and no Shift types 'b', and a digit types itself.
    if (!chord && text.size() == 1 && text.at(0).unicode() >= 32 && text.at(0).unicode() < 127) {
      typed = static_cast<char>(text.at(0).unicode());
    } else if (!chord) {
      const bool lower = qt_key >= Qt::Key_A && (modifiers & Qt::ShiftModifier) == 0;
      typed = static_cast<char>(lower ? qt_key - Qt::Key_A + 'a' : qt_key);
    }
    // Qt numbers digits and capital letters by their ASCII value, so Key_A gives code 'A' whatever
    // case was typed.
    return KeyStroke{static_cast<std::uint32_t>(qt_key), typed};
  }
  // Punctuation: the key that types the character.
  if (text.size() == 1 && text.at(0).unicode() > 32 && text.at(0).unicode() < 127) {
    const char c = static_cast<char>(text.at(0).unicode());
    const std::uint32_t code = ui::key::ForCharacter(c);
    // Space is not counted here because it is a named key. A character ForCharacter gives 0 for
    // falls through to nothing.
    if (code != 0) {
      return KeyStroke{code, chord ? '\0' : c};
    }
  }
  return std::nullopt;
}

}  // namespace platform::qt
