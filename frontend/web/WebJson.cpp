#include "frontend/web/WebJson.h"

#include <nlohmann/json.hpp>

namespace calvex::web {

namespace {

using nlohmann::json;

json Reading(const std::optional<double>& value) {
  return value ? json(*value) : json(nullptr);
}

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
  return Dump(json{{"version", snapshot.version}, {"blocks", std::move(blocks)}});
}

std::string BlockJson(const WebBlock& block) {
  return Dump(BlockObject(block));
}

std::string ErrorJson(std::string_view text) {
  return Dump(json{{"error", std::string(text)}});
}

}  // namespace calvex::web
