#include "frontend/programs/ProgramModeDialog.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "frontend/link/ProgramDownload.h"
#include "frontend/programs/LidParameterDialogs.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/NumericFields.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The control modes as ControlModeOfLine numbers them, with the word each
// writes and its button.
constexpr int kControlCalc = 0;
constexpr int kControlProbe = 2;
constexpr std::array<const char*, 3> kControlWords = {"CALC", "BLOCK", "PROBE"};
constexpr std::array<std::int32_t, 3> kControlButtons = {
    IDC_MODE_SELECT_CALCULATED, IDC_MODE_SELECT_BLOCK, IDC_MODE_SELECT_PROBE};

enum class LidMode : std::uint8_t { kConstant, kTracking, kOff };
constexpr std::array<LidMode, 3> kLidModes = {LidMode::kConstant, LidMode::kTracking,
                                              LidMode::kOff};
constexpr std::array<std::int32_t, 3> kLidButtons = {IDC_MODE_SELECT_CONSTANT,
                                                     IDC_MODE_SELECT_TRACKING, IDC_MODE_SELECT_OFF};

// The lid temperatures a mode starts from when the program does not give
// them.
constexpr float kConstantLidTemp = 100.0f;
constexpr float kTrackingLidOffset = 5.0f;
constexpr float kLidMin = 30.0f;

// What one run of the mode dialog starts from and gives back.
struct ProgramModeState {
  bool new_program = true;
  int control_mode = kControlCalc;
  LidMode lid = LidMode::kConstant;
  float constant_temp = kConstantLidTemp;
  float constant_min = kLidMin;
  float tracking_offset = kTrackingLidOffset;
  float tracking_min = kLidMin;
  PowerLidSettings power_lid;
};

std::string WithoutLineEnds(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (c != '\r' && c != '\n') {
      kept.push_back(c);
    }
  }
  return kept;
}

// A lid value as the LID line writes it; one that cannot be read leaves
// value as it was.
void ReadLidValue(const std::string& text, float& value) {
  float read = 0.0f;
  if (ReadDecimal(text, kMaxDecimalPlaces, &read) == kEditAccepted) {
    value = read;
  }
}

// Reads the program's METHOD line, ";" and LID line into the dialog's
// starting state. The words are read as the program display reads them, so
// that the dialog ticks what the editor shows: a control mode other than
// CALC or BLOCK is the probe, a lid mode other than CONSTANT or TRACKING is
// off.
ProgramModeState StartingState(std::string_view method_and_lid) {
  ProgramModeState state;
  state.power_lid = LastPowerLidSettings();
  if (method_and_lid.empty()) {
    return state;
  }
  state.new_program = false;
  const std::size_t semicolon = method_and_lid.find(';');
  const std::string method = WithoutLineEnds(method_and_lid.substr(0, semicolon));
  const std::string lid_line = semicolon == std::string_view::npos
                                   ? std::string()
                                   : WithoutLineEnds(method_and_lid.substr(semicolon + 1));
  const int control = ControlModeOfLine(method);
  state.control_mode =
      control >= 0 && control < static_cast<int>(kControlWords.size()) ? control : kControlProbe;

  const LidSettings lid = ParseLidLine(lid_line);
  if (lid.mode == "CONSTANT") {
    state.lid = LidMode::kConstant;
    ReadLidValue(lid.temp, state.constant_temp);
    ReadLidValue(lid.min, state.constant_min);
  } else if (lid.mode == "TRACKING") {
    state.lid = LidMode::kTracking;
    ReadLidValue(lid.temp, state.tracking_offset);
    ReadLidValue(lid.min, state.tracking_min);
  } else {
    state.lid = LidMode::kOff;
  }
  // A setting the program does not give, or gives out of its range, stays
  // the last chosen one.
  std::int64_t force = 0;
  if (ReadWhole(lid.force, Signedness::kSigned, &force) == kEditAccepted && force >= 0 &&
      force < kPowerLidSettings) {
    state.power_lid.force = static_cast<int>(force);
  }
  std::int64_t degrees = 0;
  if (ReadWhole(lid.angle, Signedness::kSigned, &degrees) == kEditAccepted &&
      LidAngleSetting(static_cast<int>(degrees)) >= 0) {
    state.power_lid.angle = LidAngleSetting(static_cast<int>(degrees));
  }
  return state;
}

std::string LidPart(const ProgramModeState& state) {
  if (state.lid == LidMode::kOff) {
    return "OFF;";
  }
  const bool constant = state.lid == LidMode::kConstant;
  char part[96];
  std::snprintf(part, sizeof part, "%s;TEMP %3.1f;MIN %3.1f;", constant ? "CONSTANT" : "TRACKING",
                static_cast<double>(constant ? state.constant_temp : state.tracking_offset),
                static_cast<double>(constant ? state.constant_min : state.tracking_min));
  return part;
}

std::string ProgramModeText(const ProgramModeState& state) {
  char mechanics[64];
  std::snprintf(mechanics, sizeof mechanics, "LIDFORCE %d;LIDANGLE %d;", state.power_lid.force,
                LidAngleDegrees(state.power_lid.angle));
  std::string text = std::string("METHOD ") +
                     kControlWords[static_cast<std::size_t>(state.control_mode)] + "\nLID " +
                     LidPart(state) + mechanics;
  if (state.new_program) {
    text += "\nEND\n";
  }
  return text;
}

// Ticks the chosen modes; the lid's temperatures can be set unless it is
// off.
void ShowModes(const ProgramModeState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  for (std::size_t i = 0; i < kControlButtons.size(); ++i) {
    ws.SetCheck(ws.DialogItem(dialog, kControlButtons[i]),
                static_cast<int>(i) == state.control_mode ? ui::kChecked : ui::kUnchecked);
  }
  for (std::size_t i = 0; i < kLidButtons.size(); ++i) {
    ws.SetCheck(ws.DialogItem(dialog, kLidButtons[i]),
                kLidModes[i] == state.lid ? ui::kChecked : ui::kUnchecked);
  }
  ws.Enable(ws.DialogItem(dialog, IDC_MODE_SELECT_CONTROL_PARAMETERS), state.lid != LidMode::kOff);
}

// The lid's temperatures in the dialog of its mode.
void EditLidTemperatures(ProgramModeState& state, ui::WindowHandle dialog) {
  switch (state.lid) {
    case LidMode::kConstant:
      LidConstantDialog(dialog, state.constant_temp, state.constant_min);
      return;
    case LidMode::kTracking:
      LidTrackingDialog(dialog, state.tracking_offset, state.tracking_min);
      return;
    case LidMode::kOff:
      return;
  }
}

bool ProgramModeProc(ProgramModeState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      // Only an instrument with power lids has a force and an angle to set.
      ws.Show(ws.DialogItem(m.window, IDC_MODE_SELECT_LID_PARAMETERS),
              TheSettings().PellamMenus == 1);
      ShowModes(state, m.window);
      return true;
    case ui::msg::kCommand: {
      const std::int32_t id = ui::CommandId(m.wparam);
      for (std::size_t i = 0; i < kControlButtons.size(); ++i) {
        if (id == kControlButtons[i]) {
          state.control_mode = static_cast<int>(i);
          ShowModes(state, m.window);
          return true;
        }
        if (id == kLidButtons[i]) {
          state.lid = kLidModes[i];
          ShowModes(state, m.window);
          return true;
        }
      }
      switch (id) {
        case IDC_MODE_SELECT_CONTROL_PARAMETERS:
          EditLidTemperatures(state, m.window);
          return true;
        case IDC_MODE_SELECT_LID_PARAMETERS:
          if (TheSettings().PellamMenus == 1) {
            SetForceDialog(m.window, state.power_lid);
          }
          return true;
        case IDOK:
          ws.EndDialog(m.window, 1);
          return true;
        case IDCANCEL:
          ws.EndDialog(m.window, 0);
          return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace

std::string EditProgramMode(ui::WindowHandle owner, std::string_view method_and_lid) {
  ProgramModeState state = StartingState(method_and_lid);
  const std::int64_t result =
      RunNamedDialog(owner, "MODE_SELECT", {1, kNavModeSelect},
                     [&state](const ui::Message& m) { return ProgramModeProc(state, m); });
  if (result != 1) {
    return "";
  }
  return ProgramModeText(state);
}

}  // namespace calvex
