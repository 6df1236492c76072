#pragma once
// The three log windows: the error log "ERROR_LOG32", the alert log
// "ERROR_ALLERT32" and the cycler log "CYCLER_LOG32". They are modeless
// dialogs, created hidden on the first poll tick and kept for the whole
// run; the "View" commands show them and their "Exit" hides them. Events
// reach them only as block event messages (1537: block number, event
// code), which they write into their logs (LogLines.h) and show.
//
// In each window "UP" and "Dn" move the selection; in the error and the
// alert log a double click on a line opens the description of its code.
// The error and the cycler log have "Clear"; the alert log empties itself
// whenever it is closed.

#include <cstdint>

#include "frontend/logs/EventLog.h"
#include "platform/ui/Types.h"

namespace calvex {

// The command that closes the alert log when the link is lost; it empties
// the log as "Exit" does.
inline constexpr std::int32_t kCloseAlertLogCommand = 1876;

// Reads the message table and creates the three windows hidden, owned by
// the main window, each recorded as its modeless window. Windows that
// exist already are kept. This is the poll's log window creator.
void CreateLogWindows();
// Destroys the three windows (at exit, and in tests).
void DestroyLogWindows();

// The window of a log, or an empty handle while it is not created.
platform::ui::WindowHandle LogWindow(LogKind kind);

// Shows the window of a log, brings it to the top and gives it the focus;
// false when it does not exist.
bool ShowLogWindow(LogKind kind);
// What "Exit" does: the alert log is emptied first; the window is hidden.
void CloseLogWindow(LogKind kind);

// What "Clear" does to the error or the cycler log: empties it and, when
// SaveLogs is on, stores the empty log at once (its file goes).
void ClearLog(LogKind kind);
// The service command "Clear Logs": clears the error and the cycler log
// and sets the run serial number back to 0.
void ClearLogs();

// Loads the error and the cycler log from their files when SaveLogs is on,
// and shows what was loaded (when the main status window opens). Lines
// logged before stay on top and are stored then.
//
// Each block event's lines are stored in the log's file as they are made
// (StoreLogOfEvent, LogFile.h).
void LoadLogsAtOpen();

// Shows the log's lines in its window again (after the log was changed
// other than through the window).
void RefreshLogWindow(LogKind kind);

}  // namespace calvex
