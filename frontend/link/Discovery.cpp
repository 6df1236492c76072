#include "frontend/link/Discovery.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "frontend/link/BlockSelection.h"
#include "frontend/link/CommRequest.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/LinkServices.h"
#include "frontend/link/PortOpenFailure.h"
#include "frontend/link/ReplyParsing.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "platform/paths/DrivePaths.h"

namespace calvex {

namespace {

// ---- Text fields of a reply ----

// Field n (0 based) of a reply cut at ","; false when it has fewer fields.
bool ReplyField(std::string_view reply, int n, std::string_view& field) {
  for (int i = 0; i < n; ++i) {
    const std::size_t comma = reply.find(',');
    if (comma == std::string_view::npos) {
      return false;
    }
    reply.remove_prefix(comma + 1);
  }
  field = reply.substr(0, reply.find(','));
  return true;
}

// ---- The probe ----

int SetProbing(int probing) {
  CommRequest* request = TheCommRequest();
  if (request == nullptr) {
    return 0;
  }
  const int before = request->Probing;
  request->Probing = probing;
  return before;
}

// Probing is set while the probe runs and goes back to what it was,
// whichever way the probe ends: the link-abort flag works again for
// everything after it, unless the command window, which probes while it
// is open, still is.
class ProbingScope {
 public:
  ProbingScope() : before_(SetProbing(1)) {}
  ~ProbingScope() { SetProbing(before_); }
  ProbingScope(const ProbingScope&) = delete;
  ProbingScope& operator=(const ProbingScope&) = delete;

 private:
  int before_;
};

// The unit or block the following steps are about, for the observer.
int g_addressed = 0;

void Notify(DiscoveryStep::Kind kind, int number, const std::string& text, const std::string& reply,
            int result) {
  const DiscoveryObserver& observer = TheLinkServices().ObserveDiscovery;
  if (observer) {
    DiscoveryStep step;
    step.kind = kind;
    step.number = number;
    step.text = text;
    step.reply = reply;
    step.result = result;
    observer(step);
  }
}

int Ask(const std::string& text, std::string& reply, int max_length) {
  const int result = Exchange(text, reply, max_length);
  Notify(DiscoveryStep::kExchange, g_addressed, text, reply, result);
  return result;
}

int Tell(const std::string& text) {
  const int result = SendText(text);
  Notify(DiscoveryStep::kSend, g_addressed, text, "", result);
  return result;
}

int SelectUnitOf(int unit) {
  g_addressed = unit;
  const int result = SelectUnit(unit);
  Notify(DiscoveryStep::kSelectUnit, unit, "", "", result);
  return result;
}

int SelectBlockOf(int block) {
  g_addressed = block;
  const int result = SelectBlock(block);
  Notify(DiscoveryStep::kSelectBlock, block, "", "", result);
  return result;
}

bool IsMakersReply(int result, std::string_view reply) {
  return result == 0 && reply.substr(0, kMakerId.size()) == kMakerId;
}

// ---- The walk ----

// One block of the table as its engine's block count and type code
// describe it.
void PlaceBlock(int block, int unit, int position, int partner, int type_code, int bay) {
  BlockInfo& info = Block(block);
  info.Present = 1;
  info.Unit = static_cast<std::uint8_t>(unit);
  info.Position = static_cast<std::uint8_t>(position);
  info.Partner = static_cast<std::uint8_t>(partner);
  info.AlphaId = static_cast<std::uint8_t>(type_code & 0xFF);
  CopyToField(info.Label, BlockLabel(bay, type_code, position));
  info.WellCount = BlockWellCount(type_code, position, info.WellCount);
  TheSettings().BlockType[static_cast<std::size_t>(block)] = position;
}

// Steps a to d of one engine that answered the probe; block is the block
// number the engine's first block gets. Returns the block number of its
// last block (block itself for one block), or 0 when the block count
// could not be read. last_result takes each exchange's result.
int IdentifyEngine(int unit, int block, int& last_result) {
  const Settings& settings = TheSettings();
  const bool desktop = settings.UsingDeskTopPC != 0;
  std::string reply;
  if (desktop) {
    last_result = Ask("*IDN?\n", reply, kModelReply);
    if (last_result == 0) {
      ApplyModelName(reply);
    }
  }
  last_result = Ask("*IDN?\n", reply, kIdnReply);
  const int engine_position = last_result == 0 ? EnginePosition(reply) : 0;

  std::string count_reply;
  if (desktop) {
    last_result = Ask("BLOCKCOUNTOLD?\n", count_reply, kCountReply);
    if (last_result != 0) {
      last_result = Ask("BLOCKCOUNT?\n", count_reply, kCountReply);
    }
  } else {
    last_result = Ask("BLOCKCOUNT?\n", count_reply, kCountReply);
  }
  if (last_result != 0) {
    Block(block).Present = 0;
    return 0;
  }
  if (count_reply.empty()) {
    return 0;
  }
  ++TheDiscoveryState().EnginesCounted;
  const int count = ReplyWholeNumber(count_reply);
  last_result = Ask("ALPHAID?\n", reply, kIdnReply);
  const int type_code = ReplyWholeNumber(reply);
  const int bay = BayNumber(unit, engine_position, settings.CommDevice == 1);

  if (count != 1) {
    if (!IsBlockNumber(block + 1)) {
      // No number is left for block B: the engine is kept with its block A
      // only, rather than writing a ninth entry.
      PlaceBlock(block, unit, kBlockA, 0, type_code, bay);
      return block;
    }
    PlaceBlock(block, unit, kBlockA, block + 1, type_code, bay);
    PlaceBlock(block + 1, unit, kBlockB, block, type_code, bay);
    return block + 1;
  }
  PlaceBlock(block, unit, kSingleBlock, 0, type_code, bay);
  return block;
}

// A bay whose serial port could not be opened. The user is told once per
// port, with the host device it stands for, however many bays share it.
void NoteUnopenedPort(int unit, std::vector<std::string>& ports_told) {
  const std::optional<PortOpenFailure> failure = PortOpenFailureOf(unit);
  if (!failure) {
    return;  // no port of its own on this link: nothing was opened
  }
  ThePollState().UnopenedBays |= 1u << static_cast<unsigned>(unit);
  if (std::find(ports_told.begin(), ports_told.end(), failure->port_name) == ports_told.end()) {
    ports_told.push_back(failure->port_name);
    PlainMessage(PortOpenFailureText(*failure));
  }
}

// Step 2: the walk over the fitted bays. Returns the number of blocks found.
int WalkBays(int& last_result) {
  const Settings& settings = TheSettings();
  BlockSelection& selection = TheBlockSelection();
  std::vector<std::string> ports_told;
  int unit = 1;
  for (int block = 1; block <= kMaxBlocks && unit <= kMaxBlocks; ++block) {
    if (settings.BlockFitted[static_cast<std::size_t>(unit)] == 0) {
      ++unit;
      continue;
    }
    if (OpenLinkOfPort(unit) != 0) {
      NoteUnopenedPort(unit, ports_told);
      // At a rebuild the old numbering is kept: block B of an engine that
      // no longer answers keeps its number free.
      if (settings.PowerRecovery == 2 && Block(block).Position == kBlockA) {
        ++block;
      }
      ++unit;
      continue;
    }
    last_result = ProbeUnit(unit);
    if (last_result != 0) {
      ++unit;
      continue;
    }
    const int last_block = IdentifyEngine(unit, block, last_result);
    if (last_block == 0) {
      continue;  // the same unit is asked again for the next block number
    }
    block = last_block;
    selection.SelectedBlock = block;
    ++unit;
  }
  return selection.SelectedBlock;
}

// ---- After the walk: one block at a time, as the command functions do ----

// Takes the link lock, selects the block and exchanges.
int QueryBlock(int block, const std::string& text, std::string& reply, int max_length) {
  reply.clear();
  LinkHold hold;
  if (hold.Failed()) {
    return kExchangeFailed;
  }
  const int selected = SelectBlockOf(block);
  if (selected != 0) {
    return selected;
  }
  return Ask(text, reply, max_length);
}

// Step 5: the lid state and lid type queries of the command set.
int ReadLid(int block) {
  BlockInfo& info = Block(block);
  std::string reply;
  int result = QueryBlock(block, "LID?\n", reply, kLidReply);
  if (LidStateFromReply(reply) != kLidNone) {
    result = QueryBlock(block, "LIDTYPE?\n", reply, kLidReply);
    info.LidPresent = 1;
    info.BonnetType = LidTypeFromReply(reply);
  } else {
    info.LidPresent = 0;
    info.BonnetType = 0;
  }
  return result;
}

// One vessel answer into mask; a failed exchange leaves the mask as it was.
int AskVessels(int block, std::uint32_t& mask) {
  std::string reply;
  const int result = QueryBlock(block, "VESSELS?\n", reply, kVesselsReply);
  if (result == 0) {
    mask = VesselMaskFromReply(reply);
  }
  return result;
}

// Step 6: pairs of answers until a pair agrees. After kVesselFailureReport
// differing pairs the failure is shown; after kVesselRetryLimit the last
// answer is kept, so that an engine that never answers the same way twice
// cannot hold the start-up for ever.
int ReadVessels(int block) {
  BlockInfo& info = Block(block);
  int result = 0;
  int differing = 0;
  std::uint32_t first = info.VesselTypes;
  std::uint32_t second = info.VesselTypes;
  for (;;) {
    AskVessels(block, first);
    second = first;
    result = AskVessels(block, second);
    if (first == second) {
      break;
    }
    ++differing;
    if (differing == kVesselFailureReport) {
      char text[64];
      std::snprintf(text, sizeof text, "Block #%02d Type Failure", block);
      PlainMessage(text);
    }
    if (differing >= kVesselRetryLimit) {
      TheDiscoveryState().VesselMaskUnsettled |= 1u << block;
      break;
    }
  }
  info.VesselTypes = second;
  return result;
}

// Step 7: the volume query of the command set, then the range.
int ReadVolumes(int block) {
  BlockInfo& info = Block(block);
  std::string reply;
  const int volume_result = QueryBlock(block, "Volume?\n", reply, kLidReply);
  info.ReactionVolume = volume_result == 0 ? VolumeFromReply(reply) : 0;
  QueryBlock(block, "MINVOL?\n", reply, kVolumeRangeReply);
  info.VolumeMin = ReplyWholeNumber(reply);
  const int result = QueryBlock(block, "MAXVOL?\n", reply, kVolumeRangeReply);
  info.VolumeMax = ReplyWholeNumber(reply);
  return result;
}

// Step 8 for one block. A run found paused is picked up too (its program
// and user would be lost otherwise), and every run picked up is followed to
// its end like a run started here, so that its end reaches the logs.
int PickUpRun(int block) {
  std::string reply;
  const int result = QueryBlock(block, "BSR?\n", reply, kRunStateReply);
  const auto bits = static_cast<std::uint32_t>(ReplyWholeNumber(reply));
  const bool active = (bits & kBsrActive) != 0;
  const bool program = active && (bits & kBsrProgramRunning) != 0;
  const bool incubate = active && (bits & kBsrIncubating) != 0;
  const bool paused = active && (bits & kBsrPaused) != 0;
  if (result != 0 || !(program || incubate || paused)) {
    return result;
  }
  BlockInfo& info = Block(block);
  LoadBlockFile(block);
  info.RunPhase = kRunReported;
  info.EndState = kEndNone;
  // The block file does not say which kind of run it was; the engine does
  // (a program holding without end has the incubate bit too).
  if (program) {
    info.IsIncubate = 0;
  } else if (incubate) {
    info.IsIncubate = 1;
  }
  if (program || (!incubate && info.IsIncubate == 0)) {
    platform::paths::SetCurrentDirectory(ProgramRootFolder());
  }
  if (TheSettings().PowerRecovery != 2) {
    TheDiscoveryState().PowerFailure = true;
  }
  return result;
}

// Step 9.
void TakeTimeoutMarker() {
  const std::string path =
      platform::paths::HostPath(DataFolder() + "\\" + std::string(kTimeoutMarker));
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return;
  }
  std::filesystem::remove(path, error);
  DiscoveryState& state = TheDiscoveryState();
  state.PowerFailure = false;
  state.RestartAfterTimeout = true;
  TheSettings().NoAboutStartUp = 1;
}

}  // namespace

// ---- State ----

DiscoveryState& TheDiscoveryState() {
  static DiscoveryState state;
  return state;
}

void ResetDiscoveryState() {
  TheDiscoveryState() = DiscoveryState{};
}

// ---- Identification ----

int EnginePosition(std::string_view idn_reply) {
  std::string_view field;
  if (!ReplyField(idn_reply, 2, field) || field.empty()) {
    return 0;
  }
  switch (field.front()) {
    case 'A':
      return 1;
    case 'B':
      return 2;
    case 'C':
      return 3;
    case 'D':
      return 4;
    default:
      return 0;
  }
}

std::string_view ModelName(std::string_view idn_reply) {
  std::string_view field;
  return ReplyField(idn_reply, 1, field) ? field : std::string_view();
}

void ApplyModelName(std::string_view idn_reply) {
  const std::string_view model = ModelName(idn_reply);
  int& bay2 = TheSettings().BlockFitted[2];
  if (model == kModelWithBay2) {
    bay2 = 1;
  } else if (model == kModelWithoutBay2) {
    bay2 = 0;
  }
}

int BayNumber(int unit, int engine_position, bool usb) {
  if (!usb || (unit % 2) == (engine_position % 2)) {
    return unit;
  }
  return unit % 2 == 0 ? unit - 1 : unit + 1;
}

// ---- Block type codes ----

BlockLayout LayoutOfTypeCode(int type_code) {
  switch (type_code) {
    case 5:
    case 105:
      return {"A-48", "B-48", 48, 48};
    case 7:
    case 107:
      return {"A-30", "B-48", 30, 48};
    case 8:
    case 108:
      return {"A-16", "B-16", 16, 16};
    case 13:
    case 113:
      return {"A-48", "B-30", 48, 30};
    case 15:
    case 115:
      return {"A-30", "B-30", 30, 30};
    case 10:
    case 110:
      return {"-48", "", 48, kWellsUnchanged};
    case 16:
    case 116:
      return {"-60", "", 30, kWellsUnchanged};
    case 17:
    case 117:
      return {"-384", "", 384, kWellsUnchanged};
    case 18:
    case 118:
      return {"-FLAT", "", 0, kWellsUnchanged};
    case 22:
    case 122:
      return {"-DUMMY", "", kWellsUnchanged, kWellsUnchanged};
    case 24:
    case 124:
      return {"-96T", "", 48, kWellsUnchanged};
    case 27:
    case 127:
      return {"-96", "", 48, kWellsUnchanged};
    case 28:
    case 128:
      return {"-192", "", 192, kWellsUnchanged};
    case 31:
    case 131:
      return {"-TEST", "", kWellsUnchanged, kWellsUnchanged};
    case 255:
      return {"-Unknown", "", kWellsUnchanged, kWellsUnchanged};
    default:
      return {"-Invalid", "", kWellsUnchanged, kWellsUnchanged};
  }
}

bool AppendsA(int type_code) {
  return type_code >= 100 && type_code <= 254 && type_code != 124;
}

std::string BlockLabel(int bay, int type_code, int position) {
  const BlockLayout layout = LayoutOfTypeCode(type_code);
  std::string label = std::to_string(bay);
  label += position == kBlockB ? layout.suffix_b : layout.suffix_a;
  if (AppendsA(type_code)) {
    label += 'A';
  }
  return label;
}

int BlockWellCount(int type_code, int position, int current) {
  const BlockLayout layout = LayoutOfTypeCode(type_code);
  const int wells = position == kBlockB ? layout.wells_b : layout.wells_a;
  return wells == kWellsUnchanged ? current : wells;
}

// ---- Vessels ----

std::uint32_t VesselMaskFromReply(std::string_view reply) {
  struct Name {
    std::string_view name;
    std::uint32_t bit;
  };
  constexpr Name kNames[] = {
      {"Plate", kVesselPlate}, {"Tubes", kVesselTubes},  {"Thin", kVesselThin},
      {"Thick", kVesselThick}, {"Singl", kVesselSingle}, {"Doubl", kVesselDouble},
      {"Mass", kVesselMass},   {"384-A", kVessel384},
  };
  std::string_view count_text;
  ReplyField(reply, 0, count_text);
  const int count = ReplyWholeNumber(count_text);
  if (count < 1 || count > 15) {
    return 0;
  }
  std::uint32_t mask = 0;
  for (int i = 1; i <= count; ++i) {
    std::string_view field;
    if (!ReplyField(reply, i, field)) {
      break;
    }
    std::string name;
    for (const char c : field) {
      if (c != '"') {
        name += c;
      }
    }
    for (const Name& known : kNames) {
      if (name == known.name) {
        mask |= known.bit;
      }
    }
  }
  return mask;
}

// ---- Discovery ----

int ProbeUnit(int unit) {
  ProbingScope probing;
  std::string reply;
  SelectUnitOf(unit);
  Ask("BLOCKTEMP?\n", reply, kWakeReply);
  Ask("BLOCKTEMP?\n", reply, kWakeReply);
  Tell("TESTMODE 8001\n");
  if (Ask("BLOCKTEMP?\n", reply, kWakeReply) != 0) {
    SelectUnitOf(unit);
  }
  Ask("BLOCKTEMP?\n", reply, kWakeReply);

  Ask("*IDN?\n", reply, kWakeReply);
  int result = Ask("*IDN?\n", reply, kWakeReply);
  if (!IsMakersReply(result, reply)) {
    SelectUnitOf(unit);
    result = Ask("*IDN?\n", reply, kWakeReply);
    if (!IsMakersReply(result, reply)) {
      return kNoEngine;
    }
  }
  if (result != 0) {
    SelectUnitOf(unit);
  }
  return Ask("BLOCKTEMP?\n", reply, kWakeReply);
}

int Discovery() {
  Settings& settings = TheSettings();
  if (settings.NoCycler != 0) {
    return 0;
  }
  PollState& poll = ThePollState();
  DiscoveryState& state = TheDiscoveryState();
  BlockSelection& selection = TheBlockSelection();
  poll.DiscoveryDone = false;
  poll.UnopenedBays = 0;
  selection.SelectedBlock = 0;
  state.EnginesCounted = 0;
  state.VesselMaskUnsettled = 0;

  int last_result = 0;
  state.BlocksFound = WalkBays(last_result);
  selection.SelectedBlock = 1;
  if (state.BlocksFound == 0) {
    settings.NoCycler = 1;
  }

  for (int block = 1; block <= state.BlocksFound; ++block) {
    if (Block(block).Present != 0) {
      last_result = ReadLid(block);
    }
  }
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0) {
      last_result = ReadVessels(block);
    }
  }
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0) {
      last_result = ReadVolumes(block);
    }
  }
  if (settings.PowerRecovery != 0) {
    for (int block = 1; block <= kMaxBlocks; ++block) {
      if (Block(block).Present != 0) {
        last_result = PickUpRun(block);
      }
    }
  }
  TakeTimeoutMarker();
  poll.DiscoveryDone = true;
  return last_result;
}

}  // namespace calvex
