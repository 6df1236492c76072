#include "frontend/app/Startup.h"

#include <atomic>
#include <cstdio>

#include "frontend/app/FrameServices.h"
#include "frontend/app/FrameWindow.h"
#include "frontend/history/RunHistory.h"
#include "frontend/link/CommRequest.h"
#include "frontend/link/CommWindow.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/CommandTable.h"
#include "frontend/link/CommandWindow.h"
#include "frontend/link/CommunicationsTest.h"
#include "frontend/link/DirectSerial.h"
#include "frontend/link/Discovery.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/LinkServices.h"
#include "frontend/logs/InstrumentData.h"
#include "frontend/logs/LogServices.h"
#include "frontend/logs/LogWindows.h"
#include "frontend/programs/BasicMode.h"
#include "frontend/programs/TempStepDialog.h"
#include "frontend/shell/Configuration.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/GraphStore.h"
#include "frontend/state/PollState.h"
#include "frontend/status/GraphWindow.h"
#include "frontend/status/MainStatusAutoRun.h"
#include "frontend/status/MainStatusServices.h"
#include "frontend/status/MainStatusWindow.h"
#include "frontend/status/PollServices.h"
#include "frontend/status/ProgramEditor.h"
#include "frontend/status/RemoteWindow.h"
#include "frontend/status/StatusEngine.h"
#include "frontend/status/StatusPoll.h"
#include "frontend/status/StatusReset.h"
#include "frontend/status/UserNames.h"
#include "frontend/web/WebServer.h"
#include "frontend/web/WebSnapshot.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Timers the frame window kills when it goes, besides the poll timer.
constexpr std::uint64_t kFrameTimer2 = 2;
constexpr std::uint64_t kFrameTimer6 = 6;

struct StartUpState {
  int show_command = kShowNormal;
  std::string menu_name;
  std::string start_folder;
  std::atomic<std::uint64_t> frame{0};
  ui::WindowHandle program_window;
};

StartUpState& State() {
  static StartUpState state;
  return state;
}

ui::Rect ClientArea(ui::WindowHandle frame) {
  const ui::Rect rect = ui::System().WindowRect(frame);
  return ui::Rect{0, 0, rect.Width(), rect.Height()};
}

std::int64_t OnCreate(const ui::Message& message) {
  ui::WindowSystem& ws = ui::System();
  StartUpState& state = State();
  const ui::WindowHandle frame = message.window;
  state.frame = frame.value;
  SetMainWindow(frame);
  if (CommRequest* request = TheCommRequest()) {
    SetNotifyWindow(*request, frame);
  }
  if (const ui::Menu* menu = resources::FindMenu(state.menu_name)) {
    ws.SetMenu(frame, *menu);
  }
  state.program_window =
      ws.CreateControl(frame, ui::ControlKind::kEdit, "", kProgramWindowId, ClientArea(frame),
                       ui::style::kVisible | ui::style::kDisabled | ui::style::kMultiLine);
  SetUpFrameMenuState(frame);
  ws.SetTimer(frame, kPollTimer, kPollPeriodMs);
  if (const ui::WindowHandle comm = CommWindowHandle()) {
    ws.Invalidate(comm);
  }
  state.start_folder = platform::paths::CurrentDirectory().substr(0, kStartFolderChars);
  return 0;
}

std::int64_t OnDestroy(const ui::Message& message) {
  ui::WindowSystem& ws = ui::System();
  if (const ui::WindowHandle kernel = ws.FindWindow("", kSocketsKernelCaption)) {
    ws.Send(kernel, ui::msg::kDestroy);
  }
  FreeGraphStore();
  FreeNavigationRecords();
  if (!QuitFlag()) {
    ws.KillTimer(message.window, kPollTimer);
  }
  ws.KillTimer(message.window, kFrameTimer2);
  ws.KillTimer(message.window, kFrameTimer6);
  StartUpState& state = State();
  if (state.frame == message.window.value) {
    state.frame = 0;
    state.program_window = ui::WindowHandle{};
    SetMainWindow(ui::WindowHandle{});
    if (CommRequest* request = TheCommRequest()) {
      SetNotifyWindow(*request, ui::WindowHandle{});
    }
  }
  ws.PostQuit(0);
  return 0;
}

// Removes what the start-up made when the frame window cannot be had.
void AbandonStartUp() {
  FreeCommRequest();
  EndCommThread();
}

// The process was told to end. The main status window exits as at any
// exit (logs, diagnostics, the loop), then the frame goes as File > Exit
// makes it go, taking with it every window it owns: a dialog that nobody
// will answer, such as the About box of a program without a screen, would
// otherwise keep its loop running above the ended ones.
void EndProgram(ui::WindowHandle frame) {
  ExitMainStatusToTerminate();
  SetQuitFlag();
  ui::System().DestroyWindow(frame);
}

void AskServicePassword(ui::WindowHandle owner) {
  // The main status window enables its own service entries on a match.
  RunServicePassword(owner, ServiceMenuEntries{});
}

// Each block starts with the heated lid the configuration gives it, so
// that a run picked up again after a restart is repeated or restarted with
// its lid; a program sent later and the "Lid On" entries change it.
void ApplyConfiguredLids() {
  const Settings& settings = TheSettings();
  for (int block = 1; block <= kMaxBlocks; ++block) {
    Block(block).LidOn = settings.SetLid[static_cast<std::size_t>(block)] != 0 ? 1 : 0;
  }
}

// The windows that open each other across the floors, through the services
// records, which are filled here and nowhere else in the program: the frame
// opens the main status window, a rerun marks the main status window's
// refresh, downloads check the frame's "Lid On" entries, the first poll
// tick makes the log windows, every tick leaves the web view its copy of
// the block table, the frame and the main status window open
// the remote window, and the main status window reaches the
// frame's About box, service password, Repeat entries, the graph window and
// the graphs' sample store.
void InstallServices() {
  FrameServices& frame = TheFrameServices();
  frame.RunMainStatusWindow = RunMainStatusWindow;
  frame.OpenCommandWindow = ShowCommandWindow;
  frame.OpenStatusEngine = [](ui::WindowHandle owner, int block) {
    OpenStatusEngine(owner, block);
  };
  frame.RunCommunicationsTest = RunCommunicationsTest;
  frame.RunRemoteWindow = RunRemoteWindow;
  LinkServices& link = TheLinkServices();
  link.MarkBlockForRefresh = MarkMainStatusRefresh;
  link.LidMenuWindow = FrameWindow;
  PollServices& poll = ThePollServices();
  poll.CreateLogWindows = CreateLogWindows;
  poll.GraphWindow = OpenGraphWindowHandle;
  poll.PollTicked = web::TakeWebSnapshot;
  TheLogServices().EventLogged = RecordLogEvent;
  MainStatusServices& services = TheMainStatusServices();
  services.ShowAbout = ShowAboutBox;
  services.OpenCommandWindow = ShowCommandWindow;
  services.AskServicePassword = AskServicePassword;
  services.CheckFrameRepeat = CheckFrameRepeatEntry;
  services.CheckFrameRepeatAll = CheckFrameRepeatAllEntry;
  services.TakeGraphSample = TakeGraphSample;
  services.RestartGraph = ResetBlockGraph;
  services.OpenGraph = RunGraphWindow;
  services.GraphFollowBlock = GraphFollowBlock;
  services.OpenEditor = OpenProgramEditor;
  services.EnterRemote = EnterRemoteMode;
  // File > New: a hold step for a program that is not kept anywhere yet.
  frame.OpenStepEditor = [](ui::WindowHandle owner) { EditTempStep(owner, 1, ""); };
}

}  // namespace

void ResetProgramState() {
  ResetStatusFloor();
  web::ResetWebSnapshots();
  ResetFrameWindowState();
  TheFrameServices() = FrameServices{};
  ResetServicePasswordTries();
}

int PrepareStartUp(int show_command, bool& failed) {
  failed = false;
  StartUpState& state = State();
  // 1: the show command.
  state.show_command = show_command;
  // 2, 3 and 7: every setting at its default, the update directories
  // included; no direct serial port open; the block table with the poll
  // and discovery state that go with it; and every other table of the
  // program at its start-up value, the frame's own state and no wrong
  // service password yet in this run among them.
  ResetProgramState();
  // 4: the keypad's key grid is a constant table; the navigation records
  // are allocated and filled (a failure has been reported there).
  SetUpNavigationRecords();
  // 6: the rows of the command table.
  CountCommandTable();
  // 8: the graphs' buffers, every graph empty (a failure has been reported).
  SetUpGraphStore();
  InstallServices();
  // 10 and 11: the configuration and the folders it chooses.
  if (LoadConfigFile() != 0) {
    failed = true;
    return 0;
  }
  ApplyConfiguredLids();
  ChooseFolders(TheSettings());
  // A new installation has none of them yet; without the data folder no
  // log, block file or user name would ever be kept.
  MakeFolders();
  // The graphical editor starts new programs from "TEMPLATE.TXT": put the
  // shipped one in place on a new installation (an existing one is kept).
  InstallTemplate();
  InstallUsersFile();
  // The texts of the engines' codes come with the instrument's data; a new
  // installation without any gets the demonstration set for the simulator.
  InstallDemonstrationData();
  // The run history beside the logs; one that cannot be used has been
  // reported, and the program runs on without it.
  OpenRunHistory();
  // 12: the one request record of the link.
  if (AllocateCommRequest() == nullptr) {
    CaptionMessage("  ", "No Memory F1");
    failed = true;
    return 0;
  }
  return 0;
}

int StartLinkAndDiscover() {
  if (TheSettings().NoCycler == 0) {
    const ui::WindowHandle comm = StartCommThread();
    if (comm) {
      ui::WindowSystem& ws = ui::System();
      ws.Post(comm, ui::msg::kCommand, static_cast<std::uint64_t>(kPlaceWindow), kPlaceTop);
      ws.Post(comm, ui::msg::kCommand, static_cast<std::uint64_t>(kPlaceWindow), kPlaceTop);
    }
  }
  State().menu_name = kFrameMenuName;
  const int result = Discovery();
  TheBlockSelection().SelectedBlock = 1;
  return result;
}

std::int64_t RunFrameWindow() {
  ui::WindowSystem& ws = ui::System();
  if (!ws.IsClassRegistered(kFrameClassName) && !ws.RegisterClass(kFrameClassName, MainWndProc)) {
    AbandonStartUp();
    return 0;
  }
  const bool desktop = TheSettings().UsingDeskTopPC != 0;
  const int origin = desktop ? kFrameDesktopOrigin : 0;
  ui::WindowParams params;
  params.class_name = kFrameClassName;
  params.caption = kFrameTitle;
  params.style = ui::style::kCaption | ui::style::kBorder;
  if (State().show_command != kShowHidden) {
    params.style |= ui::style::kVisible;
  }
  params.rect = ui::Rect{origin, origin, origin + kFrameWidth, origin + kFrameHeight};
  if (!ws.CreateWindow(params)) {
    AbandonStartUp();
    return 0;
  }
  return RunMainMessageLoop();
}

void StartWebView() {
  const Settings& settings = TheSettings();
  // The view reads the history through a read-only connection of its own,
  // and finds calvex-report itself.
  const web::WebServerConfig config{settings.WebPort, settings.WebBind, settings.WebToken,
                                    settings.RunHistory != 0 ? RunHistoryPath() : "", ""};
  // The blocks discovery found, before the first poll tick copies them.
  web::TakeWebSnapshot();
  const web::WebServerStart start = web::StartWebServer(config);
  // Reported where the headless program reports, never in a message box:
  // the program runs on without the view, and nobody may be there to answer.
  if (const std::string text = web::WebStartText(start, config); !text.empty()) {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

void ShutDown() {
  web::StopWebServer();
  CloseRunHistory();
  CloseLinkOfPort(TheLinkAddress().port);
  FreeCommRequest();
  EndCommThread();
}

std::int64_t CalvexEntry(int show_command) {
  bool failed = false;
  const int code = PrepareStartUp(show_command, failed);
  if (failed) {
    return code;
  }
  StartLinkAndDiscover();
  StartWebView();
  const std::int64_t exit_code = RunFrameWindow();
  // After a frame that could not be made this finds nothing left to do.
  ShutDown();
  return exit_code;
}

std::int64_t MainWndProc(const ui::Message& message) {
  ui::WindowSystem& ws = ui::System();
  switch (message.id) {
    case ui::msg::kCreate:
      return OnCreate(message);
    case ui::msg::kDestroy:
      return OnDestroy(message);
    case ui::msg::kSize: {
      const ui::Point size = ui::UnpackPoint(message.lparam);
      ws.MoveWindow(State().program_window, ui::Rect{0, 0, size.x, size.y});
      return 0;
    }
    case ui::msg::kSetFocus:
      ws.SetFocus(State().program_window);
      return 0;
    case ui::msg::kTimer:
      if (message.wparam == kPollTimer) {
        PollTimerTick(message.window);
        return 0;
      }
      if (message.wparam == kAutoRunTimer) {
        AutoRunStep();
        return 0;
      }
      return ws.DefaultProc(message);
    case ui::msg::kCommand:  // the menu and the program window
      return FrameCommand(message) ? 0 : ws.DefaultProc(message);
    case kBlockEventMessage:  // a bay was lost or found
      HandleBayChange(message.lparam);
      return 0;
    case kEndProgramMessage:
      EndProgram(message.window);
      return 0;
    default:
      return ws.DefaultProc(message);
  }
}

ui::WindowHandle FrameWindow() {
  return ui::WindowHandle{State().frame.load()};
}

const std::string& FrameMenuName() {
  return State().menu_name;
}

const std::string& StartFolder() {
  return State().start_folder;
}

int StartShowCommand() {
  return State().show_command;
}

}  // namespace calvex
