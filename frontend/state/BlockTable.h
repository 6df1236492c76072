#pragma once
// The block table: one BlockInfo record per block, indexed by block number
// (1 to 8; entry 0 stands for no particular block and is never polled or
// shown), and the status text table that holds the last status reply of
// every block cut into its fields. Both live for the whole run and are read
// and written on the GUI thread only.
//
// Text fields are fixed char buffers, zero-terminated, that keep their
// widths: a longer text is cut to fit (the cut is the system's behaviour),
// never written past the buffer. Use CopyToField to fill one and FieldView
// to read one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace calvex {

// Blocks 1 to 8; the table has one entry more for "no block".
inline constexpr int kMaxBlocks = 8;
inline constexpr int kBlockTableSize = kMaxBlocks + 1;

// Bits of the block status register (the value of StatusRegisterText).
inline constexpr std::uint32_t kBsrPaused = 2;
inline constexpr std::uint32_t kBsrIncubating = 16;  // instant incubate or hold without end
inline constexpr std::uint32_t kBsrProgramRunning = 32;
inline constexpr std::uint32_t kBsrActive = 64;  // a program or incubate is in progress
inline constexpr std::uint32_t kBsrFault = 128;  // the engine cannot continue the run

// Position of a block on its engine.
inline constexpr std::uint8_t kSingleBlock = 0;
inline constexpr std::uint8_t kBlockA = 1;
inline constexpr std::uint8_t kBlockB = 2;

// EndState: what the block last did.
inline constexpr std::uint8_t kEndNone = 0;  // shown "Inactive"
inline constexpr std::uint8_t kEndCompleted = 1;
inline constexpr std::uint8_t kEndCanceled = 2;
inline constexpr std::uint8_t kEndWithErrors = 3;
inline constexpr std::uint8_t kEndPaused = 4;
inline constexpr std::uint8_t kEndResumed = 5;

// RunPhase: how far a run started from here has been followed.
inline constexpr std::uint8_t kRunNotWatched = 0;
inline constexpr std::uint8_t kRunStarted = 1;   // not yet reported active
inline constexpr std::uint8_t kRunReported = 2;  // the block has reported active

// ControlMode of the loaded program.
inline constexpr std::int32_t kControlCalculated = 0;
inline constexpr std::int32_t kControlBlock = 1;
inline constexpr std::int32_t kControlProbe = 2;

// Widths of the text fields, terminator included.
inline constexpr std::size_t kProgramNameSize = 20;
inline constexpr std::size_t kUserNameSize = 12;
inline constexpr std::size_t kFolderPathSize = 81;
inline constexpr std::size_t kLabelSize = 12;

// AlertShown is indexed by alarm code 1 to 23 (entry 0 unused). Start-up
// and ClearAlerts set and clear every entry, 23 included: leaving the last
// one out would let alarm 23 be raised only once in the program's life.
inline constexpr int kAlertFlags = 24;
// RepliesSinceStart counts up to this and stays there.
inline constexpr std::uint8_t kRepliesHeld = 5;
// A probe reading of this or more means a probe is fitted.
inline constexpr float kProbePresentMin = -10.0F;

struct BlockInfo {
  std::uint8_t Present = 0;
  std::uint8_t ProgramRun = 0;
  std::uint8_t RepeatMode = 0;
  std::uint8_t RepeatIssued = 0;
  char ProgramName[kProgramNameSize] = {};
  char UserName[kUserNameSize] = {};
  std::int32_t UserIndex = 0;
  char FolderPath[kFolderPathSize] = {};
  char Label[kLabelSize] = {};
  std::uint8_t Position = 0;
  std::uint8_t Partner = 0;
  std::uint8_t Unit = 0;
  std::uint8_t StatusBits = 0;  // low byte of the status register
  std::uint8_t GradientStep = 0;
  std::uint8_t EndState = 0;
  std::uint8_t AlphaId = 0;
  std::int32_t WellCount = 0;
  std::uint8_t LidOn = 0;
  std::uint8_t SendLidCommand = 0;
  std::uint8_t RunPhase = 0;
  std::uint8_t IsIncubate = 0;
  std::int32_t BonnetType = 0;
  std::time_t StartTime = 0;
  std::int32_t VesselIndex = 0;
  std::int32_t ReactionVolume = 0;
  float IncubateTemp = 0.0F;
  std::uint8_t IncubateLid = 0;
  std::uint8_t LidPresent = 0;
  std::int32_t ControlMode = 0;
  std::int32_t RunNumber = 0;
  std::uint32_t VesselTypes = 0;  // bit mask
  std::int32_t VolumeMax = 0;
  std::int32_t VolumeMin = 0;
  std::uint8_t AlertShown[kAlertFlags] = {};
  std::uint8_t Aborted = 0;
  std::uint8_t RepliesSinceStart = 0;
  std::uint8_t LocalProgram = 0;
  // Diagnostic counters ("Repeat #" to "Comm Restarts").
  std::uint32_t RepeatCount = 0;
  std::uint32_t FailStreak = 0;
  std::uint32_t Timeouts1 = 0;
  std::uint32_t Timeouts2 = 0;
  std::uint32_t Timeouts3 = 0;
  std::uint32_t StatusErrors = 0;
  std::uint32_t GetLinkErrors = 0;
  std::uint32_t FreeLinkErrors = 0;
  std::uint8_t DebugLogFlag = 0;
  std::uint32_t ErrorCount = 0;
  std::uint32_t AbortCount = 0;
  std::uint32_t LinkRestarts = 0;
};

// Whether n names a block (1 to 8), or a table entry (0 to 8).
constexpr bool IsBlockNumber(int n) {
  return n >= 1 && n <= kMaxBlocks;
}
constexpr bool IsTableIndex(int n) {
  return n >= 0 && n <= kMaxBlocks;
}

// The whole table, entries 0 to 8.
std::array<BlockInfo, kBlockTableSize>& BlockTable();

// Entry n (0 to 8). Any other n gives a spare record that holds nothing
// (not present, all zero) and is cleared again at every such call, so a bad
// block number can neither read stale data nor change the table.
BlockInfo& Block(int n);

// Puts the block table, the status text table, the selection and the
// global counters back to their start-up values: for blocks 1 to 8 user
// "GUEST", SendLidCommand and LocalProgram 1, IncubateTemp -100.0, every
// AlertShown flag set (no alert before the first run), all else 0 or empty;
// entry 0 all empty.
void ResetBlockTable();

// Copies text into a fixed field, cut to the field's width less the
// terminator; always terminates.
void CopyToField(char* field, std::size_t field_size, std::string_view text);
template <std::size_t N>
void CopyToField(char (&field)[N], std::string_view text) {
  CopyToField(field, N, text);
}
// The text of a fixed field: up to its terminator, never past its width.
std::string_view FieldView(const char* field, std::size_t field_size);
template <std::size_t N>
std::string_view FieldView(const char (&field)[N]) {
  return FieldView(field, N);
}

// ---- The status text table ----

// Width of one status slot: 20 characters and the terminator.
inline constexpr std::size_t kStatusSlotSize = 21;
inline constexpr std::size_t kStatusSlotChars = kStatusSlotSize - 1;
// Reply fields that the front end reads; the rest are not used.
inline constexpr int kAlarmBeepField = 24;     // not stored, see StatusCut
inline constexpr int kStatusReplyFields = 25;  // the highest field number used

// The last status reply of one block, cut into its fields. Slots are
// named after their meaning; the comment gives the reply field.
struct StatusText {
  char BlockTempText[kStatusSlotSize] = {};       // 2, "Blk Tmp"
  char SampleTempText[kStatusSlotSize] = {};      // 4, "Sample"
  char ProbeTempText[kStatusSlotSize] = {};       // 3, "ProbeTmp"
  char LidTempText[kStatusSlotSize] = {};         // 5, "Lid Tmp"
  char StepText[kStatusSlotSize] = {};            // 7, "Step"
  char StepNumberText[kStatusSlotSize] = {};      // 10, "Step #"
  char CycleText[kStatusSlotSize] = {};           // 9, "Cycles"
  char TotalCyclesText[kStatusSlotSize] = {};     // 8, cycles of the current loop
  char ElapsedText[kStatusSlotSize] = {};         // 11, "Time Elap", seconds
  char StepTimeText[kStatusSlotSize] = {};        // 12, seconds
  char TimeLeftText[kStatusSlotSize] = {};        // 13, "Left"; 0 or less: holds forever
  char ConditionCodesText[kStatusSlotSize] = {};  // 25, "CCode", cut after its last ":"
  char StatusRegisterText[kStatusSlotSize] = {};  // 14, "BSR", decimal
  char Sensor1Text[kStatusSlotSize] = {};         // 17
  char Sensor2Text[kStatusSlotSize] = {};         // 18
  char Sensor3Text[kStatusSlotSize] = {};         // 19
};

// Which reply field goes into which slot, in the order the slots are filled.
struct StatusSlotField {
  int field;
  char (StatusText::*slot)[kStatusSlotSize];
};
extern const std::array<StatusSlotField, 16> kStatusSlotFields;

// The status text of block n (1 to 8); entry 0 and any other n give a
// spare record as Block does.
StatusText& StatusTexts(int n);

// What cutting a reply found besides the slots.
struct StatusCut {
  int fields = 0;                            // fields in the reply (a reply without ";" has 1)
  bool too_long = false;                     // a stored field was cut to 20 characters
  char AlarmBeepText[kStatusSlotSize] = {};  // field 24, the beep request
};

// Cuts a status reply at ";" into the slots of text: each used field is
// copied into its slot, cut to 20 characters; fields the reply lacks leave
// their slots empty; ConditionCodesText is cut after its last ":". A stored
// field that had to be cut sets too_long and shows nothing: the caller
// decides what a cut reply is worth. Nothing is allocated.
StatusCut CutStatusReply(std::string_view reply, StatusText& text);

// ---- Questions asked of the table ----

// The status register of block n as its last reply gave it (the decimal
// number of StatusRegisterText; a text that is no whole number reads 0).
// 0 for a number that is no block.
std::uint32_t StatusRegister(int n);

// Present and the register has bit 64 or bit 16 set, or is 128 or more.
bool IsBusy(int n);
// Present and bit 16 of the register is set.
bool IsIncubating(int n);
// ProbeTempText reads as a number not below -10.0.
bool HasProbe(int n);
// The number a status slot starts with, after blanks and a "+" sign; none
// when it starts with no number.
std::optional<double> StatusSlotNumber(std::string_view text);
// Clears the block's AlertShown flags and Aborted (at every run start).
void ClearAlerts(int n);
// Present blocks; present blocks with Position below 2 (the engines that
// are addressed directly).
int CountPresentBlocks();
int CountDirectBlocks();

// What the user sees for a block, in order of priority.
enum class BlockState {
  kNotPresent,
  kAborted,
  kPaused,  // bits 64 and 2
  kActive,  // bit 64
  kInactive,
  kCompleted,
  kCanceled,
  kCompletedWithErrors,  // "Completed", shown in red
};
BlockState DisplayState(int n);
// "Aborted", "Paused", "Active", "Inactive", "Completed", "Canceled",
// "Completed"; "" for a block that is not present.
const char* DisplayStateText(BlockState state);

// ---- Selection and global counters ----

// The block chosen in the user interface and the code of the view in front
// (0 main, 1 graph, 2 status all, 3 error log, 4 cycler log, 5 alert log,
// 6 remote); both are saved with the block file of number 0.
inline constexpr int kViewMain = 0;
inline constexpr int kViewGraph = 1;
inline constexpr int kViewStatusAll = 2;
inline constexpr int kViewErrorLog = 3;
inline constexpr int kViewCyclerLog = 4;
inline constexpr int kViewAlertLog = 5;
inline constexpr int kViewRemote = 6;

struct BlockSelection {
  int SelectedBlock = 1;  // 0 while discovery runs, else 1 to 8
  int ViewCode = kViewMain;
};
BlockSelection& TheBlockSelection();

// The diagnostic totals that belong to no one block ("Tot TOout",
// "Restarts", "Low Point Last"), saved in every diagnostics file.
struct DiagnosticTotals {
  std::uint32_t TimeoutTotal = 0;
  std::uint32_t RestartCount = 0;
  std::uint32_t LowPoint = 0;
};
DiagnosticTotals& TheDiagnosticTotals();

// The run serial number: every start of a program or an incubation takes
// the next value, 1 to 255 and round again from 1, as the block's
// RunNumber. The service command "Clear Logs" sets it back to 0.
std::uint8_t TakeRunSerialNumber();
std::uint8_t RunSerialNumber();
void ResetRunSerialNumber();

}  // namespace calvex
