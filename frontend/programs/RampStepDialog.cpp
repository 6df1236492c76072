#include "frontend/programs/RampStepDialog.h"

#include <cstdint>
#include <string>
#include <utility>

#include "frontend/programs/ProgramText.h"
#include "frontend/programs/StepLineElements.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/NumericFields.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The degree sign of the program's 8-bit character set.
#define CALVEX_DEGREE "\xB0"

// What one run of EDITRAMP starts from and gives back.
struct EditRampState {
  int step_number = 0;
  std::string step_text;
  std::string result;
};

void ShowStep(const EditRampState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  ws.SetDialogItemText(dialog, IDC_EDITRAMP_STEP, "Step " + std::to_string(state.step_number));
  ws.SetDialogItemText(dialog, IDC_EDITRAMP_RATE_UNIT, CALVEX_DEGREE "C/sec");
  ws.SetDialogItemText(dialog, IDC_EDITRAMP_TEMP_UNIT, CALVEX_DEGREE "C");
  if (state.step_text.empty()) {
    return;
  }
  // "BEEP" follows a ramp's ";" without one of its own, so it reads as
  // the line's one element.
  const StepLineElements parts = SplitStepLine(state.step_text);
  if (!parts.arguments.empty()) {
    ws.SetDialogItemText(dialog, IDC_EDITRAMP_RATE, parts.arguments[0]);
  }
  if (parts.arguments.size() > 1) {
    ws.SetDialogItemText(dialog, IDC_EDITRAMP_TEMP, parts.arguments[1]);
  }
  bool beep = false;
  for (const std::string& element : parts.elements) {
    beep = beep || ElementWord(element) == "BEEP";
  }
  ws.SetCheck(ws.DialogItem(dialog, IDC_EDITRAMP_BEEP), beep ? ui::kChecked : ui::kUnchecked);
}

// The line of OK: the texts as typed, passed by the syntax test and then
// by the two field tests; "" when a test refused (it has said why).
std::string BuildLine(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  std::string line = "RAMP " + ws.DialogItemText(dialog, IDC_EDITRAMP_RATE) + ", " +
                     ws.DialogItemText(dialog, IDC_EDITRAMP_TEMP) + ";";
  if (ws.Check(ws.DialogItem(dialog, IDC_EDITRAMP_BEEP)) == ui::kChecked) {
    line += "BEEP";
  }
  if (StepLineSyntaxTest(line) != 0 ||
      DecimalFieldTest(dialog, IDC_EDITRAMP_RATE, 0.1f, 2.5f, "Ramp Rate", nullptr, nullptr, 1) !=
          kEditAccepted ||
      DecimalFieldTest(dialog, IDC_EDITRAMP_TEMP, -5.0f, 105.0f, "Ramp Temp", nullptr, nullptr,
                       1) != kEditAccepted) {
    return {};
  }
  return line;
}

bool EditRampProc(EditRampState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ShowStep(state, m.window);
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDC_EDITRAMP_BEEP: {
          const ui::WindowHandle box = ws.DialogItem(m.window, IDC_EDITRAMP_BEEP);
          ws.SetCheck(box, ws.Check(box) == ui::kChecked ? ui::kUnchecked : ui::kChecked);
          return true;
        }
        case IDOK:
          if (std::string line = BuildLine(m.window); !line.empty()) {
            state.result = std::move(line);
            ws.EndDialog(m.window, 1);
          }
          return true;
        case IDCANCEL:  // also Escape and the close box
          ws.EndDialog(m.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

}  // namespace

std::string EditRampStep(ui::WindowHandle owner, int step_number, std::string_view step_text,
                         int /*lines_after*/) {
  EditRampState state{step_number, std::string(step_text), {}};
  // The ramp step has no navigation record: the keypad only presses it.
  const std::int64_t result =
      RunNamedDialog(owner, "EDITRAMP", {1, kNoNavigation},
                     [&state](const ui::Message& m) { return EditRampProc(state, m); });
  return result == 1 ? state.result : std::string();
}

}  // namespace calvex
