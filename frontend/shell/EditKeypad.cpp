#include "frontend/shell/EditKeypad.h"

#include <cstdint>

#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// While the keypad is active every key becomes a keypad message only, so
// that nothing reaches the field or the focused button directly.
constexpr int kKeypadKeyMode = 3;

// Posted to itself once the keypad is up: focus OK, and warn about a
// maximum it cannot hold.
constexpr ui::MessageId kKeypadOpened = ui::msg::kFirstUserMessage + 700;

struct CharacterKey {
  std::int32_t id;
  char character;
};

// Every key that types a character, row by row.
constexpr CharacterKey kCharacterKeys[] = {
    {IDC_KEY_EXCLAIM, '!'},     {IDC_KEY_AT, '@'},       {IDC_KEY_HASH, '#'},
    {IDC_KEY_DOLLAR, '$'},      {IDC_KEY_PERCENT, '%'},  {IDC_KEY_CARET, '^'},
    {IDC_KEY_TILDE, '~'},       {IDC_KEY_LPAREN, '('},   {IDC_KEY_RPAREN, ')'},
    {IDC_KEY_UNDERSCORE, '_'},  {IDC_KEY_EQUALS, '='},   {IDC_KEY_PLUS, '+'},
    {IDC_KEY_1, '1'},           {IDC_KEY_2, '2'},        {IDC_KEY_3, '3'},
    {IDC_KEY_4, '4'},           {IDC_KEY_5, '5'},        {IDC_KEY_6, '6'},
    {IDC_KEY_7, '7'},           {IDC_KEY_8, '8'},        {IDC_KEY_9, '9'},
    {IDC_KEY_0, '0'},           {IDC_KEY_MINUS, '-'},    {IDC_KEY_STAR, '*'},
    {IDC_KEY_Q, 'Q'},           {IDC_KEY_W, 'W'},        {IDC_KEY_E, 'E'},
    {IDC_KEY_R, 'R'},           {IDC_KEY_T, 'T'},        {IDC_KEY_Y, 'Y'},
    {IDC_KEY_U, 'U'},           {IDC_KEY_I, 'I'},        {IDC_KEY_O, 'O'},
    {IDC_KEY_P, 'P'},           {IDC_KEY_QUOTE, '"'},    {IDC_KEY_A, 'A'},
    {IDC_KEY_S, 'S'},           {IDC_KEY_D, 'D'},        {IDC_KEY_F, 'F'},
    {IDC_KEY_G, 'G'},           {IDC_KEY_H, 'H'},        {IDC_KEY_J, 'J'},
    {IDC_KEY_K, 'K'},           {IDC_KEY_L, 'L'},        {IDC_KEY_COLON, ':'},
    {IDC_KEY_APOSTROPHE, '\''}, {IDC_KEY_Z, 'Z'},        {IDC_KEY_X, 'X'},
    {IDC_KEY_C, 'C'},           {IDC_KEY_V, 'V'},        {IDC_KEY_B, 'B'},
    {IDC_KEY_N, 'N'},           {IDC_KEY_M, 'M'},        {IDC_KEY_COMMA, ','},
    {IDC_KEY_PERIOD, '.'},      {IDC_KEY_QUESTION, '?'}, {IDC_KEY_BACKSLASH, '\\'},
    {IDC_KEY_SPACE, ' '},
};

char CharacterOfKey(std::int32_t id) {
  for (const CharacterKey& key : kCharacterKeys) {
    if (key.id == id) {
      return key.character;
    }
  }
  return '\0';
}

// The character a key of the physical keyboard stands for, or 0 for a key
// that drives no character key.
char CharacterOfPhysicalKey(std::uint64_t key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    return static_cast<char>(key);
  }
  if (key >= ui::key::kPad0 && key <= ui::key::kPad0 + 9) {
    return static_cast<char>('0' + (key - ui::key::kPad0));
  }
  switch (key) {
    case '.':
    case ',':
    case '-':
    case '\\':
    case '\'':
      return static_cast<char>(key);
    case '/':  // the "/?" key, plain or shifted
    case '?':
      return '?';
    case ui::key::kSpace:
      return ' ';
    case ui::key::kPadDecimal:
      return '.';
    case ui::key::kPadMinus:
      return '-';
    default:
      return '\0';
  }
}

struct Keypad {
  std::string start;
  std::string disabled;
  int maximum = 0;
  int mode = kKeypadStartEmpty;
  std::string result;
};

std::string FieldText(ui::WindowHandle dialog) {
  return ui::System().DialogItemText(dialog, IDC_EDITKEYPAD_TEXT);
}

void SetFieldText(ui::WindowHandle dialog, const std::string& text) {
  ui::WindowSystem& ws = ui::System();
  ws.SetDialogItemText(dialog, IDC_EDITKEYPAD_TEXT, text);
  const auto end = static_cast<std::int32_t>(text.size());
  ws.SetSelection(ws.DialogItem(dialog, IDC_EDITKEYPAD_TEXT), end, end);
}

// A message box sets keypad mode 5 for itself; the keypad takes its keys
// back as soon as the box is answered.
void Tell(ui::WindowHandle dialog, const std::string& text) {
  PlainMessage(text);
  ActivateDialog(dialog, kKeypadKeyMode);
}

void Append(const Keypad& keypad, ui::WindowHandle dialog, char c) {
  std::string text = FieldText(dialog);
  const auto length = static_cast<long long>(text.size());
  if (length >= kKeypadMaxChars) {
    return;
  }
  if (length >= keypad.maximum) {
    Tell(dialog, "No More Than " + std::to_string(keypad.maximum) + " Characters Allowed !!!");
    return;
  }
  text += c;
  SetFieldText(dialog, text);
}

void Accept(Keypad& keypad, ui::WindowHandle dialog) {
  std::string text = FieldText(dialog);
  if (text.size() > static_cast<std::size_t>(kKeypadMaxChars)) {
    text.resize(kKeypadMaxChars);
  }
  if (keypad.mode == kKeypadFileName && text.empty()) {
    Tell(dialog, "File Error: File Name must be entered");
    return;
  }
  keypad.result = text;
  ui::System().EndDialog(dialog, 1);
}

// What a key of the keypad does, whether tapped, clicked or typed.
void PressKey(Keypad& keypad, ui::WindowHandle dialog, std::int32_t id) {
  switch (id) {
    case IDOK:
    case IDC_KEY_ENTER:
      Accept(keypad, dialog);
      return;
    case IDCANCEL:
      keypad.result = keypad.start;
      ui::System().EndDialog(dialog, 0);
      return;
    case IDC_KEY_BACKSPACE:
    case IDC_KEY_DELETE: {
      std::string text = FieldText(dialog);
      if (!text.empty()) {
        text.pop_back();
        SetFieldText(dialog, text);
      }
      return;
    }
    case IDC_KEY_CLEAR:
      SetFieldText(dialog, "");
      return;
    default:
      if (const char c = CharacterOfKey(id); c != '\0') {
        Append(keypad, dialog, c);
      }
      return;
  }
}

bool IsShownButtonOf(ui::WindowHandle dialog, ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::ControlKind kind = ws.Kind(window);
  return ws.Parent(window) == dialog && ws.IsVisible(window) && ws.IsEnabled(window) &&
         (kind == ui::ControlKind::kPushButton || kind == ui::ControlKind::kDefaultButton);
}

// A key of the physical keyboard or the front panel, as the filter passes
// it on: arrows move by the key grid, Enter presses the focused key, and
// the other keys press the keypad key they stand for unless it is hidden.
void OnKeypadMessage(Keypad& keypad, ui::WindowHandle dialog, std::uint64_t key,
                     ui::WindowHandle key_window) {
  ui::WindowSystem& ws = ui::System();
  std::int32_t id = 0;
  switch (key) {
    case ui::key::kLeft:
    case ui::key::kRight:
    case ui::key::kUp:
    case ui::key::kDown:
      GridNavigate(key_window, static_cast<std::uint32_t>(key));
      return;
    case ui::key::kEnter:
      // Away from the keys (the field), Enter is the default button's.
      id = IsShownButtonOf(dialog, key_window) ? ws.ControlId(key_window)
                                               : ws.DefaultButtonId(dialog);
      break;
    case ui::key::kBackspace:
      id = IDC_KEY_BACKSPACE;
      break;
    case ui::key::kEscape:
      id = IDCANCEL;
      break;
    default:
      id = KeypadKeyOfCharacter(CharacterOfPhysicalKey(key));
      break;
  }
  const ui::WindowHandle button = ws.DialogItem(dialog, id);
  if (id == 0 || !button || !ws.IsVisible(button)) {
    return;
  }
  PressKey(keypad, dialog, id);
}

void OnInit(const Keypad& keypad, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  SetFieldText(dialog, keypad.start);
  for (const char c : keypad.disabled) {
    if (const std::int32_t id = KeypadKeyOfCharacter(c); id != 0) {
      ws.Show(ws.DialogItem(dialog, id), false);
    }
  }
  ws.Post(dialog, kKeypadOpened);
}

void OnOpened(const Keypad& keypad, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  ws.SetDialogCurrentControl(dialog, ws.DialogItem(dialog, IDOK));
  if (keypad.maximum > kKeypadMaxChars) {
    Tell(dialog, "Exceeded max number of Keyboard chars");
  }
}

bool KeypadProc(Keypad& keypad, const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      OnInit(keypad, m.window);
      return true;
    case kKeypadOpened:
      OnOpened(keypad, m.window);
      return true;
    case kKeypadMessage:
      OnKeypadMessage(keypad, m.window, m.wparam, ui::HandleFromParam(m.lparam));
      return true;
    case ui::msg::kCommand:
      if (ui::CommandCode(m.wparam) != ui::notify::kClicked) {
        return false;
      }
      PressKey(keypad, m.window, ui::CommandId(m.wparam));
      return true;
    default:
      return false;
  }
}

}  // namespace

// The key that types c (letters in either case), or 0.
std::int32_t KeypadKeyOfCharacter(char c) {
  if (c >= 'a' && c <= 'z') {
    c = static_cast<char>(c - 'a' + 'A');
  }
  for (const CharacterKey& key : kCharacterKeys) {
    if (key.character == c) {
      return key.id;
    }
  }
  return 0;
}

std::string EditKeypad(ui::WindowHandle owner, std::string_view disabled_characters,
                       int maximum_length, int mode, std::string_view field_text) {
  Keypad keypad;
  keypad.mode = mode;
  if (mode == kKeypadFileName || mode == kKeypadStartWithText) {
    keypad.start = std::string(field_text);
  }
  keypad.disabled = std::string(disabled_characters);
  keypad.maximum = maximum_length;
  keypad.result = keypad.start;

  const ui::DialogTemplate* dialog = resources::FindDialogTemplate("EDITKEYPAD");
  if (dialog == nullptr) {
    return keypad.result;
  }
  const ui::WindowHandle previous_dialog = ActiveDialog();
  const int previous_mode = KeypadMode();
  ui::WindowHandle keypad_window;
  // The keypad takes every key itself: arrows move by the key grid.
  constexpr DialogKeys kKeys{kKeypadKeyMode, kNoNavigation, KeypadMessageTaker::kProcedure};
  ui::System().DialogBox(owner, *dialog, WithDialogConventions(kKeys, [&](const ui::Message& m) {
                           if (m.id == ui::msg::kInitDialog) {
                             keypad_window = m.window;
                           }
                           return KeypadProc(keypad, m);
                         }));
  // An owner that is no dialog does not record itself again on activation.
  if (keypad_window && ActiveDialog() == keypad_window) {
    ActivateDialog(previous_dialog, previous_mode);
  }
  return keypad.result;
}

}  // namespace calvex
