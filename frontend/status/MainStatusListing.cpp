// The program listing of the block the main status window shows: loaded
// when a block is chosen, read quietly when the window opens (a missing
// program is reported once the window is up), and cleared.

#include <string>

#include "frontend/library/ProgramLibrary.h"
#include "frontend/programs/ProgramDisplay.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/MainStatusParts.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

// The listing of a block read without a word: false when its program file
// cannot be read (missing, unreadable, too big or too small), the listing
// then left empty for the caller to report.
bool LoadListingQuietly(ui::WindowHandle window, int block) {
  const BlockInfo& info = Block(block);
  ClearMainListing(window);
  const std::string path = LibraryFilePath(FieldView(info.FolderPath), FieldView(info.ProgramName));
  std::string text;
  long size = 0;
  if (ReadProgramFile(path, kProgramFileTooBig, text, size) != kProgramOk ||
      size < kProgramFileTooSmall) {
    return false;
  }
  const ui::WindowHandle lines = MainStatusItem(window, IDC_MAINWIN_LINE_LIST);
  LoadProgramText(text, lines);
  RebuildProgramDisplay(lines, MainStatusItem(window, IDC_MAINWIN_LISTING));
  return true;
}

// The listing the window opened with could not be read. Loading it again
// shows the problem in the listing's own words; the box waits for the user
// while the blocks are polled. Nothing is shown when the user has already
// moved to another block, whose listing has been loaded since.
void ReportListingProblem(ui::WindowHandle window, int block) {
  const MainStatusWindowState& state = TheMainStatusWindowState();
  if (state.window == window && state.shown_block == block) {
    LoadMainListing(window, block);
  }
}

void LoadMainListing(ui::WindowHandle window, int block) {
  const BlockInfo& info = Block(block);
  ClearMainListing(window);
  if (FieldView(info.ProgramName).empty()) {
    return;
  }
  const ui::WindowHandle lines = MainStatusItem(window, IDC_MAINWIN_LINE_LIST);
  const std::string path = LibraryFilePath(FieldView(info.FolderPath), FieldView(info.ProgramName));
  if (LoadProgramFile(path, lines) == kProgramOk) {
    RebuildProgramDisplay(lines, MainStatusItem(window, IDC_MAINWIN_LISTING));
  }
}

void ClearMainListing(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  ws.ClearItems(MainStatusItem(window, IDC_MAINWIN_LINE_LIST));
  ws.ClearItems(MainStatusItem(window, IDC_MAINWIN_LISTING));
  TheMainStatusWindowState().listing_top_resets = 0;
}

}  // namespace calvex
