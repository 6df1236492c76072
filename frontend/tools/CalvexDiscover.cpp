// calvex-discover: runs calvex's start-up as far as engine discovery, with
// the same configuration file ("calvex.ini" in the current directory) and
// the same link, but without a screen, and prints the block table it
// found. Messages that calvex would show are printed to standard error.
//
//   calvex-discover [--exchanges]
//
// --exchanges also prints every selection, send and exchange of the
// discovery with its result, as it happens.
//
// Exit status: 0 when blocks were found, 1 when the start-up failed (the
// configuration file could not be read), 2 for a bad argument, 3 when no
// block answered.

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/app/Startup.h"
#include "frontend/link/Discovery.h"
#include "frontend/link/LinkServices.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"

namespace {

using calvex::Block;
using calvex::BlockInfo;

// Prints the messages shown since the last call.
void PrintMessages(const calvex::ScopedMessageCapture& capture, std::size_t& printed) {
  const std::vector<calvex::ShownMessage> messages = capture.Messages();
  for (; printed < messages.size(); ++printed) {
    std::fprintf(stderr, "calvex-discover: message: %s\n", messages[printed].text.c_str());
  }
}

// A text as it went over the link: line ends made visible.
std::string Visible(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

void PrintStep(const calvex::DiscoveryStep& step) {
  switch (step.kind) {
    case calvex::DiscoveryStep::kSelectUnit:
      std::printf("  select unit %d -> %d\n", step.number, step.result);
      break;
    case calvex::DiscoveryStep::kSelectBlock:
      std::printf("  select block %d -> %d\n", step.number, step.result);
      break;
    case calvex::DiscoveryStep::kSend:
      std::printf("  %d: send \"%s\" -> %d\n", step.number, Visible(step.text).c_str(),
                  step.result);
      break;
    case calvex::DiscoveryStep::kExchange:
      std::printf("  %d: \"%s\" -> %d \"%s\"\n", step.number, Visible(step.text).c_str(),
                  step.result, Visible(step.reply).c_str());
      break;
  }
  std::fflush(stdout);
}

const char* PositionName(int position) {
  switch (position) {
    case calvex::kBlockA:
      return "A";
    case calvex::kBlockB:
      return "B";
    default:
      return "single";
  }
}

void PrintBlockTable() {
  const calvex::DiscoveryState& state = calvex::TheDiscoveryState();
  std::printf("blocks found %d, engines %d, NoCycler %d, power failure %s, restart %s\n",
              state.BlocksFound, state.EnginesCounted, calvex::TheSettings().NoCycler,
              state.PowerFailure ? "yes" : "no", state.RestartAfterTimeout ? "yes" : "no");
  std::printf("%-5s %-7s %-4s %-8s %-7s %-4s %-11s %-5s %-3s %-6s %-7s %-6s %-4s %s\n", "block",
              "present", "unit", "position", "partner", "type", "label", "wells", "lid", "bonnet",
              "vessels", "volume", "min", "max");
  for (int n = 1; n <= calvex::kMaxBlocks; ++n) {
    const BlockInfo& info = Block(n);
    if (info.Present == 0) {
      std::printf("%-5d %s\n", n, "no");
      continue;
    }
    const std::string partner = info.Partner != 0 ? std::to_string(info.Partner) : "-";
    std::printf("%-5d %-7s %-4d %-8s %-7s %-4d %-11s %-5d %-3s %-6d 0x%02X    %-6d %-4d %d\n", n,
                "yes", info.Unit, PositionName(info.Position), partner.c_str(), info.AlphaId,
                std::string(calvex::FieldView(info.Label)).c_str(), info.WellCount,
                info.LidPresent != 0 ? "yes" : "no", info.BonnetType, info.VesselTypes,
                info.ReactionVolume, info.VolumeMin, info.VolumeMax);
    if (info.ProgramName[0] != '\0') {
      std::printf("      run in progress: program \"%s\", user \"%s\"\n",
                  std::string(calvex::FieldView(info.ProgramName)).c_str(),
                  std::string(calvex::FieldView(info.UserName)).c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool exchanges = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--exchanges") == 0) {
      exchanges = true;
    } else {
      std::fprintf(stderr, "usage: calvex-discover [--exchanges]\n");
      return 2;
    }
  }
  calvex::ScopedMessageCapture capture;
  std::size_t printed = 0;
  bool failed = false;
  calvex::PrepareStartUp(calvex::kShowHidden, failed);
  PrintMessages(capture, printed);
  if (failed) {
    return 1;
  }
  if (exchanges) {
    std::printf("exchanges:\n");
    calvex::TheLinkServices().ObserveDiscovery = PrintStep;
  }
  const int result = calvex::StartLinkAndDiscover();
  calvex::TheLinkServices().ObserveDiscovery = {};
  PrintMessages(capture, printed);
  if (exchanges) {
    std::printf("discovery result %d\n", result);
  }
  PrintBlockTable();
  std::fflush(stdout);
  calvex::ShutDown();
  PrintMessages(capture, printed);
  return calvex::TheDiscoveryState().BlocksFound > 0 ? 0 : 3;
}
