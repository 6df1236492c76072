/*
 * Checks numbers typed into dialog edit controls. ReadDecimal and ReadWhole work on plain text:
 * IsNumberText checks the shape, std::from_chars then reads the value with a "." as the point
 * whatever the locale, and a reader writes its output only on success. DecimalFieldTest and
 * WholeFieldTest fetch the control's text through ui::System(), cap its length, pass it to a
 * reader and compare the result with the limits. Every refusal goes through Refuse, which shows
 * the text from DecimalErrorText or WholeErrorText when the field is named and puts the focus and
 * a full selection back on the control.
 */
#include "frontend/shell/NumericFields.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "frontend/shell/MessageFunctions.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The longest text a reader takes. A longer one is refused whole: reading
// only its start would take a number the user never typed.
constexpr std::size_t kMaxReadLength = 100;
// The longest text each field test takes from its control.
constexpr std::size_t kDecimalFieldChars = 29;
constexpr std::size_t kWholeFieldChars = 19;

// Only the space character counts as a blank, so a tab stops the skip; the result is the text's
// size when it is all blanks.
std::size_t SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  return i;
}

// The refusals the character test leaves to the readers: a trailing "-",
// and a "+" at either end.
bool HasStraySign(std::string_view text) {
  // Reads the first and last characters, so the text must not be empty; both readers call it only
  // after IsNumberText has accepted the text, and that requires a digit.
  return text.back() == '-' || text.front() == '+' || text.back() == '+';
}

// The value printed with places decimals, right-aligned in at least width
// characters, with a "." whatever the locale.
std::string FormatFixed(float value, int width, int places) {
  // Places are clamped to 0 to 4 and padding goes on the left: 4.0 with width 4 and 1 place prints
  // "4.0" and gains one blank, giving " 4.0", while 99.5 with no places rounds to "100". A failed
  // print gives an empty text, which is still padded to width.
  char digits[64];
  const std::to_chars_result printed = std::to_chars(
      digits, digits + sizeof digits, value, std::chars_format::fixed, std::clamp(places, 0, 4));
  std::string text(digits, printed.ec == std::errc() ? printed.ptr : digits);
  if (static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

bool Named(const char* field_name) {
  return field_name != nullptr && field_name[0] != '\0';
}

// The limits are printed with the field's places in at least 4 characters, and the prefix has one
// blank after "Field." where WholeErrorText has two; the tests compare these texts exactly.
std::string DecimalErrorText(int code, const char* field_name, float lower, float upper,
                             int places) {
  const std::string prefix = std::string("Edit Error in ") + field_name + " Field. ";
  switch (code) {
    case kEditBelowMin:
      return prefix + "Value Below Min Limit of " + FormatFixed(lower, 4, places) + " !!!";
    case kEditAboveMax:
      return prefix + "Value Above Max Limit of " + FormatFixed(upper, 4, places) + " !!!";
    case kEditIllegalCharacter:
      return prefix + "Illegal Character!!!";
    case kEditTooManyPlaces:
      return prefix + "Too Many Decimal Places!!!" + "  " + std::to_string(places) +
             " is the Maximum Allowed.";
    case kEditEmpty:
      return prefix + "No Value Entered!!!";
    case kEditDecimalPoint:
      return prefix + "No Decimal Point!!!";
    case kEditGeneralError:
      return prefix + "General Error!!!";
    default:
      return "Unknown Edit Error Code";
  }
}

// Has no text for kEditTooManyPlaces or kEditGeneralError, and WholeFieldTest never passes it
// either code.
std::string WholeErrorText(int code, const char* field_name, int lower, int upper) {
  const std::string prefix = std::string("Edit Error in ") + field_name + " Field.  ";
  switch (code) {
    case kEditBelowMin:
      return prefix + "No Values Below Min Limit of " + std::to_string(lower) + " !!!";
    case kEditAboveMax:
      return prefix + "No Values Above Max Limit of " + std::to_string(upper) + " !!!";
    case kEditIllegalCharacter:
      return prefix + "Illegal Character!!!";
    case kEditEmpty:
      return prefix + "No Value Entered!!!";
    case kEditDecimalPoint:
      return prefix + "No Decimal Point!!!";
    default:
      return "Unknown Edit Error Code";
  }
}

// Every refusal leaves the field focused with its whole text selected, so
// that the next key typed replaces it.
int Refuse(ui::WindowHandle dialog, std::int32_t control_id, int code, const std::string& text) {
  if (!text.empty()) {
    PlainMessage(text);
  }
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle control = ws.DialogItem(dialog, control_id);
  if (control) {
    ws.SetFocus(control);
    ws.SetSelection(control, 0, -1);
  }
  return code;
}

std::string FieldText(ui::WindowHandle dialog, std::int32_t control_id) {
  return ui::System().DialogItemText(dialog, control_id);
}

}  // namespace

// One pass over the text. After leading blanks, a "-" is skipped only when the whole text has at
// least 2 characters. Digits and at most one "." then run up to the first blank, and only blanks
// may follow. " -" skips its sign but finds no digit, so it fails; "  -5.25 " passes. An empty or
// all-blank text has no digit and fails.
bool IsNumberText(std::string_view text) {
  std::size_t i = SkipBlanks(text);
  if (i < text.size() && text[i] == '-' && text.size() >= 2) {
    ++i;
  }
  bool digit = false;
  bool point = false;
  for (; i < text.size() && text[i] != ' '; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  for (; i < text.size(); ++i) {
    if (text[i] != ' ') {
      return false;
    }
  }
  return digit;
}

// The places check comes first, so "abc" with 5 places gives kEditGeneralError. Everything after
// the point counts as a place: in "95.0 " with 1 place the point is at 2, and 5 > 2 + 1 + 1 gives
// kEditTooManyPlaces.
int ReadDecimal(std::string_view text, int places, float* value) {
  if (places < 0 || places > kMaxDecimalPlaces) {
    return kEditGeneralError;
  }
  if (text.size() > kMaxReadLength || !IsNumberText(text) || HasStraySign(text)) {
    return kEditIllegalCharacter;
  }
  if (std::count(text.begin(), text.end(), '.') > 1) {
    return kEditIllegalCharacter;
  }
  const std::size_t point = text.find('.');
  if (point != std::string_view::npos &&
      text.size() > point + static_cast<std::size_t>(places) + 1) {
    return kEditTooManyPlaces;
  }
  const std::size_t start = SkipBlanks(text);
  float read = 0.0f;
  const std::from_chars_result parsed =
      std::from_chars(text.data() + start, text.data() + text.size(), read);
  // Nothing readable, or a number too large for the field's type.
  if (parsed.ec != std::errc()) {
    return kEditIllegalCharacter;
  }
  // A negative zero such as "-0" or "-0.0" reads as 0 and is refused because of the sign it was
  // typed with. text[start] exists because the shape check found a digit at or after start.
  if (read == 0.0f && text[start] == '-') {
    return kEditIllegalCharacter;
  }
  if (value != nullptr) {
    *value = read;
  }
  return kEditAccepted;
}

// An empty text is reported as kEditEmpty before the shape check. A point is reported only after
// that check, so "1.5" gives kEditDecimalPoint while "1.2.3" gives kEditIllegalCharacter.
int ReadWhole(std::string_view text, Signedness sign, std::int64_t* value) {
  if (text.empty()) {
    return kEditEmpty;
  }
  if (text.size() > kMaxReadLength || !IsNumberText(text) || HasStraySign(text)) {
    return kEditIllegalCharacter;
  }
  if (text.find('.') != std::string_view::npos) {
    return kEditDecimalPoint;
  }
  const std::size_t start = SkipBlanks(text);
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  std::int64_t read = 0;
  std::from_chars_result parsed{};
  // Signed texts are read as a 32-bit int and unsigned ones as a 32-bit unsigned, whose reading
  // refuses a "-". Either is widened to the 64-bit result, and a value beyond 32 bits, such as
  // 2147483648 signed, fails as out of range.
  if (sign == Signedness::kSigned) {
    std::int32_t number = 0;
    parsed = std::from_chars(first, last, number);
    read = number;
  } else {
    std::uint32_t number = 0;
    parsed = std::from_chars(first, last, number);
    read = number;
  }
  if (parsed.ec != std::errc()) {
    return kEditIllegalCharacter;
  }
  if (read == 0 && *first == '-') {
    return kEditIllegalCharacter;
  }
  if (value != nullptr) {
    *value = read;
  }
  return kEditAccepted;
}

// The checks run in the order empty, length, reading, lower limit, upper limit, and the first
// failure decides the code. A limit equal to kNoDecimalLimit is skipped, so 65535.0 itself cannot
// serve as a bound.
int DecimalFieldTest(ui::WindowHandle dialog, std::int32_t control_id, float lower, float upper,
                     const char* field_name, float* value, std::string* text, int places) {
  const bool named = Named(field_name);
  auto refuse = [&](int code) {
    return Refuse(dialog, control_id, code,
                  named ? DecimalErrorText(code, field_name, lower, upper, places) : "");
  };
  const std::string typed = FieldText(dialog, control_id);
  if (typed.empty()) {
    return refuse(kEditEmpty);
  }
  if (typed.size() > kDecimalFieldChars) {
    return refuse(kEditIllegalCharacter);
  }
  float read = 0.0f;
  if (const int code = ReadDecimal(typed, places, &read); code != kEditAccepted) {
    return refuse(code);
  }
  if (lower != kNoDecimalLimit && read < lower) {
    return refuse(kEditBelowMin);
  }
  if (upper != kNoDecimalLimit && read > upper) {
    return refuse(kEditAboveMax);
  }
  if (value != nullptr) {
    *value = read;
  }
  // Width 0 adds no padding: "95" with 1 place gives "95.0".
  if (text != nullptr) {
    *text = FormatFixed(read, 0, places);
  }
  return kEditAccepted;
}

// Always reads as signed. With EmptyField::kZero an empty field becomes "0" and still has to meet
// the limits, so a lower limit of 1 refuses it as below the minimum.
int WholeFieldTest(ui::WindowHandle dialog, std::int32_t control_id, int lower, int upper,
                   const char* field_name, int* value, EmptyField empty) {
  const bool named = Named(field_name);
  auto refuse = [&](int code) {
    return Refuse(dialog, control_id, code,
                  named ? WholeErrorText(code, field_name, lower, upper) : "");
  };
  std::string typed = FieldText(dialog, control_id);
  if (typed.empty()) {
    if (empty == EmptyField::kRefuse) {
      return refuse(kEditEmpty);
    }
    typed = "0";
  }
  if (typed.size() > kWholeFieldChars) {
    return refuse(kEditIllegalCharacter);
  }
  std::int64_t read = 0;
  if (const int code = ReadWhole(typed, Signedness::kSigned, &read); code != kEditAccepted) {
    // Every reader code except kEditDecimalPoint is shown as an illegal character.
    return refuse(code == kEditDecimalPoint ? kEditDecimalPoint : kEditIllegalCharacter);
  }
  if (lower != kNoWholeLimit && read < lower) {
    return refuse(kEditBelowMin);
  }
  if (upper != kNoWholeLimit && read > upper) {
    return refuse(kEditAboveMax);
  }
  if (value != nullptr) {
    *value = static_cast<int>(read);
  }
  return kEditAccepted;
}

}  // namespace calvex
