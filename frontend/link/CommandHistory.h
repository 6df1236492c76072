#pragma once
// The command window's history: the commands that worked, newest first,
// kept in "CmdWin.txt" in the data folder (one a line, each ended by
// "\r\n") so that the list survives a restart.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace calvex {

inline constexpr std::size_t kHistoryEntriesMax = 25;
// The list shows at least this many lines, blank ones below the entries.
inline constexpr std::size_t kHistoryLinesShown = 10;
// The longest command the window sends.
inline constexpr std::size_t kCommandTextMax = 127;
inline constexpr const char* kHistoryFileName = "CmdWin.txt";
// What an empty history is saved as, and what Clear leaves.
inline constexpr const char* kDefaultCommand = "BLOCKTEMP?";

// The entries of a history file's text, newest first: lines split at line
// feeds, a carriage return before the feed removed. Blank lines are
// skipped, and so are lines the window could not have sent (longer than
// 127 characters, or holding control characters); of equal lines the first
// stays; at most 25 are kept.
std::vector<std::string> ParseCommandHistory(std::string_view text);

// Puts a command at the top of the history, unless it is blank or already
// there; the oldest entries beyond 25 go. True when it was added.
bool AddToCommandHistory(std::vector<std::string>& history, std::string_view command);

// The file's text: each entry and "\r\n"; "BLOCKTEMP?\r\n" for an empty
// history.
std::string CommandHistoryText(const std::vector<std::string>& history);

// The history from the data folder's file; empty when it is missing or
// cannot be read.
std::vector<std::string> LoadCommandHistory();
// Writes the history to the data folder's file. The new text takes the old
// file's place only once it is wholly on the disk, so a crash leaves one or
// the other. 0, or 9999 when it could not be written.
int SaveCommandHistory(const std::vector<std::string>& history);

}  // namespace calvex
