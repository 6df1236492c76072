/*
 * Runs the calculated-mode parameter dialog for one block. The message procedure keeps the block
 * number and the chosen kind in a CalcModeState. On opening it fills in the kind buttons and the
 * field, and it redraws the label, unit, range and value whenever a kind button is pressed. On OK
 * it writes the value and kind into the block's table entry, but only if the field passes its
 * test. A mass block shows grams, and with Plates or Tubes its field is fixed to one value and
 * disabled.
 */
#include "frontend/status/CalcModeParam.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/NumericFields.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/VesselKinds.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The micro sign of the program's 8-bit character set.
#define CALVEX_MICRO "\xB5"

// Indexed by kind, so a kind number maps to its button id, and KindOfButton maps an id back.
constexpr std::array<std::int32_t, kVesselKinds> kKindButtons = {
    IDC_CALC_MODE_PARAM_PLATES, IDC_CALC_MODE_PARAM_TUBES, IDC_CALC_MODE_PARAM_MASS};

// Lives on CalcModeParamDialog's stack and is captured by reference by the procedure for the
// dialog's whole run.
struct CalcModeState {
  int block = 0;
  int kind = kVesselPlates;
};

bool IsMassBlock(const BlockInfo& info) {
  // A mass block shows grams in every kind; other blocks always show microlitres.
  return (info.VesselTypes & kVesselMassBit) != 0;
}

// Whether the kind is offered for the block, and with which caption.
const char* KindCaption(const BlockInfo& info, int kind) {
  // An empty caption means the kind is not offered. KindOffered and ShowKindChoices both test only
  // its first character.
  if (kind == kVesselPlates && HidesPlates(info.AlphaId)) {
    return "";
  }
  return VesselChoiceCaption(kind, info.VesselTypes);
}
bool KindOffered(const BlockInfo& info, int kind) {
  return *KindCaption(info, kind) != '\0';
}

// The kind selected when the dialog opens: the block's own, except that a
// block that takes polycarbonate plates starts on "Tubes"; a kind that is
// not offered gives way to the first that is.
int StartingKind(const BlockInfo& info) {
  int kind = info.VesselIndex;
  // A stored index outside 0 to kVesselKinds - 1 falls back to Plates before the other rules
  // apply.
  if (kind < 0 || kind >= kVesselKinds) {
    kind = kVesselPlates;
  }
  if ((info.VesselTypes & 1U) != 0 && KindOffered(info, kVesselTubes)) {
    kind = kVesselTubes;
  }
  if (!KindOffered(info, kind)) {
    // If no kind is offered at all, the loop finds nothing and the unoffered kind is returned as
    // it is.
    for (int other = 0; other < kVesselKinds; ++other) {
      if (KindOffered(info, other)) {
        return other;
      }
    }
  }
  return kind;
}

std::string VolumeRangeText(int low, int high) {
  char text[96];
  // "%3d" pads to three places, so a minimum of 50 prints as " 50".
  std::snprintf(text, sizeof text,
                "Enter a value between %3d " CALVEX_MICRO "l and %3d " CALVEX_MICRO "l", low, high);
  return text;
}
std::string MassRangeText(int low, int high) {
  char text[96];
  std::snprintf(text, sizeof text, "Enter a value between %3d.0 g and %3d.0 g", low, high);
  return text;
}

// The grams of a mass value kept in hundredths.
std::string GramsText(std::int32_t hundredths) {
  char text[32];
  // Divides by 100 and shows one decimal, so 1230 hundredths prints as "12.3".
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(hundredths) / 100.0);
  return text;
}

// Label, unit, range line and field for the chosen kind.
void ShowKind(CalcModeState& state, ui::WindowHandle dialog, int kind) {
  ui::WindowSystem& ws = ui::System();
  state.kind = kind;
  // Every button is set explicitly, the chosen one checked and the rest unchecked.
  for (int other = 0; other < kVesselKinds; ++other) {
    ws.SetCheck(ws.DialogItem(dialog, kKindButtons[static_cast<std::size_t>(other)]),
                other == kind ? ui::kChecked : ui::kUnchecked);
  }
  const BlockInfo& info = Block(state.block);
  const ui::WindowHandle field = ws.DialogItem(dialog, IDC_CALC_MODE_PARAM_VOLUME);
  // A block that is not a mass block uses its own volume range whatever kind is chosen.
  if (!IsMassBlock(info)) {
    ws.SetDialogItemText(dialog, IDC_CALC_MODE_PARAM_LABEL, "Reaction Volume:");
    ws.SetDialogItemText(dialog, IDC_CALC_MODE_PARAM_UNIT, kMicrolitreUnit);
    ws.SetDialogItemText(dialog, IDC_CALC_MODE_PARAM_RANGE,
                         VolumeRangeText(info.VolumeMin, info.VolumeMax));
    ws.SetDialogItemText(dialog, IDC_CALC_MODE_PARAM_VOLUME, std::to_string(info.ReactionVolume));
    ws.Enable(field, true);
    return;
  }
  ws.SetDialogItemText(dialog, IDC_CALC_MODE_PARAM_LABEL, "Sample Mass:");
  ws.SetDialogItemText(dialog, IDC_CALC_MODE_PARAM_UNIT, "g");
  if (kind == kVesselMass) {
    ws.SetDialogItemText(dialog, IDC_CALC_MODE_PARAM_RANGE,
                         MassRangeText(kMassMinGrams, kMassMaxGrams));
    ws.SetDialogItemText(dialog, IDC_CALC_MODE_PARAM_VOLUME, GramsText(info.ReactionVolume));
    ws.Enable(field, true);
    return;
  }
  // With Plates or Tubes on a mass block, the field shows the single allowed gram value and is
  // disabled.
  ws.SetDialogItemText(dialog, IDC_CALC_MODE_PARAM_RANGE, "                    Only Value Allowed");
  ws.SetDialogItemText(dialog, IDC_CALC_MODE_PARAM_VOLUME,
                       std::to_string(kind == kVesselPlates ? kMassPlatesValue : kMassTubesValue));
  ws.Enable(field, false);
}

void ShowKindChoices(const CalcModeState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const BlockInfo& info = Block(state.block);
  for (int kind = 0; kind < kVesselKinds; ++kind) {
    const ui::WindowHandle button =
        ws.DialogItem(dialog, kKindButtons[static_cast<std::size_t>(kind)]);
    const char* caption = KindCaption(info, kind);
    // Buttons of kinds not offered are hidden and keep whatever caption they had.
    ws.Show(button, *caption != '\0');
    if (*caption != '\0') {
      ws.SetCaption(button, caption);
    }
  }
}

// Reads the field for the chosen kind; false (the field test has said why)
// when the value is refused.
bool AcceptParameters(const CalcModeState& state, ui::WindowHandle dialog) {
  BlockInfo& info = Block(state.block);
  if (state.kind == kVesselMass) {
    float grams = 0.0F;
    if (DecimalFieldTest(dialog, IDC_CALC_MODE_PARAM_VOLUME, static_cast<float>(kMassMinGrams),
                         static_cast<float>(kMassMaxGrams), "Reaction Mass", &grams, nullptr,
                         1) != kEditAccepted) {
      return false;
    }
    // Rounded: 12.3 g is 1230 hundredths, not the 1229 that the float
    // product would truncate to.
    info.ReactionVolume =
        static_cast<std::int32_t>(std::lround(static_cast<double>(grams) * 100.0));
  } else {
    int lower = info.VolumeMin;
    int upper = info.VolumeMax;
    if (IsMassBlock(info)) {
      // Both bounds collapse to the one allowed value, so Tubes gives 9 to 9 and any other whole
      // number is refused.
      lower = upper = state.kind == kVesselPlates ? kMassPlatesValue : kMassTubesValue;
    }
    int volume = 0;
    if (WholeFieldTest(dialog, IDC_CALC_MODE_PARAM_VOLUME, lower, upper, "Reaction Volume", &volume,
                       EmptyField::kRefuse) != kEditAccepted) {
      return false;
    }
    info.ReactionVolume = volume;
  }
  // The kind is stored only after the value has passed, so a refused value leaves the block
  // unchanged.
  info.VesselIndex = state.kind;
  return true;
}

int KindOfButton(std::int32_t id) {
  for (int kind = 0; kind < kVesselKinds; ++kind) {
    if (kKindButtons[static_cast<std::size_t>(kind)] == id) {
      return kind;
    }
  }
  return -1;
}

bool CalcModeParamProc(CalcModeState& state, const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ShowKindChoices(state, m.window);
      ShowKind(state, m.window, StartingKind(Block(state.block)));
      return true;
    case ui::msg::kCommand: {
      const std::int32_t id = ui::CommandId(m.wparam);
      // KindOfButton returns -1 for ids that are not kind buttons, which then fall through to OK
      // and Cancel.
      if (const int kind = KindOfButton(id); kind >= 0) {
        ShowKind(state, m.window, kind);
        return true;
      }
      if (id == IDOK) {
        if (AcceptParameters(state, m.window)) {
          // A refused value keeps the dialog open.
          ui::System().EndDialog(m.window, 1);
        }
        return true;
      }
      if (id == IDCANCEL) {
        ui::System().EndDialog(m.window, 0);
        return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace

int CalcModeParamDialog(ui::WindowHandle owner, int block) {
  // An invalid block number returns 0 without showing anything.
  if (!IsBlockNumber(block)) {
    return 0;
  }
  // Plates is only a placeholder; kInitDialog sets the real starting kind through StartingKind.
  CalcModeState state{block, kVesselPlates};
  const std::int64_t result =
      RunNamedDialog(owner, "CALC_MODE_PARAM", {1, kNavCalcModeParam},
                     [&state](const ui::Message& m) { return CalcModeParamProc(state, m); });
  // Any result other than 1 counts as Cancel.
  return result == 1 ? 1 : 0;
}

}  // namespace calvex
