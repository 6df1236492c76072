/*
 * Runs the parameter dialogs for the step options. Increment and extend share one templated
 * direction dialog, driven by a DirectionRun that holds its control ids, a formatter and a field
 * reader; the rate dialog has its own procedure. Each entry point copies the caller's optional
 * into per-run state. The procedure changes that copy only on an accepted OK, and the copy goes
 * back to the caller only when RunNamedDialog returns 1. A cancel therefore leaves the caller's
 * value as it was.
 */
#include "frontend/programs/TempOptionDialogs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

// The width 1 is only a minimum, so 0.5f prints "0.5" and 10.0f prints "10.0".
std::string OneDecimal(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%1.1f", static_cast<double>(value));
  return text;
}

// The controls of a dialog that changes an amount on every pass, up or
// down: two plain check boxes of which exactly one is ticked, and the
// amount field.
struct DirectionControls {
  std::int32_t increase;
  std::int32_t decrease;
  std::int32_t amount;
};

// What one run of a direction dialog starts from and gives back; the amount
// is signed, negative for "Decrease".
template <typename Amount>
struct DirectionRun {
  DirectionControls controls;
  // The working copy of the option. Its sign carries the direction and its absolute value the
  // amount.
  std::optional<Amount> value;
  // The field's text for an amount without its sign.
  std::string (*show)(Amount magnitude);
  // Reads the field into amount; false when it refused (its message shown).
  bool (*read)(ui::WindowHandle dialog, std::int32_t field, Amount* amount);
};

// Both boxes are set on every call, so exactly one stays ticked; the plain boxes act as a radio
// pair.
void ShowDirection(ui::WindowHandle dialog, const DirectionControls& controls, bool decrease) {
  ui::WindowSystem& ws = ui::System();
  ws.SetCheck(ws.DialogItem(dialog, controls.increase), decrease ? ui::kUnchecked : ui::kChecked);
  ws.SetCheck(ws.DialogItem(dialog, controls.decrease), decrease ? ui::kChecked : ui::kUnchecked);
}

template <typename Amount>
bool DirectionProc(DirectionRun<Amount>& run, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  const DirectionControls& controls = run.controls;
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      // An unset or non-negative value ticks Increase. A value of -2 ticks Decrease and the field
      // shows "2". An unset value leaves the field as it is.
      ShowDirection(m.window, controls, run.value && *run.value < 0);
      if (run.value) {
        ws.SetDialogItemText(m.window, controls.amount,
                             run.show(*run.value < 0 ? -*run.value : *run.value));
      }
      return true;
    case ui::msg::kCommand: {
      const std::int32_t id = ui::CommandId(m.wparam);
      // A click re-ticks the clicked box and clears the other, so clicking the box that is already
      // ticked keeps it ticked.
      if (id == controls.increase || id == controls.decrease) {
        ShowDirection(m.window, controls, id == controls.decrease);
        return true;
      }
      if (id == IDOK) {
        Amount amount{};
        // A refused field keeps the dialog open, and run.value keeps its earlier value.
        if (!run.read(m.window, controls.amount, &amount)) {
          return true;
        }
        const bool decrease = ws.Check(ws.DialogItem(m.window, controls.decrease)) == ui::kChecked;
        // The readers accept only positive ranges (0.1 to 10.0, or 1 to 60), so the Decrease box
        // alone gives the sign. For example, 2 with Decrease stores -2.
        run.value = decrease ? -amount : amount;
        ws.EndDialog(m.window, 1);
        return true;
      }
      if (id == IDCANCEL) {
        ws.EndDialog(m.window, 0);
        return true;
      }
      // Other commands return false and are left to the default handling.
      return false;
    }
  }
  return false;
}

// Runs a direction dialog; value is kept as it was when it is cancelled.
template <typename Amount>
int RunDirectionDialog(ui::WindowHandle owner, const char* name, int navigation,
                       DirectionRun<Amount> run, std::optional<Amount>& value,
                       void (*prepare)(ui::WindowHandle dialog) = nullptr) {
  // The run arrives by value with an empty value. Here it takes the caller's current value, which
  // the init message then displays.
  run.value = value;
  const std::int64_t result =
      RunNamedDialog(owner, name, {1, navigation}, [&run, prepare](const ui::Message& m) {
        // prepare runs before DirectionProc on the init message, so the increment dialog's unit
        // text is set before the dialog is centred and filled.
        if (m.id == ui::msg::kInitDialog && prepare != nullptr) {
          prepare(m.window);
        }
        return DirectionProc(run, m);
      });
  // Any result other than 1 returns 0 and leaves value untouched.
  if (result != 1) {
    return 0;
  }
  value = run.value;
  return 1;
}

// These adapters give each amount type the formatter signature that DirectionRun expects.
std::string MagnitudeOneDecimal(float magnitude) {
  return OneDecimal(magnitude);
}
std::string MagnitudeWhole(int magnitude) {
  return std::to_string(magnitude);
}

// Accepts 0.1 to 10.0 degrees. No text output is requested; only the number is used.
bool ReadIncrement(ui::WindowHandle dialog, std::int32_t field, float* degrees) {
  return DecimalFieldTest(dialog, field, 0.1f, 10.0f, "Increment Temperature", degrees, nullptr,
                          1) == kEditAccepted;
}
// An empty field is refused here, whereas an empty step time field counts as zero.
bool ReadExtension(ui::WindowHandle dialog, std::int32_t field, int* seconds) {
  return WholeFieldTest(dialog, field, 1, 60, "Seconds per Cycle", seconds, EmptyField::kRefuse) ==
         kEditAccepted;
}

// Only the increment dialog fills a unit label at start; the extend dialogs get no prepare step.
void ShowIncrementUnit(ui::WindowHandle dialog) {
  ui::System().SetDialogItemText(dialog, IDC_EDIT_TEMP_INC_UNIT, CALVEX_DEGREE "C per  cycle");
}

// What one run of EDIT_TEMP_RATE starts from and gives back.
struct EditTempRateState {
  // The temperature text is one the caller's test has already accepted. It only labels the dialog.
  std::string temperature;
  std::optional<float> value;
};

// A single field with no direction, accepting a rate from 0.1 to 2.5.
bool EditTempRateProc(EditTempRateState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      // The label names the temperature text exactly as the caller passed it.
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
          // The rate is stored only after the field test accepts it. A refused OK keeps the dialog
          // open with the old state.value.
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
  // The empty value slot is replaced by the caller's value inside RunDirectionDialog.
  const DirectionRun<float> run{
      {IDC_EDIT_TEMP_INC_INCREASE, IDC_EDIT_TEMP_INC_DECREASE, IDC_EDIT_TEMP_INC_DEGREES},
      {},
      MagnitudeOneDecimal,
      ReadIncrement};
  return RunDirectionDialog(owner, "EDIT_TEMP_INC", kNavEditTempInc, run, value, ShowIncrementUnit);
}

int EditExtendTimeDialog(ui::WindowHandle owner, ExtendTimeOf step, std::optional<int>& value) {
  // Hold and gradient steps share the reader and formatter but use different resources, control
  // ids and navigation tables.
  if (step == ExtendTimeOf::kGradientStep) {
    const DirectionRun<int> run{
        {IDC_EDIT_GRADIENT_EXTEND_INCREASE, IDC_EDIT_GRADIENT_EXTEND_DECREASE,
         IDC_EDIT_GRADIENT_EXTEND_SECONDS},
        {},
        MagnitudeWhole,
        ReadExtension};
    return RunDirectionDialog(owner, "EDIT_GRADIENT_EXTEND", kNavEditGradientExtend, run, value);
  }
  const DirectionRun<int> run{
      {IDC_EDIT_TEMP_EXTEND_INCREASE, IDC_EDIT_TEMP_EXTEND_DECREASE, IDC_EDIT_TEMP_EXTEND_SECONDS},
      {},
      MagnitudeWhole,
      ReadExtension};
  return RunDirectionDialog(owner, "EDIT_TEMP_EXTEND", kNavEditTempExtend, run, value);
}

int EditTempRateDialog(ui::WindowHandle owner, const std::string& temperature,
                       std::optional<float>& value) {
  // The state holds a copy, so a cancel leaves value as it was.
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
