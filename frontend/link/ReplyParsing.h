#pragma once
// Reading the engines' one-line replies: numbers, the lid state and type,
// the reaction volume. Pure functions of the reply text.

#include <cstddef>
#include <string_view>

namespace calvex {

// Replies longer than this are read from their first this many characters.
inline constexpr std::size_t kReplyNumberChars = 100;

// A decimal number: optional leading and trailing blanks, an optional
// leading "-", digits with at most one "." and at most two digits after it.
// Anything else, a leading "+" included, reads as 0.
double ReplyNumber(std::string_view reply);

// A whole number: optional blanks around, an optional leading "-", digits.
// Anything else, and a number outside the 32-bit range, reads as 0.
int ReplyWholeNumber(std::string_view reply);

// Lid states of the lid state query.
inline constexpr int kLidNone = 0;
inline constexpr int kLidManual = 1;
inline constexpr int kLidClosed = 2;
inline constexpr int kLidOpen = 3;
inline constexpr int kLidOpening = 4;
inline constexpr int kLidClosing = 5;
inline constexpr int kLidUnknown = 6;

// "NONE" 0, "MANUAL" 1, "CLOSED" 2, "OPEN" 3, "OPENING" 4, "CLOSING" 5,
// anything else 6.
int LidStateFromReply(std::string_view reply);

// "0" 0, "1" 1, "2" 2, anything else 0.
int LidTypeFromReply(std::string_view reply);

// With a ".": the decimal value times 100, truncated (grams in hundredths);
// without: the whole number (microlitres). Unreadable or out of range: 0.
int VolumeFromReply(std::string_view reply);

}  // namespace calvex
