#include "frontend/status/StatusReset.h"

#include "frontend/history/RunHistory.h"
#include "frontend/library/LibraryReset.h"
#include "frontend/logs/LogsReset.h"
#include "frontend/status/MainStatusServices.h"
#include "frontend/status/MainStatusWindow.h"
#include "frontend/status/PollServices.h"
#include "frontend/status/RemoteInterpreter.h"
#include "frontend/status/StatusPoll.h"

namespace calvex {

void ResetStatusFloor() {
  // Both rest on the link floor, whose reset then runs twice: it only sets
  // values, so the second time changes nothing.
  ResetRunHistory();
  ResetLibraryFloor();
  ResetLogsFloor();
  ResetStatusPoll();
  ResetMainStatus();
  ResetRemoteSession();
  ThePollServices() = PollServices{};
  TheMainStatusServices() = MainStatusServices{};
}

}  // namespace calvex
