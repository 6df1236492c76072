/*
 * Maps a character to the key code of the key that types it.
 */
#include "platform/ui/Messages.h"

#include <string_view>

namespace platform::ui::key {

std::uint32_t ForCharacter(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<std::uint32_t>(c);
  }
  if (c >= 'A' && c <= 'Z') {
    return static_cast<std::uint32_t>(c);
  }
  if (c >= 'a' && c <= 'z') {
    // Lower case folds onto the upper-case key: 'q' and 'Q' both give the code of 'Q'.
    return static_cast<std::uint32_t>(c - 'a' + 'A');
  }
  switch (c) {
    case ' ':
      return kSpace;
    case '\r':
    case '\n':
      return kEnter;
    case '\b':
      return kBackspace;
    case '\t':
      return kTab;
    default:
      break;
  }
  // Punctuation keys carry their own character as code.
  constexpr std::string_view kPunctuation = ".,-\\'/;=[]`*+:\"?!@#$%^&()_<>{}|~";
  if (kPunctuation.find(c) != std::string_view::npos) {
    return static_cast<std::uint8_t>(c);
  }
  // Anything else, such as another control character or a byte above 127, gets 0.
  return 0;
}

}  // namespace platform::ui::key
