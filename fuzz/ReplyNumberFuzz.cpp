// Feeds arbitrary bytes to the readers of engine replies: the decimal and
// whole-number readers, the lid state, the lid type and the volume. Each
// must give a value of its range; a number other than 0 may only come from
// a text of digits, blanks, one "-" and one "."; the volume in hundredths
// must agree with the decimal reading.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontend/link/ReplyParsing.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

bool OnlyNumberCharacters(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '-' && c != '.' && (c < '0' || c > '9')) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const std::string_view read = reply.substr(0, calvex::kReplyNumberChars);

  const double number = calvex::ReplyNumber(reply);
  Check(std::isfinite(number));
  if (number != 0.0) {
    Check(OnlyNumberCharacters(read));
    Check(std::abs(number - std::strtod(std::string(read).c_str(), nullptr)) <=
          std::abs(number) * 1e-12);
  }

  const int whole = calvex::ReplyWholeNumber(reply);
  if (whole != 0) {
    Check(OnlyNumberCharacters(read) && read.find('.') == std::string_view::npos);
    Check(std::strtoll(std::string(read).c_str(), nullptr, 10) == whole);
  }

  const int state = calvex::LidStateFromReply(reply);
  Check(state >= calvex::kLidNone && state <= calvex::kLidUnknown);
  Check(state == calvex::kLidUnknown || reply.size() <= 7);
  const int type = calvex::LidTypeFromReply(reply);
  Check(type >= 0 && type <= 2);
  Check(type == 0 || reply.size() == 1);

  const int volume = calvex::VolumeFromReply(reply);
  if (reply.find('.') != std::string_view::npos) {
    if (volume != 0) {
      Check(std::abs(static_cast<double>(volume) - number * 100.0) < 1.0);
    }
  } else {
    Check(volume == whole);
  }
  return 0;
}
