/*
 * Formats history values as text: numbers with fixed decimals, the word for an end state, and a
 * run's samples as CSV in which absent readings are empty cells.
 */
#include "frontend/history/HistoryExport.h"

#include <algorithm>
#include <cstdio>

namespace calvex::history {

// Uses printf's %.*f, so 25.5 with 1 decimal gives "25.5" and 3.0 with 0 gives "3".
std::string FixedText(std::optional<double> value, int decimals) {
  if (!value) {
    return "";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, *value);
  return text;
}

// Codes 1 to 5 and -1 have words; any other code, 0 included, reads "inactive".
std::string EndStateText(int end_state) {
  switch (end_state) {
    case 1:
      return "completed";
    case 2:
      return "canceled";
    case 3:
      return "completed with errors";
    case 4:
      return "paused";
    case 5:
      return "resumed";
    case -1:
      return "ended unseen";
    default:
      return "inactive";
  }
}

std::string SamplesCsv(const std::vector<StatusSample>& samples) {
  std::string csv =
      "time_ms,elapsed_s,block,block_temp,sample_temp,probe_temp,lid_temp,step,step_number,"
      "cycle,time_left_s,status_register\n";
  for (const StatusSample& s : samples) {
    // The step is the one quoted cell; its double quotes become single ones so they cannot end the
    // cell early.
    std::string step = s.step;
    std::replace(step.begin(), step.end(), '"', '\'');
    // Elapsed and remaining times come out as whole seconds and temperatures with one decimal.
    csv += std::to_string(s.time_ms) + "," + FixedText(s.elapsed_s, 0) + "," +
           std::to_string(s.block) + "," + FixedText(s.block_temp) + "," +
           FixedText(s.sample_temp) + "," + FixedText(s.probe_temp) + "," +
           FixedText(s.lid_temp) + ",\"" + step + "\"," + std::to_string(s.step_number) + "," +
           std::to_string(s.cycle) + "," + FixedText(s.time_left_s, 0) + "," +
           std::to_string(s.status_register) + "\n";
  }
  return csv;
}

}  // namespace calvex::history
