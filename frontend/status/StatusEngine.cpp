#include "frontend/status/StatusEngine.h"

#include <string>
#include <string_view>

#include "frontend/link/LinkRequests.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "platform/clock/Clock.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

constexpr const char* kCaption = "Block Status";

// The block a window shows lives in the window's own data, so that it goes
// with the window.
int ShownBlock(ui::WindowHandle window) {
  return static_cast<int>(ui::System().UserData(window));
}

// Which status slot each value line shows.
struct ValueLine {
  std::int32_t id;
  char (StatusText::*slot)[kStatusSlotSize];
};
constexpr ValueLine kValueLines[] = {
    {IDC_STATUSENGINE_BLOCK_TEMP, &StatusText::BlockTempText},
    {IDC_STATUSENGINE_SAMPLE_TEMP, &StatusText::SampleTempText},
    {IDC_STATUSENGINE_PROBE_TEMP, &StatusText::ProbeTempText},
    {IDC_STATUSENGINE_LID_TEMP, &StatusText::LidTempText},
    {IDC_STATUSENGINE_STEP, &StatusText::StepText},
    {IDC_STATUSENGINE_STEP_NUMBER, &StatusText::StepNumberText},
    {IDC_STATUSENGINE_ELAPSED, &StatusText::ElapsedText},
    {IDC_STATUSENGINE_TIME_LEFT, &StatusText::TimeLeftText},
    {IDC_STATUSENGINE_REGISTER, &StatusText::StatusRegisterText},
    {IDC_STATUSENGINE_CCODES, &StatusText::ConditionCodesText},
};

void ShowBlock(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const int block = ShownBlock(window);
  const StatusText& text = StatusTexts(block);
  ws.SetCaption(window, std::string(kCaption) + " - " + std::to_string(block));
  ws.SetDialogItemText(window, IDC_STATUSENGINE_STATE, DisplayStateText(DisplayState(block)));
  for (const ValueLine& line : kValueLines) {
    ws.SetDialogItemText(window, line.id, std::string(FieldView(text.*line.slot)));
  }
  // A block that has not answered yet shows no cycle rather than " of ".
  const std::string_view cycle = FieldView(text.CycleText);
  const std::string_view total = FieldView(text.TotalCyclesText);
  ws.SetDialogItemText(window, IDC_STATUSENGINE_CYCLE,
                       cycle.empty() && total.empty()
                           ? std::string()
                           : std::string(cycle) + " of " + std::string(total));
}

void Init(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  ShowBlock(window);
  if (!ws.SetTimer(window, kStatusEngineTimer, kStatusEnginePeriodMs)) {
    PlainMessage("No Timer Available");
    ws.DestroyWindow(window);
    return;
  }
  // Only a window that redraws holds the poll on.
  ThePollState().PollingEnabled = true;
}

// Polling goes off first, so that no new query is sent; the wait lets a
// query already sent be answered before the lock it holds is let go.
void Close(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  ws.KillTimer(window, kStatusEngineTimer);
  ThePollState().PollingEnabled = false;
  platform::CurrentClock().SleepMs(kStatusEngineCloseWaitMs);
  // Freeing a lock nobody holds would log a release error for nothing.
  if (ThePollState().LinkOwner != kLinkFree) {
    FreeLinkLock();
  }
  ws.DestroyWindow(window);
}

bool StatusEngineProc(const ui::Message& message) {
  switch (message.id) {
    case ui::msg::kInitDialog:
      Init(message.window);
      return true;
    case ui::msg::kTimer:
      if (message.wparam == kStatusEngineTimer) {
        ShowBlock(message.window);
      }
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(message.wparam)) {
        case IDCANCEL:
        case IDOK:
          Close(message.window);
          return true;
      }
      return false;
    case ui::msg::kDestroy:
      ForgetModelessWindow(message.window);
      return false;
  }
  return false;
}

}  // namespace

ui::WindowHandle OpenStatusEngine(ui::WindowHandle owner, int block) {
  ui::WindowSystem& ws = ui::System();
  if (const ui::WindowHandle open = LiveModelessWindow(ModelessWindow::kBlockStatus)) {
    ws.SetUserData(open, block);
    ShowBlock(open);
    ws.SetFocus(open);
    return open;
  }
  const ui::DialogTemplate* dialog = resources::FindDialogTemplate(
      "STATUSENGINE", TheSettings().UsingDeskTopPC != 0 ? resources::Layout::kDesktop
                                                        : resources::Layout::kInstrument);
  if (dialog == nullptr) {
    return {};
  }
  // The init message comes before CreateDialog returns: the window records
  // its block first, so that the first redraw already shows it.
  const ui::WindowHandle window = ws.CreateDialog(
      owner, *dialog, WithDialogConventions({1, kNoNavigation}, [block](const ui::Message& m) {
        if (m.id == ui::msg::kInitDialog) {
          ui::System().SetUserData(m.window, block);
        }
        return StatusEngineProc(m);
      }));
  // A window that could not get its timer has closed itself already.
  if (!window || !ws.IsWindow(window)) {
    return {};
  }
  PresentModelessWindow(ModelessWindow::kBlockStatus, window);
  return window;
}

int StatusEngineShownBlock() {
  const ui::WindowHandle window = LiveModelessWindow(ModelessWindow::kBlockStatus);
  return window ? ShownBlock(window) : 0;
}

}  // namespace calvex
