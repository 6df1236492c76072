#pragma once
// The time stamp of the log lines: the local date as "Www Mmm dd yyyy", two
// blanks, and the local time on a 12-hour clock as "hh:mm:ss AM" or "PM"
// ("Sun Dec 06 2026  01:05:09 PM"). Midnight is 12 AM, noon 12 PM.
//
// Local time comes from a source that tests replace, so that no test
// depends on the real date.

#include <ctime>
#include <string>

namespace calvex {

// The text of a broken-down local time. Fields out of their ranges are
// brought into them (a weekday of 9 reads as "???", an hour of 25 as 1 AM)
// so that the text always has its shape.
std::string TimeStampText(const std::tm& local);

// The stamp of now, from the local time source.
std::string TimeStampNow();

// Gives the local time now; the default reads the system clock.
using LocalTimeSource = std::tm (*)();
void SetLocalTimeSource(LocalTimeSource source);  // null: the default again
std::tm LocalTimeNow();

}  // namespace calvex
