#pragma once
// What the link floor reaches above itself: the main status window's
// refresh, the frame's "Lid On" entries and whoever watches discovery. The
// link cannot name those windows, so the program's start-up fills the
// entries (a tool or a test fills what it needs); an entry left empty does
// nothing. The link floor's reset empties the record.

#include "frontend/link/Discovery.h"
#include "platform/ui/Types.h"

namespace calvex {

struct LinkServices {
  // Called by a rerun to mark the block for the next status refresh of the
  // main status window.
  void (*MarkBlockForRefresh)(int block) = nullptr;
  // The window whose menu holds the entries "Block n Lid On"
  // (kLidOnMenuFirst), which downloads keep in step with the programs
  // sent; an empty handle while there is none.
  platform::ui::WindowHandle (*LidMenuWindow)() = nullptr;
  // Called after every selection, send and exchange of the discovery, for
  // tools and measurements.
  DiscoveryObserver ObserveDiscovery;
};

// The services the link floor uses; the program fills them in.
LinkServices& TheLinkServices();

}  // namespace calvex
