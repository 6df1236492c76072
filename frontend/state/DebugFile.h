#pragma once
// The debug file: a trace of link-lock errors ("GetComm Error",
// "FreeComm Error") and of status replies the poll could not use ("Parsing
// Error: PtD" with the block and the reply), one entry a line ended by
// "\r\n". The first entry of a run starts the file afresh.

#include <string>
#include <string_view>

namespace calvex {

inline constexpr const char* kDefaultDebugFile = "C:\\DATFILES\\Debug.dbg";

// The file's drive path; kDefaultDebugFile unless changed.
const std::string& DebugFilePath();
void SetDebugFilePath(std::string_view drive_path);

// Appends text and "\r\n". The first entry of a run deletes what earlier
// runs left. 0, or 9999 when the file cannot be written.
int WriteDebugEntry(std::string_view text);

// Deletes the file ("Reset Counters"). 0, or 9999 when it is there and
// cannot be deleted.
int DeleteDebugFile();

// Makes the next entry the first of a run again (start-up and tests).
void RestartDebugFile();

// The communications debug file, which the link's tracing writes; the
// front end only deletes it ("Reset Counters").
inline constexpr const char* kDefaultCommDebugFile = "C:\\DATFILES\\CommDeb.dbg";
const std::string& CommDebugFilePath();
void SetCommDebugFilePath(std::string_view drive_path);
// 0, or 9999 when it is there and cannot be deleted.
int DeleteCommDebugFile();

}  // namespace calvex
