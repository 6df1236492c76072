#include "frontend/logs/TimeStamp.h"

#include <cstdio>

namespace calvex {

namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r writes into the local struct rather than a shared static result.
  localtime_r(&now, &local);
  return local;
}

LocalTimeSource g_source = nullptr;

template <std::size_t N>
const char* NameOf(const char* const (&names)[N], int index) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? names[index] : "???";
}

// A value held to two digits (or four for the year) so that the text keeps
// its width whatever the fields hold.
int Clamp(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

}  // namespace

std::string TimeStampText(const std::tm& local) {
  // Brings any hour into 0 to 23, negatives too: -1 gives 23, 25 gives 1.
  int hour = ((local.tm_hour % 24) + 24) % 24;
  const char* half = hour < 12 ? "AM" : "PM";
  // Hour 0 becomes 12 AM and 12 stays 12 PM; 13 becomes 1 PM.
  hour %= 12;
  if (hour == 0) {
    hour = 12;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%s %s %02d %04d  %02d:%02d:%02d %s",
                NameOf(kDays, local.tm_wday), NameOf(kMonths, local.tm_mon),
                Clamp(local.tm_mday, 0, 99), Clamp(local.tm_year + 1900, 0, 9999), hour,
                Clamp(local.tm_min, 0, 99), Clamp(local.tm_sec, 0, 99), half);
  return text;
}

std::string TimeStampNow() {
  return TimeStampText(LocalTimeNow());
}

void SetLocalTimeSource(LocalTimeSource source) {
  g_source = source;
}

std::tm LocalTimeNow() {
  return g_source != nullptr ? g_source() : SystemLocalTime();
}

}  // namespace calvex
