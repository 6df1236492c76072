#pragma once

#include <string>

#include "simulator/SimBlock.h"

// The engine's replies about one block, in the instrument's text: the status
// reply and its pieces, the error log and the tallies. The block model keeps
// numbers and records; these turn them into the fields a front end reads.

// A temperature setting (a step's, an incubation's, the lid's) with one
// decimal; "-0.0" is shown as "0.0", which would be read as the same number
// but looks wrong on screen.
std::string TempText(double value);

// A measured temperature (block, probe, sample, lid, sensors) with two
// decimals, as the instrument reports its readings; a front end shows a
// reading without its last digit. "-0.00" is shown as "0.00".
std::string ReadingText(double value);

// The step line of the status: the program step on its pass ("TEMP 95.0,
// 120"), "INCUBATE 37.0" or "IDLE".
std::string StepText(const SimBlock& block);

// The condition codes of the current (or last) run as the status's last
// field shows them, "12:26:", or "0:" for none; at most 20 characters.
std::string ConditionCodes(const SimBlock& block);

// The status reply: 25 fields separated by ";", field 1 being unit_label.
// Reading it takes the block's beep request, so that one request gives one
// beep.
std::string StatusReply(SimBlock& block, const std::string& unit_label);

// "ERRORLOG?": the logged codes, newest first, as many whole entries as fit
// a reply.
std::string ErrorLogReply(const SimBlock& block);

// "TALLY?": the counts of runs, completions, cancels, loop passes and lid
// moves.
std::string TallyReply(const SimBlock& block);
