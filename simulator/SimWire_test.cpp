/*
 * Tests the wire's timing: arrival times for one or several bursts at different bauds (baud 0
 * included), taking only the bytes that have arrived, and freeing the wire at once with Clear.
 */
#include "simulator/SimWire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// When each byte put on the wire arrives, taken one at a time.
std::vector<std::uint64_t> Arrivals(SimWire& wire) {
  std::vector<std::uint64_t> times;
  char byte = 0;
  std::uint64_t at_us = 0;
  // kNeverUs - 1 as the current time counts every queued byte as arrived.
  while (wire.TakeByte(SimWire::kNeverUs - 1, &byte, &at_us)) {
    times.push_back(at_us);
  }
  return times;
}

TEST(SimWireTest, BytesArriveTenBitTimesApartAfterTheWireIsFree) {
  struct Burst {
    const char* bytes;
    std::uint64_t ready_us;
  };
  struct Case {
    const char* name;
    unsigned baud;
    std::vector<Burst> bursts;
    std::vector<std::uint64_t> arrivals_us;
  };
  // In the second case "c" starts when "b" arrives at 2083 and arrives at 2083 + 1041 = 3124. At
  // 1200 baud a byte takes 10000000 / 1200 = 8333 us.
  const Case cases[] = {
      // 1041.67 us a byte, rounded down from the start of the burst, so
      // the error does not add up.
      {"one burst at 9600", 9600, {{"abc", 100}}, {1141, 2183, 3225}},
      {"a second burst waits for the first", 9600, {{"ab", 0}, {"c", 0}}, {1041, 2083, 3124}},
      {"a late burst starts when it is ready", 9600, {{"a", 0}, {"b", 5000}}, {1041, 6041}},
      {"1200 baud", 1200, {{"xy", 0}}, {8333, 16666}},
      {"baud 0 takes no time", 0, {{"ab", 700}, {"c", 0}}, {700, 700, 700}},
      {"baud 0 keeps a later burst behind an earlier one", 0, {{"a", 900}, {"b", 10}}, {900, 900}},
  };
  for (const Case& c : cases) {
    SimWire wire(c.baud);
    for (const Burst& burst : c.bursts) {
      wire.Put(burst.bytes, burst.ready_us);
    }
    EXPECT_EQ(wire.NextArrivalUs(), c.arrivals_us.front()) << c.name;
    EXPECT_EQ(Arrivals(wire), c.arrivals_us) << c.name;
    EXPECT_TRUE(wire.Empty()) << c.name;
  }
}

TEST(SimWireTest, TakesOnlyWhatHasArrivedInOrder) {
  SimWire wire(9600);
  // Byte 0 arrives at 17708 + 1041 = 18749, so nothing has arrived by 18748. By 19791 (17708 +
  // 2083) the first two bytes have.
  wire.Put("503\r\n", 17708);
  EXPECT_EQ(wire.TakeArrived(18748), "");
  EXPECT_EQ(wire.TakeArrived(19791), "50");
  EXPECT_EQ(wire.NextArrivalUs(), 20833u);
  // "x" starts when the answer's last byte arrives, at 17708 + 5208 = 22916, so it arrives at
  // 22916 + 1041 = 23957.
  wire.Put("x", 0);  // behind the rest of the answer
  EXPECT_EQ(wire.TakeArrived(23957), "3\r\nx");
  EXPECT_EQ(wire.NextArrivalUs(), SimWire::kNeverUs);
}

TEST(SimWireTest, ClearFreesTheWireAtOnce) {
  SimWire wire(9600);
  wire.Put(std::string(150, 's'), 0);
  wire.Clear();
  EXPECT_TRUE(wire.Empty());
  wire.Put("a", 2000);
  // The cleared 150 bytes no longer hold up the wire: 2000 + 1041 = 3041.
  EXPECT_EQ(wire.NextArrivalUs(), 3041u);
}

}  // namespace
