#include "frontend/link/BlockSelection.h"

#include "frontend/link/LinkRequests.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "platform/clock/Clock.h"

namespace calvex {

namespace {

void Pause() {
  platform::CurrentClock().SleepMs(kSelectionPauseMs);
}

bool IsUsbLink() {
  return TheSettings().CommDevice == 1;
}

LineFeed DesktopLineFeed() {
  return TheSettings().UsingDeskTopPC != 0 ? LineFeed::kAppend : LineFeed::kOmit;
}

// Whether a block selection also sends the block text; without it a
// two-block engine keeps its block choice.
enum class BlockText : std::uint8_t { kLeave, kSend };

// Sends the unit text and pauses. The engine the line addressed before is
// no longer the one listening, so the addressed block is forgotten until a
// block selection names one again.
int SendUnitText(int unit, LineFeed line_feed) {
  LinkAddress& address = TheLinkAddress();
  address.port = unit;
  address.addressed_block = 0;
  address.position = 0;
  const int result = SendText(UnitSelectionText(unit, line_feed));
  Pause();
  return result;
}

void SendBlockText(int position) {
  if (position == 1 || position == 2) {
    SendText(BlockSelectionText(position));
    Pause();
  }
}

// The common part of the block selections.
int SelectBlockOfEngine(int block, BlockText block_text) {
  if (TheSettings().UseSetUnit == 0) {
    return 0;
  }
  if (!IsBlockNumber(block)) {
    return kBlockNumberTooHigh;
  }
  const BlockInfo& info = Block(block);
  LinkAddress& address = TheLinkAddress();
  address.port = info.Unit;
  if (IsUsbLink()) {
    address.addressed_block = block;
    address.position = info.Position;
    if (block_text == BlockText::kSend) {
      SendBlockText(info.Position);
    }
    return 0;
  }
  if (address.addressed_block == block) {
    return 0;
  }
  const int result = SendUnitText(info.Unit, DesktopLineFeed());
  address.position = info.Position;
  // A failed unit send leaves no block addressed, so that the next
  // selection tries again. Without its block text a two-block engine keeps
  // whichever block it had: only a single block counts as addressed then.
  if (result == 0 && (block_text == BlockText::kSend || info.Position == 0)) {
    address.addressed_block = block;
  }
  if (block_text == BlockText::kSend) {
    SendBlockText(info.Position);
  }
  return result;
}

int SelectUnitByNumber(int unit, LineFeed line_feed) {
  if (unit < 1 || unit > kMaxBlocks) {
    return kBlockNumberTooHigh;
  }
  return SendUnitText(unit, line_feed);
}

}  // namespace

std::string UnitSelectionText(int unit, LineFeed line_feed) {
  std::string text = "UNIT" + std::to_string(unit) + "\r";
  if (line_feed == LineFeed::kAppend) {
    text += "\n";
  }
  return text;
}

std::string BlockSelectionText(int position) {
  if (position == 1) {
    return "BLOCK A\n";
  }
  if (position >= 2) {
    return "BLOCK B\n";
  }
  return "";
}

int SelectBlock(int block) {
  return SelectBlockOfEngine(block, BlockText::kSend);
}

int SelectBlockUnit(int block) {
  return SelectBlockOfEngine(block, BlockText::kLeave);
}

int SelectUnit(int unit) {
  return SelectUnitByNumber(unit, LineFeed::kOmit);
}

int SelectUnitForRestart(int unit) {
  return SelectUnitByNumber(unit, DesktopLineFeed());
}

}  // namespace calvex
