#pragma once
// The message table: one text per condition code, read once at start-up
// from "ErrLog.txt" in the data folder and shared by the error log and the
// alert log (both show the same texts). Line n of the file that holds any
// text is the text of code n, counting from 0.
//
// Reading rules: a file of 32000 bytes or more is not read at all; the
// text is cut at line feeds and the carriage return of a CR LF line end
// is dropped (a file with bare line feeds keeps every character of its
// texts); a line is cut to 100
// characters; lines left empty are skipped and take no code; whatever
// follows the last line feed is ignored.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace calvex {

inline constexpr const char* kMessageTableFile = "ErrLog.txt";
// A file this large or larger is not read.
inline constexpr std::size_t kMessageTableLimitBytes = 32000;
// Longest line kept.
inline constexpr std::size_t kMessageLineChars = 100;
// A text this long or longer is not shown; a note with its length is.
inline constexpr std::size_t kMessageTextLimit = 50;

// The texts of a table file's bytes, code 0 first.
std::vector<std::string> ReadMessageTable(std::string_view bytes);

// Reads "ErrLog.txt" of the data folder (a drive path; the folder chosen at
// start-up when empty) into the shared table. A missing, unreadable or too
// large file leaves the table empty. Returns the number of texts.
std::size_t LoadMessageTable(std::string_view data_folder = {});

// The shared table as it is now; replaced whole (start-up and tests).
const std::vector<std::string>& MessageTable();
void SetMessageTable(std::vector<std::string> texts);

// The text to show for a code: its table text, "Unknown Error Code %d" for
// a code without one, or "Error String too long. Max of 50 chars %d" with
// the text's length for a text of 50 characters or more.
std::string MessageText(long long code);

}  // namespace calvex
