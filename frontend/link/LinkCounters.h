#pragma once
// The link counters the communications window keeps: ten per unit and a
// few totals. They are written on the communications thread; callers on
// the GUI thread fetch and set them through the counter requests.

#include <array>
#include <cstdint>

namespace calvex {

struct LinkCounters {
  std::int32_t RepeatNumber = 0;  // "Repeat #"
  std::int32_t TOut1 = 0;         // direct reads that failed
  std::int32_t TOut2 = 0;         // direct replies too long
  std::int32_t TOut3 = 0;         // direct reads without an end of line in time
  std::int32_t StatusErrors = 0;  // "Stat Err"
  std::int32_t Spare1 = 0;        // only ever cleared
  std::int32_t Spare2 = 0;
  std::int32_t Spare3 = 0;
  std::int32_t Aborts = 0;
  std::int32_t InUse = 0;  // 1 once a command was written to the unit
};

struct LinkCounterTotals {
  std::int32_t TimeoutTotal = 0;
  std::int32_t AbortTotal = 0;
  std::int32_t ConsecutiveErrors = 0;  // direct reads in a row that failed
  std::int32_t LastResult = 0;         // of the last direct read
};

// Counters of unit 1 to 8; any other unit gives a spare record that is
// cleared at every such call, so a bad unit number changes nothing.
LinkCounters& CountersOfUnit(int unit);
LinkCounterTotals& TheLinkCounterTotals();
// Clears the counters of units 1 to 8, the time-out total and the abort
// total ("Reset Counters").
void ResetLinkCounters();

}  // namespace calvex
