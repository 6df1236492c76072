#pragma once

#include <QString>
#include <Qt>
#include <cstdint>
#include <optional>

namespace platform::qt {

// A key as the window system knows it: its key code (ui::key) and the
// character it types, 0 for none.
struct KeyStroke {
  std::uint32_t code = 0;
  char character = 0;
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// The window system's key for a Qt key press: arrows, Enter, Escape,
// digits, letters, punctuation, the numeric pad and the editing and
// function keys. Nothing for a key the window system has no code for.
// A key held with Control or Alt types no character.
std::optional<KeyStroke> TranslateKey(int qt_key, Qt::KeyboardModifiers modifiers,
                                      const QString& text);

}  // namespace platform::qt
