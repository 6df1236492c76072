#include "frontend/programs/LidParameterDialogs.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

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

// The limits of the lid's temperatures, in whole degrees.
constexpr int kLowestLidTemp = 1;
constexpr int kHighestConstantLidTemp = 110;
constexpr int kHighestTrackingOffset = 45;
constexpr int kLowestLidMin = 1;
constexpr int kHighestLidMin = 50;

// The settings the power lid has until one is chosen: no extra closing
// force and the widest opening.
constexpr PowerLidSettings kStartingPowerLid{};

PowerLidSettings g_last_power_lid = kStartingPowerLid;

// The closing-force boxes in the order they are shown (0, 1/2, 1, 2) and
// the setting each stands for; the angle boxes show settings 0 to 3 in
// order.
constexpr std::array<std::int32_t, kPowerLidSettings> kForceBoxes = {
    IDC_SET_FORCE_FORCE1, IDC_SET_FORCE_FORCE2, IDC_SET_FORCE_FORCE3, IDC_SET_FORCE_FORCE4};
constexpr std::array<int, kPowerLidSettings> kForceOfBox = {0, 3, 1, 2};
constexpr std::array<std::int32_t, kPowerLidSettings> kAngleBoxes = {
    IDC_SET_FORCE_FORCE5, IDC_SET_FORCE_FORCE6, IDC_SET_FORCE_FORCE7, IDC_SET_FORCE_FORCE8};

// A lid temperature as the lid dialogs show it: whole degrees, at least
// three characters wide.
std::string WholeDegrees(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%3.0f", static_cast<double>(value));
  return text;
}

// What one run of "LID_CONSTANT" or "LID_TRACKING" starts from and gives
// back, and the fields and limits that tell the two apart.
struct LidTemperatureState {
  std::int32_t temp_field = 0;
  std::int32_t min_field = 0;
  std::int32_t temp_unit = 0;
  std::int32_t min_unit = 0;
  const char* temp_unit_text = "";
  int highest_temp = 0;
  // A constant lid must be hotter than the block temperature at which it
  // is switched off; a tracking lid's temperature is an offset, so the
  // two are not compared.
  bool min_below_temp = false;
  float temp = 0.0f;
  float min = 0.0f;
};

// Reads both fields; false when one is refused (the refusal has been
// explained and its field selected).
bool AcceptLidTemperatures(LidTemperatureState& state, ui::WindowHandle dialog) {
  int temp = 0;
  if (WholeFieldTest(dialog, state.temp_field, kLowestLidTemp, state.highest_temp, "Lid Temp",
                     &temp, EmptyField::kRefuse) != kEditAccepted) {
    return false;
  }
  int min = 0;
  if (WholeFieldTest(dialog, state.min_field, kLowestLidMin, kHighestLidMin, "Lid Min", &min,
                     EmptyField::kRefuse) != kEditAccepted) {
    return false;
  }
  if (state.min_below_temp && min >= temp) {
    PlainMessage("Min must be < Lid Temp");
    ui::WindowSystem& ws = ui::System();
    const ui::WindowHandle field = ws.DialogItem(dialog, state.min_field);
    ws.SetFocus(field);
    ws.SetSelection(field, 0, -1);
    return false;
  }
  state.temp = static_cast<float>(temp);
  state.min = static_cast<float>(min);
  return true;
}

bool LidTemperatureProc(LidTemperatureState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ws.SetDialogItemText(m.window, state.temp_field, WholeDegrees(state.temp));
      ws.SetDialogItemText(m.window, state.min_field, WholeDegrees(state.min));
      ws.SetDialogItemText(m.window, state.temp_unit, state.temp_unit_text);
      ws.SetDialogItemText(m.window, state.min_unit, CALVEX_DEGREE "C");
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDOK:
          if (AcceptLidTemperatures(state, m.window)) {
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

int RunLidTemperatures(ui::WindowHandle owner, const char* name, int navigation_index,
                       LidTemperatureState state, float& temp, float& min) {
  state.temp = temp;
  state.min = min;
  const std::int64_t result =
      RunNamedDialog(owner, name, {1, navigation_index},
                     [&state](const ui::Message& m) { return LidTemperatureProc(state, m); });
  if (result != 1) {
    return 0;
  }
  temp = state.temp;
  min = state.min;
  return 1;
}

// What one run of "SET_FORCE" starts from and gives back.
struct SetForceState {
  PowerLidSettings settings;
};

// Ticks the box of each chosen setting and clears the others of its row.
void ShowPowerLid(const SetForceState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  for (std::size_t box = 0; box < kForceBoxes.size(); ++box) {
    ws.SetCheck(ws.DialogItem(dialog, kForceBoxes[box]),
                kForceOfBox[box] == state.settings.force ? ui::kChecked : ui::kUnchecked);
    ws.SetCheck(ws.DialogItem(dialog, kAngleBoxes[box]),
                static_cast<int>(box) == state.settings.angle ? ui::kChecked : ui::kUnchecked);
  }
}

bool SetForceProc(SetForceState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ShowPowerLid(state, m.window);
      return true;
    case ui::msg::kCommand: {
      const std::int32_t id = ui::CommandId(m.wparam);
      for (std::size_t box = 0; box < kForceBoxes.size(); ++box) {
        if (id == kForceBoxes[box]) {
          state.settings.force = kForceOfBox[box];
          ShowPowerLid(state, m.window);
          return true;
        }
        if (id == kAngleBoxes[box]) {
          state.settings.angle = static_cast<int>(box);
          ShowPowerLid(state, m.window);
          return true;
        }
      }
      if (id == IDOK) {
        ws.EndDialog(m.window, 1);
        return true;
      }
      if (id == IDCANCEL) {
        ws.EndDialog(m.window, 0);
        return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace

int LidAngleDegrees(int angle_setting) {
  return kLowestLidAngle + kLidAngleStep * angle_setting;
}

int LidAngleSetting(int degrees) {
  for (int setting = 0; setting < kPowerLidSettings; ++setting) {
    if (LidAngleDegrees(setting) == degrees) {
      return setting;
    }
  }
  return -1;
}

PowerLidSettings LastPowerLidSettings() {
  return g_last_power_lid;
}

void ResetLastPowerLidSettings() {
  g_last_power_lid = kStartingPowerLid;
}

int LidConstantDialog(ui::WindowHandle owner, float& lid_temp, float& lid_min) {
  LidTemperatureState state;
  state.temp_field = IDC_LID_CONSTANT_TEMP;
  state.min_field = IDC_LID_CONSTANT_MIN_TEMP;
  state.temp_unit = IDC_LID_CONSTANT_TEMP_UNIT;
  state.min_unit = IDC_LID_CONSTANT_MIN_UNIT;
  state.temp_unit_text = CALVEX_DEGREE "C";
  state.highest_temp = kHighestConstantLidTemp;
  state.min_below_temp = true;
  return RunLidTemperatures(owner, "LID_CONSTANT", kNavLidConstant, state, lid_temp, lid_min);
}

int LidTrackingDialog(ui::WindowHandle owner, float& lid_offset, float& lid_min) {
  LidTemperatureState state;
  state.temp_field = IDC_LID_TRACKING_OFFSET;
  state.min_field = IDC_LID_TRACKING_MIN_TEMP;
  state.temp_unit = IDC_LID_TRACKING_OFFSET_UNIT;
  state.min_unit = IDC_LID_TRACKING_MIN_UNIT;
  state.temp_unit_text = CALVEX_DEGREE "C above block";
  state.highest_temp = kHighestTrackingOffset;
  state.min_below_temp = false;
  return RunLidTemperatures(owner, "LID_TRACKING", kNavLidTracking, state, lid_offset, lid_min);
}

int SetForceDialog(ui::WindowHandle owner, PowerLidSettings& settings) {
  SetForceState state{settings};
  const std::int64_t result =
      RunNamedDialog(owner, "SET_FORCE", {1, kNavSetForce},
                     [&state](const ui::Message& m) { return SetForceProc(state, m); });
  if (result != 1) {
    return 0;
  }
  settings = state.settings;
  // What is chosen here is where the next new program's power lid starts.
  g_last_power_lid = state.settings;
  return 1;
}

}  // namespace calvex
