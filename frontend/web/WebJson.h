#pragma once
// The JSON the web view serves (docs/WEB.md describes its fields).

#include <string>

#include "frontend/web/WebHistory.h"
#include "frontend/web/WebSnapshot.h"

namespace calvex::web {

// {"version": n, "blocks": [{...}, ...]}; a reading the engine did not give
// is null.
std::string BlocksJson(const WebSnapshot& snapshot);

// One block's object; the blocks of the snapshot hold it.
std::string BlockJson(const WebBlock& block);

// {"history": "on"|"off"|"unavailable", "message": text, "runs": [...]}:
// the runs without their program texts.
std::string RunsJson(const WebHistory::Runs& runs);

// {"run": {... with "program_text"}, "events": [...]}
std::string RunJson(const WebHistory::RunDetail& detail);

// {"history": ..., "message": ..., "run": {...} or null, "samples": [...]}
std::string SamplesJson(const WebHistory::Samples& samples);

// {"error": text}
std::string ErrorJson(std::string_view text);

}  // namespace calvex::web
