#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Cuts the bytes arriving on a link into lines. CR LF, a CR alone or an LF
// alone ends a line, so "UNIT1\r" followed by the link's own "\r\n" gives the
// line "UNIT1" and an empty line. A line longer than the limit is dropped
// whole, up to its end, because a cut command could do something the sender
// never asked for. NUL and other control bytes are dropped.
class LineAssembler {
 public:
  static constexpr std::size_t kMaxLineBytes = 255;

  using LineHandler = std::function<void(std::string_view line)>;

  explicit LineAssembler(LineHandler handler) : handler_(std::move(handler)) {}

  // Feeds received bytes; calls the handler once for every complete
  // non-empty line.
  void Feed(std::string_view bytes);

  // Forgets a half-received line (the far side went away).
  void Reset();

  // Lines dropped for their length since the start.
  std::size_t DroppedLines() const { return dropped_lines_; }

 private:
  void EndLine();

  LineHandler handler_;
  std::string line_;
  bool overflow_ = false;
  bool last_was_cr_ = false;
  std::size_t dropped_lines_ = 0;
};
