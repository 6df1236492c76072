/*
 * Puts the process-wide state of the link floor back to its start-up values. It first resets the
 * state floor beneath it, then each part the link floor owns: ports, counters, abort flag,
 * discovery, addressed engine, services, command window, communications test and downloaded
 * programs.
 */
#include "frontend/link/LinkReset.h"

#include "frontend/link/CommandWindow.h"
#include "frontend/link/CommunicationsTest.h"
#include "frontend/link/DirectSerial.h"
#include "frontend/link/Discovery.h"
#include "frontend/link/LinkCounters.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/LinkServices.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/state/StateReset.h"

namespace calvex {

void ResetLinkFloor() {
  ResetStateFloor();
  ResetPortTable();
  ResetLinkCounters();
  SetLinkAbortFlag(0);
  ResetDiscoveryState();
  TheLinkAddress() = LinkAddress{};
  TheLinkServices() = LinkServices{};
  ResetCommandWindowRun();
  ResetCommunicationsTestRun();
  ForgetDownloadedPrograms();
}

}  // namespace calvex
