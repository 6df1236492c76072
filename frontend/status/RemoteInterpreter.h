#pragma once
// The front end's own commands for a remote host: the command table's rows
// that are not forwarded to an engine (which blocks exist, the program
// folders and files, which block the host talks to, running a program file
// of the PC), and the classification of the lines the host sends. The
// remote window (RemoteWindow.h) reads the lines and calls these.
//
// Whatever the host sends is outside input: a folder or program name never
// leads outside the program root (the library's name rules apply), and the
// texts sent on to an engine never carry quotes, line ends or separators
// the host smuggled in.

#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// The command that empties the remote window's message log ("Clear", and
// posted by "DISPLAY").
inline constexpr std::int32_t kRemoteClearCommand = 1909;
// The log level at start and its highest value.
inline constexpr int kRemoteLogLevelStart = 5;
inline constexpr int kRemoteLogLevelMax = 255;
// Result of a line the interpreter cannot carry out.
inline constexpr int kRemoteRefused = 20;
// A list reply stops growing this far below the reply's size.
inline constexpr int kRemoteListReserve = 15;
// The longest command word looked at.
inline constexpr std::size_t kRemoteWordChars = 20;
// The serial number file and the longest first line read from it.
inline constexpr const char* kSerialNumberFile = "c:\\Tavo.cfg";
inline constexpr std::size_t kSerialNumberLineChars = 30;
// The user name of runs the host starts.
inline constexpr const char* kRemoteUserName = "REMOTE";

// What the remote mode keeps while it runs: the window (its message log
// gets the interpreter's notes), the block the host selected last, and the
// log level.
struct RemoteSession {
  platform::ui::WindowHandle window;
  int target_block = 1;
  int log_level = kRemoteLogLevelStart;
};
RemoteSession& TheRemoteSession();
// Back to the start-up values (the status floor's reset).
void ResetRemoteSession();

// Carries out one front-end command line. reply receives the answer (empty
// for none), never more than reply_max - 1 characters. 0, or 20 when the
// line cannot be carried out.
int InterpretRemoteLine(std::string_view line, std::string& reply, int reply_max);

// What the check of a host line found: whether its (last checked) command
// passed, whether it goes to the engine, whether it is answered, and the
// class of its command (the log level compares with it).
struct RemoteLineClass {
  int syntax = 0;  // 0, 20 or 21 from the syntax check
  bool forward = false;
  bool query = false;
  int command_class = 9;
};
// Classifies a line with the number of ";" in it: without any, the whole
// line; with some, its commands one after another (at most that many),
// noting whether any is forwarded and stopping at the first forwarded
// query; when every ";"-ended command was taken the rest after the last ";"
// is checked too.
RemoteLineClass ClassifyRemoteLine(std::string_view line, int semicolons);

// The list of FOLDERS? and PROGRAMS?: the count, then each name in double
// quotes, separated by ","; names that would take the list past reply_max
// - 15 characters are left off, and the count says how many it holds.
std::string RemoteList(const std::vector<std::string>& names, int reply_max);

}  // namespace calvex
