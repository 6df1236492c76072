#pragma once
// Engine discovery: which fitted bays answer as engines of the maker, how
// many blocks each carries and of what kind, and the numbering of those
// blocks 1 to 8 for the rest of the front end. Discovery fills the block
// table (Present, Unit, Position, Partner, AlphaId, Label, WellCount, lid,
// vessels and volumes) and picks up runs that were in progress when the
// front end last stopped.
//
// It runs on the GUI thread, once at start-up before the frame window
// exists and again whenever the block table is rebuilt (PowerRecovery 2).
// The communications thread must already be running (StartCommThread).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace calvex {

// ---- State ----

// What discovery found, besides the block table. The discovery-done flag
// lives in the poll state (PollState::DiscoveryDone), where the counted
// read looks at it; the selected block in TheBlockSelection().
struct DiscoveryState {
  // The highest block number assigned; 0 when none.
  int BlocksFound = 0;
  // Engines that answered the block count query.
  int EnginesCounted = 0;
  // A block was found in the middle of a run (and PowerRecovery is 1): the
  // main status window reports a power failure on its first tick.
  bool PowerFailure = false;
  // "TIMEOUT.TMP" was found: this start is a restart after a link time-out,
  // and the main status window reopens the view that was open before.
  bool RestartAfterTimeout = false;
  // Blocks whose vessel answers never agreed within the bound on retries
  // (bit n for block n); their mask is the last answer read.
  std::uint32_t VesselMaskUnsettled = 0;
};
DiscoveryState& TheDiscoveryState();
// Back to the start-up values (start-up and tests).
void ResetDiscoveryState();

// ---- Identification ----

// The first 11 characters of an engine's "*IDN?" reply.
inline constexpr std::string_view kMakerId = "DI ZIDOZERI";
// Desktop model names: the first means bay 2 is fitted, the second that it
// is not.
inline constexpr std::string_view kModelWithBay2 = "ZRV-220";
inline constexpr std::string_view kModelWithoutBay2 = "ZRV-200";

// The engine position of an "*IDN?" reply: the third field (fields are
// separated by ",") begins with "A" (1), "B" (2), "C" (3) or "D" (4);
// anything else, or a reply with fewer than two ",", gives 0.
int EnginePosition(std::string_view idn_reply);
// The second field of an "*IDN?" reply ("" when there is none).
std::string_view ModelName(std::string_view idn_reply);
// On a desktop PC: sets the fitted flag of bay 2 for model "ZRV-220",
// clears it for "ZRV-200", leaves it for any other.
void ApplyModelName(std::string_view idn_reply);

// The bay number shown in a block's label. Serial links: the unit. USB:
// the unit when it and the engine position are both odd or both even (a
// position of 0 counts as even), otherwise the neighbouring bay of the
// unit's pair (u - 1 for an even u, u + 1 for an odd u).
int BayNumber(int unit, int engine_position, bool usb);

// ---- Block type codes ----

// Wells that a type code leaves as they were.
inline constexpr int kWellsUnchanged = -1;

// What a type code ("ALPHAID?") says about the blocks of an engine: the
// label suffixes of block A and block B ("" for B in the rows of a
// single-block layout) and their well counts.
struct BlockLayout {
  const char* suffix_a;
  const char* suffix_b;
  int wells_a;
  int wells_b;
};
BlockLayout LayoutOfTypeCode(int type_code);
// Codes 100 to 254, except 124, append "A" to every label.
bool AppendsA(int type_code);
// The label of a block: the bay number and the suffix for the block's
// position on its engine (0 single, 1 block A, 2 block B). Block B of an
// engine whose code has a single-block layout is labelled by its bay alone.
std::string BlockLabel(int bay, int type_code, int position);
// The well count of a block at that position, or current when the code
// leaves it unchanged.
int BlockWellCount(int type_code, int position, int current);

// ---- Vessels ----

// Vessel type bits of the names a "VESSELS?" reply lists.
inline constexpr std::uint32_t kVesselPlate = 1;
inline constexpr std::uint32_t kVesselTubes = 2;
inline constexpr std::uint32_t kVesselThin = 4;
inline constexpr std::uint32_t kVesselThick = 8;
inline constexpr std::uint32_t kVesselSingle = 16;
inline constexpr std::uint32_t kVesselDouble = 32;
inline constexpr std::uint32_t kVesselMass = 64;
inline constexpr std::uint32_t kVessel384 = 128;

// The bit mask of a "VESSELS?" reply: a count n (1 to 15) and n names, all
// separated by ","; double quotes are removed and each known name sets its
// bit. A count outside 1 to 15 gives 0; names past the count are ignored.
std::uint32_t VesselMaskFromReply(std::string_view reply);

// Differing pairs of vessel answers after which "Block #%02d Type Failure"
// is shown, and after which the asking stops with the last answer.
inline constexpr int kVesselFailureReport = 10;
inline constexpr int kVesselRetryLimit = 20;

// ---- Discovery ----

// Result of a probe that found no engine of the maker.
inline constexpr int kNoEngine = 10;

// Probes unit 1 to 8 on the current link: wakes it with block temperature
// queries, identifies it by "*IDN?". 0 when it answers as an engine of the
// maker, else 10 (or the failed exchange's result).
int ProbeUnit(int unit);

// Runs the whole discovery (nothing when NoCycler is set). Returns the
// result of its last exchange, 0 when that succeeded.
int Discovery();

// Reply lengths the discovery reads.
inline constexpr int kWakeReply = 100;
inline constexpr int kIdnReply = 49;
inline constexpr int kModelReply = 50;
inline constexpr int kCountReply = 49;
inline constexpr int kVesselsReply = 50;
inline constexpr int kVolumeRangeReply = 30;
inline constexpr int kRunStateReply = 49;

// ---- Watching the exchanges ----

// One step of discovery on the link, for tools and measurements.
struct DiscoveryStep {
  enum Kind { kSelectUnit, kSelectBlock, kSend, kExchange };
  Kind kind = kExchange;
  int number = 0;    // the unit (kSelectUnit, and while probing) or the block
  std::string text;  // the text sent ("" for a selection)
  std::string reply;
  int result = 0;
};
// What watches the steps: the link service ObserveDiscovery (LinkServices.h).
using DiscoveryObserver = std::function<void(const DiscoveryStep&)>;

// The marker of a restart after a link time-out, in the data folder.
inline constexpr const char* kTimeoutMarker = "TIMEOUT.TMP";

}  // namespace calvex
