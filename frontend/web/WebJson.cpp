/*
 * Turns the web view's snapshots and history rows into compact JSON text for its answers. Each
 * exported function builds a nlohmann::json value from the private object builders and hands it to
 * Dump, which serializes it. Readings the engine left unset become null through the Reading
 * overloads. History texts go through Text, which converts them from Latin-1 to UTF-8 first. The
 * builders share no state, so every call stands alone.
 */
#include "frontend/web/WebJson.h"

#include <nlohmann/json.hpp>

#include "frontend/history/HistoryExport.h"

namespace calvex::web {

namespace {

using nlohmann::json;

// An unset reading becomes JSON null rather than a number, so the pages can show a blank cell;
// their shown() helper tests for null.
json Reading(const std::optional<double>& value) {
  return value ? json(*value) : json(nullptr);
}

// Block texts go in without conversion, unlike the history's. If one holds a byte that is not
// UTF-8, Dump's replace handler keeps it from failing the whole answer.
json BlockObject(const WebBlock& block) {
  return json{
      {"number", block.number},
      {"label", block.label},
      {"state", block.state},
      {"status", block.status},
      {"colour", block.colour},
      {"program", block.program},
      {"user", block.user},
      {"step", block.step},
      {"step_number", block.step_number},
      {"cycle", block.cycle},
      {"block_temp", Reading(block.block_temp)},
      {"sample_temp", Reading(block.sample_temp)},
      {"lid_temp", Reading(block.lid_temp)},
      {"time_left", block.time_left},
      {"busy", block.busy},
  };
}

// The integer counterpart of Reading. It is used for the history's millisecond and second counts
// so they stay whole numbers in the JSON.
json Reading(const std::optional<std::int64_t>& value) {
  return value ? json(*value) : json(nullptr);
}

// The pages compare this name with "on" and show the history message whenever it differs.
const char* HistoryName(WebHistoryState state) {
  switch (state) {
    case WebHistoryState::kOff:
      return "off";
    case WebHistoryState::kUnavailable:
      return "unavailable";
    case WebHistoryState::kOpen:
      break;
  }
  // kOpen breaks out to here, as does any value the switch does not name. So every state other
  // than kOff and kUnavailable reads "on".
  return "on";
}

// The history keeps the block table's texts as they are there: Latin-1.
json Text(const std::string& text) {
  return Latin1ToUtf8(text);
}

// with_program_text is true only for RunJson, so the lists leave the program text out.
// incubate_temp is null unless the run is an incubation, and end_state is null while the run has
// not ended. The pages show that null end_state as "going".
json RunObject(const history::RunRow& row, bool with_program_text) {
  const history::RunStart& r = row.start;
  json run{
      {"id", r.run_id},
      {"block", r.block},
      {"label", Text(r.label)},
      {"unit", r.unit},
      {"incubate", r.incubate},
      {"incubate_temp", r.incubate ? json(r.incubate_temp) : json(nullptr)},
      {"program", Text(r.program)},
      {"folder", Text(r.folder)},
      {"user", Text(r.user)},
      {"control_mode", r.control_mode},
      {"start_time", r.start_time},
      {"run_number", r.run_number},
      {"source", history::RunSourceName(r.source)},
      {"end_state", row.end_state ? json(history::EndStateText(*row.end_state)) : json(nullptr)},
      {"end_codes", Text(row.end_codes)},
      {"end_time_ms", Reading(row.end_time_ms)},
      {"samples", row.samples},
  };
  if (with_program_text) {
    run["program_text"] = Text(r.program_text);
  }
  return run;
}

json SampleObject(const history::StatusSample& s) {
  return json{
      {"time_ms", s.time_ms},
      {"elapsed_s", Reading(s.elapsed_s)},
      {"block_temp", Reading(s.block_temp)},
      {"sample_temp", Reading(s.sample_temp)},
      {"probe_temp", Reading(s.probe_temp)},
      {"lid_temp", Reading(s.lid_temp)},
      {"step", Text(s.step)},
      {"step_number", s.step_number},
      {"cycle", s.cycle},
      {"time_left_s", Reading(s.time_left_s)},
  };
}

// Texts come from the engines; a byte that is no UTF-8 must not end the
// answer, so it is replaced rather than thrown at.
std::string Dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string BlocksJson(const WebSnapshot& snapshot) {
  json blocks = json::array();
  for (const WebBlock& block : snapshot.blocks) {
    blocks.push_back(BlockObject(block));
  }
  // version lets the dashboard drop a copy older than the one it already shows.
  return Dump(json{{"version", snapshot.version}, {"blocks", std::move(blocks)}});
}

std::string BlockJson(const WebBlock& block) {
  return Dump(BlockObject(block));
}

std::string RunsJson(const WebHistory::Runs& runs) {
  json list = json::array();
  for (const history::RunRow& row : runs.runs) {
    list.push_back(RunObject(row, false));
  }
  return Dump(json{{"history", HistoryName(runs.state)},
                   {"message", runs.message},
                   {"runs", std::move(list)}});
}

std::string RunJson(const WebHistory::RunDetail& detail) {
  json events = json::array();
  for (const history::RunEvent& e : detail.events) {
    events.push_back(
        json{{"time_ms", e.time_ms}, {"log", Text(e.log)}, {"code", e.code}, {"text", Text(e.text)}});
  }
  return Dump(json{{"run", RunObject(detail.run, true)}, {"events", std::move(events)}});
}

std::string SamplesJson(const WebHistory::Samples& samples) {
  json list = json::array();
  for (const history::StatusSample& s : samples.samples) {
    list.push_back(SampleObject(s));
  }
  // run is null when the history holds no run for the block. The block page then draws its "no
  // run" note instead of a graph.
  return Dump(json{{"history", HistoryName(samples.state)},
                   {"message", samples.message},
                   {"run", samples.run ? RunObject(*samples.run, false) : json(nullptr)},
                   {"samples", std::move(list)}});
}

std::string ErrorJson(std::string_view text) {
  return Dump(json{{"error", std::string(text)}});
}

}  // namespace calvex::web
