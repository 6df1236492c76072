/*
 * Turns the local time into the time and date texts of the log lines' stamp, packs them into a
 * sealed 43-byte record, and stores or loads that record as a checked file in the data folder. A
 * write builds the path, splits one reading of the clock into the two texts, encodes and seals
 * them, and hands the record to WriteCheckedRecord. A read runs the same path back through
 * ReadCheckedRecord and DecodeAliveStamp. DecodeAliveStamp turns down a record whose check or text
 * areas differ from what EncodeAliveStamp makes. The overloads without a folder use DataFolder().
 */
#include "frontend/logs/AliveStamp.h"

#include "frontend/state/CheckedRecord.h"
#include "frontend/logs/TimeStamp.h"
#include "frontend/shell/Folders.h"

namespace calvex {

namespace {

// The log lines' stamp is the date, two blanks and the time.
constexpr std::string_view kStampGap = "  ";

// A text area as this program writes it: printable characters, a
// terminator, zeros to the end.
bool SoundText(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // Callers pass kAliveTimeAt or kAliveDateAt, so the area is bytes 1 to 21 or 22 to 42;
  // DecodeAliveStamp checks the size first, which keeps this subspan inside the record.
  const std::span<const std::uint8_t> area = bytes.subspan(offset, kAliveTextSize);
  std::size_t length = 0;
  while (length < area.size() && area[length] != 0) {
    if (area[length] < 0x20 || area[length] > 0x7E) {
      return false;
    }
    ++length;
  }
  // All 21 bytes non-zero means no terminator, so a sound text holds at most 20 characters.
  if (length == area.size()) {
    return false;
  }
  // Past the terminator only zeros are allowed, as the zero-initialised record leaves them.
  for (std::size_t i = length; i < area.size(); ++i) {
    if (area[i] != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string AliveTimeText(const std::tm& local) {
  const std::string stamp = TimeStampText(local);
  // For a stamp "Sun Dec 06 2026  01:05:09 PM" the gap is at 15 and substr(16) gives " 01:05:09
  // PM"; a stamp without the gap gives an empty time.
  const std::size_t gap = stamp.find(kStampGap);
  // The time keeps one of the two blanks in front of it.
  return gap == std::string::npos ? std::string{} : stamp.substr(gap + 1);
}

std::string AliveDateText(const std::tm& local) {
  const std::string stamp = TimeStampText(local);
  // Without the gap, find gives npos and the whole stamp becomes the date.
  return stamp.substr(0, stamp.find(kStampGap));
}

AliveStampRecord EncodeAliveStamp(std::string_view time_text, std::string_view date_text) {
  // Starts all zero so each area is zero-filled past its text and the terminator is there.
  AliveStampRecord record{};
  PutText(record, kAliveTimeAt, kAliveTextSize, time_text);
  PutText(record, kAliveDateAt, kAliveTextSize, date_text);
  // Sealed last, after both texts are in, so the check byte covers them.
  SealRecord(record);
  return record;
}

bool DecodeAliveStamp(std::span<const std::uint8_t> bytes, std::string& time_text,
                      std::string& date_text) {
  // The size test comes first so that SoundText's subspans cannot run past a short buffer.
  if (bytes.size() != kAliveStampSize || !VerifyRecord(bytes) || !SoundText(bytes, kAliveTimeAt) ||
      !SoundText(bytes, kAliveDateAt)) {
    return false;
  }
  time_text.assign(GetText(bytes, kAliveTimeAt, kAliveTextSize));
  date_text.assign(GetText(bytes, kAliveDateAt, kAliveTextSize));
  return true;
}

std::string AliveStampPath(std::string_view data_folder) {
  // Trailing separators go because kAliveStampName starts with one: "C:\DATFILES\" becomes
  // "C:\DATFILES" plus "\TimDat.txt". A folder made only of separators ends empty and gives "".
  while (!data_folder.empty() && (data_folder.back() == '\\' || data_folder.back() == '/')) {
    data_folder.remove_suffix(1);
  }
  if (data_folder.empty()) {
    return {};
  }
  return std::string(data_folder) + kAliveStampName;
}

int WriteAliveStamp(std::string_view data_folder) {
  const std::string path = AliveStampPath(data_folder);
  if (path.empty()) {
    return kRecordFailed;
  }
  const std::tm now = LocalTimeNow();
  // One reading of the clock, so the time and the date come from the same moment.
  AliveStampRecord record = EncodeAliveStamp(AliveTimeText(now), AliveDateText(now));
  return WriteCheckedRecord(path, record);
}

int ReadAliveStamp(std::string_view data_folder, std::string& time_text, std::string& date_text) {
  const std::string path = AliveStampPath(data_folder);
  if (path.empty()) {
    return kRecordFailed;
  }
  AliveStampRecord record{};
  bool missing = false;
  const int read = ReadCheckedRecord(path, record, &missing);
  // A missing file fails with the texts left as the caller had them.
  if (read != kRecordOk && missing) {
    return kRecordFailed;
  }
  // Any other failed read or unsound record overwrites both texts with the "No" texts.
  if (read != kRecordOk || !DecodeAliveStamp(record, time_text, date_text)) {
    time_text = kNoTimeText;
    date_text = kNoDateText;
    return kRecordFailed;
  }
  return kRecordOk;
}

int WriteAliveStamp() {
  return WriteAliveStamp(DataFolder());
}

int ReadAliveStamp(std::string& time_text, std::string& date_text) {
  return ReadAliveStamp(DataFolder(), time_text, date_text);
}

}  // namespace calvex
