/*
 * Keeps one record per block and one cut status reply per block in two static arrays that are
 * reached only through Block and StatusTexts, and each of these turns an out-of-range number into
 * a spare record that is cleared at every call. CutStatusReply splits a reply at ";" into the
 * fixed slots listed in kStatusSlotFields. The status questions (StatusRegister, IsBusy,
 * IsIncubating, HasProbe, DisplayState) read those slots back as numbers or bits. ResetBlockTable
 * restores the start-up values of both tables, the selection, the totals and the run serial
 * number, which counts 1 to 255 and wraps to 1.
 */
#include "frontend/state/BlockTable.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace calvex {

namespace {

// Declared ahead so that the table's initializer below can call it before its definition.
BlockInfo StartUpBlock();

// The table starts at its start-up values.
std::array<BlockInfo, kBlockTableSize>& Table() {
  // Built on first use by the lambda. Entry 0 stays value-initialized (all zero, no user name) and
  // entries 1 to 8 take StartUpBlock, the same split that ResetBlockTable repeats.
  static std::array<BlockInfo, kBlockTableSize> table = [] {
    std::array<BlockInfo, kBlockTableSize> fresh{};
    for (std::size_t n = 1; n < fresh.size(); ++n) {
      fresh[n] = StartUpBlock();
    }
    return fresh;
  }();
  return table;
}

// Zero-initialized on first use. Entry 0 exists, but StatusTexts never hands it out.
std::array<StatusText, kBlockTableSize>& Texts() {
  static std::array<StatusText, kBlockTableSize> texts;
  return texts;
}

// Start-up values of one block.
BlockInfo StartUpBlock() {
  BlockInfo block;
  CopyToField(block.UserName, "GUEST");
  block.SendLidCommand = 1;
  block.LocalProgram = 1;
  block.IncubateTemp = -100.0F;
  // No run command has been given yet: a run found going at start-up has
  // not just started, so a fault on it is never taken for a failed start
  // (which would cancel it and run it again from its first step).
  block.RepliesSinceStart = kRepliesHeld;
  // Every flag, entry 0 included, marks its alarm as already shown until ClearAlerts zeroes them
  // at a run start.
  std::fill(std::begin(block.AlertShown), std::end(block.AlertShown), std::uint8_t{1});
  return block;
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  return text;
}

// The slot that a reply field goes to, or null for a field not stored.
char* SlotOfField(StatusText& text, int field) {
  // Fields 1, 6, 15, 16, 20 to 24 and any above 25 find no entry and come back null.
  for (const StatusSlotField& entry : kStatusSlotFields) {
    if (entry.field == field) {
      // Applies the pointer-to-member to text, and the char array decays to a pointer to its first
      // character.
      return text.*entry.slot;
    }
  }
  return nullptr;
}

}  // namespace

const std::array<StatusSlotField, 16> kStatusSlotFields = {{
    {2, &StatusText::BlockTempText},
    {4, &StatusText::SampleTempText},
    {3, &StatusText::ProbeTempText},
    {5, &StatusText::LidTempText},
    {7, &StatusText::StepText},
    {10, &StatusText::StepNumberText},
    {9, &StatusText::CycleText},
    {8, &StatusText::TotalCyclesText},
    {11, &StatusText::ElapsedText},
    {12, &StatusText::StepTimeText},
    {13, &StatusText::TimeLeftText},
    {25, &StatusText::ConditionCodesText},
    {14, &StatusText::StatusRegisterText},
    {17, &StatusText::Sensor1Text},
    {18, &StatusText::Sensor2Text},
    {19, &StatusText::Sensor3Text},
}};

std::array<BlockInfo, kBlockTableSize>& BlockTable() {
  return Table();
}

BlockInfo& Block(int n) {
  if (IsTableIndex(n)) {
    return Table()[static_cast<std::size_t>(n)];
  }
  // Reassigned at every call, so anything written through an earlier spare reference is gone at
  // the next out-of-range call. It is one shared object, so two such references alias each other.
  static BlockInfo spare;
  spare = BlockInfo{};
  return spare;
}

StatusText& StatusTexts(int n) {
  // Entry 0 is refused here, unlike Block, which accepts it.
  if (IsBlockNumber(n)) {
    return Texts()[static_cast<std::size_t>(n)];
  }
  static StatusText spare;
  spare = StatusText{};
  return spare;
}

void ResetBlockTable() {
  // Entry 0 is zeroed rather than given start-up values, matching the initializer in Table.
  Table()[0] = BlockInfo{};
  for (int n = 1; n <= kMaxBlocks; ++n) {
    Table()[static_cast<std::size_t>(n)] = StartUpBlock();
  }
  Texts().fill(StatusText{});
  TheBlockSelection() = BlockSelection{};
  TheDiagnosticTotals() = DiagnosticTotals{};
  ResetRunSerialNumber();
}

void CopyToField(char* field, std::size_t field_size, std::string_view text) {
  if (field == nullptr || field_size == 0) {
    return;
  }
  // Leaves room for the terminator: a 12-byte field keeps at most 11 characters, so "TWELVE-CHARS"
  // becomes "TWELVE-CHAR".
  const std::size_t count = std::min(text.size(), field_size - 1);
  // An empty view may carry a null data pointer, which memmove must not receive even with a zero
  // count.
  if (count > 0) {
    std::memmove(field, text.data(), count);
  }
  field[count] = '\0';
}

std::string_view FieldView(const char* field, std::size_t field_size) {
  if (field == nullptr) {
    return {};
  }
  // Bounded by field_size, so a field with no terminator reads as its whole width.
  const void* end = std::memchr(field, '\0', field_size);
  const std::size_t length =
      end == nullptr ? field_size : static_cast<std::size_t>(static_cast<const char*>(end) - field);
  return {field, length};
}

StatusCut CutStatusReply(std::string_view reply, StatusText& text) {
  // Clears every slot first, so the slots for fields that a short reply lacks come out empty
  // instead of keeping an older reply.
  text = StatusText{};
  StatusCut cut;
  // The reply is taken as if ";" were appended: every field, the last one
  // included, ends at a ";".
  int field = 1;
  std::size_t start = 0;
  while (true) {
    // find gives npos past the last ";", and min turns that into the reply's end. For "a;b;" the
    // fields are "a", "b" and an empty third, so fields ends at 3; an empty reply still counts one
    // empty field.
    const std::size_t end = std::min(reply.find(';', start), reply.size());
    const std::string_view value = reply.substr(start, end - start);
    if (char* slot = SlotOfField(text, field)) {
      // Only stored fields can set too_long, so an unused field of any length is passed over.
      if (value.size() > kStatusSlotChars) {
        cut.too_long = true;
      }
      CopyToField(slot, kStatusSlotSize, value);
    } else if (field == kAlarmBeepField) {
      CopyToField(cut.AlarmBeepText, value);
    }
    cut.fields = field;
    if (end >= reply.size()) {
      break;
    }
    start = end + 1;
    ++field;
  }
  // The condition codes end at their last ":"; whatever follows is no code.
  const std::string_view codes = FieldView(text.ConditionCodesText);
  const std::size_t colon = codes.rfind(':');
  if (colon != std::string_view::npos) {
    // The slot holds at most 20 characters, so colon + 1 is at most 20 and falls inside the
    // 21-byte slot. For example, "0:26:junk" becomes "0:26:".
    text.ConditionCodesText[colon + 1] = '\0';
  }
  return cut;
}

std::uint32_t StatusRegister(int n) {
  if (!IsBlockNumber(n)) {
    return 0;
  }
  std::string_view text = SkipBlanks(FieldView(StatusTexts(n).StatusRegisterText));
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  // Reads leading digits only and stops at the first other character, so "-64" and "abc" read 0.
  // Each step is capped at the uint32 maximum, so "99999999999" reads 4294967295 and value * 10
  // never overflows the 64-bit accumulator.
  for (const char c : text) {
    if (c < '0' || c > '9') {
      break;
    }
    value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'),
                                    std::numeric_limits<std::uint32_t>::max());
  }
  return static_cast<std::uint32_t>(value);
}

bool IsBusy(int n) {
  if (!IsBlockNumber(n) || Block(n).Present == 0) {
    return false;
  }
  const std::uint32_t bits = StatusRegister(n);
  // The test bits >= kBsrFault catches bit 128 and every bit above it, so "128" and "256" count as
  // busy without bit 64 or bit 16.
  return (bits & (kBsrActive | kBsrIncubating)) != 0 || bits >= kBsrFault;
}

bool IsIncubating(int n) {
  return IsBlockNumber(n) && Block(n).Present != 0 && (StatusRegister(n) & kBsrIncubating) != 0;
}

bool HasProbe(int n) {
  if (!IsBlockNumber(n)) {
    return false;
  }
  const std::optional<double> value = StatusSlotNumber(FieldView(StatusTexts(n).ProbeTempText));
  // Compared as float, so -10.0 sits exactly on the limit. A NaN reading compares false and counts
  // as no probe.
  return value.has_value() && static_cast<float>(*value) >= kProbePresentMin;
}

std::optional<double> StatusSlotNumber(std::string_view text) {
  text = SkipBlanks(text);
  // std::from_chars accepts no leading "+", so the sign is stripped here.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end == text.data()) {
    return std::nullopt;
  }
  return value;
}

void ClearAlerts(int n) {
  if (!IsBlockNumber(n)) {
    return;
  }
  BlockInfo& block = Block(n);
  std::fill(std::begin(block.AlertShown), std::end(block.AlertShown), std::uint8_t{0});
  block.Aborted = 0;
}

int CountPresentBlocks() {
  int count = 0;
  for (int n = 1; n <= kMaxBlocks; ++n) {
    // Entry 0 is never counted, because the loop starts at block 1.
    count += Block(n).Present != 0 ? 1 : 0;
  }
  return count;
}

int CountDirectBlocks() {
  int count = 0;
  for (int n = 1; n <= kMaxBlocks; ++n) {
    // A Position below kBlockB admits both kSingleBlock and kBlockA.
    count += (Block(n).Present != 0 && Block(n).Position < kBlockB) ? 1 : 0;
  }
  return count;
}

BlockState DisplayState(int n) {
  if (!IsBlockNumber(n) || Block(n).Present == 0) {
    return BlockState::kNotPresent;
  }
  const BlockInfo& block = Block(n);
  const std::uint32_t bits = StatusRegister(n);
  // Aborted outranks the register, even while bit 64 is set.
  if (block.Aborted != 0) {
    return BlockState::kAborted;
  }
  if ((bits & kBsrActive) != 0) {
    // Bit 2 counts only together with bit 64. With bit 64 clear, a register of 2 falls through to
    // EndState.
    return (bits & kBsrPaused) != 0 ? BlockState::kPaused : BlockState::kActive;
  }
  switch (block.EndState) {
    case kEndCompleted:
      return BlockState::kCompleted;
    case kEndCanceled:
      return BlockState::kCanceled;
    case kEndWithErrors:
      return BlockState::kCompletedWithErrors;
    default:
      // Paused or resumed by the user, with the block no longer active: the
      // run is over without a known ending.
      return BlockState::kInactive;
  }
}

const char* DisplayStateText(BlockState state) {
  switch (state) {
    case BlockState::kAborted:
      return "Aborted";
    case BlockState::kPaused:
      return "Paused";
    case BlockState::kActive:
      return "Active";
    case BlockState::kInactive:
      return "Inactive";
    case BlockState::kCompleted:
    // Both kinds of completion read the same here; the BlockState value itself tells them apart.
    case BlockState::kCompletedWithErrors:
      return "Completed";
    case BlockState::kCanceled:
      return "Canceled";
    case BlockState::kNotPresent:
      break;
  }
  // kNotPresent, and any value outside the listed enumerators, end here.
  return "";
}

BlockSelection& TheBlockSelection() {
  static BlockSelection selection;
  return selection;
}

DiagnosticTotals& TheDiagnosticTotals() {
  static DiagnosticTotals totals;
  return totals;
}

namespace {
// 0 means no number has been taken since start-up or the last reset.
std::uint8_t run_serial_number = 0;
}  // namespace

std::uint8_t TakeRunSerialNumber() {
  // Wraps 255 to 1, so a taken number is never 0.
  run_serial_number =
      run_serial_number == 255 ? 1 : static_cast<std::uint8_t>(run_serial_number + 1);
  return run_serial_number;
}

std::uint8_t RunSerialNumber() {
  return run_serial_number;
}

void ResetRunSerialNumber() {
  run_serial_number = 0;
}

}  // namespace calvex
