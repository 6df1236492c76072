/*
 * Runs the modal "COMMUNICATIONS" dialog. In it a send port and a receive port are each picked
 * from four and opened or closed, a typed line is sent on one, and a reply is read on the other. A
 * per-opening state holds the two port choices, while the text and the four checkbox flags live in
 * the run-wide CommunicationsTestRun, so they carry over between openings until
 * ResetCommunicationsTestRun. Each send or read is taken under a LinkHold, with the link address's
 * port swapped for that step by PortAddress. Each result is shown as a number in the code field
 * and as text in the error field.
 */
#include "frontend/link/CommunicationsTest.h"

#include <array>
#include <cstdio>

#include "frontend/link/CommandFunctions.h"
#include "frontend/link/CommandHistory.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/SyntaxCheck.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Ports are numbered 1 to 4, COM1 to COM4, and each button is found at index port - 1.
constexpr int kPorts = 4;
// The longest string read from the receive port.
constexpr int kReceiveMax = 2000;

// One of the two port choices: its buttons and the port chosen.
struct PortChoice {
  std::array<std::int32_t, kPorts> buttons;
  std::int32_t open;
  std::int32_t close;
  // Starts at 1, so both choices show COM1 checked when the dialog opens.
  int port = 1;
};

// What one run of the dialog works on.
struct CommunicationsTestState {
  PortChoice send{{IDC_COMMUNICATIONS_SEND_COM1, IDC_COMMUNICATIONS_SEND_COM2,
                   IDC_COMMUNICATIONS_SEND_COM3, IDC_COMMUNICATIONS_SEND_COM4},
                  IDC_COMMUNICATIONS_SEND_OPEN,
                  IDC_COMMUNICATIONS_SEND_CLOSE};
  PortChoice receive{{IDC_COMMUNICATIONS_RECEIVE_COM1, IDC_COMMUNICATIONS_RECEIVE_COM2,
                      IDC_COMMUNICATIONS_RECEIVE_COM3, IDC_COMMUNICATIONS_RECEIVE_COM4},
                     IDC_COMMUNICATIONS_RECEIVE_OPEN,
                     IDC_COMMUNICATIONS_RECEIVE_CLOSE};
};

// Ties a checkbox to a bool member of CommunicationsTestRun, so setup and click handling both walk
// kCheckBoxes instead of handling each box separately.
struct CheckBox {
  std::int32_t id;
  bool CommunicationsTestRun::*flag;
};
constexpr std::array<CheckBox, 4> kCheckBoxes = {{
    {IDC_COMMUNICATIONS_CR, &CommunicationsTestRun::cr},
    {IDC_COMMUNICATIONS_LF, &CommunicationsTestRun::lf},
    {IDC_COMMUNICATIONS_CKSUM, &CommunicationsTestRun::checksum},
    {IDC_COMMUNICATIONS_AUTO_GET, &CommunicationsTestRun::auto_get},
}};

// The result goes in as its decimal number, with the error text beside it.
void ShowResult(ui::WindowHandle dialog, int result, const std::string& error) {
  ui::WindowSystem& ws = ui::System();
  ws.SetDialogItemText(dialog, IDC_COMMUNICATIONS_CCODE, std::to_string(result));
  ws.SetDialogItemText(dialog, IDC_COMMUNICATIONS_ERROR, error);
}

// 0 reads as success; any other value, for example 10, gives "comm error code = 10".
std::string CommErrorText(int result) {
  return result == 0 ? "No Errors" : "comm error code = " + std::to_string(result);
}

// Checks only the button of choice.port and unchecks the other three, so the four buttons act as
// one radio group.
void CheckPort(ui::WindowHandle dialog, const PortChoice& choice) {
  for (int port = 1; port <= kPorts; ++port) {
    SetDialogCheck(dialog, choice.buttons[static_cast<std::size_t>(port - 1)], port == choice.port);
  }
}

// A failed open gets its own wording rather than the comm error code text, but the number still
// shows in the code field.
void OpenPort(ui::WindowHandle dialog, const PortChoice& choice) {
  const int result = OpenLinkOfPort(choice.port);
  ShowResult(dialog, result, result == 0 ? "No Errors" : "Port Failed to Open");
}

void ClosePort(ui::WindowHandle dialog, const PortChoice& choice) {
  const int result = CloseLinkOfPort(choice.port);
  ShowResult(dialog, result, CommErrorText(result));
}

// The requests go to the port given for this step only: the engines'
// addressing is as it was afterwards.
class PortAddress {
 public:
  // Copies the whole address before changing only its port, so the destructor also restores unit
  // and block.
  explicit PortAddress(int port) : saved_(TheLinkAddress()) { TheLinkAddress().port = port; }
  ~PortAddress() { TheLinkAddress() = saved_; }
  // Copying is deleted so that a second destructor cannot restore the address again.
  PortAddress(const PortAddress&) = delete;
  PortAddress& operator=(const PortAddress&) = delete;

 private:
  LinkAddress saved_;
};

void GetString(ui::WindowHandle dialog, const PortChoice& receive) {
  std::string reply;
  // Stays kExchangeFailed when the hold fails, so no read is tried and that code is shown.
  int result = kExchangeFailed;
  {
    LinkHold hold;
    if (!hold.Failed()) {
      // Declared inside the hold's scope, so the address is restored before the hold is released.
      PortAddress address(receive.port);
      result = ReadReply(reply, kReceiveMax);
    }
  }
  // On any failure the receive field shows kNothingReceived, not whatever the reply buffer holds.
  ui::System().SetDialogItemText(dialog, IDC_COMMUNICATIONS_RECEIVE_TEXT,
                                 result == 0 ? reply : kNothingReceived);
  ShowResult(dialog, result, CommErrorText(result));
}

void SendString(ui::WindowHandle dialog, const CommunicationsTestState& state) {
  ui::WindowSystem& ws = ui::System();
  CommunicationsTestRun& run = TheCommunicationsTestRun();
  std::string text = ws.DialogItemText(dialog, IDC_COMMUNICATIONS_SEND_TEXT);
  // The text is cut to kCommandTextMax before the syntax check, so the check and the send see the
  // same text.
  if (text.size() > kCommandTextMax) {
    text.resize(kCommandTextMax);
  }
  // A nonzero syntax code becomes the shown result and nothing is sent; run.text keeps its earlier
  // value.
  const int syntax = CheckLineSyntax(text);
  if (syntax != 0) {
    ShowResult(dialog, syntax, "Command Syntax Error");
    return;
  }
  ws.SetDialogItemText(dialog, IDC_COMMUNICATIONS_ERROR, "No Errors");
  // Only text that passed the check is kept for the next opening.
  run.text = text;
  // Suffixes go on in a fixed order: checksum of the bare text, then CR, then LF. For example,
  // "AB" with all three set becomes "AB83\r\n".
  std::string line = text;
  if (run.checksum) {
    line += StringChecksum(text);
  }
  if (run.cr) {
    line += "\r";
  }
  if (run.lf) {
    line += "\n";
  }
  int result = kExchangeFailed;
  {
    LinkHold hold;
    if (!hold.Failed()) {
      PortAddress address(state.send.port);
      result = SendText(line);
    }
  }
  ShowResult(dialog, result, CommErrorText(result));
  // A reply is read only after a successful send with Auto Get on, and it is read from the receive
  // port, not the send port.
  if (result == 0 && run.auto_get) {
    GetString(dialog, state.receive);
  }
}

// A port button of either choice: true when id was one.
bool ChoosePort(ui::WindowHandle dialog, PortChoice& choice, std::int32_t id) {
  // A port button both checks that port and opens it at once; Open and Close act on the port
  // already chosen.
  for (int port = 1; port <= kPorts; ++port) {
    if (choice.buttons[static_cast<std::size_t>(port - 1)] == id) {
      choice.port = port;
      CheckPort(dialog, choice);
      OpenPort(dialog, choice);
      return true;
    }
  }
  if (id == choice.open) {
    OpenPort(dialog, choice);
    return true;
  }
  if (id == choice.close) {
    ClosePort(dialog, choice);
    return true;
  }
  // Returning false lets the caller try the other choice and then the remaining controls.
  return false;
}

// Acts on the init message and on button clicks; it returns false for everything else.
bool CommunicationsTestProc(CommunicationsTestState& state, const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog: {
      CentreOnMainWindow(m.window);
      const CommunicationsTestRun& run = TheCommunicationsTestRun();
      CheckPort(m.window, state.send);
      CheckPort(m.window, state.receive);
      for (const CheckBox& box : kCheckBoxes) {
        SetDialogCheck(m.window, box.id, run.*box.flag);
      }
      ws.SetDialogItemText(m.window, IDC_COMMUNICATIONS_SEND_TEXT, run.text);
      return true;
    }
    case ui::msg::kCommand: {
      // Only click notifications act; others are reported as unhandled.
      if (ui::CommandCode(m.wparam) != ui::notify::kClicked) {
        return false;
      }
      const std::int32_t id = ui::CommandId(m.wparam);
      if (ChoosePort(m.window, state.send, id) || ChoosePort(m.window, state.receive, id)) {
        return true;
      }
      for (const CheckBox& box : kCheckBoxes) {
        if (box.id == id) {
          // The box's new state is read back from the control after the click and stored in the
          // run.
          TheCommunicationsTestRun().*box.flag = DialogChecked(m.window, id);
          return true;
        }
      }
      switch (id) {
        case IDC_COMMUNICATIONS_SEND_STRING:
          SendString(m.window, state);
          return true;
        case IDC_COMMUNICATIONS_GET_STRING:
          GetString(m.window, state.receive);
          return true;
        case IDC_COMMUNICATIONS_CLOSE:
        // IDCANCEL ends the dialog the same way Close does, with result 0.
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

CommunicationsTestRun& TheCommunicationsTestRun() {
  // A single static instance for the whole program run, made on first use.
  static CommunicationsTestRun run;
  return run;
}

void ResetCommunicationsTestRun() {
  // Puts back the defaults declared in CommunicationsTestRun.
  TheCommunicationsTestRun() = CommunicationsTestRun{};
}

// Adds each byte as unsigned and prints the low byte as two uppercase hex digits. "AB" gives 0x41
// + 0x42 = 0x83, so "83"; empty text gives "00".
std::string StringChecksum(std::string_view text) {
  unsigned sum = 0;
  for (const char c : text) {
    sum += static_cast<unsigned char>(c);
  }
  // Three chars hold two digits plus the terminator; the 0xFF mask keeps the value to two digits,
  // so nothing is cut off.
  char digits[3] = {};
  std::snprintf(digits, sizeof digits, "%02X", sum & 0xFFu);
  return digits;
}

void RunCommunicationsTest(ui::WindowHandle owner) {
  // Lives for this one run of the dialog, so both port choices start at COM1 each time it opens.
  CommunicationsTestState state;
  RunNamedDialog(owner, "COMMUNICATIONS", {1, kNoNavigation},
                 [&state](const ui::Message& m) { return CommunicationsTestProc(state, m); });
}

}  // namespace calvex
