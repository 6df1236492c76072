#include "frontend/status/RemoteWindow.h"

#include <cstdio>
#include <string>

#include "frontend/link/BlockSelection.h"
#include "frontend/link/CommandTable.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/Discovery.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/shell/Configuration.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/RemoteInterpreter.h"
#include "platform/clock/Clock.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

constexpr const char* kSyntaxErrorMark = "  !!! Syntax Error !!!";
constexpr const char* kCommunicationsError = "Communications Error --";
// Status register bits of a block at work: incubating, running, busy.
constexpr int kActiveBits = 16 | 64 | 128;
// The class of the window's own notes (a failed read): an ordinary command.
constexpr int kNoteClass = 5;

// What one opening of the window changes and gives back at its end.
struct RemoteWindowState {
  int saved_check_syntax = 0;
  bool saved_polling = false;
  bool saved_block_temp_polling = false;
  int message_number = 1;
  // A line that came longer than the read takes is refused whole: what
  // follows of it, up to its line end, is dropped.
  bool dropping_rest = false;
};

ui::WindowHandle LogList(ui::WindowHandle window) {
  return ui::System().DialogItem(window, IDC_REMOTE_LOG);
}

std::string WithoutLineEnds(std::string text) {
  std::string kept;
  for (const char c : text) {
    if (c != '\r' && c != '\n') {
      kept.push_back(c);
    }
  }
  return kept;
}

void TrimLog(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = LogList(window);
  while (ws.ItemCount(list) > kRemoteLogLines) {
    ws.DeleteItem(list, ws.ItemCount(list) - 1);
  }
}

// "Msg# %d -  " and "Msg# %d Resp - " with the message number, then text.
std::string RequestLine(int number, const std::string& text) {
  return "Msg# " + std::to_string(number) + " -  " + text;
}
std::string ResponseLine(int number, const std::string& text) {
  return "Msg# " + std::to_string(number) + " Resp - " + text;
}

// The host's line is port 1, whichever engine the link addresses: the
// address is put back afterwards so that the next exchange still goes to
// the engine that was selected.
class HostPortScope {
 public:
  HostPortScope() : saved_(TheLinkAddress()) { TheLinkAddress().port = kRemoteHostPort; }
  ~HostPortScope() { TheLinkAddress() = saved_; }
  HostPortScope(const HostPortScope&) = delete;
  HostPortScope& operator=(const HostPortScope&) = delete;

 private:
  LinkAddress saved_;
};

// Opens the host's line when it is not open and drops what waits there.
int FlushHostLine() {
  const HostPortScope host;
  return FlushInput();
}

int ReadHostLine(std::string& line, int& semicolons, bool& ended) {
  const HostPortScope host;
  return ReadLine(line, kRemoteLineMax, semicolons, ended);
}

void AnswerHost(const std::string& reply) {
  const HostPortScope host;
  WriteLine(reply + "\r\n");
}

// One exchange's two log lines, as the window shows them.
struct Exchanged {
  std::string request;
  std::string response;
  int command_class = kNoteClass;
};

void Forward(const std::string& line, bool query, Exchanged& done, int number) {
  LinkHold hold;
  if (hold.Failed()) {
    done.response = ResponseLine(number, "None");
    return;
  }
  const std::string text = line + "\n";
  if (query) {
    std::string reply;
    if (Exchange(text, reply, kRemoteEngineReplyMax) == 0) {
      AnswerHost(reply);
      done.response = ResponseLine(number, reply);
    } else {
      done.response = ResponseLine(number, std::string("None  ") + kCommunicationsError);
    }
    return;
  }
  SendText(text);
  done.response = ResponseLine(number, "None");
  if (line == "\r" || line == "\r\n") {
    done.request += "<CR><LF>";
  }
}

Exchanged HandleLine(const std::string& line, int semicolons, int number) {
  Exchanged done;
  done.request = RequestLine(number, line);
  const RemoteLineClass found = ClassifyRemoteLine(line, semicolons);
  done.command_class = found.command_class;
  if (found.syntax != 0) {
    done.request += kSyntaxErrorMark;
    done.response = ResponseLine(number, "None");
  } else if (found.forward) {
    Forward(line, found.query, done, number);
    // A unit or block the host selected itself is not what the link
    // remembers as addressed: the next selection sends its texts again.
    if (found.command_class >= kClassBlockSelection) {
      TheLinkAddress().addressed_block = 0;
    }
  } else {
    std::string reply;
    const int result = InterpretRemoteLine(line, reply, kRemoteReplyMax);
    if (result != 0) {
      done.request += kSyntaxErrorMark;
      done.response = ResponseLine(number, "None");
    } else if (found.query && !reply.empty()) {
      AnswerHost(reply);
      done.response = ResponseLine(number, reply);
    } else {
      done.response = ResponseLine(number, "None");
    }
  }
  return done;
}

void Log(ui::WindowHandle window, RemoteWindowState& state, const Exchanged& done) {
  if (done.command_class > TheRemoteSession().log_level) {
    return;
  }
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle list = LogList(window);
  ws.InsertItem(list, 0, WithoutLineEnds(done.response));
  ws.InsertItem(list, 0, WithoutLineEnds(done.request));
  ++state.message_number;
}

void Tick(ui::WindowHandle window, RemoteWindowState& state) {
  ui::WindowSystem& ws = ui::System();
  ws.KillTimer(window, kRemoteTimer);
  std::string line;
  int semicolons = 0;
  bool ended = false;
  const int read = ReadHostLine(line, semicolons, ended);
  if (read == -2 || read == -3) {
    // Too long, or not ended in time: refused whole, the rest dropped.
    Exchanged refused;
    refused.request =
        RequestLine(state.message_number, WithoutLineEnds(line)) + kSyntaxErrorMark;
    refused.response = ResponseLine(state.message_number, "None");
    Log(window, state, refused);
    state.dropping_rest = true;
  } else if (read < 0 || (read == kExchangeFailed && line.empty())) {
    if (TheRemoteSession().log_level >= kNoteClass) {
      ws.InsertItem(LogList(window), 0, kCommunicationsError);
    }
  } else if (state.dropping_rest) {
    // What came up to the line end belongs to the refused line; a read
    // that brought nothing leaves the end still to come.
    state.dropping_rest = !ended;
  } else if (read > 0 || !line.empty()) {
    Log(window, state, HandleLine(line, semicolons, state.message_number));
  }
  TrimLog(window);
  if (ws.IsWindow(window)) {
    ws.SetTimer(window, kRemoteTimer, kRemotePeriodMs);
  }
}

void Open(ui::WindowHandle window, RemoteWindowState& state) {
  ui::WindowSystem& ws = ui::System();
  TheRemoteSession().window = window;
  TheRemoteSession().log_level = kRemoteLogLevelStart;
  PollState& poll = ThePollState();
  poll.DiscoveryDone = false;
  TheBlockSelection().ViewCode = kViewRemote;
  SaveBlockFile(0);
  Settings& settings = TheSettings();
  state.saved_check_syntax = settings.CheckSyntax;
  settings.CheckSyntax = 0;
  // A status exchange under way finishes before the host is served. The
  // poll reads its reply only while polling is on, so the link is taken
  // and freed before the poll switches go off: taken after, it would be
  // forced from the poll ("GetComm Error") and the poll's reply would be
  // left for its next query.
  if (GetLinkLock()) {
    FreeLinkLock();
  }
  state.saved_polling = poll.PollingEnabled;
  state.saved_block_temp_polling = poll.BlockTempPolling;
  poll.PollingEnabled = false;
  poll.BlockTempPolling = false;
  CentreOverMainStatusWindow(window);
  FlushHostLine();
  platform::CurrentClock().SleepMs(kRemotePeriodMs);
  SetDialogCheck(window, IDC_REMOTE_AUTO_REMOTE, settings.StartInRemote != 0);
  SetDialogCheck(window, IDC_REMOTE_SYNTAX_CHECKING, settings.CheckSyntax != 0);
  state.message_number = 1;
  ws.SetTimer(window, kRemoteTimer, kRemotePeriodMs);
  {
    LinkHold hold;
    if (!hold.Failed()) {
      SelectBlock(1);
    }
  }
  TheRemoteSession().target_block = 1;
}

bool AnyBlockActive() {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    int value = 0;
    if (Block(block).Present != 0 && ReadStatusRegister(block, value) == 0 &&
        (value & kActiveBits) != 0) {
      return true;
    }
  }
  return false;
}

// Whether the port-1 link carries an engine too: then it stays open.
bool EngineOnHostPort() {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0 && Block(block).Unit == kRemoteHostPort) {
      return true;
    }
  }
  return false;
}

// The poll was held off while the host ran its programs, so it never saw
// them go active: a run the host started, whose start the engine took, is
// counted as seen, and the poll follows it to its end (at once, when it
// ended inside the window) instead of taking it for a run that never began
// and logging it as failed.
void CountHostRunsAsSeen() {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    BlockInfo& info = Block(block);
    if (info.Present != 0 && info.RunPhase == kRunStarted) {
      info.RunPhase = kRunReported;
    }
  }
}

void Close(ui::WindowHandle window, const RemoteWindowState& state) {
  ui::WindowSystem& ws = ui::System();
  if (TheSettings().ServiceMenus == 0 && AnyBlockActive()) {
    if (ShowMessageBox(window, kRemoteExitQuestion, "Confirm",
                       ui::box::kYesNo | ui::box::kIconQuestion) != ui::id::kYes) {
      return;
    }
    for (int block = 1; block <= kMaxBlocks; ++block) {
      if (Block(block).Present != 0) {
        CancelBlock(block, LinkLock::kTake);
      }
    }
  }
  ws.KillTimer(window, kRemoteTimer);
  ws.EndDialog(window, IDOK);
  TheSettings().CheckSyntax = state.saved_check_syntax;
  if (!EngineOnHostPort()) {
    CloseLinkOfPort(kRemoteHostPort);
  }
  PollState& poll = ThePollState();
  poll.PollingEnabled = state.saved_polling;
  poll.BlockTempPolling = state.saved_block_temp_polling;
  CountHostRunsAsSeen();
  TheBlockSelection().ViewCode = kViewMain;
  SaveBlockFile(0);
  poll.DiscoveryDone = true;
}

void ToggleSyntaxChecking(ui::WindowHandle window) {
  Settings& settings = TheSettings();
  settings.CheckSyntax = settings.CheckSyntax != 0 ? 0 : 1;
  SetDialogCheck(window, IDC_REMOTE_SYNTAX_CHECKING, settings.CheckSyntax != 0);
}

void ToggleAutoRemote(ui::WindowHandle window) {
  Settings& settings = TheSettings();
  settings.StartInRemote = settings.StartInRemote != 0 ? 0 : 1;
  SetDialogCheck(window, IDC_REMOTE_AUTO_REMOTE, settings.StartInRemote != 0);
  SetUpConfigLine(ConfigFilePath(), "StartInRemote",
                  settings.StartInRemote != 0 ? "StartInRemote 1" : "StartInRemote 0");
}

bool RemoteProc(RemoteWindowState& state, const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      Open(m.window, state);
      return true;
    case ui::msg::kTimer:
      if (m.wparam == kRemoteTimer) {
        Tick(m.window, state);
        return true;
      }
      return false;
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case IDC_REMOTE_CLEAR:
        case kRemoteClearCommand:
          ui::System().ClearItems(LogList(m.window));
          return true;
        case IDC_REMOTE_SYNTAX_CHECKING:
          ToggleSyntaxChecking(m.window);
          return true;
        case IDC_REMOTE_AUTO_REMOTE:
          ToggleAutoRemote(m.window);
          return true;
        case IDC_REMOTE_EXIT:
        case IDCANCEL:
          Close(m.window, state);
          return true;
      }
      return false;
    case ui::msg::kDestroy:
      // However it goes (closed, or ended with the program), the log
      // notes have nowhere to go any more.
      ui::System().KillTimer(m.window, kRemoteTimer);
      TheRemoteSession().window = {};
      return false;
  }
  return false;
}

}  // namespace

void RunRemoteWindow(ui::WindowHandle owner) {
  RemoteWindowState state;
  RunNamedDialog(owner, "REMOTE", {1, kNavRemote},
                 [&state](const ui::Message& m) { return RemoteProc(state, m); });
}

void EnterRemoteMode(ui::WindowHandle owner) {
  if (OpenLinkOfPort(kRemoteHostPort) != 0 || FlushHostLine() != 0) {
    CaptionMessage("  ", "Open Comm Port 2 Failed");
    return;
  }
  RunRemoteWindow(owner);
}

void AddRemoteLogLine(const std::string& text) {
  const ui::WindowHandle window = TheRemoteSession().window;
  if (window) {
    ui::System().InsertItem(LogList(window), 0, text);
    TrimLog(window);
  }
}

}  // namespace calvex
