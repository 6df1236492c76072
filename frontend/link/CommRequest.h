#pragma once
// The one request record of the link. A caller on the GUI thread fills it,
// sends the communications window an operation code with its address, and
// reads the results back once the window has marked it done. It lives in
// one zero-filled block allocated at start-up and freed at exit.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// Size of the block the record is allocated in.
inline constexpr std::size_t kCommRequestBlockSize = 4069;
// Command text: 2000 characters and the terminator; reply: 2001 and the
// terminator.
inline constexpr std::size_t kCommTextSize = 2001;
inline constexpr std::size_t kCommReplySize = 2002;

// A window handle kept as two 32-bit halves, so that the record has no
// padding before the texts and fits its block.
struct HandleField {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
};

struct CommRequest {
  std::int32_t Done;           // 0 while pending; the window sets 1 last
  std::int32_t Port;           // port or unit number 1 to 8: selects the device
  std::int32_t Length;         // in: maximum reply length; out: see the operation
  std::int32_t Count2;         // counter TOut 2 (counter operations); after a line
                               // read, 1 when a line feed ended the line
  std::int32_t Count3;         // counter TOut 3; after a reply read, the link-abort flag
  std::int32_t Count4;         // time-out total (counter operations)
  std::int32_t TextLength;     // length of Text
  std::int32_t Result;         // result code of the operation
  std::int32_t ReadTimeout;    // direct line reads: milliseconds
  std::int32_t Position;       // of the addressed block: 0 single, 1 A, 2 B
  std::int32_t Unit;           // the addressed block: selects the link counters
  std::int32_t Restarted;      // the direct link had to be restarted
  std::int32_t Probing;        // a probe is running: no link-abort flag
  HandleField NotifyWindow;    // the frame window; the link-abort flag needs it
  char Text[kCommTextSize];    // command text
  char Reply[kCommReplySize];  // reply text
};

static_assert(sizeof(CommRequest) <= kCommRequestBlockSize,
              "the request record must fit the block it is allocated in");
static_assert(alignof(CommRequest) <= alignof(std::max_align_t));

// Allocates the zero-filled block and makes it the process's record.
// Returns it, or nullptr when memory runs out (the caller reports that).
// A second call returns the record already allocated.
CommRequest* AllocateCommRequest();
// Frees the block; the process has no record afterwards.
void FreeCommRequest();
// The process's record, or nullptr before allocation and after freeing.
CommRequest* TheCommRequest();

// The done flag is written on the communications thread and read on the
// caller's; these make each access whole and ordered.
inline std::int32_t LoadDone(CommRequest& request) {
  return std::atomic_ref<std::int32_t>(request.Done).load(std::memory_order_acquire);
}
inline void StoreDone(CommRequest& request, std::int32_t done) {
  std::atomic_ref<std::int32_t>(request.Done).store(done, std::memory_order_release);
}

inline platform::ui::WindowHandle NotifyWindowOf(const CommRequest& request) {
  return platform::ui::WindowHandle{(static_cast<std::uint64_t>(request.NotifyWindow.high) << 32) |
                                    request.NotifyWindow.low};
}
inline void SetNotifyWindow(CommRequest& request, platform::ui::WindowHandle window) {
  request.NotifyWindow.low = static_cast<std::uint32_t>(window.value & 0xFFFFFFFFu);
  request.NotifyWindow.high = static_cast<std::uint32_t>(window.value >> 32);
}

// Copies text into the request's command text (cut to 2000 characters,
// always terminated) and sets TextLength.
void SetRequestText(CommRequest& request, std::string_view text);
// The reply as far as its terminator, never past its buffer.
std::string_view ReplyOf(const CommRequest& request);

}  // namespace calvex
