/*
 * Splits received bytes into lines across any number of Feed calls, keeping the partial line, the
 * overflow flag and the CR state between calls. EndLine hands each finished line to the handler or
 * counts it as dropped.
 */
#include "simulator/LineAssembler.h"

void LineAssembler::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (c == '\n') {
      // The LF of a CR LF pair ends nothing more: the CR already ended the line.
      if (!last_was_cr_) {
        EndLine();
      }
      last_was_cr_ = false;
      continue;
    }
    last_was_cr_ = (c == '\r');
    if (c == '\r') {
      EndLine();
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    // Dropped control bytes never count toward the length limit.
    if (byte < 0x20 && c != '\t') {
      continue;
    }
    if (line_.size() >= kMaxLineBytes) {
      overflow_ = true;
      continue;
    }
    line_.push_back(c);
  }
}

void LineAssembler::Reset() {
  line_.clear();
  overflow_ = false;
  last_was_cr_ = false;
}

void LineAssembler::EndLine() {
  if (overflow_) {
    ++dropped_lines_;
  } else if (!line_.empty()) {
    handler_(line_);
  }
  line_.clear();
  overflow_ = false;
}
