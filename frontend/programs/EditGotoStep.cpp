#include "frontend/programs/EditGotoStep.h"

#include <string>

#include "frontend/programs/ProgramText.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/NumericFields.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// What one run of EDITGOTO starts from and gives back.
struct EditGotoState {
  int step_number = 0;
  std::string step_text;
  std::string line;  // the accepted line; empty until OK succeeds
};

std::string Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    return {};
  }
  return std::string(text.substr(start, text.find_last_not_of(' ') - start + 1));
}

// The target and the pass count of a line "GOTO n, p;", as written.
void ShowStepText(ui::WindowHandle dialog, std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    return;
  }
  std::string_view rest = text.substr(blank + 1);
  rest = rest.substr(0, rest.find(';'));
  const std::size_t comma = rest.find(',');
  ui::WindowSystem& ws = ui::System();
  ws.SetDialogItemText(dialog, IDC_EDITGOTO_STEP, Trimmed(rest.substr(0, comma)));
  if (comma != std::string_view::npos) {
    ws.SetDialogItemText(dialog, IDC_EDITGOTO_CYCLES, Trimmed(rest.substr(comma + 1)));
  }
}

// The dialog keeps its height and its place from the top, and is moved
// sideways to sit over the middle of the main window.
void CentreHorizontallyOnMainWindow(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const ui::Rect main = MainWindowRect();
  const ui::Rect own = ws.WindowRect(dialog);
  const std::int32_t left = main.left + (main.Width() - own.Width()) / 2;
  ws.MoveWindow(dialog, ui::Rect{left, own.top, left + own.Width(), own.bottom});
}

// Refuses with the message and leaves the field focused with its whole
// text selected, as the field tests do, so the next key typed replaces it.
void RefuseField(ui::WindowHandle dialog, std::int32_t control_id, const std::string& text) {
  PlainMessage(text);
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle field = ws.DialogItem(dialog, control_id);
  ws.SetFocus(field);
  ws.SetSelection(field, 0, -1);
}

// The tests of OK in their order; the line when every one passes.
bool AcceptGoto(EditGotoState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  if (state.step_number < 2) {
    PlainMessage("Range Error: Cannot put GOTO in Step #1");
    return false;
  }
  std::string line = "GOTO " + ws.DialogItemText(dialog, IDC_EDITGOTO_STEP) + ", " +
                     ws.DialogItemText(dialog, IDC_EDITGOTO_CYCLES) + ";";
  if (StepLineSyntaxTest(line) != 0) {
    return false;
  }
  int target = 0;
  if (WholeFieldTest(dialog, IDC_EDITGOTO_STEP, 1, 9999, "Cycle To Step", &target,
                     EmptyField::kRefuse) != kEditAccepted) {
    return false;
  }
  if (target > state.step_number - 1) {
    RefuseField(dialog, IDC_EDITGOTO_STEP, "Range Error: GOTO Step must be before selected step");
    return false;
  }
  int passes = 0;
  if (WholeFieldTest(dialog, IDC_EDITGOTO_CYCLES, 1, 9999, "Number of Times", &passes,
                     EmptyField::kRefuse) != kEditAccepted) {
    return false;
  }
  state.line = line;
  return true;
}

bool EditGotoProc(EditGotoState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreHorizontallyOnMainWindow(m.window);
      ws.SetDialogItemText(m.window, IDC_EDITGOTO_FRAME,
                           "Step " + std::to_string(state.step_number));
      if (!state.step_text.empty()) {
        ShowStepText(m.window, state.step_text);
      }
      return false;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDOK:
          if (AcceptGoto(state, m.window)) {
            ws.EndDialog(m.window, 1);
          }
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

std::string EditGotoStep(ui::WindowHandle owner, int step_number, std::string_view step_text,
                         int /*lines_after*/) {
  EditGotoState state;
  state.step_number = step_number;
  state.step_text = std::string(step_text);
  const std::int64_t result =
      RunNamedDialog(owner, "EDITGOTO", {1, kNavEditGoto},
                     [&state](const ui::Message& m) { return EditGotoProc(state, m); });
  return result == 1 ? state.line : std::string();
}

}  // namespace calvex
