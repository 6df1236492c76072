#include "frontend/programs/TempOptionDialogs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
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

std::string OneDecimal(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%1.1f", static_cast<double>(value));
  return text;
}

// The two plain check boxes of a direction: exactly one of them is ticked.
void ShowDirection(ui::WindowHandle dialog, std::int32_t increase_id, std::int32_t decrease_id,
                   bool decrease) {
  ui::WindowSystem& ws = ui::System();
  ws.SetCheck(ws.DialogItem(dialog, increase_id), decrease ? ui::kUnchecked : ui::kChecked);
  ws.SetCheck(ws.DialogItem(dialog, decrease_id), decrease ? ui::kChecked : ui::kUnchecked);
}

bool Decreasing(ui::WindowHandle dialog, std::int32_t decrease_id) {
  ui::WindowSystem& ws = ui::System();
  return ws.Check(ws.DialogItem(dialog, decrease_id)) == ui::kChecked;
}

// What one run of EDIT_TEMP_INC or EDIT_TEMP_EXTEND starts from and gives
// back; the amount is signed, negative for "Decrease".
template <typename Amount>
struct DirectionState {
  std::optional<Amount> value;
};

bool EditTempIncProc(DirectionState<float>& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ws.SetDialogItemText(m.window, IDC_EDIT_TEMP_INC_UNIT, CALVEX_DEGREE "C per  cycle");
      ShowDirection(m.window, IDC_EDIT_TEMP_INC_INCREASE, IDC_EDIT_TEMP_INC_DECREASE,
                    state.value && *state.value < 0);
      if (state.value) {
        ws.SetDialogItemText(m.window, IDC_EDIT_TEMP_INC_DEGREES,
                             OneDecimal(std::fabs(*state.value)));
      }
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDC_EDIT_TEMP_INC_INCREASE:
        case IDC_EDIT_TEMP_INC_DECREASE:
          ShowDirection(m.window, IDC_EDIT_TEMP_INC_INCREASE, IDC_EDIT_TEMP_INC_DECREASE,
                        ui::CommandId(m.wparam) == IDC_EDIT_TEMP_INC_DECREASE);
          return true;
        case IDOK: {
          float amount = 0;
          if (DecimalFieldTest(m.window, IDC_EDIT_TEMP_INC_DEGREES, 0.1f, 10.0f,
                               "Increment Temperature", &amount, nullptr, 1) != kEditAccepted) {
            return true;
          }
          state.value = Decreasing(m.window, IDC_EDIT_TEMP_INC_DECREASE) ? -amount : amount;
          ws.EndDialog(m.window, 1);
          return true;
        }
        case IDCANCEL:
          ws.EndDialog(m.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

bool EditTempExtendProc(DirectionState<int>& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ShowDirection(m.window, IDC_EDIT_TEMP_EXTEND_INCREASE, IDC_EDIT_TEMP_EXTEND_DECREASE,
                    state.value && *state.value < 0);
      if (state.value) {
        ws.SetDialogItemText(m.window, IDC_EDIT_TEMP_EXTEND_SECONDS,
                             std::to_string(std::abs(*state.value)));
      }
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDC_EDIT_TEMP_EXTEND_INCREASE:
        case IDC_EDIT_TEMP_EXTEND_DECREASE:
          ShowDirection(m.window, IDC_EDIT_TEMP_EXTEND_INCREASE, IDC_EDIT_TEMP_EXTEND_DECREASE,
                        ui::CommandId(m.wparam) == IDC_EDIT_TEMP_EXTEND_DECREASE);
          return true;
        case IDOK: {
          int seconds = 0;
          if (WholeFieldTest(m.window, IDC_EDIT_TEMP_EXTEND_SECONDS, 1, 60, "Seconds per Cycle",
                             &seconds, false) != kEditAccepted) {
            return true;
          }
          state.value = Decreasing(m.window, IDC_EDIT_TEMP_EXTEND_DECREASE) ? -seconds : seconds;
          ws.EndDialog(m.window, 1);
          return true;
        }
        case IDCANCEL:
          ws.EndDialog(m.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

// What one run of EDIT_TEMP_RATE starts from and gives back.
struct EditTempRateState {
  std::string temperature;
  std::optional<float> value;
};

bool EditTempRateProc(EditTempRateState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ws.SetDialogItemText(m.window, IDC_EDIT_TEMP_RATE_TARGET,
                           "Ramp to " + state.temperature + " " CALVEX_DEGREE "C at");
      ws.SetDialogItemText(m.window, IDC_EDIT_TEMP_RATE_UNIT, CALVEX_DEGREE "C per  second");
      if (state.value) {
        ws.SetDialogItemText(m.window, IDC_EDIT_TEMP_RATE_RATE, OneDecimal(*state.value));
      }
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDOK: {
          float rate = 0;
          if (DecimalFieldTest(m.window, IDC_EDIT_TEMP_RATE_RATE, 0.1f, 2.5f, "Ramp Option", &rate,
                               nullptr, 1) != kEditAccepted) {
            return true;
          }
          state.value = rate;
          ws.EndDialog(m.window, 1);
          return true;
        }
        case IDCANCEL:
          ws.EndDialog(m.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

}  // namespace

int EditTempIncDialog(ui::WindowHandle owner, std::optional<float>& value) {
  DirectionState<float> state{value};
  const std::int64_t result =
      RunNamedDialog(owner, "EDIT_TEMP_INC", {1, kNavEditTempInc},
                     [&state](const ui::Message& m) { return EditTempIncProc(state, m); });
  if (result != 1) {
    return 0;
  }
  value = state.value;
  return 1;
}

int EditTempExtendDialog(ui::WindowHandle owner, std::optional<int>& value) {
  DirectionState<int> state{value};
  const std::int64_t result =
      RunNamedDialog(owner, "EDIT_TEMP_EXTEND", {1, kNavEditTempExtend},
                     [&state](const ui::Message& m) { return EditTempExtendProc(state, m); });
  if (result != 1) {
    return 0;
  }
  value = state.value;
  return 1;
}

int EditTempRateDialog(ui::WindowHandle owner, const std::string& temperature,
                       std::optional<float>& value) {
  EditTempRateState state{temperature, value};
  const std::int64_t result =
      RunNamedDialog(owner, "EDIT_TEMP_RATE", {1, kNavEditTempRate},
                     [&state](const ui::Message& m) { return EditTempRateProc(state, m); });
  if (result != 1) {
    return 0;
  }
  value = state.value;
  return 1;
}

}  // namespace calvex
