/*
 * Keeps each log's lines in a vector with the newest at index 0. The three process-wide logs sit
 * in a function-local static array that TheLog indexes by kind. Replace goes through PutUnder, so
 * lines from a file are cut the same way whichever path loads them.
 */
#include "frontend/logs/EventLog.h"

#include <algorithm>
#include <array>

namespace calvex {

namespace {

std::string_view Cut(std::string_view text) {
  return text.substr(0, kLogLineChars);
}

std::array<EventLog, kLogKinds>& Logs() {
  static std::array<EventLog, kLogKinds> logs;
  return logs;
}

}  // namespace

void EventLog::Add(std::string_view text, std::uint8_t code) {
  // Newest on top: added at the end and turned to the front.
  if (lines_.size() >= kLogLinesMax) {
    // At 60 lines the bottom line is dropped before the push, so the log never passes 60.
    lines_.resize(kLogLinesMax - 1);
  }
  lines_.push_back(LogLine{std::string(Cut(text)), code});
  // Rotating right by one moves the pushed last element to the front: [a,b,c,new] becomes
  // [new,a,b,c].
  std::rotate(lines_.rbegin(), lines_.rbegin() + 1, lines_.rend());
  changed_ = true;
}

bool EventLog::SetCode(std::size_t index, std::uint8_t code) {
  if (index >= lines_.size()) {
    return false;
  }
  lines_[index].code = code;
  return true;
}

void EventLog::Clear() {
  lines_.clear();
  last_event_ = 0;
  changed_ = true;
}

void EventLog::Replace(std::vector<LogLine> lines) {
  lines_.clear();
  PutUnder(std::move(lines));
}

void EventLog::PutUnder(std::vector<LogLine> lines) {
  const bool own_lines = !lines_.empty();
  for (LogLine& line : lines) {
    if (lines_.size() >= kLogLinesMax) {
      break;
    }
    line.text.resize(std::min(line.text.size(), kLogLineChars));
    lines_.push_back(std::move(line));
  }
  if (!own_lines) {
    last_event_ = 0;
  }
  // Only lines of its own, which the file lacks, leave the log changed; after Replace it is
  // unchanged.
  changed_ = own_lines;
}

EventLog& TheLog(LogKind kind) {
  // The modulo keeps a cast value outside the enum inside the three-entry array.
  return Logs()[static_cast<std::size_t>(kind) % kLogKinds];
}

void ResetLogs() {
  for (EventLog& log : Logs()) {
    log = EventLog{};
  }
}

}  // namespace calvex
