#pragma once
// What the status poll reaches above itself: the log windows it has made
// on its first tick, the graph window it tells about a bay change and the
// web view's copy of the block table after each tick. The
// poll cannot name those windows, so the program's start-up fills the
// entries (a test fills what it needs); an entry left empty does nothing.
// The status floor's reset empties the record.

#include "platform/ui/Types.h"

namespace calvex {

struct PollServices {
  // Creates the three log windows on the first poll tick.
  void (*CreateLogWindows)() = nullptr;
  // The graph window, told to rebuild its block list after a bay change;
  // an empty handle while there is none.
  platform::ui::WindowHandle (*GraphWindow)() = nullptr;
  // Called at the end of every poll tick, on the GUI thread, once the tick
  // has changed what it will change in the block table: the web view copies
  // the table here, so that its own threads never read the table itself.
  void (*PollTicked)() = nullptr;
};

// The services the status poll uses; the program fills them in.
PollServices& ThePollServices();

}  // namespace calvex
