// The opening of the main status window: it takes over the program's
// hooks, settles the selector and the listing on a block, sets up its menu
// and timer, starts the poll and reads the logs. Everything that one
// opening sets up is here, in the order it must be done.

#include <cstdint>
#include <optional>
#include <string>

#include "frontend/link/CommWindow.h"
#include "frontend/logs/DiagnosticsFile.h"
#include "frontend/logs/LogWindows.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/MainStatusServices.h"
#include "frontend/status/MainStatusText.h"
#include "frontend/status/MainStatusWindow.h"
#include "frontend/status/StatusPoll.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

void PlaceWindow(ui::WindowHandle window) {
  CoverMainWindow(window);
  if (TheSettings().UsingDeskTopPC != 0) {
    CentreOnDesktop(window);
    if (const ui::WindowHandle comm = CommWindowHandle()) {
      ui::System().Post(comm, ui::msg::kCommand, static_cast<std::uint64_t>(kPlaceWindow),
                        kPlaceBottom);
    }
  }
}

void SetUpStatusLine(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle line = MainStatusItem(window, IDC_MAINWIN_STATUS_LINE);
  ws.SetFont(line, ui::Font{"Courier", 14, 700});
  ws.SetColours(line, kStatusBlack, std::nullopt);
}

void CloseCommunicationsTest() {
  ui::WindowSystem& ws = ui::System();
  if (const ui::WindowHandle test = ws.FindWindow("", "Communications")) {
    ws.Post(test, ui::msg::kCommand, ui::MakeCommand(IDCANCEL), 0);
  }
}

}  // namespace

void CreateMainStatus(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  MainStatusWindowState& state = TheMainStatusWindowState();
  state.window = window;
  SetMainStatusWindow(window);
  InstallMainStatusHooks();
  // A press that opened the window (or was made while it reopened) is not
  // taken as a command on a block too.
  CommandDebounce(0);
  ws.ClearItems(MainStatusItem(window, IDC_MAINWIN_BLOCK));
  if (const ui::Menu* menu = resources::FindMenu(kStatusMenuName)) {
    ws.SetMenu(window, *menu);
  }
  PlaceWindow(window);
  SetUpStatusLine(window);
  // The listing is that of the block the selector settles on, so that it
  // never shows another block's program.
  FillBlockSelector(window);
  SelectRememberedBlock(window);
  // The program of a run picked up at start-up may be gone. A box here
  // would hold the window before polling starts (for good without a
  // screen), so the problem is shown once the window is up.
  const int selected = TheBlockSelection().SelectedBlock;
  if (!FieldView(Block(selected).ProgramName).empty() && !LoadListingQuietly(window, selected)) {
    ws.Post(window, kListingProblemMessage, static_cast<std::uint64_t>(selected), 0);
  }
  SetUpStatusMenuState(window);
  ThePollState().PollingEnabled = true;
  ws.SetTimer(window, kMainStatusTimer, kMainStatusPeriodMs);
  // The files are read before the About box, which waits for the user: the
  // timer and the poll go on behind it, and whatever they store must not
  // go over history that was never read.
  LoadLogsAtOpen();
  if (TheSettings().SaveDiagnostics != 0) {
    LoadAllDiagnostics();
  }
  PutPointerOnControl(MainStatusItem(window, IDC_MAINWIN_RUN));
  CloseCommunicationsTest();
  RefreshDisplay(window, RefreshCause::kCommand);
  // Last, as the window may have exited by the time the box is closed.
  if (TheSettings().NoAboutStartUp == 0 && TheMainStatusServices().ShowAbout != nullptr) {
    TheMainStatusServices().ShowAbout(window);
  }
}

}  // namespace calvex
