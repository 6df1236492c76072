// Feeds random text to the number character test and the decimal and
// whole readers. The text sits in a buffer of exactly its size with no
// terminator, so a reader that looks past its end is caught by ASan. Every
// code must be one the reader may give, and every accepted value must be
// the one the C library reads from the same text.
//
// A text longer than 100 characters is never accepted: a reader takes a
// text whole or not at all.
//
// Input: byte 0 gives the decimal places (-1 to 5) and, in bit 7, whether
// the whole reader reads signed; the rest is the text.

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/shell/NumericFields.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

bool OnlyNumberCharacters(std::string_view text) {
  return text.find_first_not_of(" -.0123456789") == std::string_view::npos;
}

std::size_t FirstNonBlank(std::string_view text) {
  const std::size_t at = text.find_first_not_of(' ');
  return at == std::string_view::npos ? text.size() : at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  const int places = static_cast<int>(data[0] % 7u) - 1;
  const bool is_signed = (data[0] & 0x80u) == 0;
  const std::size_t length = size - 1;
  const auto bytes = std::make_unique<char[]>(length == 0 ? 1 : length);
  std::memcpy(bytes.get(), data + 1, length);
  const std::string_view text(bytes.get(), length);
  const std::string_view cut = text.substr(0, 100);
  // A terminated copy of what the readers look at, for the C library.
  const std::string terminated(cut);

  const bool shape = calvex::IsNumberText(text);
  Check(!shape || OnlyNumberCharacters(text));

  float decimal = -1.0f;
  const int decimal_code = calvex::ReadDecimal(text, places, &decimal);
  switch (decimal_code) {
    case calvex::kEditAccepted: {
      Check(text.size() <= 100);
      Check(places >= 0 && places <= calvex::kMaxDecimalPlaces);
      Check(calvex::IsNumberText(cut));
      Check(std::isfinite(decimal));
      const std::size_t start = FirstNonBlank(cut);
      Check(!(decimal == 0.0f && cut[start] == '-'));
      const double expected = std::strtod(terminated.c_str(), nullptr);
      Check(std::fabs(static_cast<double>(decimal) - expected) <=
            1e-6 * std::fabs(expected) + 1e-30);
      break;
    }
    case calvex::kEditIllegalCharacter:
    case calvex::kEditTooManyPlaces:
      Check(places >= 0 && places <= calvex::kMaxDecimalPlaces);
      break;
    case calvex::kEditGeneralError:
      Check(places < 0 || places > calvex::kMaxDecimalPlaces);
      break;
    default:
      Check(false);
  }

  std::int64_t whole = -1;
  const int whole_code = calvex::ReadWhole(
      text, is_signed ? calvex::Signedness::kSigned : calvex::Signedness::kUnsigned, &whole);
  switch (whole_code) {
    case calvex::kEditAccepted: {
      Check(text.size() <= 100);
      Check(calvex::IsNumberText(cut) && cut.find('.') == std::string_view::npos);
      errno = 0;
      const long long expected = std::strtoll(terminated.c_str(), nullptr, 10);
      Check(errno == 0 && expected == whole);
      if (is_signed) {
        Check(whole >= INT32_MIN && whole <= INT32_MAX);
      } else {
        Check(whole >= 0 && whole <= UINT32_MAX);
      }
      break;
    }
    case calvex::kEditEmpty:
      Check(text.empty());
      break;
    case calvex::kEditDecimalPoint:
      Check(text.size() <= 100);
      Check(calvex::IsNumberText(cut) && cut.find('.') != std::string_view::npos);
      break;
    case calvex::kEditIllegalCharacter:
      Check(!text.empty());
      break;
    default:
      Check(false);
  }
  return 0;
}
