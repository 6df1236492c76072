/*
 * Runs the graphical editor for basic temperature programs. One GraphRun holds the dialog, the
 * program being edited, the selected step or loop, and any loop still waiting for its target.
 * Every handler changes that state and then calls LayOut, which creates, moves or removes the edit
 * fields and repaints the plot. Field text flows back into the program through TakeField when a
 * field loses focus or Enter is pressed, and through ApplyFieldEdits before a plot click or a
 * button acts. The program is read by a timer after the dialog opens, and Save and Run starts the
 * run only once the dialog has closed.
 */
#include "frontend/status/GraphProgramming.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "frontend/library/ProgramLibrary.h"
#include "frontend/programs/BasicEdit.h"
#include "frontend/programs/BasicLayout.h"
#include "frontend/programs/BasicMode.h"
#include "frontend/programs/ProgramModeDialog.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/status/GraphProgrammingParts.h"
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

// The program is read a moment after the dialog shows, so that it is up
// before a message about the file can come.
constexpr std::uint64_t kOpenTimer = 1;
constexpr std::uint32_t kOpenDelayMs = 300;
// A loop whose target click was refused is taken away a moment after the
// message.
constexpr std::uint64_t kDropLoopTimer = 2;
constexpr std::uint32_t kDropLoopDelayMs = 100;

constexpr ui::Colour kBlack{0, 0, 0};
constexpr ui::Colour kWhite{255, 255, 255};
constexpr ui::Colour kGuideGrey{210, 210, 210};
constexpr ui::Colour kSelectedRed{255, 0, 0};
constexpr ui::Colour kLoopBlue{0, 0, 255};
constexpr std::int32_t kSegmentPen = 2;
constexpr std::int32_t kArrowHead = 3;
// The fields' text: "MS Serif" at 12 pixels.
const ui::Font kFieldFont{"MS Serif", 9, 400};

// The buttons, in the order Left and Right visit them.
constexpr std::array<std::int32_t, 11> kButtonOrder = {
    IDC_GRAPH_PROGRAMMING_TEMP,     IDC_GRAPH_PROGRAMMING_GRAD,
    IDC_GRAPH_PROGRAMMING_GOTO,     IDC_GRAPH_PROGRAMMING_FOREVER,
    IDC_GRAPH_PROGRAMMING_DELETE_STEP, IDC_GRAPH_PROGRAMMING_SAVE,
    IDC_GRAPH_PROGRAMMING_SAVE_AS,  IDC_GRAPH_PROGRAMMING_SAVE_RUN,
    IDCANCEL,                       IDC_GRAPH_PROGRAMMING_LID_MODE_SET,
    IDC_GRAPH_PROGRAMMING_CONTROL_MODE_SET};

ui::WindowSystem& Ui() {
  return ui::System();
}

BasicTempStep& StepOf(GraphRun& run, int i) {
  // at() checks the index against the step array and throws when it is out of range.
  return run.program.steps.at(static_cast<std::size_t>(i));
}

bool WithoutEnd(const BasicTempStep& step) {
  // Zero minutes and zero seconds mark a step without end, drawn with the "WithoutEnd" picture and
  // shown by the Forever check.
  return step.minutes == 0 && step.seconds == 0;
}

// A temperature as the fields show it ("%.1f"), minutes and seconds
// ("%02d") and the pass count ("%d").
std::string TempText(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return text;
}
std::string TimeText(int value) {
  char text[32];
  // "%02d" pads to two digits, so 5 prints as "05".
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// ---- The fields on the drawing ----

// Makes the control when it is missing, else moves it; its text is set
// only when it differs, so a field keeps its caret and selection.
void PlaceControl(const GraphRun& run, std::int32_t id, ui::ControlKind kind,
                  const ui::Rect& rect, const std::string& text, bool shown) {
  ui::WindowSystem& ws = Ui();
  ui::WindowHandle control = ws.DialogItem(run.dialog, id);
  // A null handle means no control has that id yet. Field controls are made on demand at the first
  // lay-out that needs them.
  if (!control) {
    // Edit fields get a border and a tab stop; the colon and pass label are centred static text.
    const std::uint32_t words = kind == ui::ControlKind::kEdit
                                    ? ui::style::kVisible | ui::style::kTabStop | ui::style::kBorder
                                    : ui::style::kVisible | ui::style::kCentre;
    control = ws.CreateControl(run.dialog, kind, text, id, rect, words);
    ws.SetFont(control, kFieldFont);
    ws.SetColours(control, kBlack, kWhite);
  } else {
    // The position and visibility are also changed only when they differ, so a repeated lay-out
    // touches only what moved.
    if (ws.WindowRect(control) != rect) {
      ws.MoveWindow(control, rect);
    }
    if (ws.Caption(control) != text) {
      ws.SetCaption(control, text);
    }
  }
  if (ws.IsVisible(control) != shown) {
    ws.Show(control, shown);
  }
}

void RemoveControl(const GraphRun& run, std::int32_t id) {
  const ui::WindowHandle control = Ui().DialogItem(run.dialog, id);
  if (control) {
    Ui().DestroyWindow(control);
  }
}

void PlaceStepFields(GraphRun& run, int i) {
  const std::int32_t k = i;
  // Steps at or past step_count lose all their controls, so a deleted step leaves no fields
  // behind.
  if (i >= run.program.step_count) {
    for (const std::int32_t base : {kBasicTempFieldBase, kBasicUpperFieldBase,
                                    kBasicMinutesFieldBase, kBasicColonBase,
                                    kBasicSecondsFieldBase}) {
      RemoveControl(run, base + k);
    }
    return;
  }
  const BasicTempStep& step = StepOf(run, i);
  const BasicStepLayout at = BasicStepAt(run.program, i);
  // The time fields of a step without end are kept but hidden, so switching Forever off shows them
  // again in place.
  const bool timed = !WithoutEnd(step);
  PlaceControl(run, kBasicTempFieldBase + k, ui::ControlKind::kEdit, at.temperature,
               TempText(step.temperature), true);
  if (step.kind == kBasicGradient) {
    PlaceControl(run, kBasicUpperFieldBase + k, ui::ControlKind::kEdit, at.upper,
                 TempText(step.upper), true);
  } else {
    // Only gradients have an upper field; a hold step at this index removes any upper field left
    // from earlier.
    RemoveControl(run, kBasicUpperFieldBase + k);
  }
  PlaceControl(run, kBasicMinutesFieldBase + k, ui::ControlKind::kEdit, at.minutes,
               TimeText(step.minutes), timed);
  PlaceControl(run, kBasicColonBase + k, ui::ControlKind::kStaticText, at.colon, ":", timed);
  PlaceControl(run, kBasicSecondsFieldBase + k, ui::ControlKind::kEdit, at.seconds,
               TimeText(step.seconds), timed);
}

void PlaceLoopFields(GraphRun& run, int i) {
  const BasicLoopStep& loop = run.program.loops.at(static_cast<std::size_t>(i));
  // Pass-count controls exist only for loop entries that are real loops within the program's
  // steps.
  if (loop.kind != kBasicLoop || i >= run.program.step_count) {
    RemoveControl(run, kBasicPassCountBase + i);
    RemoveControl(run, kBasicPassLabelBase + i);
    return;
  }
  const BasicLoopLayout at = BasicLoopAt(run.program, i, loop.target);
  PlaceControl(run, kBasicPassCountBase + i, ui::ControlKind::kEdit, at.pass_count,
               std::to_string(loop.count), true);
  PlaceControl(run, kBasicPassLabelBase + i, ui::ControlKind::kStaticText, at.pass_label, "X",
               true);
}

// The buttons that make sense for the program and its selection; none
// while the editor waits for a loop's target.
void UpdateButtons(const GraphRun& run) {
  ui::WindowSystem& ws = Ui();
  const auto enable = [&](std::int32_t id, bool on) {
    // While a loop waits for its target, every button in this list is disabled, Cancel included.
    ws.Enable(ws.DialogItem(run.dialog, id), run.loop_waiting < 0 && on);
  };
  const BasicProgram& program = run.program;
  const bool has_steps = program.step_count > 0;
  // Adding a step needs a free slot and a selected step, except when the program is empty.
  const bool can_add = program.step_count < kBasicSteps && (run.selected >= 0 || !has_steps);
  enable(IDC_GRAPH_PROGRAMMING_TEMP, can_add);
  enable(IDC_GRAPH_PROGRAMMING_GRAD, can_add);
  // GoTo is offered only when the program has steps and BasicLoopEnd reports no loop.
  enable(IDC_GRAPH_PROGRAMMING_GOTO, has_steps && BasicLoopEnd(program) < 0);
  enable(IDC_GRAPH_PROGRAMMING_FOREVER, run.selected >= 0 && !run.loop_selected);
  enable(IDC_GRAPH_PROGRAMMING_DELETE_STEP, has_steps);
  enable(IDC_GRAPH_PROGRAMMING_SAVE_RUN, has_steps);
  for (const std::int32_t id : {IDC_GRAPH_PROGRAMMING_SAVE, IDC_GRAPH_PROGRAMMING_SAVE_AS,
                                static_cast<std::int32_t>(IDCANCEL),
                                IDC_GRAPH_PROGRAMMING_LID_MODE_SET,
                                IDC_GRAPH_PROGRAMMING_CONTROL_MODE_SET}) {
    enable(id, true);
  }
  const bool forever =
      run.selected >= 0 && WithoutEnd(program.steps[static_cast<std::size_t>(run.selected)]);
  SetDialogCheck(run.dialog, IDC_GRAPH_PROGRAMMING_FOREVER, forever);
}

void ShowModes(const GraphRun& run) {
  const BasicProgram& program = run.program;
  const std::string lid = program.lid_mode == "OFF" || program.lid_mode.empty()
                              ? std::string("OFF")
                              : program.lid_mode + " @ " + TempText(program.lid_temp) + "C";
  Ui().SetDialogItemText(run.dialog, IDC_GRAPH_PROGRAMMING_LID_MODE, lid);
  Ui().SetDialogItemText(run.dialog, IDC_GRAPH_PROGRAMMING_CONTROL_MODE, program.control_mode);
}

// Puts every field where the program says, and draws the plot again.
void LayOut(GraphRun& run) {
  // While laying_out is set, OnCommand ignores kill-focus notes, so focus changes caused by the
  // lay-out itself do not feed fields back into the program.
  run.laying_out = true;
  // Every index up to kBasicSteps is visited, not just the used ones, so the controls of removed
  // steps are destroyed too.
  for (int i = 0; i < kBasicSteps; ++i) {
    PlaceStepFields(run, i);
    PlaceLoopFields(run, i);
  }
  run.laying_out = false;
  UpdateButtons(run);
  Ui().Invalidate(run.dialog);
}

// Takes field id's text into the program where it passes its test; the
// fields show the program again at the next lay-out.
void TakeField(GraphRun& run, std::int32_t id) {
  // An id of base + 7 gives back that base and index 7. This split requires the bases to be
  // multiples of 100 and indices to be below 100.
  const int base = id / 100 * 100;
  const int i = id % 100;
  // A pass count is read for any index within kBasicSteps; the other fields only for steps within
  // step_count.
  if (i >= kBasicSteps || (base != kBasicPassCountBase && i >= run.program.step_count)) {
    return;
  }
  const ui::WindowHandle field = Ui().DialogItem(run.dialog, id);
  if (!field) {
    return;
  }
  const std::string text = Ui().Caption(field);
  BasicProgram& program = run.program;
  BasicTempStep& step = program.steps[static_cast<std::size_t>(i)];
  switch (base) {
    case kBasicTempFieldBase: {
      // Each parser gets the partner value of its pair. A refused text yields no value, so the old
      // one stays and the next lay-out shows it again.
      const std::optional<float> value = step.kind == kBasicGradient
                                             ? BasicGradientLower(text, step.upper)
                                             : BasicHoldTemperature(text);
      step.temperature = value.value_or(step.temperature);
      break;
    }
    case kBasicUpperFieldBase:
      step.upper = BasicGradientUpper(text, step.temperature).value_or(step.upper);
      break;
    case kBasicMinutesFieldBase:
      step.minutes = BasicMinutes(text, step.seconds).value_or(step.minutes);
      break;
    case kBasicSecondsFieldBase:
      step.seconds = BasicSeconds(text, step.minutes).value_or(step.seconds);
      break;
    case kBasicPassCountBase: {
      BasicLoopStep& loop = program.loops[static_cast<std::size_t>(i)];
      if (loop.kind == kBasicLoop) {
        loop.count = BasicPassCount(text).value_or(loop.count);
      }
      break;
    }
    default:
      return;
  }
}

// A text that fails its test is replaced by the value the program holds.
void ApplyField(GraphRun& run, std::int32_t id) {
  TakeField(run, id);
  LayOut(run);
}

bool IsFieldId(std::int32_t id) {
  // Treats every id from the upper-field base to 99 past the temperature base as a field id, so
  // these two bases must be the lowest and highest.
  return id >= kBasicUpperFieldBase && id < kBasicTempFieldBase + 100;
}

// ---- The drawing ----

void DrawLoopArrow(ui::Canvas& canvas, const BasicLoopLayout& loop, ui::Colour colour) {
  canvas.SetPen(colour, kSegmentPen);
  canvas.Line({loop.from_x, loop.y}, {loop.to_x, loop.y});
  // The two arms of the arrow head go 3 units right and 3 up or down from the loop's left end.
  canvas.Line({loop.to_x, loop.y}, {loop.to_x + kArrowHead, loop.y - kArrowHead});
  canvas.Line({loop.to_x, loop.y}, {loop.to_x + kArrowHead, loop.y + kArrowHead});
}

void PaintPlot(const GraphRun& run) {
  const BasicProgram& program = run.program;
  ui::Canvas canvas = Ui().BeginPaint(run.dialog);
  canvas.SetPen(kBlack);
  canvas.SetFill(kWhite);
  canvas.Rectangle(kBasicPlot);
  canvas.NoFill();
  canvas.SetPen(kGuideGrey);
  const std::int32_t top = kBasicPlot.top + 1;
  const std::int32_t bottom = kBasicPlot.bottom - 2;
  // Grey guides: one before the first column, then two per column at a fixed pitch, for all
  // kBasicSteps columns whether they are used or not.
  canvas.Line({kBasicFirstGuide, top}, {kBasicFirstGuide, bottom});
  for (int k = 0; k < kBasicSteps; ++k) {
    for (const std::int32_t x : {kBasicGuideA + kBasicStepPitch * k,
                                 kBasicGuideB + kBasicStepPitch * k}) {
      canvas.Line({x, top}, {x, bottom});
    }
  }
  for (int i = 0; i < program.step_count; ++i) {
    const BasicTempStep& step = program.steps[static_cast<std::size_t>(i)];
    const BasicStepLayout at = BasicStepAt(program, i);
    // Red marks the selected step only while the loop is not the selection.
    canvas.SetPen(i == run.selected && !run.loop_selected ? kSelectedRed : kBlack, kSegmentPen);
    canvas.Line({at.left, at.line_y}, {at.right, at.line_y});
    if (step.kind == kBasicGradient) {
      canvas.Line({at.upper_left, at.upper_y}, {at.right, at.upper_y});
    }
    if (WithoutEnd(step)) {
      canvas.Bitmap("WithoutEnd", at.without_end);
    }
  }
  const int end = BasicLoopEnd(program);
  if (end >= 0) {
    const BasicLoopLayout loop =
        BasicLoopAt(program, end, program.loops[static_cast<std::size_t>(end)].target);
    DrawLoopArrow(canvas, loop, run.loop_selected ? kSelectedRed : kLoopBlue);
  } else if (run.loop_waiting >= 0) {
    // The loop being made points back to the first step until its target
    // is picked.
    DrawLoopArrow(canvas, BasicLoopAt(program, run.loop_waiting, 0), kSelectedRed);
  }
  canvas.End();
}

// ---- Selecting ----

void SelectStep(GraphRun& run, int i) {
  run.selected = i;
  run.loop_selected = false;
  LayOut(run);
}

// A hit beyond the last step selects the last one, with the pointer put on
// its segment.
void PointAtStep(const GraphRun& run, int i) {
  const BasicStepLayout at = BasicStepAt(run.program, i);
  const ui::Rect screen = Ui().ScreenRect(run.dialog);
  // Adds the dialog's screen top-left to the segment's midpoint to place the pointer in screen
  // coordinates.
  Ui().SetPointer({screen.left + (at.left + at.right) / 2, screen.top + at.line_y});
}

void PickLoopTarget(GraphRun& run, int column) {
  // Only an earlier step can be a target. Clicking the same or a later column is refused, and the
  // timer then drops the waiting loop.
  if (column >= run.loop_waiting) {
    PlainMessage("GoTo Error: Second click must be on a previous step. Please start over.");
    Ui().SetTimer(run.dialog, kDropLoopTimer, kDropLoopDelayMs);
    return;
  }
  const int end = run.loop_waiting;
  run.loop_waiting = -1;
  BasicAddLoop(run.program, end, column);
  run.selected = -1;
  run.loop_selected = true;
  // LayOut must run first, because it creates the pass-count field that then takes the focus for
  // the user to type the count.
  LayOut(run);
  const ui::WindowHandle count = Ui().DialogItem(run.dialog, kBasicPassCountBase + end);
  Ui().SetDialogCurrentControl(run.dialog, count);
}

void OnClick(GraphRun& run, ui::Point p) {
  // Clicks outside the plot are ignored, and pending field edits are taken only after this test.
  if (!kBasicPlot.Contains(p)) {
    return;
  }
  ApplyFieldEdits(run);
  const BasicProgram& program = run.program;
  int column = BasicStepColumnAt(p.x);
  if (run.loop_waiting >= 0) {
    // While a loop is waiting, clicks off the existing steps are ignored and the loop keeps
    // waiting.
    if (column >= 0 && column < program.step_count) {
      PickLoopTarget(run, column);
    }
    return;
  }
  const int end = BasicLoopEnd(program);
  // The loop arrow is tested before the columns, so a click on the arrow selects the loop even
  // where it lies over a step.
  if (end >= 0 &&
      BasicLoopHit(BasicLoopAt(program, end, program.loops[static_cast<std::size_t>(end)].target),
                   p)) {
    run.selected = -1;
    run.loop_selected = true;
    LayOut(run);
    return;
  }
  if (column < 0 || program.step_count == 0) {
    return;
  }
  if (column >= program.step_count) {
    // With 3 steps, a click in column 5 selects step 2 and moves the pointer onto its segment.
    column = program.step_count - 1;
    PointAtStep(run, column);
  }
  SelectStep(run, column);
}

// ---- The buttons ----

void AddStep(GraphRun& run, int kind) {
  const int at = BasicInsertStep(run.program, run.selected, kind);
  // A negative result means the insert was refused, and the selection stays where it was.
  if (at >= 0) {
    SelectStep(run, at);
  }
}

void StartLoop(GraphRun& run) {
  const char* refusal = BasicLoopRefusal(run.program, run.selected);
  // A non-null text refuses the loop and is the message that says why.
  if (refusal != nullptr) {
    PlainMessage(refusal);
    return;
  }
  // The selected step becomes the loop's end; the next click on the plot picks its target.
  run.loop_waiting = run.selected;
  LayOut(run);
}

void DropWaitingLoop(GraphRun& run) {
  // Killing the timer here also stops a pending drop from firing after Escape has already ended
  // the wait.
  Ui().KillTimer(run.dialog, kDropLoopTimer);
  run.loop_waiting = -1;
  LayOut(run);
}

void ToggleForever(GraphRun& run) {
  if (run.selected < 0 || run.loop_selected) {
    return;
  }
  BasicTempStep& step = StepOf(run, run.selected);
  if (WithoutEnd(step)) {
    step.minutes = 0;
    // Leaving without-end gives the step a fresh time of 0 minutes and kNewStepSeconds seconds.
    step.seconds = kNewStepSeconds;
  } else {
    step.minutes = 0;
    step.seconds = 0;
  }
  LayOut(run);
}

void DeleteSelected(GraphRun& run) {
  if (run.loop_selected) {
    // The step the loop ended at is read before the deletion and becomes the selection.
    const int end = BasicLoopEnd(run.program);
    BasicDeleteLoop(run.program);
    run.loop_selected = false;
    run.selected = end;
  } else if (run.selected >= 0) {
    BasicDeleteStep(run.program, run.selected);
    // The selection stays at the same index or moves to the new last step. With no steps left it
    // becomes -1, and the focus moves to Cancel.
    run.selected = std::min(run.selected, run.program.step_count - 1);
  }
  LayOut(run);
  if (run.program.step_count == 0) {
    Ui().SetDialogCurrentControl(run.dialog, Ui().DialogItem(run.dialog, IDCANCEL));
  }
}

// The mode dialog on the program's METHOD and LID lines; what it returns
// becomes the control mode and the lid.
void ChangeModes(GraphRun& run) {
  BasicProgram& program = run.program;
  // Builds the lines the mode dialog edits, for example "METHOD x;" and then "LID m;TEMP 105.0;MIN
  // 5.0;".
  std::string lines = "METHOD " + program.control_mode + ";\n";
  if (program.lid_mode == "OFF" || program.lid_mode.empty()) {
    lines += "LID OFF;\n";
  } else {
    char lid[96];
    std::snprintf(lid, sizeof lid, "LID %s;TEMP %.1f;MIN %.1f;\n", program.lid_mode.c_str(),
                  static_cast<double>(program.lid_temp), static_cast<double>(program.lid_min));
    lines += lid;
  }
  const std::string text = EditProgramMode(run.dialog, lines);
  // An empty result is taken as Cancel and changes nothing.
  if (text.empty()) {
    return;
  }
  const std::size_t line_end = text.find('\n');
  const std::string method = text.substr(0, line_end);
  const std::size_t blank = method.find(' ');
  if (blank != std::string::npos) {
    // The control mode is the method line after its first blank, cut to kBasicModeWordLimit
    // characters.
    program.control_mode = method.substr(blank + 1, kBasicModeWordLimit);
  }
  // "LID mode;TEMP t;MIN m;..." split at blanks and ";".
  std::vector<std::string> words;
  std::string word;
  for (const char c : line_end == std::string::npos ? std::string() : text.substr(line_end + 1)) {
    if (c == ' ' || c == ';' || c == '\n' || c == '\r') {
      if (!word.empty()) {
        words.push_back(word);
      }
      word.clear();
    } else {
      word += c;
    }
  }
  // For "LID m;TEMP 105.0;MIN 5.0;" the words are LID, m, TEMP, 105.0, MIN, 5.0. words[1] is the
  // mode, and the TEMP and MIN pairs may follow in either order.
  if (words.size() >= 2) {
    program.lid_mode = words[1];
  }
  for (std::size_t w = 2; w + 1 < words.size(); ++w) {
    if (words[w] == "TEMP") {
      // strtof gives 0 for a word that does not start with a number.
      program.lid_temp = std::strtof(words[w + 1].c_str(), nullptr);
    } else if (words[w] == "MIN") {
      program.lid_min = std::strtof(words[w + 1].c_str(), nullptr);
    }
  }
  ShowModes(run);
}

bool OnCommand(GraphRun& run, const ui::Message& m) {
  const std::int32_t id = ui::CommandId(m.wparam);
  const std::uint32_t code = ui::CommandCode(m.wparam);
  if (IsFieldId(id)) {
    // Every field notification is taken here, but only a kill-focus outside a lay-out reads the
    // field.
    if (code == ui::notify::kKillFocus && !run.laying_out) {
      ApplyField(run, id);
    }
    return true;
  }
  // Escape while a loop waits drops that loop instead of closing the editor.
  if (id == IDCANCEL && run.loop_waiting >= 0) {
    DropWaitingLoop(run);  // Escape gives up the loop being made
    return true;
  }
  // Pending field text is taken before any button acts, so a save writes every value that passed
  // its test.
  ApplyFieldEdits(run);
  switch (id) {
    case IDC_GRAPH_PROGRAMMING_TEMP:
      AddStep(run, kBasicHold);
      return true;
    case IDC_GRAPH_PROGRAMMING_GRAD:
      AddStep(run, kBasicGradient);
      return true;
    case IDC_GRAPH_PROGRAMMING_GOTO:
      StartLoop(run);
      return true;
    case IDC_GRAPH_PROGRAMMING_FOREVER:
      ToggleForever(run);
      return true;
    case IDC_GRAPH_PROGRAMMING_DELETE_STEP:
      DeleteSelected(run);
      return true;
    case IDC_GRAPH_PROGRAMMING_LID_MODE_SET:
    case IDC_GRAPH_PROGRAMMING_CONTROL_MODE_SET:
      ChangeModes(run);
      return true;
    case IDC_GRAPH_PROGRAMMING_SAVE:
      SaveFromGraphEditor(run, GraphSaveKind::kSave);
      return true;
    case IDC_GRAPH_PROGRAMMING_SAVE_AS:
      SaveFromGraphEditor(run, GraphSaveKind::kSaveAs);
      return true;
    case IDC_GRAPH_PROGRAMMING_SAVE_RUN:
      SaveFromGraphEditor(run, GraphSaveKind::kSaveAndRun);
      return true;
    case IDCANCEL:
      Ui().EndDialog(run.dialog, 0);
      return true;
    default:
      return false;
  }
}

// ---- The keys ----

// The controls Left and Right visit: the buttons, then the selected step's
// fields and the loop's pass count.
std::vector<ui::WindowHandle> KeyOrder(const GraphRun& run) {
  ui::WindowSystem& ws = Ui();
  std::vector<std::int32_t> ids(kButtonOrder.begin(), kButtonOrder.end());
  if (run.selected >= 0) {
    for (const std::int32_t base : {kBasicTempFieldBase, kBasicUpperFieldBase,
                                    kBasicMinutesFieldBase, kBasicSecondsFieldBase}) {
      ids.push_back(base + run.selected);
    }
  }
  const int end = BasicLoopEnd(run.program);
  if (end >= 0) {
    ids.push_back(kBasicPassCountBase + end);
  }
  std::vector<ui::WindowHandle> order;
  for (const std::int32_t id : ids) {
    const ui::WindowHandle control = ws.DialogItem(run.dialog, id);
    // Hidden or disabled controls are skipped, such as the time fields of a step without end or a
    // disabled button.
    if (control && ws.IsVisible(control) && ws.IsEnabled(control)) {
      order.push_back(control);
    }
  }
  return order;
}

void OnKey(GraphRun& run, std::uint64_t key) {
  ui::WindowSystem& ws = Ui();
  const ui::WindowHandle focus = ws.FocusOfThreadOf(run.dialog);
  if (key == ui::key::kEnter) {
    const std::int32_t id = ws.ControlId(focus);
    // Enter on a field applies it. On any other enabled control of the dialog it sends that
    // control's command, as a click would.
    if (IsFieldId(id)) {
      ApplyField(run, id);
    } else if (focus && ws.Parent(focus) == run.dialog && ws.IsEnabled(focus)) {
      ws.Send(run.dialog, ui::msg::kCommand, ui::MakeCommand(id), ui::HandleParam(focus));
    }
    return;
  }
  if (key != ui::key::kLeft && key != ui::key::kRight) {
    return;
  }
  const std::vector<ui::WindowHandle> order = KeyOrder(run);
  if (order.empty()) {
    return;
  }
  const auto at = std::find(order.begin(), order.end(), focus);
  const std::size_t count = order.size();
  // When the focus is not in the order, the first control is chosen.
  std::size_t next = 0;
  if (at != order.end()) {
    const std::size_t here = static_cast<std::size_t>(at - order.begin());
    // The order wraps: with 11 controls, Right from index 10 goes to 0 and Left from 0 goes to 10.
    next = key == ui::key::kRight ? (here + 1) % count : (here + count - 1) % count;
  }
  ws.SetDialogCurrentControl(run.dialog, order[next]);
}

// ---- Opening ----

void LoadProgram(GraphRun& run) {
  int result = 1;
  // With no folder, BasicRead gets an empty name. If the folder cannot be made current, result
  // stays 1 and loading fails.
  if (run.file.folder.empty()) {
    result = BasicRead("", run.program);
  } else if (platform::paths::SetCurrentDirectory(run.file.folder)) {
    result = BasicRead(run.file.file_name, run.program);
  }
  if (result != 0) {
    CaptionMessage("Error", "Error loading program");
    Ui().EndDialog(run.dialog, 0);
    return;
  }
  // The first step is selected, or none when the program is empty.
  run.selected = run.program.step_count > 0 ? 0 : -1;
  ShowGraphProgramName(run);
  ShowModes(run);
  LayOut(run);
  if (run.program.step_count == 0) {
    Ui().SetDialogCurrentControl(run.dialog, Ui().DialogItem(run.dialog, IDCANCEL));
  }
}

bool EditorProc(GraphRun& run, const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      run.dialog = m.window;
      // The desktop layout centres the editor; the instrument layout covers the main window.
      if (TheSettings().UsingDeskTopPC != 0) {
        CentreOnMainWindow(m.window);
      } else {
        CoverMainWindow(m.window);
      }
      ShowGraphProgramName(run);
      UpdateButtons(run);
      Ui().SetTimer(m.window, kOpenTimer, kOpenDelayMs);
      return true;
    case ui::msg::kTimer:
      // Each timer is killed before its action runs, so it acts only once.
      Ui().KillTimer(m.window, m.wparam);
      if (m.wparam == kOpenTimer) {
        LoadProgram(run);
      } else if (m.wparam == kDropLoopTimer) {
        DropWaitingLoop(run);
      }
      return true;
    case ui::msg::kPaint:
      // Paint and click messages for child windows are left to default handling.
      if (m.window != run.dialog) {
        return false;
      }
      PaintPlot(run);
      return true;
    case ui::msg::kLeftButtonDown:
      if (m.window != run.dialog) {
        return false;
      }
      OnClick(run, ui::UnpackPoint(m.lparam));
      return true;
    case kKeypadMessage:
      OnKey(run, m.wparam);
      return true;
    case ui::msg::kCommand:
      return OnCommand(run, m);
    default:
      return false;
  }
}

}  // namespace

std::string GraphProgramName(const GraphRun& run) {
  const std::string& file = run.file.file_name;
  // Keeps the name up to the first dot, so "A1.BAS" gives "A1"; a name without a dot is kept
  // whole.
  return file.substr(0, file.find('.'));
}

void ShowGraphProgramName(const GraphRun& run) {
  Ui().SetDialogItemText(run.dialog, IDC_GRAPH_PROGRAMMING_NAME, GraphProgramName(run));
}

void ApplyFieldEdits(GraphRun& run) {
  for (int i = 0; i < kBasicSteps; ++i) {
    for (const std::int32_t base : {kBasicTempFieldBase, kBasicUpperFieldBase,
                                    kBasicMinutesFieldBase, kBasicSecondsFieldBase,
                                    kBasicPassCountBase}) {
      TakeField(run, base + i);
    }
  }
  LayOut(run);
}

EditorExit RunGraphicalEditor(ui::WindowHandle owner, const ProgramChoice& program) {
  GraphRun run;
  // With no file chosen, the editor opens the template file with an empty folder.
  run.file = program.file_name.empty() ? ProgramChoice{"", kTemplateFileName} : program;
  const ui::DialogTemplate* dialog = resources::FindDialogTemplate(
      "GRAPH_PROGRAMMING", TheSettings().UsingDeskTopPC != 0 ? resources::Layout::kDesktop
                                                             : resources::Layout::kInstrument);
  if (dialog == nullptr) {
    // When no dialog template is found for the layout, the editor closes without showing anything.
    return EditorExit::kClosed;
  }
  // Left, Right and Enter move through the buttons and the selected step's
  // fields, which no fixed navigation record can hold.
  Ui().DialogBox(owner, *dialog,
                 WithDialogConventions({1, kNoNavigation, KeypadMessageTaker::kProcedure},
                                       [&run](const ui::Message& m) { return EditorProc(run, m); }));
  if (run.exit == EditorExit::kSavedAndRun) {
    // The editor is closed; the Run command finds the free block itself.
    RunProgramCommand(owner, &run.file);
  }
  return run.exit;
}

EditorExit OpenBasicEditor(ui::WindowHandle owner, const ProgramChoice& program) {
  if (!program.file_name.empty()) {
    const std::string path = LibraryFilePath(program.folder, program.file_name);
    // When no library path can be formed, or the basic editor cannot hold the file, the user is
    // asked. Yes hands the program to RunProgramEditor, and No closes.
    if (path.empty() || !BasicFitTest(path)) {
      if (ShowMessageBox(owner, kNotBasicQuestion, "Confirm",
                         ui::box::kYesNo | ui::box::kIconQuestion) == IDYES) {
        return RunProgramEditor(owner, program);
      }
      return EditorExit::kClosed;
    }
  }
  // A new program with an empty file name skips the fit test.
  return RunGraphicalEditor(owner, program);
}

}  // namespace calvex
