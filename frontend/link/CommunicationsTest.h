#pragma once
// The communications test "COMMUNICATIONS": opens and closes the links of
// a send port and a receive port (COM1 to COM4), sends a raw string on the
// one and reads a received string from the other.

#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// What the dialog keeps for the rest of the run: the last string sent and
// its check boxes.
struct CommunicationsTestRun {
  std::string text;
  bool cr = false;
  bool lf = false;
  bool checksum = false;
  bool auto_get = false;
};
CommunicationsTestRun& TheCommunicationsTestRun();
// Back to the start-up values (the link floor's reset).
void ResetCommunicationsTestRun();

// What "CkSum" adds to a string: the sum of its bytes, modulo 256, as two
// upper-case hexadecimal digits.
std::string StringChecksum(std::string_view text);

// What a received string is shown as when nothing came.
inline constexpr const char* kNothingReceived = "comm error";

// Runs the dialog modally over owner; returns when it is closed. The links
// it opened stay as they are: they are the engines' links too.
void RunCommunicationsTest(platform::ui::WindowHandle owner);

}  // namespace calvex
