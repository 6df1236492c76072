#pragma once
// The block error log (service): the dialog "ENGINE_LOG" (caption "Block
// Error Log") lists the present blocks (" Block " and the label) and shows,
// for the block chosen, the engine's own error log ("Errors",
// "ERRORLOG?\n") or its tallies ("Tally", "TALLY?\n"), one item a line.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Types.h"

namespace calvex {

enum class EngineLogKind { kErrors, kTallies };

// The lines of a reply: "No error log" and "No tallies" as they are;
// otherwise one line per item, the reply cut at ":" and ";" (and, for the
// error log, at ","); an error log item "name=value" shows its value.
// Empty items give no line.
std::vector<std::string> EngineLogLines(std::string_view reply, EngineLogKind kind);

// Runs the dialog over owner; returns when "Exit" closes it.
void RunBlockErrorLog(platform::ui::WindowHandle owner);

// Reads an engine's log for the dialog: 0 and the reply, or the link's
// failure. The link's command functions by default.
using EngineLogReader = int (*)(int block, EngineLogKind kind, std::string& reply);
void SetEngineLogReader(EngineLogReader reader);  // null: the default again

}  // namespace calvex
