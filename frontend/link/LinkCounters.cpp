/*
 * Keeps the counters in file-scope storage: slot 0 of the nine-entry array is never handed out,
 * and ResetLinkCounters leaves ConsecutiveErrors and LastResult as they are.
 */
#include "frontend/link/LinkCounters.h"

namespace calvex {

namespace {
std::array<LinkCounters, 9> g_counters;
LinkCounters g_spare;
LinkCounterTotals g_totals;
}  // namespace

LinkCounters& CountersOfUnit(int unit) {
  if (unit >= 1 && unit <= 8) {
    return g_counters[static_cast<std::size_t>(unit)];
  }
  g_spare = LinkCounters{};
  return g_spare;
}

LinkCounterTotals& TheLinkCounterTotals() {
  return g_totals;
}

void ResetLinkCounters() {
  g_counters.fill(LinkCounters{});
  g_totals.TimeoutTotal = 0;
  g_totals.AbortTotal = 0;
}

}  // namespace calvex
