#pragma once
// The run history as text for the outside: a run's samples as CSV and the
// words for a run's end. calvex-report and the web view give out the same
// texts.

#include <optional>
#include <string>
#include <vector>

#include "frontend/history/HistoryRecords.h"

namespace calvex::history {

// "completed", "canceled", ... for an end state.
std::string EndStateText(int end_state);

// One header line, then one line per sample; empty cells for readings the
// engine did not give.
std::string SamplesCsv(const std::vector<StatusSample>& samples);

// The value with that many decimals; "" for none.
std::string FixedText(std::optional<double> value, int decimals = 1);

}  // namespace calvex::history
