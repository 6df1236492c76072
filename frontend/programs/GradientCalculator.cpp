/*
 * Runs two nested dialogs. The "GRADCALC" calculator checks the chosen block and the two
 * temperatures, then runs the "GRADIENT" result dialog, which asks the engine for the gradient and
 * shows twelve column temperatures. Temperatures accepted by Calculate are kept in the file-wide
 * g_last. A later calculator opens with them when no preset is given, LastGradientTemperatures
 * reads them and ResetGradientCalculator clears them. Calculate changes the shared block selection
 * to the block used, and Exit or Cancel puts back the block that was selected when the calculator
 * opened.
 */
#include "frontend/programs/GradientCalculator.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

#include "frontend/link/CommandFunctions.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/NumericFields.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The longest "GRADCALC?" reply read: the type and twelve columns.
constexpr int kGradientReplyLength = 121;
// The widest gradient a block holds, in whole degrees.
constexpr int kWidestGradient = 24;
// Inclusive limits for both temperature fields, in whole degrees.
constexpr int kLowestGradientTemp = 30;
constexpr int kHighestGradientTemp = 105;

// Default-constructed at start and by ResetGradientCalculator; otherwise it changes only when
// Calculate accepts the temperatures.
GradientTemperatures g_last;

// Only these two block types can take a gradient; every other type, kNoTypeCode among them, is
// refused.
bool IsGradientType(int type) {
  return type == kGradientBlock96 || type == kGradientBlock96T;
}

// ---- The result: GRADIENT ----

struct GradientResultRun {
  int block = 0;
  int type = 0;
  GradientTemperatures temperatures;
};

// Fills the columns from the engine; false when the dialog is to close.
bool ShowGradient(const GradientResultRun& run, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  if (!IsGradientType(run.type)) {
    PlainMessage("Error!! Invalid Alpha for Gradient!");
    return false;
  }
  ws.SetDialogItemText(dialog, IDC_GRADIENT_BLOCK_NAME, GradientBlockName(run.type));
  std::string reply;
  if (GradientCalculation(run.block, run.type, run.temperatures.lower, run.temperatures.upper,
                          reply, kGradientReplyLength) != 0) {
    PlainMessage("Error!! Engine must have software revision 3.1K or later.");
    return false;
  }
  const std::array<std::string, 12> columns = GradientColumnTexts(reply);
  for (int column = 0; column < 12; ++column) {
    ws.SetDialogItemText(dialog, IDC_GRADIENT_TEMP1 + column,
                         columns[static_cast<std::size_t>(column)]);
  }
  CentreOverMainStatusWindow(dialog);
  ws.SetCaption(dialog, ws.Caption(dialog) + " Calculator");
  PaintPictureControl(dialog, IDC_GRADIENT_PICTURE, "GradientBlock");
  return true;
}

bool GradientResultProc(const GradientResultRun& run, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      if (!ShowGradient(run, m.window)) {
        ws.EndDialog(m.window, 0);
      }
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDOK:
        case IDCANCEL:
          // OK and Cancel both end the result dialog, and the calculator does not read its result.
          ws.EndDialog(m.window, 1);
          return true;
      }
      return false;
  }
  return false;
}

// ---- The calculator: GRADCALC ----

struct GradientCalculatorRun {
  // When a preset is given, it is shown on opening instead of g_last.
  std::optional<GradientTemperatures> preset;
  int block_on_opening = 1;
};

// Lists only the blocks marked present, from 1 to kMaxBlocks, each with its block number as item
// data, so an index can be turned back into a block even when blocks are missing. The shared
// selected block is selected if it is listed; otherwise nothing is.
void FillBlockSelector(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle selector = ws.DialogItem(dialog, IDC_GRADCALC_BLOCK);
  ws.ClearItems(selector);
  const int selected = TheBlockSelection().SelectedBlock;
  for (int n = 1; n <= kMaxBlocks; ++n) {
    if (Block(n).Present == 0) {
      continue;
    }
    const std::int32_t index = ws.AddItem(selector, std::string(" Block ") + Block(n).Label, n);
    if (n == selected) {
      ws.SetSelectedIndex(selector, index);
    }
  }
}

void OpenCalculator(GradientCalculatorRun& run, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  CentreOnMainWindow(dialog);
  run.block_on_opening = TheBlockSelection().SelectedBlock;
  FillBlockSelector(dialog);
  const GradientTemperatures shown = run.preset.value_or(g_last);
  ws.SetDialogItemText(dialog, IDC_GRADCALC_LOWER, std::to_string(shown.lower));
  ws.SetDialogItemText(dialog, IDC_GRADCALC_UPPER, std::to_string(shown.upper));
}

// The block chosen in the selector, 0 for none.
int ChosenBlock(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle selector = ws.DialogItem(dialog, IDC_GRADCALC_BLOCK);
  const std::int32_t index = ws.SelectedIndex(selector);
  // No selection gives 0, which CalculateGradient turns into kNoTypeCode and so refuses as an
  // invalid block.
  return index < 0 ? 0 : static_cast<int>(ws.ItemData(selector, index));
}

// The checks of "Calculate Gradient" in their order; the temperatures when
// every one passes.
std::optional<GradientTemperatures> AcceptedTemperatures(ui::WindowHandle dialog) {
  GradientTemperatures t;
  if (WholeFieldTest(dialog, IDC_GRADCALC_LOWER, kLowestGradientTemp, kHighestGradientTemp,
                     "Lower Temp", &t.lower, EmptyField::kRefuse) != kEditAccepted ||
      WholeFieldTest(dialog, IDC_GRADCALC_UPPER, kLowestGradientTemp, kHighestGradientTemp,
                     "Upper Temp", &t.upper, EmptyField::kRefuse) != kEditAccepted) {
    return std::nullopt;
  }
  if (t.upper == t.lower) {
    PlainMessage("Upper Temp must not = Lower Temp");
    return std::nullopt;
  }
  if (t.upper < t.lower) {
    PlainMessage("Upper Temp must be > Lower Temp");
    return std::nullopt;
  }
  if (t.upper - t.lower > kWidestGradient) {
    PlainMessage(
        "Upper-Lower Temp must <= 24\xB0"
        "C");
    return std::nullopt;
  }
  return t;
}

void CalculateGradient(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const int block = ChosenBlock(dialog);
  // The block is checked before the temperatures, so an invalid block is reported even when the
  // temperatures are also wrong.
  const int type = block == 0 ? kNoTypeCode : ReadTypeCode(block);
  if (!IsGradientType(type)) {
    PlainMessage("Invalid Gradient Block!");
    return;
  }
  const std::optional<GradientTemperatures> temperatures = AcceptedTemperatures(dialog);
  if (!temperatures) {
    return;
  }
  // g_last and the shared selection change before the engine is asked, so they stay changed even
  // if the result dialog fails.
  g_last = *temperatures;
  TheBlockSelection().SelectedBlock = block;
  const ui::WindowHandle button = ws.DialogItem(dialog, IDC_GRADCALC_CALCULATE);
  // Disabled while the result dialog runs, then enabled and focused again when it closes.
  ws.Enable(button, false);
  const GradientResultRun result{block, type, *temperatures};
  RunNamedDialog(dialog, "GRADIENT", {},
                 [&result](const ui::Message& m) { return GradientResultProc(result, m); });
  ws.Enable(button, true);
  ws.SetFocus(button);
}

bool GradientCalculatorProc(GradientCalculatorRun& run, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog:
      OpenCalculator(run, m.window);
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDC_GRADCALC_CALCULATE:
        case IDOK:
          CalculateGradient(m.window);
          return true;
        case IDC_GRADCALC_EXIT:
        case IDCANCEL:
          // Leaving puts back the block selected on opening, undoing the changes made by
          // Calculate.
          TheBlockSelection().SelectedBlock = run.block_on_opening;
          ws.EndDialog(m.window, 0);
          return true;
      }
      return false;
  }
  return false;
}

}  // namespace

void RunGradientCalculator(ui::WindowHandle owner, std::optional<GradientTemperatures> preset) {
  GradientCalculatorRun run{preset};
  RunNamedDialog(owner, "GRADCALC", {1, kNavGradCalc},
                 [&run](const ui::Message& m) { return GradientCalculatorProc(run, m); });
}

// Any type other than the two gradient blocks gives an empty name.
std::string GradientBlockName(int type) {
  switch (type) {
    case kGradientBlock96:
      return "Block 96";
    case kGradientBlock96T:
      return "Block 96T";
  }
  return {};
}

// The first comma-separated item is skipped. Each of the next items is trimmed and, when it is a
// whole integer, shown as (n - 2000) / 100 with one decimal: "5750" gives "37.5". A missing item,
// or one that is not a number, leaves its column empty.
std::array<std::string, 12> GradientColumnTexts(std::string_view reply) {
  std::array<std::string, 12> columns;
  // The first item is the block type the engine calculated for.
  std::size_t start = reply.find(',');
  for (std::string& column : columns) {
    if (start == std::string_view::npos) {
      break;
    }
    ++start;
    const std::size_t end = reply.find(',', start);
    // The last item, which has no comma after it, runs to the end of the reply.
    std::string_view item = reply.substr(start, end == std::string_view::npos ? end : end - start);
    while (!item.empty() && (item.front() == ' ')) {
      item.remove_prefix(1);
    }
    // Trailing CR and LF are removed so that the last item of a reply line still parses.
    while (!item.empty() && (item.back() == ' ' || item.back() == '\r' || item.back() == '\n')) {
      item.remove_suffix(1);
    }
    long encoded = 0;
    const auto [rest, error] = std::from_chars(item.data(), item.data() + item.size(), encoded);
    if (!item.empty() && error == std::errc{} && rest == item.data() + item.size()) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", static_cast<double>(encoded - 2000) / 100.0);
      column = text;
    }
    // When no comma follows, start becomes npos and the loop stops, leaving the remaining columns
    // empty.
    start = end;
  }
  return columns;
}

GradientTemperatures LastGradientTemperatures() {
  return g_last;
}
void ResetGradientCalculator() {
  g_last = {};
}

}  // namespace calvex
