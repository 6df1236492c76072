/*
 * Runs the lid step dialog, which chooses to open or close the power lid. One EditLidState is
 * shared with the dialog procedure through a lambda while the dialog runs. On opening, the step
 * text is read once to set the Open/Close buttons and, for a CLOSE step, the force list. The
 * buttons then update the state's action, and OK turns that action alone into the line.
 * EditLidStep returns the line only when the dialog ends with 1, which only OK does.
 */
#include "frontend/programs/EditLidStep.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The closing forces a power lid offers: setting k (1 to 7) is
// 50 + 10 x (k - 1) lbs.
constexpr int kForceSettings = 7;

// What a lid step does with the power lid.
enum class LidAction : std::uint8_t { kClose, kOpen };

// What one run of EDIT_LID_CONTROL starts from and gives back.
struct EditLidState {
  // step_number and step_text are set before the dialog runs. action follows the buttons, and line
  // is filled only by OK.
  int step_number = 0;
  std::string step_text;
  LidAction action = LidAction::kClose;
  std::string line;
};

// Strips blanks from both ends only. A view that is empty or all blanks gives an empty view, e.g.
// "  OPEN " gives "OPEN".
std::string_view Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    return {};
  }
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// What a LIDSTEP line says: whether it opens the lid, and the closing force
// setting that may follow a CLOSE as a word, a blank, the number and ";"
// (0 when there is none).
struct LidStepText {
  LidAction action = LidAction::kClose;
  int force = 0;
};

// For "LIDSTEP CLOSE;FORCE 7;" the text after the first blank is "CLOSE;FORCE 7;", the action is
// "CLOSE", and the part after the next blank up to ";" is "7", so force is 7. Text without a blank
// reads as close with force 0.
LidStepText ReadLidStep(std::string_view text) {
  LidStepText read;
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    return read;
  }
  const std::string_view rest = text.substr(blank + 1);
  const std::size_t semicolon = rest.find(';');
  const std::string_view action = Trimmed(rest.substr(0, semicolon));
  // Any action word other than "OPEN" reads as close, but a force is looked for only after the
  // exact word "CLOSE".
  read.action = action == "OPEN" ? LidAction::kOpen : LidAction::kClose;
  if (action != "CLOSE" || semicolon == std::string_view::npos) {
    return read;
  }
  const std::string_view more = rest.substr(semicolon + 1);
  const std::size_t word_end = more.find(' ');
  if (word_end == std::string_view::npos) {
    return read;
  }
  // With no ";" after the number, find gives npos and the subtraction wraps to a huge count, so
  // substr takes the rest of the text.
  const std::string_view number = Trimmed(more.substr(word_end + 1, more.find(';') - word_end - 1));
  int force = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), force);
  // The force is kept only when the whole trimmed text is a number. "7x" or an empty text leaves
  // it 0.
  if (error == std::errc() && end == number.data() + number.size()) {
    read.force = force;
  }
  return read;
}

// One of the two buttons is always set; the dialog sets them itself.
void ShowAction(EditLidState& state, ui::WindowHandle dialog, LidAction action) {
  ui::WindowSystem& ws = ui::System();
  state.action = action;
  const bool open = action == LidAction::kOpen;
  ws.SetCheck(ws.DialogItem(dialog, IDC_EDIT_LID_CONTROL_OPEN_LID),
              open ? ui::kChecked : ui::kUnchecked);
  ws.SetCheck(ws.DialogItem(dialog, IDC_EDIT_LID_CONTROL_CLOSE_LID),
              open ? ui::kUnchecked : ui::kChecked);
}

void ShowStep(EditLidState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  ws.SetDialogItemText(dialog, IDC_EDIT_LID_CONTROL_FRAME,
                       "Step " + std::to_string(state.step_number));
  const ui::WindowHandle list = ws.DialogItem(dialog, IDC_EDIT_LID_CONTROL_FORCE);
  // Setting k is listed at index k - 1: k = 1 gives "50 lbs." and k = 7 gives "110 lbs.".
  for (int k = 1; k <= kForceSettings; ++k) {
    ws.AddItem(list, std::to_string(50 + 10 * (k - 1)) + " lbs.");
  }
  // A new step starts on Close with no force selected.
  if (state.step_text.empty()) {
    ShowAction(state, dialog, LidAction::kClose);
    return;
  }
  const LidStepText read = ReadLidStep(state.step_text);
  ShowAction(state, dialog, read.action);
  // A force outside 1 to 7, or any force on an OPEN step, leaves the list unselected and the force
  // box unticked.
  if (read.action == LidAction::kClose && read.force >= 1 && read.force <= kForceSettings) {
    ws.SetSelectedIndex(list, read.force - 1);
    ws.SetCheck(ws.DialogItem(dialog, IDC_EDIT_LID_CONTROL_SET_FORCE), ui::kChecked);
  }
}

bool EditLidProc(EditLidState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ShowStep(state, m.window);
      return false;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDC_EDIT_LID_CONTROL_OPEN_LID:
          ShowAction(state, m.window, LidAction::kOpen);
          return true;
        case IDC_EDIT_LID_CONTROL_CLOSE_LID:
          ShowAction(state, m.window, LidAction::kClose);
          return true;
        case IDOK:
          // The line carries only the action; a force shown on opening is not written.
          state.line = state.action == LidAction::kOpen ? "LIDSTEP OPEN;" : "LIDSTEP CLOSE;";
          ws.EndDialog(m.window, 1);
          return true;
        case IDCANCEL:
          ws.EndDialog(m.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

}  // namespace

std::string EditLidStep(ui::WindowHandle owner, int step_number, std::string_view step_text,
                        int /*lines_after*/) {
  EditLidState state;
  state.step_number = step_number;
  state.step_text = std::string(step_text);
  const std::int64_t result =
      RunNamedDialog(owner, "EDIT_LID_CONTROL", {1, kNavEditLidControl},
                     [&state](const ui::Message& m) { return EditLidProc(state, m); });
  return result == 1 ? state.line : std::string();
}

}  // namespace calvex
