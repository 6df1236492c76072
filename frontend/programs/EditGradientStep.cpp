/*
 * Runs the "EDITGRADIENT" dialog for one gradient step and returns the GRAD line it builds. On
 * opening, ShowStep reads an existing line into the lower and upper temperature fields, the time
 * fields or a Forever tick, and an Extend tick with its value. The handler flips these ticks,
 * enabling the controls that depend on them, and opens the extend-time and gradient-calculator
 * dialogs. OK runs AcceptGradient, which reads the time, tests the temperatures through the same
 * TemperaturesAccepted that Preview uses, runs the syntax test and then appends an EXT element.
 * EditGradientState carries the inputs and the accepted line between the handler's calls, and
 * EditGradientStep returns that line only when the dialog ends with 1.
 */
#include "frontend/programs/EditGradientStep.h"

#include <charconv>
#include <optional>
#include <string>

#include "frontend/programs/GradientCalculator.h"
#include "frontend/programs/ProgramText.h"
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

// The gradient's time fields and the names their refusals give.
const StepTimeFields kGradientTimeFields{IDC_EDITGRADIENT_HOURS,   IDC_EDITGRADIENT_MINUTES,
                                         IDC_EDITGRADIENT_SECONDS, "Time Hours",
                                         "Time Minutes",           "Time Seconds"};

// The widest gradient the block can spread, in degrees.
constexpr float kWidestGradient = 24.0F;

// Only blanks are stripped, at both ends, and text of blanks alone gives an empty view. Because a
// non-blank character was found, find_last_not_of cannot fail (e.g. "  60 " gives "60").
std::string_view Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    return {};
  }
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// A whole number as written, or nothing.
std::optional<int> WholeNumber(std::string_view text) {
  text = Trimmed(text);
  int value = 0;
  // from_chars must use the whole trimmed text, so "30x" or empty text gives nothing. It takes no
  // leading plus sign.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// What a GRAD line says: the two temperatures as written, the time in
// seconds, and the extension when an EXT element is present.
struct GradientStepText {
  std::string lower;
  std::string upper;
  int seconds = 0;
  std::optional<int> extension;
};

// For "GRAD 55, 65, 30;EXT 2;", everything after the first blank is split at the first ';'. "55,
// 65, 30" gives lower "55", upper "65" and 30 seconds, and the rest, "EXT 2;", gives extension 2.
// Missing parts stay empty, an unreadable time becomes 0, and a line without a blank gives all
// defaults.
GradientStepText ReadGradientStep(std::string_view text) {
  GradientStepText read;
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    return read;
  }
  std::string_view rest = text.substr(blank + 1);
  const std::size_t semicolon = rest.find(';');
  std::string_view head = rest.substr(0, semicolon);
  rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
  const std::size_t first = head.find(',');
  read.lower = std::string(Trimmed(head.substr(0, first)));
  if (first != std::string_view::npos) {
    head = head.substr(first + 1);
    const std::size_t second = head.find(',');
    read.upper = std::string(Trimmed(head.substr(0, second)));
    if (second != std::string_view::npos) {
      read.seconds = WholeNumber(head.substr(second + 1)).value_or(0);
    }
  }
  // The option elements: "EXT e;".
  while (!Trimmed(rest).empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view element = Trimmed(rest.substr(0, end));
    if (element.substr(0, 4) == "EXT ") {
      read.extension = WholeNumber(element.substr(4));
    }
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return read;
}

// Refuses with the message and leaves the field focused with its whole
// text selected, as the field tests do.
void RefuseField(ui::WindowHandle dialog, std::int32_t control_id, const std::string& text) {
  PlainMessage(text);
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle field = ws.DialogItem(dialog, control_id);
  ws.SetFocus(field);
  ws.SetSelection(field, 0, -1);
}

bool IsTicked(ui::WindowHandle dialog, std::int32_t control_id) {
  ui::WindowSystem& ws = ui::System();
  return ws.Check(ws.DialogItem(dialog, control_id)) == ui::kChecked;
}

void Tick(ui::WindowHandle dialog, std::int32_t control_id, bool ticked) {
  ui::WindowSystem& ws = ui::System();
  ws.SetCheck(ws.DialogItem(dialog, control_id), ticked ? ui::kChecked : ui::kUnchecked);
}

// ---- EDITGRADIENT ----

// What one run of EDITGRADIENT starts from and gives back.
struct EditGradientState {
  int step_number = 0;
  std::string step_text;
  std::optional<int> extension;  // unset until read from the step or chosen
  std::string line;
};

// A ticked Forever greys out all three time fields. Unticking enables them again with whatever
// they held.
void ShowForever(ui::WindowHandle dialog, bool forever) {
  ui::WindowSystem& ws = ui::System();
  Tick(dialog, IDC_EDITGRADIENT_FOREVER, forever);
  for (const std::int32_t id :
       {IDC_EDITGRADIENT_HOURS, IDC_EDITGRADIENT_MINUTES, IDC_EDITGRADIENT_SECONDS}) {
    ws.Enable(ws.DialogItem(dialog, id), !forever);
  }
}

void ShowExtend(ui::WindowHandle dialog, bool ticked) {
  ui::WindowSystem& ws = ui::System();
  Tick(dialog, IDC_EDITGRADIENT_EXTEND, ticked);
  ws.Enable(ws.DialogItem(dialog, IDC_EDITGRADIENT_EXTEND_SET), ticked);
}

// A new step starts with both boxes unticked and empty fields. For an existing step, a time of 0
// or one that cannot be read shows Forever ticked and leaves the time fields unfilled. The
// extension kept from the step is what OK later appends if Extend stays ticked.
void ShowStep(EditGradientState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  ws.SetDialogItemText(dialog, IDC_EDITGRADIENT_FRAME, "Step " + std::to_string(state.step_number));
  if (state.step_text.empty()) {
    ShowForever(dialog, false);
    ShowExtend(dialog, false);
    return;
  }
  const GradientStepText read = ReadGradientStep(state.step_text);
  ws.SetDialogItemText(dialog, IDC_EDITGRADIENT_LOWER, read.lower);
  ws.SetDialogItemText(dialog, IDC_EDITGRADIENT_UPPER, read.upper);
  if (read.seconds > 0) {
    ShowStepTime(dialog, kGradientTimeFields, read.seconds);
  }
  ShowForever(dialog, read.seconds <= 0);
  state.extension = read.extension;
  ShowExtend(dialog, read.extension.has_value());
}

// The two temperature tests and the three range tests that OK and
// "Preview" share; the temperatures when they pass.
std::optional<GradientTemperatures> TemperaturesAccepted(ui::WindowHandle dialog) {
  float lower = 0.0F;
  float upper = 0.0F;
  // Both fields take 30 to 105. The lower field is tested first, so with both bad only its refusal
  // shows.
  if (DecimalFieldTest(dialog, IDC_EDITGRADIENT_LOWER, 30.0F, 105.0F, "Lower Temp", &lower, nullptr,
                       0) != kEditAccepted ||
      DecimalFieldTest(dialog, IDC_EDITGRADIENT_UPPER, 30.0F, 105.0F, "Upper Temp", &upper, nullptr,
                       0) != kEditAccepted) {
    return std::nullopt;
  }
  // The range refusals all focus the upper field and come in this order. For 60 and 85, upper is
  // not below lower but the width is 25, so the second refusal fires, while 60 and 84 pass.
  if (upper < lower) {
    RefuseField(dialog, IDC_EDITGRADIENT_UPPER, "Range Error: Max cannot be less than Min");
    return std::nullopt;
  }
  if (upper - lower > kWidestGradient) {
    RefuseField(dialog, IDC_EDITGRADIENT_UPPER, "Range Error: Max - Min must be 24 or under");
    return std::nullopt;
  }
  if (upper == lower) {
    RefuseField(dialog, IDC_EDITGRADIENT_UPPER, "Range Error: Max cannot be same as Min");
    return std::nullopt;
  }
  // No decimal places were accepted: the values are whole.
  return GradientTemperatures{static_cast<int>(lower), static_cast<int>(upper)};
}

// The tests of OK in their order; the line when every one passes.
bool AcceptGradient(EditGradientState& state, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  std::string line = "GRAD " + ws.DialogItemText(dialog, IDC_EDITGRADIENT_LOWER) + ", " +
                     ws.DialogItemText(dialog, IDC_EDITGRADIENT_UPPER) + ", ";
  int seconds = 0;
  if (!IsTicked(dialog, IDC_EDITGRADIENT_FOREVER) &&
      !ReadStepTime(dialog, kGradientTimeFields, &seconds)) {
    return false;
  }
  line += std::to_string(seconds) + ";";
  if (!TemperaturesAccepted(dialog)) {
    return false;
  }
  // Only the three-value line is tested, since the EXT element is added after.
  if (StepLineSyntaxTest(line) != 0) {
    return false;
  }
  if (IsTicked(dialog, IDC_EDITGRADIENT_EXTEND)) {
    // As for a hold: a ticked option needs its value before the step is
    // written.
    if (!state.extension) {
      PlainMessage("No Value Selected for Extend Time Option");
      return false;
    }
    line += "EXT " + std::to_string(*state.extension) + ";";
  }
  state.line = line;
  return true;
}

// "Preview" tests the temperatures as OK does and opens the gradient
// calculator with them; the button stays disabled while it is open.
void PreviewGradient(ui::WindowHandle dialog) {
  const std::optional<GradientTemperatures> temperatures = TemperaturesAccepted(dialog);
  if (!temperatures) {
    return;
  }
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle preview = ws.DialogItem(dialog, IDC_EDITGRADIENT_PREVIEW);
  // The button is enabled again only once RunGradientCalculator returns.
  ws.Enable(preview, false);
  RunGradientCalculator(dialog, temperatures);
  ws.Enable(preview, true);
}

bool EditGradientProc(EditGradientState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOnMainWindow(m.window);
      ShowStep(state, m.window);
      return false;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDC_EDITGRADIENT_FOREVER:
          // The tick is flipped from its current state, and ShowForever then sets the tick and the
          // time fields to match.
          ShowForever(m.window, !IsTicked(m.window, IDC_EDITGRADIENT_FOREVER));
          return true;
        case IDC_EDITGRADIENT_EXTEND:
          ShowExtend(m.window, !IsTicked(m.window, IDC_EDITGRADIENT_EXTEND));
          return true;
        case IDC_EDITGRADIENT_EXTEND_SET:
          // The extend-time dialog is given the extension kept in state, which OK then uses.
          EditExtendTimeDialog(m.window, ExtendTimeOf::kGradientStep, state.extension);
          return true;
        case IDC_EDITGRADIENT_PREVIEW:
          PreviewGradient(m.window);
          return true;
        case IDOK:
          if (AcceptGradient(state, m.window)) {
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

std::string EditGradientStep(ui::WindowHandle owner, int step_number, std::string_view step_text,
                             int /*lines_after*/) {
  EditGradientState state;
  state.step_number = step_number;
  state.step_text = std::string(step_text);
  const std::int64_t result =
      RunNamedDialog(owner, "EDITGRADIENT", {1, kNavEditGradient},
                     [&state](const ui::Message& m) { return EditGradientProc(state, m); });
  return result == 1 ? state.line : std::string();
}

}  // namespace calvex
