#pragma once
// The remote window "REMOTE" ("Remote Mode"): while it is open a host
// computer on port 1 drives the instrument. Every 150 ms it reads one line
// from the host, passes engine commands to the addressed engine, answers
// the front end's own commands (RemoteInterpreter.h), sends the replies
// back to the host and keeps a numbered log of the exchanges. Normal
// status polling and the removal of blocks after failed reads are
// suspended while it is open.
//
// Port 1 is the host's line, read and written directly (the CALVEX_COM1
// device); the engines must be on another line (HostPort 2 or more, their
// own ports, or USB).

#include <cstdint>
#include <string>

#include "platform/ui/Types.h"

namespace calvex {

// The host's port and the window's timer.
inline constexpr int kRemoteHostPort = 1;
inline constexpr std::uint64_t kRemoteTimer = 7;
inline constexpr std::uint32_t kRemotePeriodMs = 150;
// The longest line read from the host (the line and its end), the longest
// engine reply passed on and the longest reply of the front end itself.
inline constexpr int kRemoteLineMax = 200;
inline constexpr int kRemoteEngineReplyMax = 1499;
inline constexpr int kRemoteReplyMax = 1500;
// The message log holds at most this many lines.
inline constexpr int kRemoteLogLines = 100;

inline constexpr const char* kRemoteExitQuestion =
    "Exiting the remote window will cancel all active programs. Do you wish to Exit?";

// Runs the remote window modally over owner; port 1 has been opened. When
// it ends the host's line is given up, polling is back on and the view is
// the main one again.
void RunRemoteWindow(platform::ui::WindowHandle owner);

// Utilities > Control > Remote, StartInRemote and the restart into the
// remote view: opens port 1 ("Open Comm Port 2 Failed" when it cannot be
// opened) and runs the remote window.
void EnterRemoteMode(platform::ui::WindowHandle owner);

// Adds a line at the top of the open remote window's log (nothing when it
// is not open).
void AddRemoteLogLine(const std::string& text);

}  // namespace calvex
