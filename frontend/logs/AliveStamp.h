#pragma once
// The alive time stamp "\TimDat.txt" in the data folder: the local time and
// date, written about once a minute while the program runs, so that after a
// power failure the front end can tell when it last lived. One 43-byte
// checked record:
//
//   0   1  check byte
//   1  21  time text " hh:mm:ss AM" (or PM), zero-filled
//  22  21  date text "Www Mmm dd yyyy", zero-filled
//
// The texts are those of the log lines' time stamp (TimeStamp.h), taken
// from the local time source.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

namespace calvex {

inline constexpr std::size_t kAliveStampSize = 43;
using AliveStampRecord = std::array<std::uint8_t, kAliveStampSize>;
inline constexpr std::size_t kAliveTimeAt = 1;
inline constexpr std::size_t kAliveDateAt = 22;
inline constexpr std::size_t kAliveTextSize = 21;

inline constexpr const char* kAliveStampName = "\\TimDat.txt";
// What a read of a short or damaged stamp gives.
inline constexpr const char* kNoTimeText = "No Time";
inline constexpr const char* kNoDateText = "No Date";

// " 01:05:09 PM" and "Sun Dec 06 2026" for a local time.
std::string AliveTimeText(const std::tm& local);
std::string AliveDateText(const std::tm& local);

// The sealed record of two texts, each cut to 20 characters.
AliveStampRecord EncodeAliveStamp(std::string_view time_text, std::string_view date_text);

// Reads a record of exactly kAliveStampSize bytes. False, leaving the texts
// as they were, when the size or the check byte is wrong or a text is not
// one this program writes: no terminator in its area, a character that is
// not printable, or anything but zeros after its terminator.
bool DecodeAliveStamp(std::span<const std::uint8_t> bytes, std::string& time_text,
                      std::string& date_text);

// The stamp's drive path in the data folder; "" for an empty folder.
std::string AliveStampPath(std::string_view data_folder);

// Writes the local time now. 0, or 9999 for an empty folder or a failed
// write.
int WriteAliveStamp(std::string_view data_folder);

// Reads the stamp. 0 with both texts; 9999 with "No Time" and "No Date"
// when the file is short, damaged or cannot be read; 9999 leaving the texts
// unchanged when there is no such file (or no folder).
int ReadAliveStamp(std::string_view data_folder, std::string& time_text, std::string& date_text);

// The same in the data folder chosen at start-up.
int WriteAliveStamp();
int ReadAliveStamp(std::string& time_text, std::string& date_text);

}  // namespace calvex
