#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The error record that every object of the communications library and the
// utilities owns: a code (0 = no error) and a text of at most 1023 characters.
// A failure passed up through several layers keeps the first layer's line
// and gains one line per layer naming the file and the line that passed it.
class InternalError {
 public:
  static constexpr std::size_t kTextCapacity = 1024;  // 1023 characters and the terminator

  enum class Origin { kInternal, kExternal };

  InternalError() = default;

  // Records code with the source position. External marks a code that came
  // from the operating system. Returns the length of the new text.
  std::uint32_t Set(std::uint32_t code, const char* file_name, int line,
                    Origin origin = Origin::kInternal);

  // Takes over other's code and puts this layer's position under its text.
  // Returns the code.
  std::uint32_t Chain(const InternalError& other, const char* file_name, int line);

  void Clear();

  std::uint32_t Code() const { return code_; }
  const char* Text() const { return text_.data(); }

  // The part of a source path after its last "\" or "/".
  static const char* FileNameOf(const char* path);

 private:
  // Keeps at most 1023 characters of text; returns the length kept.
  std::uint32_t Store(std::string_view text);

  std::uint32_t code_ = 0;
  std::array<char, kTextCapacity> text_{};
};

// Records code in the error record err at the current source position.
#define CALVEX_SET_ERROR(err, code) \
  (err).Set((code), InternalError::FileNameOf(__FILE__), __LINE__, InternalError::Origin::kInternal)
// Records an operating-system error code (errno) at the current source position.
#define CALVEX_SET_EXTERNAL_ERROR(err, code) \
  (err).Set((code), InternalError::FileNameOf(__FILE__), __LINE__, InternalError::Origin::kExternal)
// Passes the failure recorded in from up into err, adding this position.
#define CALVEX_CHAIN_ERROR(err, from) \
  (err).Chain((from), InternalError::FileNameOf(__FILE__), __LINE__)
