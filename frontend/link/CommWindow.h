#pragma once
// The communications window: a modal dialog on a thread of its own through
// which every exchange with the engines passes. Callers on the GUI thread
// send it an operation code with the address of the one CommRequest; it
// performs the operation on the device bound to the request's port and
// marks the request done.

#include <cstdint>

#include "CommLibrary/ExternalInterface/ExternalDeviceInterface.h"
#include "frontend/link/CommRequest.h"
#include "platform/ui/Types.h"

namespace calvex {

// Operation codes: the whole command parameter; the request's address is
// the other parameter (2006 takes 0, 1 or 2 there instead).
inline constexpr int kOpenLink = 2000;
inline constexpr int kCloseLink = 2001;
inline constexpr int kSendText = 2002;
inline constexpr int kReadReply = 2003;
inline constexpr int kFlushInput = 2004;
inline constexpr int kReadLine = 2005;
inline constexpr int kPlaceWindow = 2006;
inline constexpr int kCloseWindow = 2007;
inline constexpr int kGetCounters = 2008;
inline constexpr int kSetCounters = 2009;
// Writes the request's text as it stands to the direct port (opening it),
// without dropping the input that waits there: the remote host's replies.
inline constexpr int kWriteLine = 2010;
// Arguments of kPlaceWindow.
inline constexpr std::int64_t kPlaceBottom = 0;
inline constexpr std::int64_t kPlaceTop = 1;
inline constexpr std::int64_t kPlaceShowButtons = 2;

inline constexpr const char* kCommWindowCaption = "Communications Initializaton";
// The devices' message format: lines ended by "\r\n", at most 256 bytes.
inline constexpr std::uint32_t kCommMessageMaximum = 256;
// How long a reply read waits in the window.
inline constexpr float kSerialReplyWait_s = 0.5F;
inline constexpr float kUsbReplyWait_s = 1.0F;
// A reply later than its read may still come this long after the read gave
// up; the next exchange on that device waits for it and drops it. It stays
// well inside the caller's wait for a send (2000 ms).
inline constexpr std::uint64_t kLateReplyWindowMs = 1500;
// How long the starting thread waits for the window to appear.
inline constexpr std::uint32_t kCommStartWaitMs = 1000;

// The dialog procedure of "OPEN_COMM".
bool CommWindow(const platform::ui::Message& message);
// The body of the communications thread: runs the dialog until it ends,
// then closes every device and direct port still open.
void CommThread();

// Starts the communications thread, waits (at most 1000 ms of the clock)
// for its window, finds it by its caption and, on a desktop PC, centres it
// on the screen. Returns the window, which every request goes to from now
// on, or an empty handle when it was not found. Calling it again while the
// thread runs returns the window it has.
platform::ui::WindowHandle StartCommThread();
// Tells the window to close (command 2) and waits for the thread to end.
void EndCommThread();
// The window requests go to (empty before the start and after the end).
platform::ui::WindowHandle CommWindowHandle();

// Sends an operation code with the request to the window and waits up to
// wait_ms of the clock for it to be done. Returns whether it was done.
// A request whose caller stopped waiting is not carried out afterwards,
// nor are its results written into the record, so a late answer can never
// land in the next request.
bool SendCommRequest(int code, CommRequest& request, std::uint32_t wait_ms);

// The device bound to a port or unit number (1 to 8), or none; for the
// diagnostics and the tests.
ExtDevHandle CommDeviceOf(int port);

}  // namespace calvex
