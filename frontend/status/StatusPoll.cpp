#include "frontend/status/StatusPoll.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/history/RunHistory.h"
#include "frontend/link/BlockSelection.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/logs/DebugLog.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/DebugFile.h"
#include "frontend/state/PollState.h"
#include "frontend/status/PollServices.h"
#include "frontend/status/RunHooks.h"
#include "platform/clock/Clock.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {

namespace ui = platform::ui;

namespace {

// The result given to the read accounting for a reply the poll cannot use.
constexpr int kReplyNotUsable = 10;

std::string g_last_query;
StatusReader g_reader = nullptr;
bool g_auto_run = false;
bool g_command_accepted = false;
std::uint64_t g_last_command_ms = 0;
// The first alarm of the session beeps however early it comes.
bool g_beeped = false;
// Replies in a row, per block, that showed no run although a run command
// had gone to the block.
int g_replies_without_run[kMaxBlocks + 1] = {};
// An engine shows a run from the first status after its run command; this
// many replies without one mean it did not take the program (a download it
// refused, a run of a program it does not hold).
constexpr int kRepliesBeforeNotStarted = 5;

void PostTo(ui::WindowHandle window, ui::MessageId id, std::uint64_t wparam, std::int64_t lparam) {
  if (window) {
    ui::System().Post(window, id, wparam, lparam);
  }
}

void PostBlockEvent(ModelessWindow log, int block, std::int64_t code) {
  PostTo(ModelessWindowHandle(log), kBlockEventMessage, static_cast<std::uint64_t>(block), code);
}

void PostCommand(ui::WindowHandle window, std::int32_t command, std::int64_t lparam = 0) {
  PostTo(window, ui::msg::kCommand, ui::MakeCommand(command, 0), lparam);
}

std::string DataFilePath(const char* name) {
  return platform::paths::HostPath(DataFolder() + "\\" + name);
}

void ReleasePollLink() {
  PollState& poll = ThePollState();
  poll.LinkOwner = kLinkFree;
  poll.ReplyAwaited = false;
}

// The decimal codes of a condition code list ("12:9:"); what is no number
// is skipped.
std::vector<int> ConditionCodes(std::string_view text) {
  std::vector<int> codes;
  while (!text.empty()) {
    const std::size_t colon = text.find(':');
    std::string_view item = text.substr(0, colon);
    text = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    while (!item.empty() && item.front() == ' ') {
      item.remove_prefix(1);
    }
    if (item.empty() || item.front() < '0' || item.front() > '9') {
      continue;
    }
    int value = 0;
    for (const char c : item) {
      if (c < '0' || c > '9' || value > 100000) {
        break;
      }
      value = value * 10 + (c - '0');
    }
    codes.push_back(value);
  }
  return codes;
}

int LeadingNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || value > 100000) {
      break;
    }
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// The register text of a reply, when there is one, must be a decimal
// number: blanks, an optional "+", digits and blanks. Anything else would
// make the poll stop, restart or end a run on bits the engine never sent.
bool RegisterReadable(std::string_view text) {
  std::size_t at = 0;
  const auto skip_blanks = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
      ++at;
    }
  };
  skip_blanks();
  if (at == text.size()) {
    return true;  // a short reply has no register; it reads 0
  }
  if (text[at] == '+') {
    ++at;
  }
  const std::size_t digits = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    ++at;
  }
  if (at == digits) {
    return false;
  }
  skip_blanks();
  return at == text.size();
}

// Whether the poll can take a reply: no stored field had to be cut and the
// register reads as a number. Fewer fields than usual are no fault.
bool ReplyUsable(const StatusCut& cut, const StatusText& text) {
  return !cut.too_long && RegisterReadable(FieldView(text.StatusRegisterText));
}

// A reply the poll could not use goes to the debug file and, while it is
// open, to the debug log; nobody is asked to read a box in the middle of
// the poll.
void ReportUnusableReply(int block, const std::string& reply) {
  const std::string line =
      "Parsing Error: PtD Block " + std::to_string(block) + " \"" + reply + "\"";
  WriteDebugEntry(line);
  SendDebugLogLine(line);
}

// While the debug log is open the main status window flags the present
// blocks one per tick; from then on every status reply of a flagged block
// is shown there, so that service staff watch what each engine answers.
void TraceReplyToDebugLog(int block, const std::string& reply) {
  if (Block(block).DebugLogFlag != 0) {
    SendDebugLogLine("Blk " + std::to_string(block) + ": " + reply);
  }
}

void AppendToStatusFile(const std::string& reply) {
  if (std::FILE* file = std::fopen(DataFilePath("Status.txt").c_str(), "ab")) {
    std::fputs(reply.c_str(), file);
    std::fputs("\r\n", file);
    std::fclose(file);
  }
}

void AlarmBeep(int request) {
  if (request == 0) {
    return;
  }
  PollState& poll = ThePollState();
  const std::uint32_t now = platform::CurrentClock().TickCount();
  if (g_beeped && now >= poll.LastBeepTick && now - poll.LastBeepTick <= kAlarmBeepGapMs) {
    return;
  }
  ui::System().Beep();
  if (request > 2) {
    ui::System().Beep();
  }
  poll.LastBeepTick = now;
  g_beeped = true;
}

// Raises the alert window once per run for each alarm code in the list.
void RaiseAlerts(int block, const std::vector<int>& codes) {
  BlockInfo& info = Block(block);
  for (const int code : codes) {
    if (code != 9 && code != 12 && code != 13 && code != 14) {
      continue;
    }
    if (info.AlertShown[code] != 0) {
      continue;
    }
    info.AlertShown[code] = 1;
    PostBlockEvent(ModelessWindow::kAlertLog, block, code);
    const ui::WindowHandle alert = ModelessWindowHandle(ModelessWindow::kAlertLog);
    if (alert) {
      ui::WindowSystem& ws = ui::System();
      ws.Show(alert, true);
      ws.BringToTop(alert);
      ws.SetFocus(alert);
      const ui::WindowHandle main_status = MainStatusWindow();
      if (main_status) {
        ws.MoveWindow(alert, ws.ScreenRect(main_status));
      }
    }
  }
}

void EndOfRun(int block, const std::vector<int>& reported) {
  BlockInfo& info = Block(block);
  info.DebugLogFlag = 0;
  PostBlockEvent(ModelessWindow::kErrorLog, block, kEventRunEnded);
  // Code 8 alone means no error; among other codes it is not worth logging.
  std::vector<int> codes;
  if (reported.size() == 1 && reported.front() == 8) {
    codes.push_back(0);
  } else {
    for (const int code : reported) {
      if (code != 8) {
        codes.push_back(code);
      }
    }
  }
  for (const int code : codes) {
    if (code != 0 && code != 26) {
      ++info.ErrorCount;
    }
    // A run the user stopped stays stopped: the codes it ended with are
    // logged, but it did not "complete with errors".
    if (code != 0 && info.EndState != kEndCanceled) {
      info.EndState = kEndWithErrors;
    }
    PostBlockEvent(ModelessWindow::kErrorLog, block, code);
  }
  info.RunPhase = kRunNotWatched;
}

// A fault bit: late in a run the main status window stops it; in the first
// replies after a run command the start is taken as failed and made again.
void HandleFault(int block) {
  BlockInfo& info = Block(block);
  if (info.RepliesSinceStart >= kRepliesHeld) {
    PostCommand(MainStatusWindow(), kStopBlockCommandBase + block, kStopConfirmedByPoll);
    PostBlockEvent(ModelessWindow::kErrorLog, block, kEventAborted);
    info.Aborted = 1;
    return;
  }
  // The poll holds the link; the commands must not try to take it again.
  ThePollState().LinkOwner = kLinkUser;
  CancelBlock(block, LinkLock::kHeldByCaller);
  if (info.IsIncubate != 0) {
    StartIncubate(block, info.IncubateTemp, info.IncubateLid != 0, LinkLock::kHeldByCaller);
  } else {
    RerunProgram(block);
    info.ProgramRun = 1;
    info.EndState = kEndNone;
    info.RunPhase = kRunStarted;
    ClearAlerts(block);
  }
  info.RepliesSinceStart = kRepliesHeld;
  ++info.AbortCount;
}

// The run command went out but the engine never ran: the block is free
// again, its status line says the run went wrong, and the error log says
// it failed to execute, as for a start the run dialog refused.
void RunNotStarted(int block) {
  BlockInfo& info = Block(block);
  info.RunPhase = kRunNotWatched;
  info.ProgramRun = 0;
  info.EndState = kEndWithErrors;
  PostBlockEvent(ModelessWindow::kErrorLog, block, kEventRunEnded);
  PostBlockEvent(ModelessWindow::kErrorLog, block, kEventFailedToExecute);
}

void WatchForRunStart(int block, std::uint32_t bsr) {
  const BlockInfo& info = Block(block);
  // The first reply after a run command starts the count afresh.
  if (info.RepliesSinceStart == 1) {
    g_replies_without_run[block] = 0;
  }
  if (info.RunPhase != kRunStarted || (bsr & kBsrActive) != 0) {
    g_replies_without_run[block] = 0;
    return;
  }
  if (++g_replies_without_run[block] >= kRepliesBeforeNotStarted) {
    g_replies_without_run[block] = 0;
    RunNotStarted(block);
  }
}

int SendPhase(int block) {
  PollState& poll = ThePollState();
  poll.LinkOwner = kLinkPoll;
  poll.ReplyAwaited = true;
  const BlockInfo& info = Block(block);
  const int position = info.Position;
  const int selected = SelectBlockUnit(block);
  std::string query;
  if (TheSettings().UsingDeskTopPC != 0) {
    if (position == kBlockA || position == kBlockB) {
      SendText(BlockSelectionText(position));
    }
    query = "STATUS?\n";
  } else {
    if (position == kBlockA) {
      query = "BLOCK A;";
    } else if (position == kBlockB) {
      query = "BLOCK B;";
    }
    query += "STATUS?\n";
  }
  SendText(query);
  g_last_query = query;
  // The block text went with the query: this block is the one addressed.
  if (selected == 0 && TheSettings().UseSetUnit != 0) {
    LinkAddress& address = TheLinkAddress();
    address.addressed_block = block;
    address.position = position;
  }
  return 0;
}

int ReceivePhase(int block) {
  PollState& poll = ThePollState();
  BlockInfo& info = Block(block);
  if (info.RepliesSinceStart < kRepliesHeld) {
    ++info.RepliesSinceStart;
  }
  std::string reply;
  int read = (g_reader != nullptr ? g_reader : PausedRead)(reply, kStatusReplyLength);
  // The reply is judged before it is counted: one the poll cannot use is a
  // failed read like any other, and the block keeps its last status.
  StatusText fresh;
  StatusCut cut;
  if (read == 0 && !reply.empty()) {
    if (poll.StatusToFile) {
      AppendToStatusFile(reply);
    }
    cut = CutStatusReply(reply, fresh);
    if (!ReplyUsable(cut, fresh)) {
      ReportUnusableReply(block, reply);
      read = kReplyNotUsable;
    } else {
      TraceReplyToDebugLog(block, reply);
    }
  }
  read = AccountCountedRead(read);
  if (read != 0) {
    ++info.StatusErrors;
    ReleasePollLink();
    return read;
  }
  if (reply.empty()) {
    ReleasePollLink();
    return 0;
  }
  StatusText& text = StatusTexts(block);
  text = fresh;

  const std::string_view step = FieldView(text.StepText);
  info.GradientStep =
      (TheSettings().NoGradientDisplay == 0 && step.substr(0, step.find(' ')) == "GRAD") ? 1 : 0;

  const std::uint32_t bsr = StatusRegister(block);
  info.StatusBits = static_cast<std::uint8_t>(bsr & 0xFFU);

  if ((bsr & kBsrFault) != 0 && info.Aborted == 0) {
    HandleFault(block);
  }

  bool ended = false;
  if (info.RunPhase == kRunStarted && (bsr & kBsrActive) != 0) {
    info.RunPhase = kRunReported;
  } else if (info.RunPhase == kRunReported && (bsr & kBsrActive) == 0) {
    info.RunPhase = kRunNotWatched;
    if (info.EndState != kEndCanceled) {
      info.EndState = kEndCompleted;
    }
    ended = true;
  }
  WatchForRunStart(block, bsr);

  AlarmBeep(LeadingNumber(FieldView(cut.AlarmBeepText)));

  const std::vector<int> codes = ConditionCodes(FieldView(text.ConditionCodesText));
  RaiseAlerts(block, codes);
  if (ended) {
    EndOfRun(block, codes);
  }
  // Only queued here: the history's writes never hold up the poll.
  RecordStatusRead(block);
  ReleasePollLink();
  ++poll.StatusReplies;
  return 0;
}

void RepeatCheck() {
  PollState& poll = ThePollState();
  for (int block = 1; block <= kMaxBlocks; ++block) {
    BlockInfo& info = Block(block);
    if (info.Present == 0 || info.RepeatMode == 0 || info.ProgramRun == 0) {
      continue;
    }
    if ((StatusRegister(block) & kBsrActive) != 0) {
      info.RepeatIssued = 0;
      continue;
    }
    if (info.RepeatIssued != 0) {
      continue;
    }
    ++poll.RepeatTotal;
    info.RepeatIssued = 1;
    const int started = RerunProgram(block);
    info.StartTime = std::time(nullptr);
    SaveBlockFile(0);
    SaveBlockFile(block);
    info.EndState = kEndNone;
    info.RunPhase = kRunStarted;
    info.RepliesSinceStart = 0;
    ClearAlerts(block);
    PostBlockEvent(ModelessWindow::kCyclerLog, block, kEventRunStarted);
    if (started == 0) {
      ++info.RepeatCount;
      RecordRunStart(block, history::RunSource::kRepeat);
    }
  }
}

void ReconfigureAfterTimeout() {
  PollState& poll = ThePollState();
  if (TheSettings().UsingDeskTopPC != 0 && poll.LinkTimeout != 2) {
    PlainMessage(
        "Warning!! There has been a communications timeout: The system will now reconfigure? "
        "Hit OK to continue.");
  }
  ++Block(TheBlockSelection().SelectedBlock).AbortCount;
  poll.ReconfigRequest = true;
  if (std::FILE* file = std::fopen(DataFilePath("TIMEOUT.TMP").c_str(), "wb")) {
    std::fclose(file);
  }
  SaveBlockFile(0);
  PostCommand(ModelessWindowHandle(ModelessWindow::kAlertLog), kAlertTimeoutCommand);
  PostCommand(MainStatusWindow(), kReconfigureCommand);
}

void TellPollTicked() {
  if (ThePollServices().PollTicked != nullptr) {
    ThePollServices().PollTicked();
  }
}

void StepBayChange() {
  PollState& poll = ThePollState();
  if (poll.BayChangeCount == 0) {
    return;
  }
  ++poll.BayChangeCount;
  if (poll.BayChangeCount == kBayChangeRebuildTick) {
    ui::WindowSystem& ws = ui::System();
    if (ThePollServices().GraphWindow != nullptr) {
      PostTo(ThePollServices().GraphWindow(), ui::msg::kInitDialog, 0, 0);
    }
    for (const char* caption : {"Status All Blocks", "Run Program", "Instant Incubate"}) {
      PostTo(ws.FindWindow("", caption), ui::msg::kInitDialog, 0, 0);
    }
    PostTo(MainStatusWindow(), ui::msg::kInitDialog, 0, 0);
  } else if (poll.BayChangeCount > kBayChangeRebuildTick) {
    PostCommand(MainStatusWindow(), kBlockListsRebuiltCommand);
    poll.BayChangeCount = 0;
  }
}

}  // namespace

void PollTimerTick(ui::WindowHandle frame) {
  ui::WindowSystem& ws = ui::System();
  PollState& poll = ThePollState();
  ws.KillTimer(frame, kPollTimer);
  if (poll.LinkTimeout != 0) {
    ReconfigureAfterTimeout();
    TellPollTicked();
    return;
  }
  StepBayChange();
  if (!poll.FirstTickDone) {
    poll.FirstTickDone = true;
    if (ThePollServices().CreateLogWindows != nullptr) {
      ThePollServices().CreateLogWindows();
    }
    PostCommand(frame, kLogWindowsCreatedCommand);
  }
  PollStep();
  if (poll.PollingEnabled && !poll.LinkWaiting && !poll.ReplyAwaited) {
    PollStep();
  }
  if (++poll.RepeatTicks >= kRepeatCheckTicks) {
    poll.RepeatTicks = 0;
    RepeatCheck();
  }
  ws.SetTimer(frame, kPollTimer, kPollPeriodMs);
  TellPollTicked();
}

void PollStep() {
  PollState& poll = ThePollState();
  if (poll.ReconfigRequest || poll.KillStatus) {
    return;
  }
  if (!poll.PollingEnabled && !poll.BlockTempPolling) {
    return;
  }
  if (!poll.ReplyAwaited && poll.LinkOwner != kLinkFree) {
    return;
  }
  if (poll.NextBlock < 0 || poll.NextBlock > kFirstPollIndex) {
    poll.NextBlock = kFirstPollIndex;
  }
  if (Block(poll.NextBlock + 1).Present != 0) {
    PollOneBlock(poll.NextBlock);
    if (poll.ReplyAwaited) {
      return;
    }
  }
  while (true) {
    if (poll.NextBlock == 0) {
      poll.NextBlock = kFirstPollIndex;
      return;
    }
    --poll.NextBlock;
    if (Block(poll.NextBlock + 1).Present != 0) {
      return;
    }
  }
}

int PollOneBlock(int index) {
  if (index < 0 || index > kFirstPollIndex) {
    return kBlockNumberTooHigh;
  }
  const int block = index + 1;
  if (!ThePollState().ReplyAwaited) {
    return SendPhase(block);
  }
  return ReceivePhase(block);
}

const std::string& LastStatusQuery() {
  return g_last_query;
}

bool CommandDebounce(std::uint32_t interval_ms) {
  if (AutoRunActive()) {
    return true;
  }
  const std::uint64_t now = platform::CurrentClock().NowMs();
  if (interval_ms == 0) {
    g_command_accepted = true;
    g_last_command_ms = now;
    return true;
  }
  if (!g_command_accepted || now < g_last_command_ms || now - g_last_command_ms >= interval_ms) {
    return true;
  }
  ui::System().Beep();
  return false;
}

void SetAutoRunActive(bool active) {
  g_auto_run = active;
}

bool AutoRunActive() {
  // A link time-out ends the sequence for good: the program is about to
  // reconfigure or restart, and the sequence must not carry on after it.
  if (g_auto_run && ThePollState().LinkTimeout != 0) {
    g_auto_run = false;
  }
  return g_auto_run;
}

bool HandleBayChange(std::int64_t block) {
  if (block < 1 || block > kMaxBlocks || CountPresentBlocks() == 0) {
    return false;
  }
  const int number = static_cast<int>(block);
  PostBlockEvent(ModelessWindow::kAlertLog, number, kAlertBayChanged);
  PostBlockEvent(ModelessWindow::kCyclerLog, number, kEventBayChanged);
  PollState& poll = ThePollState();
  if (poll.BayChangeCount == 0) {
    poll.BayChangeCount = 1;
  }
  return true;
}

void SetStatusReader(StatusReader reader) {
  g_reader = reader;
}

void ResetStatusPoll() {
  g_last_query.clear();
  g_reader = nullptr;
  g_auto_run = false;
  g_command_accepted = false;
  g_last_command_ms = 0;
  g_beeped = false;
  std::fill(std::begin(g_replies_without_run), std::end(g_replies_without_run), 0);
}

}  // namespace calvex
