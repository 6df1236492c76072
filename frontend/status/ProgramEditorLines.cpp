// The program editor's lines: the line list and its display kept in step,
// and adding, changing and deleting program lines through the step and mode
// dialogs.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/programs/EditGotoStep.h"
#include "frontend/programs/EditGradientStep.h"
#include "frontend/programs/EditLidStep.h"
#include "frontend/programs/ProgramDisplay.h"
#include "frontend/programs/ProgramModeDialog.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/programs/RampStepDialog.h"
#include "frontend/programs/TempStepDialog.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/status/ProgramEditorParts.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

ui::WindowSystem& Ui() {
  return ui::System();
}

}  // namespace

// Entries 0 and 1 (METHOD and LID) go in as they are; every later entry gets the step number i - 1
// through NumberedLine. So entry 2 becomes step 1, and in a six-line program END at entry 5
// becomes step 4. Clearing first makes a refill replace the list rather than append to it, and
// ProgramLines strips the numbers again.
void FillLineList(ui::WindowHandle line_list, const std::vector<std::string>& lines) {
  ui::WindowSystem& ws = Ui();
  ws.ClearItems(line_list);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ws.AddItem(line_list, i < 2 ? lines[i] : NumberedLine(static_cast<int>(i) - 1, lines[i]));
  }
}

// Makes line i (a line-list index) and its first display line the selection.
void SelectLine(const EditorRun& run, int i) {
  ui::WindowSystem& ws = Ui();
  const int count = ws.ItemCount(run.line_list);
  // With no lines there is nothing to select, and the clamp below would get the range 0 to -1,
  // which std::clamp does not accept.
  if (count == 0) {
    return;
  }
  // An index past either end selects the nearest line, so 99 in a six-line program selects END at
  // 5.
  i = std::clamp(i, 0, count - 1);
  ws.SetSelectedIndex(run.line_list, i);
  // The line list's item data is read as the index of that line's first display line, so both
  // lists point at the same step.
  ws.SetSelectedIndex(run.display, static_cast<std::int32_t>(ws.ItemData(run.line_list, i)));
}

// The line-list index of the selected line, or -1 when nothing is selected.
int SelectedLine(const EditorRun& run) {
  ui::WindowSystem& ws = Ui();
  if (run.showing_lines) {
    return ws.SelectedIndex(run.line_list);
  }
  // Every display line of one step carries that step's line-list index as item data, so any of
  // them gives the same answer.
  const std::int32_t shown = ws.SelectedIndex(run.display);
  return shown < 0 ? -1 : static_cast<int>(ws.ItemData(run.display, shown));
}

namespace {

// The line list holds the lines; the display is built from it again.
void ShowLines(const EditorRun& run, const std::vector<std::string>& lines, int selected) {
  // Refilling renumbers the steps, so steps stay consecutive after an insert or delete. The
  // display is rebuilt only after the list holds the new lines, and the selection is set last.
  FillLineList(run.line_list, lines);
  RebuildProgramDisplay(run.line_list, run.display);
  SelectLine(run, selected);
}

using StepDialog = std::string (*)(ui::WindowHandle, int, std::string_view, int);

// METHOD, LID, END and any other kind get nullptr; EditLine checks for it before calling.
StepDialog DialogOfKind(ProgramLineKind kind) {
  switch (kind) {
    case ProgramLineKind::kTemp:
      return EditTempStep;
    case ProgramLineKind::kGrad:
      return EditGradientStep;
    case ProgramLineKind::kGoto:
      return EditGotoStep;
    case ProgramLineKind::kLidStep:
      return EditLidStep;
    case ProgramLineKind::kRamp:
      return EditRampStep;
    default:
      return nullptr;
  }
}

// The mode dialog's answer, "METHOD ...\nLID ...", as the two header lines.
bool HeaderLines(const std::string& text, std::string& method, std::string& lid) {
  // Without a newline it returns false and leaves method and lid unchanged, so the caller keeps
  // the old header. For example, "METHOD PROBE\r\nLID OFF;\r\n" gives "METHOD PROBE" and "LID
  // OFF;". Anything after the second line is dropped.
  const std::size_t end = text.find('\n');
  if (end == std::string::npos) {
    return false;
  }
  method = text.substr(0, end);
  std::erase(method, '\r');
  lid = text.substr(end + 1);
  lid = lid.substr(0, lid.find('\n'));
  std::erase(lid, '\r');
  return true;
}

}  // namespace

void AddStep(EditorRun& run, ProgramLineKind kind) {
  const int i = SelectedLine(run);
  std::vector<std::string> lines = ProgramLines(run.line_list);
  if (i < 0 || lines.empty()) {
    return;
  }
  // The refusal is shown instead of opening a step dialog at all.
  if (const char* refusal = AddRefusal(i, lines.size()); refusal != nullptr) {
    PlainMessage(refusal);
    return;
  }
  run.adding = true;
  // The int is the new step's number: after line i it becomes step i, so with the LID line (i = 1)
  // selected the new step is step 1.
  const std::string line = DialogOfKind(kind)(run.dialog, i, "", 0);
  run.adding = false;
  // An empty answer means the dialog was cancelled: the program and its modified flag stay as they
  // were.
  if (line.empty()) {
    return;
  }
  lines.insert(lines.begin() + i + 1, line);
  ShowLines(run, lines, i + 1);
  run.modified = true;
}

void EditLine(EditorRun& run) {
  const int i = SelectedLine(run);
  std::vector<std::string> lines = ProgramLines(run.line_list);
  if (i < 0 || i >= static_cast<int>(lines.size())) {
    return;
  }
  const std::string entry = Ui().ItemText(run.line_list, i);
  if (entry.size() > kProgramListLineLimit) {
    return;
  }
  std::string& line_text = lines[static_cast<std::size_t>(i)];
  const ProgramLineKind kind = i == 0 ? ProgramLineKind::kMethod : LineKindOf(line_text);
  if (kind == ProgramLineKind::kMethod || kind == ProgramLineKind::kLid) {
    std::string method;
    std::string lid;
    const std::string text =
        EditProgramMode(run.dialog, lines[0] + ";" + (lines.size() > 1 ? lines[1] : ""));
    if (!text.empty() && HeaderLines(text, method, lid)) {
      lines[0] = method;
      if (lines.size() > 1) {
        lines[1] = lid;
      } else {
        lines.push_back(lid);
      }
      ShowLines(run, lines, 1);
      run.modified = true;
    }
  } else if (kind == ProgramLineKind::kEnd) {
    PlainMessage("Cannot Edit This Line");
  } else if (const StepDialog dialog = DialogOfKind(kind); dialog != nullptr) {
    // Counts the numbered entries, including END: 4 in a six-line program. Here i - 1 is the
    // edited line's step number.
    const int lines_after = static_cast<int>(lines.size()) - 2;
    const std::string line = dialog(run.dialog, i - 1, line_text, lines_after);
    if (!line.empty()) {
      // line_text refers into lines, so this assignment changes the vector that ShowLines refills
      // from.
      line_text = line;
      ShowLines(run, lines, i);
      run.modified = true;
    }
  }
  // Every path ends with the edited or tapped line selected again. After a mode change this
  // overrides the LID line that ShowLines selected.
  SelectLine(run, i);
}

void DeleteStep(EditorRun& run) {
  const int i = SelectedLine(run);
  std::vector<std::string> lines = ProgramLines(run.line_list);
  if (i < 0) {
    return;
  }
  if (const char* refusal = DeleteRefusal(i, lines.size()); refusal != nullptr) {
    PlainMessage(refusal);
    return;
  }
  lines.erase(lines.begin() + i);
  // The line that took its place is selected (at last END).
  ShowLines(run, lines, i);
  run.modified = true;
}

std::vector<std::string> ProgramLines(ui::WindowHandle line_list) {
  ui::WindowSystem& ws = Ui();
  std::vector<std::string> lines;
  const std::int32_t count = ws.ItemCount(line_list);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string entry = ws.ItemText(line_list, i);
    // "2. GRAD 55, 65, 30;" comes back as "GRAD 55, 65, 30;", which is the text that gets saved.
    lines.push_back(i < 2 ? entry : StepNumberRemoved(entry));
  }
  return lines;
}

const char* AddRefusal(int i, std::size_t count) {
  // This is checked before the count, so index 0 gets this message even for an empty program.
  if (i == 0) {
    return "Cannot add Step Before Lid Command";
  }
  // For six lines, index 5 (END) is refused and 1 to 4 are accepted.
  if (count == 0 || i == static_cast<int>(count) - 1) {
    return "Cannot add Step After End";
  }
  return nullptr;
}

const char* DeleteRefusal(int i, std::size_t count) {
  // For six lines only 2 to 4 can go. A program of METHOD, LID and END alone, or any shorter one,
  // has nothing to delete.
  if (i < 2 || i >= static_cast<int>(count) - 1) {
    return "Cannot delete this step";
  }
  return nullptr;
}

}  // namespace calvex
