#pragma once
// Addressing an engine and one of its blocks before a command. Engines
// share the link and are told apart by unit number ("UNIT1\r"); a two-block
// engine also needs its block chosen ("BLOCK A\n", "BLOCK B\n"). Each
// selection is followed by a 15 ms pause that paces the engine.
//
// The selection remembers the addressed block in TheLinkAddress(): on a
// serial link, selecting the block that is already addressed sends nothing.

#include <cstdint>
#include <string>

namespace calvex {

inline constexpr int kBlockNumberTooHigh = 23;
inline constexpr int kSelectionPauseMs = 15;

// Whether a unit text ends in "\n" as well as "\r": a desktop PC's link
// wants it.
enum class LineFeed : std::uint8_t { kOmit, kAppend };

// "UNIT" + unit + "\r", and "\n" after it with LineFeed::kAppend.
std::string UnitSelectionText(int unit, LineFeed line_feed);
// "BLOCK A\n" for position 1, "BLOCK B\n" for 2 and above, "" for a single
// block (position 0).
std::string BlockSelectionText(int position);

// Selects block 1 to 8 for the following requests: with UseSetUnit 0 does
// nothing; else the port becomes the block's unit and, on a serial link,
// the unit text (with "\n" on a desktop PC) and the block text are sent
// unless the block is already addressed; on USB only the block text. The
// result is that of the unit send (0 on USB); 23 for a number that is no
// block.
int SelectBlock(int block);

// Selects a unit 1 to 8 by the unit text alone, never with the "\n"
// (discovery, bay identification). 23 for a number above 8.
int SelectUnit(int unit);

// The same with the desktop "\n" rule (restart of the direct serial link).
int SelectUnitForRestart(int unit);

// Selects a block's engine without the block text, where only the unit
// matters.
int SelectBlockUnit(int block);

}  // namespace calvex
