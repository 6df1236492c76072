#pragma once
// The configuration file "calvex.ini": reading it into the settings at
// start-up, and writing single lines back when a dialog changes a setting
// that is kept in the file.
//
// The format: one setting a line, lines ended by a line feed (carriage
// returns are ignored, a last line without a line feed is not read), at most
// 118 characters a line. A line is a word and up to three whole numbers
// separated by blanks; a word that is no key makes the line a comment. Keys
// are case-sensitive; when a key comes again the later line wins. A text
// setting is the rest of the line after the blank that ends the word.

#include <cstddef>
#include <string>
#include <string_view>

#include "frontend/shell/Settings.h"

namespace calvex {

// The configuration file's name, in the current directory at start-up.
inline constexpr char ConfigFile[] = "calvex.ini";
// The longest line read; a longer one stops the reading.
inline constexpr std::size_t kConfigLineLimit = 118;
// A file this long or longer counts as missing.
inline constexpr std::size_t kConfigFileLimit = 32000;
// The longest old line a write-back replaces.
inline constexpr std::size_t kConfigOldLineLimit = 101;

enum class ConfigParse {
  kComplete,     // every line ended by a line feed was read
  kLineTooLong,  // a line reached 119 characters; the lines before it were read
};

// Reads a configuration text into settings, on top of the values they hold.
// A numeric line that lacks one of its key's numbers, has a number that is
// not a whole number, or names a bay or block outside 1 to 8 (a port outside
// 1 to 4 for HostPort, a block outside 1 to 8 for SetUnitNum, a negative
// flash delay) is ignored, keeping the earlier value. While CommDevice ends
// up non-zero the host port is 1, wherever the lines stand. Shows nothing.
ConfigParse ParseConfigText(std::string_view text, Settings& settings);

// Start-up: reads ConfigFile from the current directory into TheSettings()
// and keeps its path as the one that write-backs use (ConfigFilePath(),
// Folders.h; ChooseFolders may switch it afterwards). When the file cannot
// be read or is kConfigFileLimit bytes or longer: ".ini file not found" and
// 9999, the settings untouched; when the drive's folder itself is missing,
// a message naming that folder comes first. A too long line shows ".ini file param too
// long"; the settings read so far stay and the result is 0.
int LoadConfigFile();

// Replaces, in the file at the drive path, the line that holds the first
// occurrence of key (a plain case-sensitive search over the whole file) by
// new_line: the old line runs from the occurrence to the next line end, at
// most kConfigOldLineLimit characters. A missing key leaves the file as it
// was: lines are never added. The new text is written beside the old file
// and renamed over it, so a failed write leaves the old file whole.
// Returns 0 on success; 9999 when the file cannot be read ("File not found:
// %s"), the key is empty or not there, memory runs out (memory error 7), or
// the write fails ("Unable to Write %s File.").
int SetUpConfigLine(const std::string& path, const std::string& key, const std::string& new_line);

}  // namespace calvex
