#pragma once
// What the main status window opens but does not own: the program
// editors, the graph window, the remote window, the command window, the
// About box, the service password and date/time dialogs and the graph
// sample. The program's start-up fills the entries
// (a test fills what it needs); an entry left empty does nothing. The status
// floor's reset empties the record.

#include "frontend/library/FileDialogs.h"
#include "platform/ui/Types.h"

namespace calvex {

enum class EditorMode { kAdvanced, kBasic };

struct MainStatusServices {
  // Opens the program in the advanced or the graphical editor; an empty
  // choice (no folder, no file) is a new program.
  void (*OpenEditor)(platform::ui::WindowHandle owner, EditorMode mode,
                     const ProgramChoice& program) = nullptr;
  // The graph window over the main status window.
  void (*OpenGraph)(platform::ui::WindowHandle owner) = nullptr;
  // The graph window follows the block; a block's graph starts again.
  void (*GraphFollowBlock)(int block) = nullptr;
  void (*RestartGraph)(int block) = nullptr;
  // Takes a sample of every present block for the graphs.
  void (*TakeGraphSample)() = nullptr;
  // Opens the remote port and the remote window; reports its own failure.
  void (*EnterRemote)(platform::ui::WindowHandle owner) = nullptr;
  // The command window (modeless).
  void (*OpenCommandWindow)(platform::ui::WindowHandle owner) = nullptr;
  void (*ShowAbout)(platform::ui::WindowHandle owner) = nullptr;
  // The service password dialog; it sets ServiceMenus on a match.
  void (*AskServicePassword)(platform::ui::WindowHandle owner) = nullptr;
  void (*SetDateTime)(platform::ui::WindowHandle owner) = nullptr;
  // The frame's Repeat entries (Test > Repeat > Block n, Repeat All) with
  // what the frame keeps behind them; without these only the check marks
  // of the frame's menu change.
  void (*CheckFrameRepeat)(int block, bool checked) = nullptr;
  void (*CheckFrameRepeatAll)(bool checked) = nullptr;
};

// The services the main status window uses; the program fills them in.
MainStatusServices& TheMainStatusServices();

}  // namespace calvex
