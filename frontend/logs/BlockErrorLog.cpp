/*
 * Runs the service dialog that lists the present blocks in a combo box and shows the chosen
 * block's engine error log or tallies in a list, one item a line. Choosing a block or a kind calls
 * ShowEngineLog. It clears the list and reads the reply through the reader that SetEngineLogReader
 * set, or by default the link's command functions. It then cuts the reply to kEngineLogChars and
 * splits it with EngineLogLines. The reader is one pointer for the whole program, so a reader set
 * for one dialog serves every later one.
 */
#include "frontend/logs/BlockErrorLog.h"

#include "frontend/link/CommandFunctions.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The longest reply shown: the link reads fewer than kEngineLogReply.
constexpr std::size_t kEngineLogChars = kEngineLogReply - 1;

// The default reader: the kind chooses between the link's error log command and its tallies
// command.
int LinkEngineLogReader(int block, EngineLogKind kind, std::string& reply) {
  return kind == EngineLogKind::kErrors ? ReadEngineErrorLog(block, reply)
                                        : ReadEngineTallies(block, reply);
}

// Null means LinkEngineLogReader; ShowEngineLog chooses between them on every read.
EngineLogReader g_reader = nullptr;

// "No tallies\r\n" becomes "No tallies", so the exact matches in EngineLogLines still hold.
std::string_view WithoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

int ChosenBlock(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle combo = ws.DialogItem(dialog, IDC_ENGINE_LOG_BLOCK);
  const std::int32_t index = ws.SelectedIndex(combo);
  // With no selection (index below 0) the block is 0; FillBlocks numbers blocks from 1.
  return index < 0 ? 0 : static_cast<int>(ws.ItemData(combo, index));
}

void FillBlocks(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle combo = ws.DialogItem(dialog, IDC_ENGINE_LOG_BLOCK);
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0) {
      // The item data holds the block number, so ChosenBlock gets it back whatever the item's
      // position.
      ws.AddItem(combo, " Block " + std::string(FieldView(Block(block).Label)), block);
    }
  }
  if (ws.ItemCount(combo) > 0) {
    ws.SetSelectedIndex(combo, 0);
  }
}

// Asks the chosen block for the log the check boxes name, and shows it.
void ShowEngineLog(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = ws.DialogItem(dialog, IDC_ENGINE_LOG_LIST);
  // Cleared first, so every early return leaves an empty list and not the last block's log.
  ws.ClearItems(list);
  const bool errors = ws.Check(ws.DialogItem(dialog, IDC_ENGINE_LOG_ERRORS)) != 0;
  const bool tallies = ws.Check(ws.DialogItem(dialog, IDC_ENGINE_LOG_TALLY)) != 0;
  const int block = ChosenBlock(dialog);
  if ((!errors && !tallies) || !IsBlockNumber(block)) {
    return;
  }
  // When both boxes are checked, the error log wins.
  const EngineLogKind kind = errors ? EngineLogKind::kErrors : EngineLogKind::kTallies;
  std::string reply;
  const EngineLogReader reader = g_reader != nullptr ? g_reader : LinkEngineLogReader;
  // A failed read leaves the list empty.
  if (reader(block, kind, reply) != 0) {
    return;
  }
  if (reply.size() > kEngineLogChars) {
    reply.resize(kEngineLogChars);
  }
  for (const std::string& line : EngineLogLines(reply, kind)) {
    ws.AddItem(list, line);
  }
}

void Choose(ui::WindowHandle dialog, EngineLogKind kind) {
  ui::WindowSystem& ws = ui::System();
  // Setting both boxes every time makes the two a choice of one.
  ws.SetCheck(ws.DialogItem(dialog, IDC_ENGINE_LOG_ERRORS), kind == EngineLogKind::kErrors);
  ws.SetCheck(ws.DialogItem(dialog, IDC_ENGINE_LOG_TALLY), kind == EngineLogKind::kTallies);
  ShowEngineLog(dialog);
}

bool BlockErrorLogProc(const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      FillBlocks(m.window);
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDC_ENGINE_LOG_BLOCK:
          // Only a change of selection redraws; other notices from the combo are taken but do
          // nothing.
          if (ui::CommandCode(m.wparam) == ui::notify::kSelectionChange) {
            ShowEngineLog(m.window);
          }
          return true;
        case IDC_ENGINE_LOG_ERRORS:
          Choose(m.window, EngineLogKind::kErrors);
          return true;
        case IDC_ENGINE_LOG_TALLY:
          Choose(m.window, EngineLogKind::kTallies);
          return true;
        case IDC_ENGINE_LOG_EXIT:
        case IDCANCEL:
          ws.EndDialog(m.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

}  // namespace

std::vector<std::string> EngineLogLines(std::string_view reply, EngineLogKind kind) {
  reply = WithoutLineEnd(reply);
  // These two replies show as one line, with no cutting and no value taken.
  if (reply == "No error log" || reply == "No tallies") {
    return {std::string(reply)};
  }
  const std::string_view cuts = kind == EngineLogKind::kErrors ? ":;," : ":;";
  std::vector<std::string> lines;
  while (!reply.empty()) {
    const std::size_t cut = reply.find_first_of(cuts);
    std::string_view item = reply.substr(0, cut);
    // For the error log reply "A=1,B=2;;C": "A=1" shows "1", "B=2" shows "2", the empty item
    // between the semicolons shows nothing, and "C" has no cut after it and ends the loop.
    reply = cut == std::string_view::npos ? std::string_view{} : reply.substr(cut + 1);
    if (kind == EngineLogKind::kErrors) {
      const std::size_t equals = item.find('=');
      if (equals != std::string_view::npos) {
        // Only what follows the first '=' is kept; an item without '=' shows whole.
        item = item.substr(equals + 1);
      }
    }
    if (!item.empty()) {
      lines.emplace_back(item);
    }
  }
  return lines;
}

void RunBlockErrorLog(ui::WindowHandle owner) {
  RunNamedDialog(owner, "ENGINE_LOG", {1, kNavEngineLog}, BlockErrorLogProc);
}

void SetEngineLogReader(EngineLogReader reader) {
  // Null brings back the link's reader, since ShowEngineLog falls back to it.
  g_reader = reader;
}

}  // namespace calvex
