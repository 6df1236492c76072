// Feeds arbitrary bytes to the status poll as the reply of a block, with the
// block's run state taken from the first byte. Whatever the engine sends,
// every status slot stays within its 20 characters, the run state stays one
// the rest of the program knows, alert flags stay flags and the poll lets go
// of the link. Replies the poll cannot use go to the debug file, which lies
// on a drive of the fuzzer's own.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/StatusPoll.h"
#include "fuzz/FuzzDrive.h"
#include "platform/clock/Clock.h"
#include "platform/clock/TestClock.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::string g_reply;

int FuzzedRead(std::string& reply, int max_length) {
  reply = g_reply.substr(0, static_cast<std::size_t>(max_length - 1));
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Cancel and restart wait on the clock: a test clock makes that instant.
  static platform::TestClock clock(platform::TestClock::Sleeps::kAutoAdvance, 100000);
  static platform::ScopedClock scoped_clock(clock);
  static calvex::ScopedMessageCapture capture;
  static const calvex::fuzzing::FuzzDrive drive("status");
  if (size == 0) {
    return 0;
  }
  const std::uint8_t state = data[0];
  g_reply.assign(reinterpret_cast<const char*>(data + 1), size - 1);

  calvex::ResetBlockTable();
  calvex::ResetPollState();
  calvex::ResetStatusPoll();
  calvex::SetStatusReader(FuzzedRead);
  calvex::BlockInfo& info = calvex::Block(1);
  info.Present = 1;
  info.Unit = 1;
  info.RunPhase = static_cast<std::uint8_t>(state % 3);
  info.RepliesSinceStart = static_cast<std::uint8_t>((state >> 2) % 6);
  info.IsIncubate = static_cast<std::uint8_t>((state >> 5) & 1);
  info.EndState = static_cast<std::uint8_t>((state >> 6) & 2);
  calvex::ClearAlerts(1);

  calvex::PollOneBlock(0);
  calvex::PollOneBlock(0);
  capture.Clear();

  const calvex::PollState& poll = calvex::ThePollState();
  Check(!poll.ReplyAwaited);
  Check(poll.LinkOwner == calvex::kLinkFree);
  Check(info.RunPhase <= calvex::kRunReported);
  Check(info.EndState <= calvex::kEndWithErrors);
  for (const std::uint8_t flag : info.AlertShown) {
    Check(flag <= 1);
  }
  const calvex::StatusText& text = calvex::StatusTexts(1);
  for (const calvex::StatusSlotField& slot : calvex::kStatusSlotFields) {
    Check(calvex::FieldView(text.*slot.slot).size() <= calvex::kStatusSlotChars);
  }
  return 0;
}
