#pragma once
// The command functions through which the rest of the front end talks to a
// block: each takes the link lock (unless the caller already holds it, or,
// for the functions with a LinkLock argument, unless told to), selects
// the block, sends its text, reads and parses the reply, and frees the
// lock. The texts they send and the replies they read are built and parsed
// by the small functions at the top, which hold no state.
//
// Results: 0 done; the link's request results (10 for a failed exchange);
// 23 block number above 8; 30 a program cannot be run; 9999 refused.

#include <cstdint>
#include <string>
#include <string_view>

namespace calvex {

inline constexpr int kExchangeFailed = 10;
inline constexpr int kCannotRun = 30;
inline constexpr int kRefused = 9999;

// The block event message (block number, event code) and the event of a
// canceled run.
inline constexpr std::uint32_t kBlockEventMessage = 1537;
inline constexpr std::int64_t kEventCanceled = -3;

// Type code reported when the type query fails.
inline constexpr int kNoTypeCode = 255;
// Bay identification waits this long for each flash.
inline constexpr std::uint32_t kFlashWaitMs = 600;

// Reply lengths the functions read.
inline constexpr int kShortReply = 10;
inline constexpr int kLidReply = 30;
inline constexpr int kTypeCodeReply = 19;
inline constexpr int kHotLidReply = 50;
inline constexpr int kListingReply = 500;
inline constexpr int kEngineLogReply = 500;

// Whether a command takes the link lock or runs under a lock its caller
// already holds (the status poll restarting a block, the incubate dialog
// starting several blocks).
enum class LinkLock : std::uint8_t { kTake, kHeldByCaller };

// Holds the link lock for a scope: takes it when asked to and when the
// caller does not hold it already, and frees what it took. Failed() when
// the status poll could not be made to let go: the exchanges are then not
// made and the command gives 10.
class LinkHold {
 public:
  explicit LinkHold(LinkLock lock = LinkLock::kTake);
  ~LinkHold();
  LinkHold(const LinkHold&) = delete;
  LinkHold& operator=(const LinkHold&) = delete;
  bool Failed() const { return failed_; }

 private:
  bool taken_ = false;
  bool failed_ = false;
};

// ---- Texts and replies ----

// The name with a double quote before and after it.
std::string QuotedName(std::string_view name);
// The program name of a file: its name (without folders) up to the first
// ".", at most 14 characters.
std::string ProgramNameOf(std::string_view file_name);

// "PTIME?\n", "ETIME?\n", "HTIME?\n", "RTIME?\n", "STIME?\n" for kinds 0 to
// 4; "" for any other kind.
std::string RunTimeQueryText(int kind);
std::string SensorQueryText(int sensor);
std::string GradientCalcText(int type, int low, int high);
std::string BlockIdText(int flashes);
// "VOLUME " + value + "\n": below 499 a whole number, else (value / 10) / 10
// with one decimal.
std::string VolumeSettingText(int value);
// "INCUBATE " or "INCUBATEHOT " + "%3.1f" + "\n".
std::string IncubateText(float temperature, bool heated_lid);
std::string RunWithArgumentsText(std::string_view name, std::string_view first,
                                 std::string_view second);
// "RUN " + quoted name + ", TEST, ON\n" (lid on) or ", TEST, OFF\n".
std::string RunProgramText(std::string_view program_name, bool lid_on);
std::string ProgramListingText(std::string_view program_name);

// The vessel name for a vessel index and the vessel bits of a block; of
// several matching bits the last of the list wins; "" when none fits.
std::string VesselName(int vessel_index, std::uint32_t vessel_types);

// ---- Queries ----

int ReadBlockTemperature(int block, double& temperature);
// kind 0 to 4: program, elapsed, hold, remaining, step time; 9999 for any
// other kind.
int ReadRunTime(int block, int kind, double& seconds);
int ReadSensor(int block, int sensor, double& value);
int ReadStatusRegister(int block, int& value);
// A failed exchange reads as state 6 (unknown).
int ReadLidState(int block, int& state);
int ReadLidType(int block, int& type);
int ReadVolume(int block, int& volume);
// The block's type code, or 255 when the exchange fails.
int ReadTypeCode(int block);
// Asks twice at most; reply of fewer than max_length - 1 characters.
int GradientCalculation(int block, int type, int low, int high, std::string& reply, int max_length);
// "PROGRAM? " + quoted name: what the engine holds under that name (the
// reply, up to 500 characters, goes to reply when given).
int ReadProgramListing(int block, std::string_view program_name, std::string* reply = nullptr);
// The engine's own error log ("ERRORLOG?\n") and its tallies ("TALLY?\n")
// of the block: a reply of at most 499 characters.
int ReadEngineErrorLog(int block, std::string& reply);
int ReadEngineTallies(int block, std::string& reply);

// ---- Commands ----

// Selects the unit alone, sends "BLOCKID n" and waits 600 ms per flash.
int IdentifyBay(int unit, int flashes);
// Each clears the block's RepeatMode.
int PauseBlock(int block);
int ResumeBlock(int block);
int ProceedBlock(int block);
int OpenLid(int block);
int CloseLid(int block);
// "VESSEL " + quoted vessel name for the block's VesselIndex among the
// given vessel bits; no name: "Program Number n Invalid Vessel Type" and
// 9999.
int SendVesselSelection(int block, std::uint32_t vessel_types);
int SendVolume(int block, int value);
// With the heated lid: "HOTLID \"TRACKING\", 10, 30\n" exchanged first, then
// "INCUBATEHOT"; without: "INCUBATE". Sets IsIncubate, clears
// RepliesSinceStart.
int StartIncubate(int block, float temperature, bool heated_lid, LinkLock lock);
// "RUN \"name\",a,b"; 9999 while the block is running or paused.
int RunWithArguments(int block, std::string_view program_name, std::string_view first,
                     std::string_view second);
// Runs the block's ProgramName again (repeat runs).
int RerunProgram(int block);
// Up to six rounds of "CANCEL" until the register shows none of the bits
// 16, 64, 128; the result of the last send.
int CancelBlock(int block, LinkLock lock);
// Cancels every running block and posts each a canceled event to the
// cycler log window; then up to four more rounds for blocks still busy.
int CancelAllBlocks();
int SendTestMode(int block);

}  // namespace calvex
