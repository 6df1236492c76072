#pragma once
// The reconfiguration file "RECONFIG.TXT" in the data folder: the word
// "RECONFIG" is added to it (no line end) each time the poll takes a block
// out after two failed reads in a row. Only the last 1000 entries are kept,
// so that a link that keeps failing over months cannot fill the disk.

#include <cstddef>
#include <string>
#include <string_view>

namespace calvex {

inline constexpr const char* kReconfigFileName = "RECONFIG.TXT";
inline constexpr std::string_view kReconfigEntry = "RECONFIG";
inline constexpr std::size_t kReconfigEntriesKept = 1000;

// The file's text once an entry has been added to text: the entry at the
// end, and whatever comes before the oldest of the last 1000 entries gone.
std::string WithReconfigEntry(std::string_view text);

// Adds an entry to the file at drive_path, which is made when missing. The
// new text is written beside the file and renamed over it, so that a crash
// leaves the old file or the new one. 0, or 9999 when the file cannot be
// read (it is then left alone) or written.
int AppendReconfigEntry(std::string_view drive_path);

}  // namespace calvex
