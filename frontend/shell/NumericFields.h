#pragma once
// The tests that every number typed into a dialog passes: a decimal test
// with a fixed number of decimal places and a whole-number test. Each reads
// an edit control, refuses anything that is not a plain number, enforces
// optional limits, explains a refusal in a message that names the field,
// and puts the focus back on the field with its text selected.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// Result codes of the readers and the field tests.
enum EditErrorCode : int {
  kEditAccepted = 0,
  kEditBelowMin = 1,
  kEditAboveMax = 2,
  kEditIllegalCharacter = 3,
  kEditTooManyPlaces = 4,
  kEditEmpty = 5,
  kEditDecimalPoint = 7,
  kEditGeneralError = 8,
};

// A limit with this value leaves that side of the field unlimited.
inline constexpr float kNoDecimalLimit = 65535.0f;
inline constexpr int kNoWholeLimit = 65535;

// The most decimal places a field may have.
inline constexpr int kMaxDecimalPlaces = 4;

// True when the text has the shape of a number: leading blanks, one
// leading "-" (in a text of at least 2 characters), then at least one digit
// with at most one ".", and nothing but blanks after a blank.
bool IsNumberText(std::string_view text);

// Reads a decimal number with at most places decimal places (trailing
// blanks after the point count as places). Returns kEditAccepted with the
// value, or kEditIllegalCharacter, kEditTooManyPlaces or kEditGeneralError
// (places outside 0 to 4). A text of more than 100 characters is refused
// as an illegal character; the reading does not depend on the process's
// locale. "-0" is refused.
int ReadDecimal(std::string_view text, int places, float* value);

// Whether a whole number may be negative: signed and unsigned numbers
// have 32 bits either way.
enum class Signedness : std::uint8_t { kUnsigned, kSigned };

// What an empty whole-number field reads as.
enum class EmptyField : std::uint8_t { kRefuse, kZero };

// Reads a whole number, signed (32-bit) or unsigned (32-bit). Returns
// kEditAccepted with the value, or kEditEmpty, kEditIllegalCharacter (also
// for a number out of range, a "-" in an unsigned text, or a text of more
// than 100 characters) or kEditDecimalPoint.
int ReadWhole(std::string_view text, Signedness sign, std::int64_t* value);

// Tests the text of control control_id of dialog as a decimal number with
// places decimal places (0 to 4) within lower and upper (kNoDecimalLimit:
// no limit on that side). On kEditAccepted sets value and text (the value
// printed with places decimals, "95" with 1 place gives "95.0"); either may
// be null. A refusal is explained in a message when field_name is given
// (null or "" gives none), and leaves the control focused with its whole
// text selected. A text of more than 29 characters is refused as an illegal
// character.
int DecimalFieldTest(platform::ui::WindowHandle dialog, std::int32_t control_id, float lower,
                     float upper, const char* field_name, float* value, std::string* text,
                     int places);

// The same for a whole number within lower and upper (kNoWholeLimit: no
// limit on that side), taking at most 19 characters. An empty field is
// refused, or read as 0 with EmptyField::kZero.
int WholeFieldTest(platform::ui::WindowHandle dialog, std::int32_t control_id, int lower, int upper,
                   const char* field_name, int* value, EmptyField empty);

}  // namespace calvex
