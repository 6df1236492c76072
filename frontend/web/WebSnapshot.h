#pragma once
// The web view's copy of the block table. The table belongs to the GUI
// thread; the poll copies what the web view shows into this store after
// each of its ticks (TakeWebSnapshot, through PollServices), and the
// server's threads read only the copy, under the store's own mutex, so a
// web request never waits on the link or on the GUI thread, and the GUI
// thread waits on nothing but that short copy.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace calvex::web {

// What the dashboard shows of one present block; texts are UTF-8.
struct WebBlock {
  int number = 0;
  std::string label;
  std::string state;        // "Active", "Paused", "Completed", ...
  std::string status;       // the main status window's status line
  std::string colour;       // that line's colour, "#rrggbb"
  std::string program;      // the program's name without its extension
  std::string user;
  std::string step;         // the engine's step text
  std::string step_number;
  std::string cycle;        // "3 of 30", or the cycle alone
  std::optional<double> block_temp;   // degrees Celsius as the engine reports them
  std::optional<double> sample_temp;  // the sample or probe reading the mode shows
  std::optional<double> lid_temp;
  std::string time_left;    // "00:12:34", " Forever" or "00:00:00"
  bool busy = false;
  friend bool operator==(const WebBlock&, const WebBlock&) = default;
};

struct WebSnapshot {
  // Counts the changes since start-up: 0 before the first copy.
  std::uint64_t version = 0;
  std::vector<WebBlock> blocks;
};

// The present blocks as the block table and status texts hold them now.
// GUI thread only.
std::vector<WebBlock> ReadWebBlocks();

// Copies the table into the store (GUI thread, after a poll tick); the
// version moves, and waiting streams wake, only when something changed.
void TakeWebSnapshot();

// Puts blocks into the store as TakeWebSnapshot does (tests, and the
// snapshot taken before the server starts).
void StoreWebBlocks(std::vector<WebBlock> blocks);

// The store's current copy.
WebSnapshot CurrentWebSnapshot();

// Waits, on the process clock, up to timeout_ms for a version other than
// seen, and returns the copy then; nothing when the time ran out or the
// store was closed. Server threads only.
std::optional<WebSnapshot> WaitForWebSnapshot(std::uint64_t seen, std::uint32_t timeout_ms);

// Wakes every waiter for good (the server is stopping) or opens the store
// again (the server starts).
void CloseWebSnapshots();
void OpenWebSnapshots();

// Empties the store: version 0, no blocks, open.
void ResetWebSnapshots();

// The text of a status slot or a field as UTF-8: the screens' texts are
// Latin-1 bytes (the degree sign among them).
std::string Latin1ToUtf8(std::string_view text);

}  // namespace calvex::web
