/*
 * Reports a power failure found at start-up: block file 0 is loaded and block 1 selected, then
 * either the remote view is reopened or a warning is built from the last alive stamp and the
 * current time, with a block 1 error-log line on both paths.
 */
#include "frontend/status/PowerFailureReport.h"

#include "frontend/logs/AliveStamp.h"
#include "frontend/logs/LogLines.h"
#include "frontend/logs/TimeStamp.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/MainStatusServices.h"
#include "frontend/status/RunHooks.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The error log's line for block 1: through its window when it is open,
// so that the window shows it at once, or else straight into the log,
// which the next housekeeping stores.
void LogPowerFailure() {
  if (ModelessWindowHandle(ModelessWindow::kErrorLog)) {
    PostRunEvent(ModelessWindow::kErrorLog, 1, kLogEventPowerFailure);
  } else {
    LogBlockEvent(LogKind::kError, 1, kLogEventPowerFailure);
  }
}

// Gives no time when logs are off or the stamp read returns nonzero, so the warning falls back to
// its short text.
std::optional<AliveTime> LastAliveTime() {
  if (TheSettings().SaveLogs == 0) {
    return std::nullopt;
  }
  AliveTime stamp;
  if (ReadAliveStamp(stamp.time_text, stamp.date_text) != 0) {
    return std::nullopt;
  }
  return stamp;
}

}  // namespace

std::string PowerFailureText(const std::optional<AliveTime>& failed, const AliveTime& restored) {
  if (!failed) {
    return "Warning!!! A power failure has occurred";
  }
  return "Warning!!! A power failure has occurred!!! \n\nFailed at " + failed->time_text + " " +
         failed->date_text + "\n\nRestored at " + restored.time_text + " " + restored.date_text;
}

void ReportPowerFailure(ui::WindowHandle main_status) {
  // A failed load skips the selection and the remote check and goes straight to the warning.
  if (LoadBlockFile(0) == 0) {
    TheBlockSelection().SelectedBlock = 1;
    // Remote replaces the warning only when EnterRemote was filled in.
    if (TheBlockSelection().ViewCode == kViewRemote &&
        TheMainStatusServices().EnterRemote != nullptr) {
      TheMainStatusServices().EnterRemote(main_status);
      LogPowerFailure();
      return;
    }
  }
  // The restore time is the current local time.
  const std::tm now = LocalTimeNow();
  PlainMessage(PowerFailureText(LastAliveTime(), {AliveTimeText(now), AliveDateText(now)}));
  LogPowerFailure();
}

}  // namespace calvex
