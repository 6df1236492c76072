/*
 * A modeless window for typing instrument command lines, checking their syntax, sending them to a
 * chosen unit or block, and showing the reply. OpenCommandWindow reuses a window that is already
 * open, or builds one from the layout's template. When building, it turns link probing on and
 * loads the command history into a CommandWindowState that the message procedure's closure shares.
 * TheCommandWindowRun keeps the target, unit mode, auto-get flag and last command from one opening
 * to the next. CommandWindowProc sends each button click to a helper. Close saves the history, and
 * destroy forgets the window and turns probing off.
 */
#include "frontend/link/CommandWindow.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "frontend/link/BlockSelection.h"
#include "frontend/link/CommRequest.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/CommandHistory.h"
#include "frontend/link/CommandTable.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/SyntaxCheck.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/EditKeypad.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The button for target n sits at index n - 1; TargetOfButton and CheckTarget both rely on this
// order.
constexpr std::array<std::int32_t, kMaxBlocks> kTargetButtons = {
    IDC_COMMAND_TARGET1, IDC_COMMAND_TARGET2, IDC_COMMAND_TARGET3, IDC_COMMAND_TARGET4,
    IDC_COMMAND_TARGET5, IDC_COMMAND_TARGET6, IDC_COMMAND_TARGET7, IDC_COMMAND_TARGET8};

constexpr const char* kClearQuestion =
    "Are You Sure You Want to Clear all Commands from the Commands List?";
// The caption of a block button when that block is absent; such a button is also disabled.
constexpr const char* kAbsentBlockLabel = " ---- ";

// What one opening of the window works on: the history list as it stands.
struct CommandWindowState {
  // Loaded when the window opens, edited by Send, Clear and Delete, and saved by Close.
  std::vector<std::string> history;
};

// Does nothing when there is no current request, so the open and destroy paths can call it without
// checking.
void SetProbing(int probing) {
  if (CommRequest* request = TheCommRequest()) {
    request->Probing = probing;
  }
}

// The history into the combo box, padded with blank lines so that the
// list always shows ten; the text being edited stays.
void FillHistoryList(ui::WindowHandle window, const std::vector<std::string>& history) {
  // The combo's edit text is read before ClearItems and written back afterwards, so refilling the
  // list keeps what the user typed.
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle combo = ws.DialogItem(window, IDC_COMMAND_COMMAND);
  const std::string text = ws.Caption(combo);
  ws.ClearItems(combo);
  for (const std::string& entry : history) {
    ws.AddItem(combo, entry);
  }
  // With three history entries, seven blank lines are added to make ten; when there are ten or
  // more entries, none are added.
  for (std::size_t line = history.size(); line < kHistoryLinesShown; ++line) {
    ws.AddItem(combo, "");
  }
  ws.SetDialogItemText(window, IDC_COMMAND_COMMAND, text);
}

// Checks only the button whose number equals the run's target; a target outside 1 to kMaxBlocks
// leaves every button unchecked.
void CheckTarget(ui::WindowHandle window) {
  const int target = TheCommandWindowRun().target;
  for (int n = 1; n <= kMaxBlocks; ++n) {
    SetDialogCheck(window, kTargetButtons[static_cast<std::size_t>(n - 1)], n == target);
  }
}

// The caption, the target buttons, the check boxes and the command text,
// from what the run keeps.
void SetUpWindow(ui::WindowHandle window, const CommandWindowState& state) {
  ui::WindowSystem& ws = ui::System();
  const CommandWindowRun& run = TheCommandWindowRun();
  ws.SetCaption(window, CommandWindowCaption(TheLinkAddress().port));
  for (int n = 1; n <= kMaxBlocks; ++n) {
    const ui::WindowHandle button =
        ws.DialogItem(window, kTargetButtons[static_cast<std::size_t>(n - 1)]);
    const BlockInfo& block = Block(n);
    // In unit mode all eight buttons read "Unit n" and are enabled whether or not a block is
    // present. In block mode the block's presence decides both the label and whether the button is
    // enabled.
    if (run.unit_mode) {
      ws.SetCaption(button, "Unit " + std::to_string(n));
      ws.Enable(button, true);
    } else if (block.Present != 0) {
      ws.SetCaption(button, std::string(FieldView(block.Label)));
      ws.Enable(button, true);
    } else {
      ws.SetCaption(button, kAbsentBlockLabel);
      ws.Enable(button, false);
    }
  }
  // Called after the captions, so the check marks land on the buttons in their current mode.
  CheckTarget(window);
  SetDialogCheck(window, IDC_COMMAND_CHECK_SYNTAX, TheSettings().CheckSyntax != 0);
  SetDialogCheck(window, IDC_COMMAND_AUTO_GET, run.auto_get);
  SetDialogCheck(window, IDC_COMMAND_KILL_STATUS, ThePollState().KillStatus);
  SetDialogCheck(window, IDC_COMMAND_USE_UNITS, run.unit_mode);
  FillHistoryList(window, state.history);
  // Set after FillHistoryList, which restores the old edit text, so the last command sent is the
  // text left showing.
  ws.SetDialogItemText(window, IDC_COMMAND_COMMAND, run.last_command);
}

// Selects the target and sends the line; reads the reply unless the
// command has none and the window is told not to wait for one.
int SendToTarget(const std::string& line, const SyntaxFinding& finding, std::string& reply,
                 bool& without_reply) {
  const CommandWindowRun& run = TheCommandWindowRun();
  // The hold lasts through both the selection and the send. If it cannot be taken, nothing is
  // selected or sent and kExchangeFailed is returned.
  LinkHold hold;
  if (hold.Failed()) {
    return kExchangeFailed;
  }
  if (run.unit_mode) {
    SelectUnit(run.target);
  } else {
    SelectBlock(run.target);
  }
  // finding.row is filled in by CheckLineSyntax; SendCommand calls this only after that check
  // returned 0.
  const CommandRow& row = CommandTable()[finding.row];
  // All three conditions must hold. For a row with Reply 0, such as "PAUSE", with auto-get and
  // syntax checking both on, the line is only sent; if either box is off, Exchange waits for a
  // reply.
  without_reply = row.Reply == 0 && run.auto_get && TheSettings().CheckSyntax != 0;
  if (without_reply) {
    return SendText(line);
  }
  // The reply is read up to kCommandReplyMax; any non-zero result is shown by the caller as a comm
  // error code.
  return Exchange(line, reply, kCommandReplyMax);
}

void SendCommand(ui::WindowHandle window, CommandWindowState& state) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle send = ws.DialogItem(window, IDC_COMMAND_SEND);
  // Send stays disabled while the line is checked and exchanged, and is enabled again on both the
  // syntax-error path and the normal exit.
  ws.Enable(send, false);
  ws.SetDialogItemText(window, IDC_COMMAND_ERROR, "");
  ws.SetDialogItemText(window, IDC_COMMAND_CCODE, "");
  std::string text = ws.DialogItemText(window, IDC_COMMAND_COMMAND);
  // Text longer than kCommandTextMax is cut, and the cut text is what is checked, sent and kept.
  if (text.size() > kCommandTextMax) {
    text.resize(kCommandTextMax);
  }
  SyntaxFinding finding;
  const int syntax = CheckLineSyntax(text, &finding);
  // On a syntax error the code is shown and nothing is sent; last_command and the history are left
  // as they were.
  if (syntax != 0) {
    ws.SetDialogItemText(window, IDC_COMMAND_ERROR, "Command Syntax Error");
    ws.SetDialogItemText(window, IDC_COMMAND_CCODE, std::to_string(syntax));
    ws.Enable(send, true);
    return;
  }
  ws.SetDialogItemText(window, IDC_COMMAND_ERROR, "No Errors");
  // Stored before sending, so the line comes back at the next opening even when the exchange
  // fails.
  TheCommandWindowRun().last_command = text;
  std::string reply;
  bool without_reply = false;
  // The newline goes only on the line sent; the history and last_command keep the text without it.
  const int result = SendToTarget(text + "\n", finding, reply, without_reply);
  if (result == 0) {
    // The list is refilled only when AddToCommandHistory reports that it changed the history.
    if (AddToCommandHistory(state.history, text)) {
      FillHistoryList(window, state.history);
    }
    // For a command sent without waiting, the sent text with " No Resp" appended is shown in place
    // of a reply.
    ws.SetDialogItemText(window, IDC_COMMAND_RESPONSE, without_reply ? text + " No Resp" : reply);
  } else {
    ws.SetDialogItemText(window, IDC_COMMAND_CCODE, std::to_string(result));
    ws.SetDialogItemText(window, IDC_COMMAND_ERROR, "comm error code = " + std::to_string(result));
  }
  ws.Enable(send, true);
}

void ChooseTarget(ui::WindowHandle window, int target) {
  {
    LinkHold hold;
    TheCommandWindowRun().target = target;
  }
  CheckTarget(window);
}

void KillStatus(ui::WindowHandle window) {
  LinkHold hold;
  // Copies the box's state into the poll state under the link hold.
  ThePollState().KillStatus = DialogChecked(window, IDC_COMMAND_KILL_STATUS);
}

void EditCommand(ui::WindowHandle window) {
  // The on-screen keypad is used only when the KeyBoard setting is 0; otherwise the user types
  // into the combo directly.
  if (TheSettings().KeyBoard != 0) {
    return;
  }
  ui::WindowSystem& ws = ui::System();
  const std::string typed =
      EditKeypad(window, kCommandKeypadExcluded, kKeypadMaxChars, kKeypadStartWithText,
                 ws.DialogItemText(window, IDC_COMMAND_COMMAND));
  ws.SetDialogItemText(window, IDC_COMMAND_COMMAND, typed);
}

void ClearHistory(ui::WindowHandle window, CommandWindowState& state) {
  // Anything other than Yes leaves the history as it was.
  if (QuestionMessage(kClearQuestion) != ui::id::kYes) {
    return;
  }
  // The history is reset to the single default command, not emptied, so the list still offers one
  // entry.
  state.history = {kDefaultCommand};
  FillHistoryList(window, state.history);
}

void DeleteEntry(ui::WindowHandle window, CommandWindowState& state) {
  ui::WindowSystem& ws = ui::System();
  // A padding line or no selection gives an index outside the history, which is ignored; the edit
  // text is cleared in every case.
  const std::int32_t selected = ws.SelectedIndex(ws.DialogItem(window, IDC_COMMAND_COMMAND));
  if (selected >= 0 && static_cast<std::size_t>(selected) < state.history.size()) {
    state.history.erase(state.history.begin() + selected);
  }
  FillHistoryList(window, state.history);
  ws.SetDialogItemText(window, IDC_COMMAND_COMMAND, "");
}

void CloseWindow(ui::WindowHandle window, const CommandWindowState& state) {
  // Saved before the window is destroyed; the kDestroy handling then forgets the window and ends
  // probing.
  SaveCommandHistory(state.history);
  ui::System().DestroyWindow(window);
}

// 0 means the id is not a target button, since targets are numbered from 1.
int TargetOfButton(std::int32_t id) {
  for (int n = 1; n <= kMaxBlocks; ++n) {
    if (kTargetButtons[static_cast<std::size_t>(n - 1)] == id) {
      return n;
    }
  }
  return 0;
}

// Returns true for messages it handles and false to leave the rest to the default handling.
bool CommandWindowProc(CommandWindowState& state, const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      CentreOverMainStatusWindow(m.window);
      SetUpWindow(m.window, state);
      return true;
    case ui::msg::kCommand: {
      // The combo box tells of typing and choosing; only clicks act.
      if (ui::CommandCode(m.wparam) != ui::notify::kClicked) {
        return false;
      }
      const std::int32_t id = ui::CommandId(m.wparam);
      if (const int target = TargetOfButton(id); target != 0) {
        ChooseTarget(m.window, target);
        return true;
      }
      switch (id) {
        case IDC_COMMAND_SEND:
          SendCommand(m.window, state);
          return true;
        case IDC_COMMAND_USE_UNITS:
          // Switching mode changes every button's caption and enabled state, so the whole window
          // is set up again.
          TheCommandWindowRun().unit_mode = DialogChecked(m.window, IDC_COMMAND_USE_UNITS);
          SetUpWindow(m.window, state);
          return true;
        case IDC_COMMAND_KILL_STATUS:
          KillStatus(m.window);
          return true;
        case IDC_COMMAND_AUTO_GET:
          // Read by SendToTarget on each send, and kept in the run for the next opening.
          TheCommandWindowRun().auto_get = DialogChecked(m.window, IDC_COMMAND_AUTO_GET);
          return true;
        case IDC_COMMAND_CHECK_SYNTAX:
          // The box shows the setting; only the frame's menu changes it.
          SetDialogCheck(m.window, IDC_COMMAND_CHECK_SYNTAX, TheSettings().CheckSyntax != 0);
          return true;
        case IDC_COMMAND_EDIT:
          EditCommand(m.window);
          return true;
        case IDC_COMMAND_CLEAR:
          ClearHistory(m.window, state);
          return true;
        case IDC_COMMAND_DEL:
          DeleteEntry(m.window, state);
          return true;
        case IDC_COMMAND_CLOSE:
        case IDCANCEL:
          CloseWindow(m.window, state);
          return true;
      }
      return false;
    }
    case ui::msg::kDestroy:
      // However it goes (closed, or with its owner), the handle is
      // forgotten and the link's probes end with it.
      ForgetModelessWindow(m.window);
      SetProbing(0);
      return false;
  }
  return false;
}

}  // namespace

// The caption carries the link's port number, which SetUpWindow reads on every setup.
std::string CommandWindowCaption(int port) {
  return "Command                                (Comm Port #" + std::to_string(port) + ")";
}

CommandWindowRun& TheCommandWindowRun() {
  // One run shared by every opening, kept until ResetCommandWindowRun replaces it with default
  // values.
  static CommandWindowRun run;
  return run;
}

void ResetCommandWindowRun() {
  TheCommandWindowRun() = CommandWindowRun{};
}

ui::WindowHandle OpenCommandWindow(ui::WindowHandle owner) {
  ui::WindowSystem& ws = ui::System();
  // When the window is already open it is raised and focused, and no second window is made.
  if (const ui::WindowHandle open = LiveModelessWindow(ModelessWindow::kCommand)) {
    ws.BringToTop(open);
    ws.SetFocus(open);
    return open;
  }
  const ui::DialogTemplate* dialog = resources::FindDialogTemplate(
      "COMMAND", TheSettings().UsingDeskTopPC != 0 ? resources::Layout::kDesktop
                                                   : resources::Layout::kInstrument);
  // With no template, an empty handle is returned before probing is turned on.
  if (dialog == nullptr) {
    return {};
  }
  // Probing starts before the window exists. It is turned off again if creation fails, and at
  // kDestroy otherwise.
  SetProbing(1);
  // After a unit alone was addressed no block is; the target stays then.
  if (const int addressed = TheLinkAddress().addressed_block; IsBlockNumber(addressed)) {
    TheCommandWindowRun().target = addressed;
  }
  // The closure holds the shared pointer, so the state lives as long as the message procedure
  // does.
  auto state = std::make_shared<CommandWindowState>();
  state->history = LoadCommandHistory();
  const ui::WindowHandle window =
      ws.CreateDialog(owner ? owner : MainWindow(), *dialog,
                      WithDialogConventions({1, kNavCommand}, [state](const ui::Message& m) {
                        return CommandWindowProc(*state, m);
                      }));
  if (!window) {
    SetProbing(0);
    return {};
  }
  // Registered so that the next OpenCommandWindow finds this window and raises it.
  SetModelessWindow(ModelessWindow::kCommand, window);
  ws.Show(window, true);
  ws.SetFocus(window);
  return window;
}

void ShowCommandWindow(ui::WindowHandle owner) {
  // The handle returned is not needed here.
  OpenCommandWindow(owner);
}

}  // namespace calvex
