/*
 * Returns the logs floor to its start-up state: the link floor below it is reset first, then the
 * event logs, message table, local time source, engine log reader and log services.
 */
#include "frontend/logs/LogsReset.h"

#include "frontend/link/LinkReset.h"
#include "frontend/logs/BlockErrorLog.h"
#include "frontend/logs/EventLog.h"
#include "frontend/logs/LogServices.h"
#include "frontend/logs/MessageTable.h"
#include "frontend/logs/TimeStamp.h"

namespace calvex {

void ResetLogsFloor() {
  ResetLinkFloor();
  ResetLogs();
  SetMessageTable({});
  SetLocalTimeSource(nullptr);
  SetEngineLogReader(nullptr);
  TheLogServices() = LogServices{};
}

}  // namespace calvex
