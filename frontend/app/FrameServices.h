#pragma once
// What the frame window opens but does not own: the main status window,
// the step editor, the command window, the per-block status window, the
// remote window and the communications test. The program's start-up fills
// the entries; a test fills what it needs, so that the frame's own part of
// a menu entry can be watched without the window behind it. An entry left
// empty does nothing beyond the frame's own part. The program's reset
// (ResetProgramState) empties the record.

#include <cstdint>

#include "platform/ui/Types.h"

namespace calvex {

struct FrameServices {
  // Main Win: runs the main status window modally over the frame and
  // returns when it has ended (its result is not used). The frame then
  // ends the program after a link time-out, keeps the frame (ServiceMenus)
  // or ends the program when no reconfiguration was requested, and reopens
  // the main status window when one was: a reconfiguration is requested by
  // setting ThePollState().ReconfigRequest (the bay configuration dialog,
  // after it has rebuilt the block table), and the frame clears it.
  std::int64_t (*RunMainStatusWindow)(platform::ui::WindowHandle frame) = nullptr;
  // File > New: the step dialog "EDITTEMP" over the emptied program window.
  void (*OpenStepEditor)(platform::ui::WindowHandle frame) = nullptr;
  // Command: the modeless command window "Command".
  void (*OpenCommandWindow)(platform::ui::WindowHandle frame) = nullptr;
  // Status > Block Status > Block n: the modeless window "StatusEngine" for
  // the block (or the focus to it when it is open).
  void (*OpenStatusEngine)(platform::ui::WindowHandle frame, int block) = nullptr;
  // Test > Remote Mode: the modal remote window "Remote", run after port 1
  // was opened; it closes port 1 itself when it ends. Without it the frame
  // closes the port again at once.
  void (*RunRemoteWindow)(platform::ui::WindowHandle frame) = nullptr;
  // Test > Test > Communications: the modal communications test dialog.
  void (*RunCommunicationsTest)(platform::ui::WindowHandle frame) = nullptr;
};

// The services the frame window uses; the program fills them in.
FrameServices& TheFrameServices();

}  // namespace calvex
