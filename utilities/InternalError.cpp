/*
 * Set and Chain build a record's text, from the origin, code, file and line or from another
 * record's text plus this layer's position, and both pass it to Store, which keeps at most 1023
 * characters and terminates them.
 */
#include "utilities/InternalError.h"

#include <algorithm>
#include <cstring>
#include <string>

std::uint32_t InternalError::Set(std::uint32_t code, const char* file_name, int line,
                                 Origin origin) {
  code_ = code;
  // The code is shown as the signed number the system always printed.
  std::string text = origin == Origin::kExternal ? "External Error:" : "Error Code:";
  // For example, code 0xFFFFFFFF prints as -1, and a null file name prints as nothing before the
  // space.
  text += std::to_string(static_cast<std::int32_t>(code)) + ":" +
          (file_name != nullptr ? file_name : "") + " " + std::to_string(line);
  return Store(text);
}

std::uint32_t InternalError::Chain(const InternalError& other, const char* file_name, int line) {
  // other may be this record: the new text is built before it is stored.
  const std::string text = std::string(other.Text()) + "\n" +
                           (file_name != nullptr ? file_name : "") + " " + std::to_string(line);
  code_ = other.code_;
  Store(text);
  return code_;
}

std::uint32_t InternalError::Store(std::string_view text) {
  // A 2000-character text keeps 1023 characters; the return is the length kept, not text.size().
  const std::size_t length = std::min(text.size(), kTextCapacity - 1);
  std::memcpy(text_.data(), text.data(), length);
  text_[length] = '\0';
  return static_cast<std::uint32_t>(length);
}

void InternalError::Clear() {
  code_ = 0;
  text_[0] = '\0';
}
const char* InternalError::FileNameOf(const char* path) {
  if (path == nullptr) {
    return "";
  }
  const char* name = path;
  // The last separator of either kind wins; a trailing one leaves the empty name at the
  // terminator.
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') {
      name = p + 1;
    }
  }
  return name;
}
