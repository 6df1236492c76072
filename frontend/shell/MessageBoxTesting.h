#pragma once
// Test support: the program's message box is a dialog of its own, which the
// test driver's AnswerMessageBox (made for the window system's plain box)
// does not know. These find and answer it as a user would.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/Snapshot.h"
#include "platform/ui/TestDriver.h"

namespace calvex {

// The newest shown "MSGBOX" dialog of a snapshot, or null.
const platform::ui::WindowSnapshot* FindProgramMessageBox(const platform::ui::Snapshot& snapshot);

// Waits for the program's message box, clicks its button with this id and
// waits for the box to go; returns the box's text, or nothing when no box
// came or the button is not shown.
std::optional<std::string> AnswerProgramMessageBox(platform::ui::TestDriver& driver,
                                                   std::int32_t button_id);

}  // namespace calvex
