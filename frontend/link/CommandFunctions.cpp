/*
 * Sends queries and commands to blocks over the shared link and parses their replies into numbers,
 * states and codes. Most public functions go through Query or Command: these check the block
 * number, take the link lock through a scoped LinkHold, select the block, then exchange or send.
 * The hold's destructor frees the lock on every return path. The run commands also write the block
 * table: they clear RepeatMode, and reruns and cancels set ProgramRun and EndState. The cancel
 * functions repeat "CANCEL" and reread the status register, with sleeps between rounds, until the
 * busy bits clear or the rounds run out.
 */
#include "frontend/link/CommandFunctions.h"

#include <algorithm>
#include <cstdio>

#include "frontend/link/BlockSelection.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/LinkServices.h"
#include "frontend/link/ReplyParsing.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/MessageLoop.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "platform/clock/Clock.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {

namespace {

void Sleep(std::uint32_t ms) {
  // Every wait in this file goes through the platform's current clock.
  platform::CurrentClock().SleepMs(ms);
}

// A number with one decimal, "%2.1f" or "%3.1f" (the widths only pad).
std::string OneDecimal(int width, double value) {
  char buffer[64];
  // The width comes from the argument and only pads, so OneDecimal(3, 95.0) gives "95.0" and
  // OneDecimal(3, 4.0) gives "4.0" with one leading space.
  std::snprintf(buffer, sizeof buffer, "%*.1f", width, value);
  return buffer;
}

// With the lock held: selects the block and exchanges text for a reply of
// fewer than max_length characters.
int SelectAndExchange(int block, const std::string& text, std::string& reply, int max_length) {
  // Clearing first means a failed selection leaves reply empty.
  reply.clear();
  const int selected = SelectBlock(block);
  if (selected != 0) {
    return selected;
  }
  return Exchange(text, reply, max_length);
}

// With the lock held: selects the block and sends text without a reply.
int SelectAndSend(int block, const std::string& text) {
  const int selected = SelectBlock(block);
  if (selected != 0) {
    return selected;
  }
  return SendText(text);
}

// Takes the lock, selects the block, exchanges; the reply is empty after
// a failure.
int Query(int block, const std::string& text, std::string& reply, int max_length) {
  // The block number is checked before the lock, so an out-of-range block never touches the link.
  if (!IsBlockNumber(block)) {
    reply.clear();
    return kBlockNumberTooHigh;
  }
  LinkHold hold;
  if (hold.Failed()) {
    reply.clear();
    return kExchangeFailed;
  }
  return SelectAndExchange(block, text, reply, max_length);
}

int QueryNumber(int block, const std::string& text, double& value) {
  std::string reply;
  const int result = Query(block, text, reply, kShortReply);
  // A failed query sets value to 0.0 instead of parsing a partial reply.
  value = result == 0 ? ReplyNumber(reply) : 0.0;
  return result;
}

// Takes the lock, selects the block and sends.
int Command(int block, const std::string& text) {
  if (!IsBlockNumber(block)) {
    return kBlockNumberTooHigh;
  }
  LinkHold hold;
  if (hold.Failed()) {
    return kExchangeFailed;
  }
  return SelectAndSend(block, text);
}

// The run commands that a repeat run would undo.
int RunCommand(int block, const std::string& text) {
  // RepeatMode is cleared before the send, so it stays cleared even when the send fails.
  Block(block).RepeatMode = 0;
  return Command(block, text);
}

// With the lock as the caller has it: the block's status register, 0 when
// the read fails.
int StatusRegisterHeld(int block) {
  // A failed read counts as register 0, which StillCanceling treats as settled, so the cancel
  // loops stop instead of retrying.
  std::string reply;
  if (SelectAndExchange(block, "BSR?\n", reply, kShortReply) != 0) {
    return 0;
  }
  return ReplyWholeNumber(reply);
}

// A status with any of these bits means the block has not yet come to rest after a cancel.
constexpr std::uint32_t kStillCanceling = kBsrIncubating | kBsrActive | kBsrFault;

bool StillCanceling(int status_register) {
  return (static_cast<std::uint32_t>(status_register) & kStillCanceling) != 0;
}

// Turns on the wait cursor for a scope and turns it off on every return path. Copying is deleted
// so the cursor is restored only once.
class WaitCursor {
 public:
  WaitCursor() { platform::ui::System().SetWaitCursor(true); }
  ~WaitCursor() { platform::ui::System().SetWaitCursor(false); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

LinkHold::LinkHold(LinkLock lock) {
  // When the poll state already shows kLinkUser as owner, nothing is taken and taken_ stays false.
  // The destructor then leaves the outer holder's lock alone. kHeldByCaller never takes the lock
  // and never fails.
  if (lock == LinkLock::kTake && ThePollState().LinkOwner != kLinkUser) {
    taken_ = GetLinkLock();
    failed_ = !taken_;
  }
}

LinkHold::~LinkHold() {
  if (taken_) {
    FreeLinkLock();
  }
}

// ---- Texts and replies ----

std::string QuotedName(std::string_view name) {
  std::string quoted = "\"";
  quoted.append(name);
  quoted += '"';
  return quoted;
}

std::string ProgramNameOf(std::string_view file_name) {
  // For example, "C:\MAIN\PCR1.PRG" loses its folder at the last '\' or '/', becomes "PCR1" at the
  // first '.', and is then cut to 14 characters. A name without a dot is kept whole.
  const std::size_t folder_end = file_name.find_last_of("\\/");
  if (folder_end != std::string_view::npos) {
    file_name.remove_prefix(folder_end + 1);
  }
  file_name = file_name.substr(0, file_name.find('.'));
  return std::string(file_name.substr(0, 14));
}

std::string RunTimeQueryText(int kind) {
  constexpr const char* kTexts[] = {"PTIME?\n", "ETIME?\n", "HTIME?\n", "RTIME?\n", "STIME?\n"};
  if (kind < 0 || kind > 4) {
    return "";
  }
  return kTexts[kind];
}

std::string SensorQueryText(int sensor) {
  return "SENSOR? " + std::to_string(sensor) + "\n";
}

std::string GradientCalcText(int type, int low, int high) {
  return "GRADCALC? " + std::to_string(type) + "," + std::to_string(low) + "," +
         std::to_string(high) + "\n";
}

std::string BlockIdText(int flashes) {
  return "BLOCKID " + std::to_string(flashes) + "\n";
}

std::string VolumeSettingText(int value) {
  // For example, 50 gives "VOLUME 50\n". 1234 gives 1234 / 10 = 123 in integer division, then
  // 12.3, so "VOLUME 12.3\n". 499 gives "VOLUME 4.9\n".
  if (value < 499) {
    return "VOLUME " + std::to_string(value) + "\n";
  }
  return "VOLUME " + OneDecimal(2, (value / 10) / 10.0) + "\n";
}

std::string IncubateText(float temperature, bool heated_lid) {
  return (heated_lid ? "INCUBATEHOT " : "INCUBATE ") +
         OneDecimal(3, static_cast<double>(temperature)) + "\n";
}

std::string RunWithArgumentsText(std::string_view name, std::string_view first,
                                 std::string_view second) {
  std::string text = "RUN ";
  text += QuotedName(name);
  text += ',';
  text.append(first);
  text += ',';
  text.append(second);
  text += '\n';
  return text;
}

std::string RunProgramText(std::string_view program_name, bool lid_on) {
  return "RUN " + QuotedName(program_name) + (lid_on ? ", TEST, ON\n" : ", TEST, OFF\n");
}

std::string ProgramListingText(std::string_view program_name) {
  return "PROGRAM? " + QuotedName(program_name) + "\n";
}

std::string VesselName(int vessel_index, std::uint32_t vessel_types) {
  struct Column {
    std::uint32_t bit;
    int index;
    const char* name;
  };
  // In the order of the vessel list: a later match replaces an earlier one.
  constexpr Column kColumns[] = {
      {1, 0, "Plate"}, {4, 0, "Thin"},  {16, 0, "Singl"}, {128, 0, "384-A"},
      {2, 1, "Tubes"}, {8, 1, "Thick"}, {32, 1, "Doubl"}, {64, 2, "Mass"},
  };
  std::string name;
  // The scan does not stop at a match. With index 0 and bits 1|16, "Plate" matches first, then
  // "Singl" replaces it.
  for (const Column& column : kColumns) {
    if (column.index == vessel_index && (vessel_types & column.bit) != 0) {
      name = column.name;
    }
  }
  return name;
}

// ---- Queries ----

int ReadBlockTemperature(int block, double& temperature) {
  return QueryNumber(block, "BLOCKTEMP?\n", temperature);
}

int ReadRunTime(int block, int kind, double& seconds) {
  const std::string text = RunTimeQueryText(kind);
  if (text.empty()) {
    seconds = 0.0;
    return kRefused;
  }
  return QueryNumber(block, text, seconds);
}

int ReadSensor(int block, int sensor, double& value) {
  return QueryNumber(block, SensorQueryText(sensor), value);
}

int ReadStatusRegister(int block, int& value) {
  std::string reply;
  const int result = Query(block, "BSR?\n", reply, kShortReply);
  value = result == 0 ? ReplyWholeNumber(reply) : 0;
  return result;
}

int ReadLidState(int block, int& state) {
  std::string reply;
  const int result = Query(block, "LID?\n", reply, kLidReply);
  // The state is parsed from the reply whatever the result.
  state = LidStateFromReply(reply);
  return result;
}

int ReadLidType(int block, int& type) {
  std::string reply;
  const int result = Query(block, "LIDTYPE?\n", reply, kLidReply);
  type = LidTypeFromReply(reply);
  return result;
}

int ReadVolume(int block, int& volume) {
  std::string reply;
  const int result = Query(block, "Volume?\n", reply, kLidReply);
  volume = result == 0 ? VolumeFromReply(reply) : 0;
  return result;
}

int ReadTypeCode(int block) {
  std::string reply;
  // A successful reply is parsed as a whole number, as with the codes 27 and 5 that the tests
  // expect.
  if (Query(block, "ALPHAID?\n", reply, kTypeCodeReply) != 0) {
    return kNoTypeCode;
  }
  return ReplyWholeNumber(reply);
}

int GradientCalculation(int block, int type, int low, int high, std::string& reply,
                        int max_length) {
  reply.clear();
  if (!IsBlockNumber(block)) {
    return kBlockNumberTooHigh;
  }
  const std::string text = GradientCalcText(type, low, high);
  LinkHold hold;
  if (hold.Failed()) {
    return kExchangeFailed;
  }
  // The lock is held across both attempts, and the second uses the same text. For example,
  // max_length 100 allows replies of fewer than 99 characters. When both fail, the second result
  // is returned.
  int result = SelectAndExchange(block, text, reply, max_length - 1);
  if (result != 0) {
    result = SelectAndExchange(block, text, reply, max_length - 1);
  }
  return result;
}

int ReadProgramListing(int block, std::string_view program_name, std::string* reply) {
  std::string listing;
  const int result = Query(block, ProgramListingText(program_name), listing, kListingReply);
  if (reply != nullptr) {
    *reply = listing;
  }
  return result;
}

int ReadEngineErrorLog(int block, std::string& reply) {
  return Query(block, "ERRORLOG?\n", reply, kEngineLogReply);
}

int ReadEngineTallies(int block, std::string& reply) {
  return Query(block, "TALLY?\n", reply, kEngineLogReply);
}

// ---- Commands ----

int IdentifyBay(int unit, int flashes) {
  LinkHold hold;
  if (hold.Failed()) {
    return kExchangeFailed;
  }
  // The unit is selected, not a block. The hold lives until the return, so the lock stays held
  // through the whole flash wait.
  const int selected = SelectUnit(unit);
  if (selected != 0) {
    return selected;
  }
  const int result = SendText(BlockIdText(flashes));
  // The engine flashes at most 99 times; a wait is never longer than that.
  const int counted = std::clamp(flashes, 0, 99);
  Sleep(kFlashWaitMs * static_cast<std::uint32_t>(counted));
  return result;
}

int PauseBlock(int block) {
  return RunCommand(block, "PAUSE\n");
}

int ResumeBlock(int block) {
  return RunCommand(block, "RESUME\n");
}

int ProceedBlock(int block) {
  return RunCommand(block, "Proceed\n");
}

int OpenLid(int block) {
  return Command(block, "LID OPEN\n");
}

int CloseLid(int block) {
  return Command(block, "LID CLOSE\n");
}

int SendVesselSelection(int block, std::uint32_t vessel_types) {
  if (!IsBlockNumber(block)) {
    return kBlockNumberTooHigh;
  }
  // The vessel name depends on the block's stored VesselIndex as well as on the bits passed in.
  const std::string name = VesselName(Block(block).VesselIndex, vessel_types);
  if (name.empty()) {
    PlainMessage("Program Number " + std::to_string(block) + " Invalid Vessel Type");
    return kRefused;
  }
  return Command(block, "VESSEL " + QuotedName(name) + "\n");
}

int SendVolume(int block, int value) {
  return Command(block, VolumeSettingText(value));
}

int StartIncubate(int block, float temperature, bool heated_lid, LinkLock lock) {
  if (!IsBlockNumber(block)) {
    return kBlockNumberTooHigh;
  }
  LinkHold hold(lock);
  if (hold.Failed()) {
    return kExchangeFailed;
  }
  const int selected = SelectBlock(block);
  if (selected != 0) {
    return selected;
  }
  if (heated_lid) {
    std::string reply;
    // The HOTLID reply and its result are not checked. Only the result of the incubate text is
    // returned.
    Exchange("HOTLID \"TRACKING\", 10, 30\n", reply, kHotLidReply);
  }
  const int result = SendText(IncubateText(temperature, heated_lid));
  BlockInfo& info = Block(block);
  // IsIncubate and RepliesSinceStart are written whatever the send returned.
  info.IsIncubate = 1;
  info.RepliesSinceStart = 0;
  return result;
}

int RunWithArguments(int block, std::string_view program_name, std::string_view first,
                     std::string_view second) {
  if (!IsBlockNumber(block)) {
    return kBlockNumberTooHigh;
  }
  constexpr std::uint32_t kRunningOrPaused = kBsrActive | kBsrProgramRunning | kBsrPaused;
  // This check runs before any lock is taken, and a block that is running or paused gets 9999
  // without anything being sent.
  if ((StatusRegister(block) & kRunningOrPaused) != 0) {
    return kRefused;
  }
  return Command(block, RunWithArgumentsText(program_name, first, second));
}

int RerunProgram(int block) {
  if (!IsBlockNumber(block)) {
    return kBlockNumberTooHigh;
  }
  BlockInfo& info = Block(block);
  // The stored name may be a full path. ProgramNameOf reduces it to the engine's program name
  // before the RUN text is built.
  const std::string name = ProgramNameOf(FieldView(info.ProgramName));
  if (name.empty()) {
    return kRefused;
  }
  const int result = Command(block, RunProgramText(name, info.LidOn != 0));
  // The run fields are written whatever Command returned. The refresh service is optional and is
  // called only when set.
  info.ProgramRun = 1;
  info.EndState = kEndNone;
  info.RunPhase = kRunStarted;
  if (TheLinkServices().MarkBlockForRefresh != nullptr) {
    TheLinkServices().MarkBlockForRefresh(block);
  }
  return result;
}

int CancelBlock(int block, LinkLock lock) {
  if (!IsBlockNumber(block)) {
    return kBlockNumberTooHigh;
  }
  WaitCursor cursor;
  Block(block).RepeatMode = 0;
  int result = 0;
  // The lock is taken separately for the send and for the read, and it is not held during the 500
  // ms sleep, so other users of the link can get in between rounds. A block that stays busy gets
  // six CANCELs over about three seconds. A failed first hold returns 10; a failed second hold
  // ends the loop with the last send's result.
  for (int round = 0; round < 6; ++round) {
    {
      LinkHold hold(lock);
      if (hold.Failed()) {
        return kExchangeFailed;
      }
      result = SelectAndSend(block, "CANCEL\n");
    }
    Sleep(500);
    int status_register = 0;
    {
      LinkHold hold(lock);
      if (hold.Failed()) {
        break;
      }
      status_register = StatusRegisterHeld(block);
    }
    if (!StillCanceling(status_register)) {
      break;
    }
  }
  return result;
}

int CancelAllBlocks() {
  WaitCursor cursor;
  // Every block's RepeatMode is cleared before the lock is taken, including blocks that are not
  // busy.
  for (int block = 1; block <= kMaxBlocks; ++block) {
    Block(block).RepeatMode = 0;
  }
  LinkHold hold;
  if (hold.Failed()) {
    return kExchangeFailed;
  }
  int result = 0;
  const platform::ui::WindowHandle cycler_log = ModelessWindowHandle(ModelessWindow::kCyclerLog);
  // One hold covers both passes. Busy blocks are canceled 30 ms apart, marked canceled, given a
  // canceled event in the cycler log when that window exists, and have ProgramRun cleared. When no
  // block is busy, the result stays 0.
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (!IsBusy(block)) {
      continue;
    }
    Sleep(30);
    result = SelectAndSend(block, "CANCEL\n");
    BlockInfo& info = Block(block);
    info.EndState = kEndCanceled;
    if (cycler_log) {
      platform::ui::System().Post(cycler_log, kBlockEventMessage, static_cast<std::uint64_t>(block),
                                  kEventCanceled);
    }
    info.ProgramRun = 0;
  }
  Sleep(500);
  // Each of up to four rounds rereads the register of every present block and cancels again any
  // that is still settling, waiting 300 ms between rounds. The loop ends at the first round in
  // which no block is left.
  for (int round = 0; round < 4; ++round) {
    bool any_left = false;
    for (int block = 1; block <= kMaxBlocks; ++block) {
      if (Block(block).Present == 0 || !StillCanceling(StatusRegisterHeld(block))) {
        continue;
      }
      any_left = true;
      result = SelectAndSend(block, "CANCEL\n");
    }
    if (!any_left) {
      break;
    }
    Sleep(300);
  }
  return result;
}

int SendTestMode(int block) {
  return Command(block, "TESTMODE 8001\n");
}

}  // namespace calvex
