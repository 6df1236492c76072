/*
 * Keeps one shared snapshot of the instrument's present blocks for the web server's threads. The
 * thread that owns the block table calls TakeWebSnapshot, which reads each present block's label,
 * state, status line, program, temperatures and time left into a WebBlock. It stores them under a
 * mutex, raising the version only when something changed. Server threads copy the snapshot, or
 * wait on the condition variable for a version other than the one they saw. CloseWebSnapshots
 * releases every waiter empty-handed, OpenWebSnapshots re-arms waiting, and ResetWebSnapshots
 * returns to an empty version 0.
 */
#include "frontend/web/WebSnapshot.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

#include "frontend/state/BlockTable.h"
#include "frontend/status/MainStatusText.h"
#include "platform/clock/Clock.h"

namespace calvex::web {

namespace {

// The mutex guards both the snapshot and closed; changed is notified on a new version, on close
// and on reset.
struct Store {
  std::mutex mutex;
  std::condition_variable changed;
  WebSnapshot snapshot;
  bool closed = false;
};

Store& TheStore() {
  static Store store;
  return store;
}

// Strips blanks at both ends, then converts to UTF-8: "  Run 1 " gives "Run 1".
std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return Latin1ToUtf8(text);
}

std::string ColourText(platform::ui::Colour colour) {
  char text[8];
  // "#rrggbb" is 7 characters plus the NUL, so it fits 8. Red 255, green 128, blue 0 gives
  // "#ff8000".
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

// The sample field follows the main status window: the probe in probe
// mode, nothing in block mode or while incubating in calculated mode.
std::optional<double> SampleReading(int block) {
  const BlockInfo& info = Block(block);
  const StatusText& text = StatusTexts(block);
  if (info.ControlMode == kControlProbe) {
    return StatusSlotNumber(FieldView(text.ProbeTempText));
  }
  // An empty sample field gives no reading rather than a parsed number.
  if (SampleFieldText(block).empty()) {
    return std::nullopt;
  }
  return StatusSlotNumber(FieldView(text.SampleTempText));
}

WebBlock ReadWebBlock(int block) {
  const BlockInfo& info = Block(block);
  const StatusText& text = StatusTexts(block);
  WebBlock web;
  web.number = block;
  web.label = Trimmed(FieldView(info.Label));
  web.state = DisplayStateText(DisplayState(block));
  const StatusLine line = StatusLineOf(block);
  web.status = Trimmed(line.text);
  web.colour = ColourText(line.colour);
  web.program = Trimmed(ShownProgramName(block));
  web.user = Trimmed(FieldView(info.UserName));
  web.step = Trimmed(FieldView(text.StepText));
  web.step_number = Trimmed(FieldView(text.StepNumberText));
  web.cycle = Trimmed(CycleFieldText(block));
  web.block_temp = StatusSlotNumber(FieldView(text.BlockTempText));
  web.sample_temp = SampleReading(block);
  web.lid_temp = StatusSlotNumber(FieldView(text.LidTempText));
  web.time_left = Trimmed(RemainingText(block));
  web.busy = IsBusy(block);
  return web;
}

}  // namespace

// Bytes below 0x80 are copied as they are; each other byte becomes two bytes. For example, 0xE9
// becomes 0xC3 0xA9.
std::string Latin1ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

std::vector<WebBlock> ReadWebBlocks() {
  std::vector<WebBlock> blocks;
  // Absent blocks are skipped, so the vector can be shorter than kMaxBlocks and its numbers need
  // not run without gaps.
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0) {
      blocks.push_back(ReadWebBlock(block));
    }
  }
  return blocks;
}

void StoreWebBlocks(std::vector<WebBlock> blocks) {
  Store& store = TheStore();
  {
    const std::lock_guard lock(store.mutex);
    // The first store always raises the version, even for an empty list, so version 0 means
    // nothing has been stored yet. After that, identical blocks leave the version as it was (3
    // stays 3) and no waiter is woken.
    if (store.snapshot.version != 0 && store.snapshot.blocks == blocks) {
      return;
    }
    store.snapshot.blocks = std::move(blocks);
    ++store.snapshot.version;
  }
  store.changed.notify_all();
}

void TakeWebSnapshot() {
  // Read outside the lock: only this thread writes the table, and the
  // server threads wait for the lock no longer than a vector's move.
  StoreWebBlocks(ReadWebBlocks());
}

WebSnapshot CurrentWebSnapshot() {
  Store& store = TheStore();
  const std::lock_guard lock(store.mutex);
  return store.snapshot;
}

// The wait returns false when timeout_ms passes with the version still equal to seen. A timeout or
// a closed store gives nothing; otherwise a copy of the newer snapshot is returned.
std::optional<WebSnapshot> WaitForWebSnapshot(std::uint64_t seen, std::uint32_t timeout_ms) {
  Store& store = TheStore();
  std::unique_lock lock(store.mutex);
  const bool moved = platform::CurrentClock().WaitFor(lock, store.changed, timeout_ms, [&] {
    return store.closed || store.snapshot.version != seen;
  });
  if (!moved || store.closed) {
    return std::nullopt;
  }
  return store.snapshot;
}

void CloseWebSnapshots() {
  Store& store = TheStore();
  {
    const std::lock_guard lock(store.mutex);
    // Every waiter wakes and returns nothing until OpenWebSnapshots clears the flag.
    store.closed = true;
  }
  store.changed.notify_all();
}

void OpenWebSnapshots() {
  Store& store = TheStore();
  const std::lock_guard lock(store.mutex);
  // Leaves the snapshot and its version as they were.
  store.closed = false;
}

void ResetWebSnapshots() {
  Store& store = TheStore();
  {
    const std::lock_guard lock(store.mutex);
    // Back to version 0 with no blocks. Waiters that saw another version wake and get this empty
    // snapshot.
    store.snapshot = WebSnapshot{};
    store.closed = false;
  }
  store.changed.notify_all();
}

}  // namespace calvex::web
