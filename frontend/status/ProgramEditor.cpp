#include "frontend/status/ProgramEditor.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "frontend/library/ProgramLibrary.h"
#include "frontend/programs/ProgramDisplay.h"
#include "frontend/programs/ProgramModeDialog.h"
#include "frontend/programs/ProgramText.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/status/GraphProgramming.h"
#include "frontend/status/ProgramEditorParts.h"
#include "frontend/status/RunProgram.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Control.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Posted by the dialog to itself once it is up, so that a new program's
// mode dialog opens over the editor rather than before it.
constexpr ui::MessageId kStartNewProgram = ui::msg::kFirstUserMessage + 1;
// How long a page arrow shows its pressed picture.
constexpr std::uint64_t kArrowTimer = 1;
constexpr std::uint32_t kArrowPressedMs = 150;
// The longest name shown beside "Program:".
constexpr std::size_t kShownNameChars = 30;

ui::WindowSystem& Ui() {
  return ui::System();
}

// ---- The page arrows ----

void DrawArrow(const EditorRun& run, ui::WindowHandle button) {
  ui::WindowSystem& ws = Ui();
  const std::int32_t id = ws.ControlId(button);
  std::string picture = id == IDC_PROGRAM_UP ? "ArrowUp" : "ArrowDown";
  if (run.pressed_arrow == id) {
    picture += "Pressed";
  }
  const ui::Rect rect = ws.WindowRect(button);
  ui::Canvas canvas = ws.BeginPaint(button);
  canvas.Bitmap(picture, ui::Rect{0, 0, rect.Width(), rect.Height()});
  canvas.End();
}

void DrawArrows(const EditorRun& run) {
  DrawArrow(run, Ui().DialogItem(run.dialog, IDC_PROGRAM_UP));
  DrawArrow(run, Ui().DialogItem(run.dialog, IDC_PROGRAM_DOWN));
}

// Moves the selection one page (the lines the list shows) up or down,
// stopping at the first or last line; the arrow shows pressed a moment.
void Page(EditorRun& run, std::int32_t arrow) {
  ui::WindowSystem& ws = Ui();
  const ui::WindowHandle list = run.showing_lines ? run.line_list : run.display;
  const std::int32_t count = ws.ItemCount(list);
  run.pressed_arrow = arrow;
  DrawArrows(run);
  ws.SetTimer(run.dialog, kArrowTimer, kArrowPressedMs);
  if (count == 0) {
    return;
  }
  const std::int32_t page = std::max(1, ws.WindowRect(list).Height() / ui::kListItemHeight);
  const std::int32_t from = std::max(0, ws.SelectedIndex(list));
  const std::int32_t to =
      arrow == IDC_PROGRAM_UP ? std::max(0, from - page) : std::min(count - 1, from + page);
  ws.SetSelectedIndex(list, to);
  if (!run.showing_lines) {
    ws.SetSelectedIndex(run.line_list, static_cast<std::int32_t>(ws.ItemData(list, to)));
  }
}

void ReleaseArrow(EditorRun& run) {
  Ui().KillTimer(run.dialog, kArrowTimer);
  run.pressed_arrow = 0;
  DrawArrows(run);
}

// ---- Opening ----

// "Save+Run" needs a block that is present and free.
void EnableSaveAndRun(const EditorRun& run) {
  Ui().Enable(Ui().DialogItem(run.dialog, IDC_PROGRAM_SAVE_RUN), FirstFreeBlock() != 0);
}

// Reads the named program; false (after the message) when the editor
// cannot open it.
bool OpenNamedProgram(EditorRun& run) {
  if (run.program.folder.empty() || !platform::paths::SetCurrentDirectory(run.program.folder)) {
    PlainMessage("Invalid Path 2");
    return false;
  }
  const std::string path = LibraryFilePath(run.program.folder, run.program.file_name);
  if (path.empty() || LoadProgramFile(path, run.line_list) != kProgramOk) {
    return false;  // the load has said why
  }
  RebuildProgramDisplay(run.line_list, run.display);
  ShowProgramName(run);
  SelectLine(run, 1);
  return true;
}

// A new program starts from the mode dialog: its METHOD, LID and END lines.
void StartNewProgram(EditorRun& run) {
  const std::string text = EditProgramMode(run.dialog, "");
  if (text.empty()) {
    Ui().EndDialog(run.dialog, 0);
    return;
  }
  LoadProgramText(text, run.line_list);
  RebuildProgramDisplay(run.line_list, run.display);
  run.program.file_name = kUntitledProgram;
  run.modified = true;
  SelectLine(run, 1);
}

void InitEditor(EditorRun& run, ui::WindowHandle dialog) {
  ui::WindowSystem& ws = Ui();
  run.dialog = dialog;
  run.line_list = ws.DialogItem(dialog, IDC_PROGRAM_LINE_LIST);
  run.display = ws.DialogItem(dialog, IDC_PROGRAM_DISPLAY);
  if (TheSettings().UsingDeskTopPC != 0) {
    CentreOnMainWindow(dialog);
  } else {
    CoverMainWindow(dialog);
  }
  EnableSaveAndRun(run);
  if (run.is_new) {
    ws.SetDialogItemText(dialog, IDC_PROGRAM_NAME, "Untitled");
    ws.Post(dialog, kStartNewProgram, 0, 0);
  } else if (!OpenNamedProgram(run)) {
    ws.EndDialog(dialog, 0);
  }
}

// F1 on the instrument: the raw lines in place of the display, and back.
void ToggleRawLines(EditorRun& run) {
  ui::WindowSystem& ws = Ui();
  const int selected = SelectedLine(run);
  run.showing_lines = !run.showing_lines;
  ws.Show(run.line_list, run.showing_lines);
  ws.Show(run.display, !run.showing_lines);
  if (run.showing_lines) {
    ws.MoveWindow(run.line_list, ws.WindowRect(run.display));
  }
  SelectLine(run, selected);
}

// The buttons that add a step after the selected line, by its kind.
struct AddButton {
  std::int32_t id;
  ProgramLineKind kind;
};
constexpr AddButton kAddButtons[] = {{IDC_PROGRAM_TEMP, ProgramLineKind::kTemp},
                                     {IDC_PROGRAM_GRADIENT, ProgramLineKind::kGrad},
                                     {IDC_PROGRAM_GOTO, ProgramLineKind::kGoto},
                                     {IDC_PROGRAM_LID, ProgramLineKind::kLidStep},
                                     {IDC_PROGRAM_RAMP, ProgramLineKind::kRamp}};

bool OnCommand(EditorRun& run, const ui::Message& m) {
  const std::int32_t id = ui::CommandId(m.wparam);
  const std::uint32_t code = ui::CommandCode(m.wparam);
  for (const AddButton& button : kAddButtons) {
    if (id == button.id) {
      AddStep(run, button.kind);
      return true;
    }
  }
  switch (id) {
    case IDC_PROGRAM_DELETE_STEP:
      DeleteStep(run);
      return true;
    case IDC_PROGRAM_EDIT:
    case IDC_PROGRAM_LINE_OK:
      EditLine(run);
      return true;
    case IDC_PROGRAM_DISPLAY:
    case IDC_PROGRAM_LINE_LIST:
      // Enter from the keypad comes as a click; a double tap as itself.
      if (code == ui::notify::kClicked || code == ui::notify::kDoubleClick) {
        EditLine(run);
        return true;
      }
      if (code == ui::notify::kSelectionChange && !run.showing_lines) {
        Ui().SetSelectedIndex(run.line_list, SelectedLine(run));
      }
      return false;
    case IDC_PROGRAM_UP:
    case IDC_PROGRAM_DOWN:
      Page(run, id);
      return true;
    case IDC_PROGRAM_SAVE:
      SaveFromEditor(run, SaveKind::kSave);
      return true;
    case IDC_PROGRAM_SAVE_AS:
      SaveFromEditor(run, SaveKind::kSaveAs);
      EnableSaveAndRun(run);
      return true;
    case IDC_PROGRAM_SAVE_RUN:
      SaveFromEditor(run, SaveKind::kSaveAndRun);
      EnableSaveAndRun(run);
      return true;
    case IDCANCEL:
      CancelEditor(run);
      return true;
    default:
      return false;
  }
}

bool EditorProc(EditorRun& run, const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      InitEditor(run, m.window);
      return true;
    case kStartNewProgram:
      StartNewProgram(run);
      return true;
    case ui::msg::kDrawItem:
      DrawArrow(run, ui::HandleFromParam(m.lparam));
      return true;
    case ui::msg::kTimer:
      if (m.wparam == kArrowTimer) {
        ReleaseArrow(run);
        return true;
      }
      return false;
    case ui::msg::kCommand:
      return OnCommand(run, m);
    default:
      return false;
  }
}

}  // namespace

void ShowProgramName(const EditorRun& run) {
  const std::string& file = run.program.file_name;
  const std::string name = file.substr(0, std::min(file.find('.'), kShownNameChars));
  Ui().SetDialogItemText(run.dialog, IDC_PROGRAM_NAME, name);
}

EditorExit RunProgramEditor(ui::WindowHandle owner, const ProgramChoice& program) {
  EditorRun run;
  run.program = program;
  run.is_new = program.file_name.empty();
  const ui::DialogTemplate* dialog = resources::FindDialogTemplate(
      "PROGRAM", TheSettings().UsingDeskTopPC != 0 ? resources::Layout::kDesktop
                                                   : resources::Layout::kInstrument);
  if (dialog == nullptr) {
    return EditorExit::kClosed;
  }
  const ui::DialogProc conventions = WithDialogConventions(
      {1, kNavProgram}, [&run](const ui::Message& m) { return EditorProc(run, m); });
  // F1 reaches the dialog as a keypad message, which the kit would take.
  const bool instrument = TheSettings().UsingDeskTopPC == 0;
  Ui().DialogBox(owner, *dialog, [&run, &conventions, instrument](const ui::Message& m) {
    if (instrument && m.id == kKeypadMessage && m.wparam == ui::key::kF1) {
      ToggleRawLines(run);
      return true;
    }
    return conventions(m);
  });
  if (run.exit == EditorExit::kSavedAndRun) {
    // The editor is closed; the Run command finds the free block again.
    RunProgramCommand(owner, &run.program);
  }
  return run.exit;
}

void OpenProgramEditor(ui::WindowHandle owner, EditorMode mode, const ProgramChoice& program) {
  if (mode == EditorMode::kAdvanced) {
    RunProgramEditor(owner, program);
  } else {
    OpenBasicEditor(owner, program);
  }
}

}  // namespace calvex
