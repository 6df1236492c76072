#pragma once
// The report of one run of the run history, drawn with Qt's painter on a
// PDF page or a picture: the run's particulars, its program text, the
// setpoint profile against the block, sample and lid temperatures, the
// figures of every hold and the run's events.

#include <string>
#include <vector>

#include "frontend/history/HistoryDatabase.h"
#include "frontend/history/HistoryExport.h"

namespace calvex::history {

struct RunReportData {
  RunRow run;
  std::vector<StatusSample> samples;
  std::vector<RunEvent> events;
};

bool WriteReportPdf(const RunReportData& data, const std::string& path);
bool WriteReportPng(const RunReportData& data, const std::string& path);

}  // namespace calvex::history
