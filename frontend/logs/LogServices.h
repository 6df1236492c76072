#pragma once
// What the logs reach above themselves: the run history, told of every
// event a log records. The program's start-up fills the entry (a test fills
// what it needs); an entry left empty does nothing. The logs floor's reset
// empties the record.

#include <cstdint>
#include <string_view>

#include "frontend/logs/EventLog.h"

namespace calvex {

struct LogServices {
  // A log of kind recorded the block event (block, code) as the lines of
  // text (joined by " | ").
  void (*EventLogged)(LogKind kind, int block, std::int64_t code, std::string_view text) = nullptr;
};

LogServices& TheLogServices();

}  // namespace calvex
