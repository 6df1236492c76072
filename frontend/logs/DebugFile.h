#pragma once
// The debug file: a trace of link-lock errors ("GetComm Error",
// "FreeComm Error"), one entry a line ended by "\r\n". The first entry of a
// run starts the file afresh.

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

}  // namespace calvex
