#pragma once
// The failure accounting of counted reads as the program does it (the rules
// are under AccountCountedRead in LinkRequests.h): the default entry for
// AccountCountedRead in the link's request table. It works on the block
// table and the poll state rather than the communications window, so it
// lives apart from the other request functions.

namespace calvex {

int RealAccountCountedRead(int read_result);

}  // namespace calvex
