#pragma once
// The three event logs the user reads: the error log, the alert log and the
// cycler log. Each is a list of at most 60 lines, the newest at the top,
// each line at most 49 characters with a one-byte code (the condition code
// whose description the line opens). The logs live for the whole run and
// are kept on the GUI thread; their windows show them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace calvex {

inline constexpr std::size_t kLogLinesMax = 60;
inline constexpr std::size_t kLogLineChars = 49;

enum class LogKind : std::uint8_t { kError, kAlert, kCycler };
inline constexpr int kLogKinds = 3;

struct LogLine {
  std::string text;
  std::uint8_t code = 0;
  bool operator==(const LogLine&) const = default;
};

class EventLog {
 public:
  // Puts a line at the top, cut to 49 characters; beyond 60 lines the
  // bottom one drops out. Marks the log changed.
  void Add(std::string_view text, std::uint8_t code);
  // Gives line index (0 is the top) another code; false when there is no
  // such line.
  bool SetCode(std::size_t index, std::uint8_t code);
  // Empties the log and marks it changed.
  void Clear();
  // Puts lines (top first) in place of what the log holds, as read from its
  // file: cut to 60 lines of 49 characters; the log is then not changed.
  void Replace(std::vector<LogLine> lines);
  // Puts lines read from its file (top first) under the lines logged so far,
  // which are newer, cut to 60 lines of 49 characters. The log stays changed
  // when it had lines of its own, since its file does not hold them yet.
  void PutUnder(std::vector<LogLine> lines);

  const std::vector<LogLine>& Lines() const { return lines_; }
  std::size_t Size() const { return lines_.size(); }
  bool Empty() const { return lines_.empty(); }

  // Changed since it was last stored (or loaded).
  bool Changed() const { return changed_; }
  void MarkStored() { changed_ = false; }

  // Whether the log may be stored over its file: it has been read from it
  // (or there was none, or none that could be read as a log), or stored
  // there, in this run. Until then the file holds history that the log
  // does not.
  bool InStepWithFile() const { return in_step_with_file_; }
  void MarkInStepWithFile() { in_step_with_file_ = true; }

  // The code of the last event logged (0 before any); the error log uses
  // it to give a time stamp the code of the entry that follows it.
  std::int64_t LastEvent() const { return last_event_; }
  void SetLastEvent(std::int64_t code) { last_event_ = code; }

 private:
  std::vector<LogLine> lines_;
  bool changed_ = false;
  bool in_step_with_file_ = false;
  std::int64_t last_event_ = 0;
};

// The process's log of a kind.
EventLog& TheLog(LogKind kind);

// Empties the three logs and clears their marks, none in step with its
// file (start-up and tests).
void ResetLogs();

}  // namespace calvex
