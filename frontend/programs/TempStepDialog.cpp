/*
 * Runs the hold-step dialog EDITTEMP. ShowStep parses the existing line into the fields and boxes,
 * and stores the option values in EditTempState. Box clicks toggle the controls. The Set buttons
 * open parameter dialogs that write straight into the state's optionals. OK builds a fresh line
 * with BuildLine and returns it. Option values live only in the state, not in controls: unticking
 * a box keeps its value for re-ticking during the run, and a missing value matters only when its
 * box is ticked on OK.
 */
#include "frontend/programs/TempStepDialog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "frontend/programs/ProgramText.h"
#include "frontend/programs/StepLineElements.h"
#include "frontend/programs/StepTime.h"
#include "frontend/programs/TempOptionDialogs.h"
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

// The degree sign of the program's 8-bit character set.
#define CALVEX_DEGREE "\xB0"

// Used both to fill and to read the time fields, and to disable them under Forever. The names
// appear in the field tests' refusals.
constexpr StepTimeFields kHoldTime{IDC_EDITTEMP_HOURS, IDC_EDITTEMP_MINUTES, IDC_EDITTEMP_SECONDS,
                                   "Temp Hours",       "Temp Minutes",       "Temp Seconds"};

// What one run of EDITTEMP starts from and gives back: the step's line as
// read, the option values (unset until the line or a parameter dialog sets
// them), and the line built on OK.
struct EditTempState {
  int step_number = 0;
  std::string step_text;
  std::optional<float> increment;
  std::optional<int> extend;
  std::optional<float> rate;
  // Stays empty unless OK has built an accepted line.
  std::string result;
};

// These helpers look up the control by id on each call, so they work against whichever dialog
// handle they are given.
bool Ticked(ui::WindowHandle dialog, std::int32_t id) {
  ui::WindowSystem& ws = ui::System();
  return ws.Check(ws.DialogItem(dialog, id)) == ui::kChecked;
}

void SetTicked(ui::WindowHandle dialog, std::int32_t id, bool ticked) {
  ui::WindowSystem& ws = ui::System();
  ws.SetCheck(ws.DialogItem(dialog, id), ticked ? ui::kChecked : ui::kUnchecked);
}

void Enable(ui::WindowHandle dialog, std::int32_t id, bool enabled) {
  ui::WindowSystem& ws = ui::System();
  ws.Enable(ws.DialogItem(dialog, id), enabled);
}

// The time fields are used only while "Forever" is clear.
void ShowForever(ui::WindowHandle dialog, bool forever) {
  SetTicked(dialog, IDC_EDITTEMP_FOREVER, forever);
  for (const std::int32_t id : {kHoldTime.hours_id, kHoldTime.minutes_id, kHoldTime.seconds_id}) {
    Enable(dialog, id, !forever);
  }
}

// An option's box, with its "Set Parameters" button usable while it is
// ticked.
void ShowOption(ui::WindowHandle dialog, std::int32_t box_id, std::int32_t set_id, bool ticked) {
  // The box and its button are set together so the button's state always matches the box.
  SetTicked(dialog, box_id, ticked);
  Enable(dialog, set_id, ticked);
}

void ShowStep(EditTempState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  ws.SetDialogItemText(dialog, IDC_EDITTEMP_STEP, "Step " + std::to_string(state.step_number));
  ws.SetDialogItemText(dialog, IDC_EDITTEMP_TEMP_UNIT, CALVEX_DEGREE "C");
  bool increment = false;
  bool extend = false;
  bool rate = false;
  bool beep = false;
  bool forever = false;
  // An empty line opens a new step: no temperature text, Forever ticked, and every option and Beep
  // clear.
  if (!state.step_text.empty()) {
    const StepLineElements parts = SplitStepLine(state.step_text);
    if (!parts.arguments.empty()) {
      ws.SetDialogItemText(dialog, IDC_EDITTEMP_TEMP, parts.arguments[0]);
    }
    // A missing, zero or non-numeric time argument means Forever. For example, "TEMP 95.0, 0;"
    // opens with Forever ticked and the time fields disabled and left unfilled.
    const int seconds = parts.arguments.size() > 1 ? std::atoi(parts.arguments[1].c_str()) : 0;
    forever = seconds == 0;
    if (!forever) {
      ShowStepTime(dialog, kHoldTime, seconds);
    }
    // Unknown words are skipped, and a repeated word keeps its last value. A value that does not
    // parse reads as 0, and its box is still ticked. For example, "INC 0.5" ticks Increment and
    // stores 0.5.
    for (const std::string& element : parts.elements) {
      const std::string word = ElementWord(element);
      const std::string value = ElementValue(element);
      if (word == "INC") {
        increment = true;
        state.increment = std::strtof(value.c_str(), nullptr);
      } else if (word == "RATE") {
        rate = true;
        state.rate = std::strtof(value.c_str(), nullptr);
      } else if (word == "EXT") {
        extend = true;
        state.extend = std::atoi(value.c_str());
      } else if (word == "BEEP") {
        beep = true;
      }
    }
  }
  // The controls are set after parsing, so an empty line also gets a definite state for every box
  // and button.
  ShowForever(dialog, forever);
  SetTicked(dialog, IDC_EDITTEMP_BEEP, beep);
  ShowOption(dialog, IDC_EDITTEMP_INCREMENT, IDC_EDITTEMP_INCREMENT_SET, increment);
  ShowOption(dialog, IDC_EDITTEMP_EXTEND, IDC_EDITTEMP_EXTEND_SET, extend);
  ShowOption(dialog, IDC_EDITTEMP_SLOW_RAMP, IDC_EDITTEMP_SLOW_RAMP_SET, rate);
}

// "+/-": a temperature with a minus sign loses every one of them, any
// other gains one in front.
void ChangeSign(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  std::string text = ws.DialogItemText(dialog, IDC_EDITTEMP_TEMP);
  // For example, "--5" becomes "5" and "5" becomes "-5". The text is not checked here;
  // TemperatureTest judges it on OK.
  if (text.find('-') != std::string::npos) {
    std::erase(text, '-');
  } else {
    text.insert(text.begin(), '-');
  }
  ws.SetDialogItemText(dialog, IDC_EDITTEMP_TEMP, text);
}

// Accepts -5.0 to 105.0 and writes the accepted text into *text. No number is requested.
int TemperatureTest(ui::WindowHandle dialog, std::string* text) {
  return DecimalFieldTest(dialog, IDC_EDITTEMP_TEMP, -5.0f, 105.0f, "Temperature", nullptr, text,
                          1);
}

// An option value as the line writes it: INC "%3.1f", RATE "%1.1f".
std::string IncrementText(float value) {
  // The width 3 is only a minimum: 0.5 gives "0.5" and -10.0 gives "-10.0".
  char text[32];
  std::snprintf(text, sizeof text, "%3.1f", static_cast<double>(value));
  return text;
}
std::string RateText(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%1.1f", static_cast<double>(value));
  return text;
}

// The line of OK, or nothing when a test refused (it has said why).
std::optional<std::string> BuildLine(const EditTempState& state, ui::WindowHandle dialog) {
  std::string temperature;
  if (TemperatureTest(dialog, &temperature) != kEditAccepted) {
    return std::nullopt;
  }
  int seconds = 0;
  // Under Forever the time fields are not read and the line carries 0 seconds, which ShowStep
  // reads back as Forever.
  if (!Ticked(dialog, IDC_EDITTEMP_FOREVER) && !ReadStepTime(dialog, kHoldTime, &seconds)) {
    return std::nullopt;
  }
  // For example, temperature "95.0" with 1 m 30 s gives "TEMP 95.0, 90;".
  std::string line = "TEMP " + temperature + ", " + std::to_string(seconds) + ";";
  // The base line is checked before any option is appended.
  if (StepLineSyntaxTest(line) != 0) {
    return std::nullopt;
  }
  // Options are appended in the fixed order INC, RATE, EXT, BEEP, whatever their order in the
  // original line, for example "TEMP 95.0, 90;INC 0.5;EXT -2;BEEP;". The first ticked option
  // without a value stops OK with its message.
  if (Ticked(dialog, IDC_EDITTEMP_INCREMENT)) {
    if (!state.increment) {
      PlainMessage("No Value Selected for Increment Temp Option");
      return std::nullopt;
    }
    line += "INC " + IncrementText(*state.increment) + ";";
  }
  if (Ticked(dialog, IDC_EDITTEMP_SLOW_RAMP)) {
    if (!state.rate) {
      PlainMessage("No Value Selected for Slow Ramp Option");
      return std::nullopt;
    }
    line += "RATE " + RateText(*state.rate) + ";";
  }
  if (Ticked(dialog, IDC_EDITTEMP_EXTEND)) {
    if (!state.extend) {
      PlainMessage("No Value Selected for Extend Time Option");
      return std::nullopt;
    }
    line += "EXT " + std::to_string(*state.extend) + ";";
  }
  if (Ticked(dialog, IDC_EDITTEMP_BEEP)) {
    line += "BEEP;";
  }
  return line;
}

bool EditTempProc(EditTempState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ShowStep(state, m.window);
      return true;
    case ui::msg::kCommand:
      switch (const std::int32_t id = ui::CommandId(m.wparam)) {
        case IDC_EDITTEMP_SIGN:
          ChangeSign(m.window);
          return true;
        case IDC_EDITTEMP_BEEP:
          // Beep has no parameters, so its box is simply toggled here.
          SetTicked(m.window, id, !Ticked(m.window, id));
          return true;
        case IDC_EDITTEMP_FOREVER:
          // Unticking Forever re-enables the time fields with whatever text they held; that text
          // is checked only on OK.
          ShowForever(m.window, !Ticked(m.window, id));
          return true;
        case IDC_EDITTEMP_INCREMENT:
          ShowOption(m.window, id, IDC_EDITTEMP_INCREMENT_SET, !Ticked(m.window, id));
          return true;
        case IDC_EDITTEMP_EXTEND:
          ShowOption(m.window, id, IDC_EDITTEMP_EXTEND_SET, !Ticked(m.window, id));
          return true;
        case IDC_EDITTEMP_SLOW_RAMP:
          ShowOption(m.window, id, IDC_EDITTEMP_SLOW_RAMP_SET, !Ticked(m.window, id));
          return true;
        case IDC_EDITTEMP_INCREMENT_SET:
          // The result is ignored. A cancel leaves state.increment as it was, and a value set here
          // is written into the line only if the box is ticked on OK.
          EditTempIncDialog(m.window, state.increment);
          return true;
        case IDC_EDITTEMP_EXTEND_SET:
          // The hold-step variant of the extend dialog, with its own control ids.
          EditExtendTimeDialog(m.window, ExtendTimeOf::kHoldStep, state.extend);
          return true;
        case IDC_EDITTEMP_SLOW_RAMP_SET: {
          // The rate dialog names the temperature it ramps to, so that must
          // be a temperature first.
          std::string temperature;
          // A refused temperature shows its message, and the rate dialog does not open.
          if (TemperatureTest(m.window, &temperature) == kEditAccepted) {
            EditTempRateDialog(m.window, temperature, state.rate);
          }
          return true;
        }
        case IDOK:
          // A refused build keeps the dialog open with state.result untouched, so the user can
          // correct it and press OK again.
          if (std::optional<std::string> line = BuildLine(state, m.window)) {
            state.result = std::move(*line);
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

std::string EditTempStep(ui::WindowHandle owner, int step_number, std::string_view step_text,
                         int /*lines_after*/) {
  EditTempState state;
  state.step_number = step_number;
  state.step_text = std::string(step_text);
  const std::int64_t result =
      RunNamedDialog(owner, "EDITTEMP", {1, kNavEditTemp},
                     [&state](const ui::Message& m) { return EditTempProc(state, m); });
  // The built line is returned only when OK ended the dialog; any other result gives an empty
  // string.
  return result == 1 ? state.result : std::string();
}

}  // namespace calvex
