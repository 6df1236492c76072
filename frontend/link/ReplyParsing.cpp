/*
 * Turns reply texts from the link into numbers and lid codes. ScanNumber reads at most
 * kReplyNumberChars characters: optional spaces, an optional minus, digits, an optional point with
 * at most two digits, and trailing spaces. It keeps the digits as views into the reply, and the
 * public readers build a double, an int or a volume in hundredths from them. A reply that breaks
 * the pattern, or the int range where one applies, reads as zero; the lid readers match whole
 * replies exactly.
 */
#include "frontend/link/ReplyParsing.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace calvex {

namespace {

// A number as the reply wrote it.
struct ReplyDigits {
  bool valid = false;
  bool negative = false;
  bool has_point = false;
  std::string_view whole;     // digits before the "."
  std::string_view fraction;  // digits after it, at most two
};

ReplyDigits ScanNumber(std::string_view reply) {
  ReplyDigits number;
  // Characters past kReplyNumberChars are ignored, so a longer reply is judged on its start alone.
  const std::string_view text = reply.substr(0, kReplyNumberChars);
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') {
    ++pos;
  }
  if (pos < text.size() && text[pos] == '-') {
    number.negative = true;
    ++pos;
  }
  const std::size_t whole_start = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    ++pos;
  }
  number.whole = text.substr(whole_start, pos - whole_start);
  if (pos < text.size() && text[pos] == '.') {
    number.has_point = true;
    ++pos;
    const std::size_t fraction_start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      ++pos;
    }
    number.fraction = text.substr(fraction_start, pos - fraction_start);
  }
  while (pos < text.size() && text[pos] == ' ') {
    ++pos;
  }
  // Valid only when nothing else follows, at least one digit was seen and the fraction has at most
  // two digits. " -12.5 " and "5." are valid; "." and "1.234" are not.
  number.valid = pos == text.size() && (!number.whole.empty() || !number.fraction.empty()) &&
                 number.fraction.size() <= 2;
  return number;
}

// The value of a run of digits, or nothing above limit.
bool DigitsValue(std::string_view digits, std::uint64_t limit, std::uint64_t& value) {
  // Stops as soon as the value passes limit; with limits near 2^31 the product never overflows 64
  // bits.
  value = 0;
  for (const char c : digits) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > limit) {
      return false;
    }
  }
  return true;
}

constexpr std::uint64_t kIntMagnitude =
    static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

// A signed magnitude as an int, allowing the one more negative value.
bool ToInt(bool negative, std::uint64_t magnitude, int& value) {
  // A negative may reach 2147483648 so that -2147483648 fits, while a positive stops at
  // 2147483647.
  if (magnitude > kIntMagnitude + (negative ? 1 : 0)) {
    return false;
  }
  const std::int64_t signed_value =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  value = static_cast<int>(signed_value);
  return true;
}

}  // namespace

double ReplyNumber(std::string_view reply) {
  const ReplyDigits number = ScanNumber(reply);
  if (!number.valid) {
    return 0.0;
  }
  // The digits as written, read without regard to the process's locale.
  std::string text = number.negative ? "-" : "";
  // A missing whole part is written as 0, so ".5" reads as 0.5.
  text.append(number.whole.empty() ? std::string_view("0") : number.whole);
  if (!number.fraction.empty()) {
    text += '.';
    text.append(number.fraction);
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return 0.0;
  }
  return value;
}

int ReplyWholeNumber(std::string_view reply) {
  const ReplyDigits number = ScanNumber(reply);
  std::uint64_t magnitude = 0;
  int value = 0;
  // Any point, even in "5.0", yields 0; the limit one above int max lets the most negative value
  // through to ToInt.
  if (!number.valid || number.has_point ||
      !DigitsValue(number.whole, kIntMagnitude + 1, magnitude) ||
      !ToInt(number.negative, magnitude, value)) {
    return 0;
  }
  return value;
}

int LidStateFromReply(std::string_view reply) {
  constexpr std::string_view kStates[] = {"NONE", "MANUAL", "CLOSED", "OPEN", "OPENING", "CLOSING"};
  // The reply must match exactly and with the same case, and the state is its index in kStates,
  // CLOSED giving 2; anything else, padded spaces included, gives kLidUnknown.
  for (int i = 0; i < kLidUnknown; ++i) {
    if (reply == kStates[i]) {
      return i;
    }
  }
  return kLidUnknown;
}

int LidTypeFromReply(std::string_view reply) {
  // Only exact "1" and "2" are lid types; any other reply gives 0.
  if (reply == "1") {
    return 1;
  }
  if (reply == "2") {
    return 2;
  }
  return 0;
}

int VolumeFromReply(std::string_view reply) {
  // A reply without a point is read by ReplyWholeNumber as it stands.
  if (reply.find('.') == std::string_view::npos) {
    return ReplyWholeNumber(reply);
  }
  const ReplyDigits number = ScanNumber(reply);
  if (!number.valid) {
    return 0;
  }
  // Hundredths straight from the digits, so that "5.29" gives 529 and not
  // the 528 a binary fraction times 100 would truncate to.
  std::uint64_t whole = 0;
  std::uint64_t fraction = 0;
  // The whole part is limited to int max and the fraction to 99; a one-digit fraction counts
  // tenths, so "5.3" gives 500 + 30 = 530.
  if (!DigitsValue(number.whole, kIntMagnitude, whole) ||
      !DigitsValue(number.fraction, 99, fraction)) {
    return 0;
  }
  if (number.fraction.size() == 1) {
    fraction *= 10;
  }
  int value = 0;
  // The sum can still pass the int range; a whole part of 30000000 gives 3000000000, and such a
  // reply reads as 0. "-0.5" gives -50.
  if (!ToInt(number.negative, whole * 100 + fraction, value)) {
    return 0;
  }
  return value;
}

}  // namespace calvex
