#include "frontend/status/MainStatusAutoRun.h"

#include <string>

#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/StatusPoll.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// With five blocks or more every step comes twice as late.
constexpr int kManyBlocks = 5;

struct AutoRunState {
  AutoRunMode mode = AutoRunMode::kOff;
  int step = kAutoRunFirstStep;
  // The messages shown when the sequence last looked.
  std::uint64_t messages_seen = 0;
  // The sequence has chosen Stop All and answers its question itself.
  bool question_expected = false;
};

AutoRunState& State() {
  static AutoRunState state;
  return state;
}

void PressIn(ui::WindowHandle window, std::int32_t id) {
  if (window) {
    ui::System().Post(window, ui::msg::kCommand, ui::MakeCommand(id), 0);
  }
}

// A button of the main status window, or an entry of its menu.
void PressMain(std::int32_t id) {
  PressIn(TheMainStatusWindowState().window, id);
}

// A button of the dialog in front.
void PressActive(std::int32_t id) {
  PressIn(ActiveDialog(), id);
}

// Moves the file dialog's program selection one entry on, as Down would.
void NextProgram() {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle dialog = ActiveDialog();
  const ui::WindowHandle list = ws.DialogItem(dialog, IDC_OPENFILE_FILE_LIST);
  const std::int32_t count = ws.ItemCount(list);
  if (count <= 0) {
    return;
  }
  ws.SetSelectedIndex(list, (ws.SelectedIndex(list) + 1) % count);
  ws.Post(dialog, ui::msg::kCommand,
          ui::MakeCommand(IDC_OPENFILE_FILE_LIST, ui::notify::kSelectionChange), 0);
}

void IncubateChoices() {
  const ui::WindowHandle dialog = ActiveDialog();
  PressIn(dialog, IDC_RUN_MULTIPLE_INCUBATE_HEATED_LID);
  PressIn(dialog, IDC_RUN_MULTIPLE_INCUBATE_SELECT_ALL);
  ui::System().SetDialogItemText(dialog, IDC_RUN_MULTIPLE_INCUBATE_TEMP, "90");
}

// Stop All asks its question; the sequence answers it on its next step.
void StopAll() {
  State().question_expected = true;
  PressMain(IDM_STOP_ALL);
}
void ConfirmStopAll() {
  PressActive(IDYES);
  State().question_expected = false;
}

// Whether a message came up that the sequence does not answer itself (an
// error or a warning): the sequence then ends, and the message stays for
// whoever comes back to the instrument. Its own Stop All question does not
// end it.
bool UnexpectedMessageShown() {
  AutoRunState& state = State();
  const std::uint64_t shown = MessagesShownCount();
  const std::uint64_t new_messages = shown - state.messages_seen;
  state.messages_seen = shown;
  if (new_messages == 0) {
    return false;
  }
  return !(state.question_expected && new_messages == 1);
}

// Each returns the step after which the sequence starts again.
int BayConfigStep(int s, int m) {
  if (s == 0) {
    PressMain(IDM_BAY_CONFIG);
  } else if (s == 2 * m) {
    PressActive(IDC_BLOCK_CONFIG_BAY1);
  } else if (s == 4 * m) {
    PressActive(IDOK);
  }
  return 12 * m;
}

int ProgramAllStep(int s, int m) {
  if (s == 0) {
    PressMain(IDC_MAINWIN_RUN);
  } else if (s == 2 * m) {
    NextProgram();
  } else if (s == 6 * m) {
    PressActive(IDOK);
  } else if (s == 8 * m) {
    PressActive(IDC_RUN_MULTIPLE_SELECT_ALL);
  } else if (s == 9 * m) {
    PressActive(IDOK);
  } else if (s == 15 * m || s == 27 * m) {
    PressMain(IDM_STATUS_ALL);
  } else if (s == 18 * m || s == 31 * m) {
    PressActive(IDC_STATUSALL_EXIT);
  } else if (s == 21 * m) {
    StopAll();
  } else if (s == 22 * m) {
    ConfirmStopAll();
  }
  return 36 * m;
}

int IncubateAllStep(int s, int m) {
  if (s == 0) {
    PressMain(IDC_MAINWIN_INSTANT);
  } else if (s == 2 * m) {
    IncubateChoices();
  } else if (s == 4 * m) {
    PressActive(IDOK);
  } else if (s == 7 * m) {
    StopAll();
  } else if (s == 8 * m) {
    ConfirmStopAll();
  }
  return 11 * m;
}

// Fills the hold step dialog in front with a step the engines accept.
void HoldChoices() {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle dialog = ActiveDialog();
  ws.SetDialogItemText(dialog, IDC_EDITTEMP_TEMP, "50.0");
  ws.SetDialogItemText(dialog, IDC_EDITTEMP_SECONDS, "30");
}

// Opens a program in the advanced editor, adds a hold as step 1 and
// deletes it again (so the program keeps its length round after round, but
// counts as changed), saves it and runs it on every block, shows Status
// All and stops every block. The steps do not stretch with many blocks.
int FileSaveAndRunStep(int s) {
  if (s == 0) {
    PressMain(IDM_OPEN_ADVANCED);
  } else if (s == 4) {
    NextProgram();
  } else if (s == 8) {
    PressActive(IDOK);
  } else if (s == 12) {
    PressActive(IDC_PROGRAM_TEMP);
  } else if (s == 16) {
    HoldChoices();
  } else if (s == 18) {
    PressActive(IDOK);
  } else if (s == 22) {
    PressActive(IDC_PROGRAM_DELETE_STEP);
  } else if (s == 26) {
    PressActive(IDC_PROGRAM_SAVE_RUN);
  } else if (s == 30) {
    PressActive(IDC_RUN_MULTIPLE_SELECT_ALL);
  } else if (s == 32) {
    PressActive(IDOK);
  } else if (s == 60 || s == 186) {
    PressMain(IDM_STATUS_ALL);
  } else if (s == 70 || s == 192) {
    PressActive(IDC_STATUSALL_EXIT);
  } else if (s == 80) {
    StopAll();
  } else if (s == 81) {
    ConfirmStopAll();
  }
  return 200;
}

// The step s of the sequence; the step after which it starts again, or 0
// for a sequence that cannot run.
int StepOf(AutoRunMode mode, int s, int m) {
  switch (mode) {
    case AutoRunMode::kBayConfig:
    case AutoRunMode::kPauseResume:
      return BayConfigStep(s, m);
    case AutoRunMode::kProgramAllBlocks:
      return ProgramAllStep(s, m);
    case AutoRunMode::kIncubateAllBlocks:
      return IncubateAllStep(s, m);
    case AutoRunMode::kFileSaveAndRun:
      return FileSaveAndRunStep(s);
    default:
      return 0;
  }
}

void StopTimer() {
  ui::System().KillTimer(MainWindow(), kAutoRunTimer);
}

}  // namespace

void SetAutoRunMode(AutoRunMode mode) {
  AutoRunState& state = State();
  state.mode = mode;
  state.step = kAutoRunFirstStep;
  state.messages_seen = MessagesShownCount();
  state.question_expected = false;
  SetAutoRunActive(mode != AutoRunMode::kOff);
  if (mode == AutoRunMode::kOff) {
    StopTimer();
  } else {
    ui::System().SetTimer(MainWindow(), kAutoRunTimer, kAutoRunPeriodMs);
  }
}

AutoRunMode CurrentAutoRunMode() {
  return State().mode;
}

int AutoRunStepCounter() {
  return State().step;
}

void AutoRunStep() {
  AutoRunState& state = State();
  // A link time-out or a message has ended the sequence.
  if (state.mode == AutoRunMode::kOff || !AutoRunActive() || UnexpectedMessageShown()) {
    SetAutoRunMode(AutoRunMode::kOff);
    return;
  }
  const int s = state.step;
  if (s < 0) {
    ++state.step;
    return;
  }
  const int m = CountPresentBlocks() < kManyBlocks ? 1 : 2;
  const int last = StepOf(state.mode, s, m);
  if (last == 0) {
    SetAutoRunMode(AutoRunMode::kOff);
    return;
  }
  state.step = s >= last ? 0 : s + 1;
}

}  // namespace calvex
