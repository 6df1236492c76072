#pragma once
// The command window "COMMAND": service staff type or pick a command,
// choose the unit or block it goes to, send it and read the reply. It is
// modeless, one at a time, and keeps the commands that worked in its
// history file (CommandHistory.h). While it is open the link's request
// record is marked Probing, so that its failed reads never raise the
// link-abort flag.

#include <string>

#include "platform/ui/Types.h"

namespace calvex {

// The caption: "Command", blanks, then the port of the addressed block.
std::string CommandWindowCaption(int port);

// The characters the on-screen keypad does not offer for a command.
inline constexpr const char* kCommandKeypadExcluded = "~!@#$%^&()_+:\\";
// The longest reply read for a command.
inline constexpr int kCommandReplyMax = 2000;

// What the window keeps for the whole run: the last command sent (shown
// when it opens), the unit or block it sends to, whether that is a unit
// number ("Use Unit #'s"), and whether commands without a reply are sent
// without reading one ("Auto Get String"). The status poll's stop switch
// ("Kill Status") is the poll state's KillStatus.
struct CommandWindowRun {
  std::string last_command = "BLOCKTEMP?";
  int target = 1;
  bool unit_mode = false;
  bool auto_get = false;
};
CommandWindowRun& TheCommandWindowRun();
// Back to the start-up values (the link floor's reset).
void ResetCommandWindowRun();

// Opens the window over owner (the main window when empty) and records it
// as the modeless command window; when it is open already, brings it to
// the top. Returns its handle, or an empty one when it cannot be made.
platform::ui::WindowHandle OpenCommandWindow(platform::ui::WindowHandle owner = {});
// For the services records, which take no result.
void ShowCommandWindow(platform::ui::WindowHandle owner);

}  // namespace calvex
