#pragma once
// The report of one run of the run history, drawn with Qt's painter on a
// PDF page or a picture: the run's particulars, its program text, the
// setpoint profile against the block, sample and lid temperatures, the
// figures of every hold and the run's events. Also the run's samples as CSV.

#include <string>
#include <vector>

#include "frontend/history/HistoryDatabase.h"

namespace calvex::history {

struct RunReportData {
  RunRow run;
  std::vector<StatusSample> samples;
  std::vector<RunEvent> events;
};

// "Completed", "Canceled", ... for an end state.
std::string EndStateText(int end_state);
// One header line, then one line per sample; empty cells for readings the
// engine did not give.
std::string SamplesCsv(const std::vector<StatusSample>& samples);

bool WriteReportPdf(const RunReportData& data, const std::string& path);
bool WriteReportPng(const RunReportData& data, const std::string& path);

}  // namespace calvex::history
