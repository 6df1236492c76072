#include "frontend/link/CommWindow.h"

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "CommLibrary/ExternalInterface/ExternalDevice.h"
#include "frontend/link/DirectSerial.h"
#include "frontend/link/LinkCounters.h"
#include "frontend/link/PortOpenFailure.h"
#include "frontend/link/RepeatCounts.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/clock/Clock.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

constexpr const char* kLogoName = "ZOZeroZez";

// The thread and its window.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable changed;
  std::thread thread;
  bool running = false;
  ui::WindowHandle dialog;  // set by the dialog itself once it exists
  ui::WindowHandle window;  // the window found by its caption: requests go here
};
ThreadState& TheThread() {
  static ThreadState state;
  return state;
}

// Which request message a caller still waits for, so that the window
// leaves alone the messages of callers that gave up.
struct Tracking {
  std::mutex mutex;
  bool waiting = false;
  int code = 0;
  bool taken = false;        // the window has begun the request waited for
  std::uint64_t serial = 0;  // counts the requests sent
  int abandoned = 0;         // messages given up before the window came to them
};
Tracking& TheTracking() {
  static Tracking tracking;
  return tracking;
}

// Devices by port or unit number (communications thread only). On a
// shared line several numbers hold the one device of the owner.
std::array<ExtDevHandle, 9> g_devices{};
int g_shared_owner = 0;

bool IsPort(int port) {
  return port >= 1 && port <= 8;
}

// A read that gave up leaves its reply on the way. Until the late-reply
// window after the read has passed, the device owes that reply, and the next
// exchange on the device first waits for it and drops it (communications
// thread only).
struct OwedReply {
  ExtDevHandle device = nullptr;
  std::uint64_t until_ms = 0;
};
std::array<OwedReply, 9> g_owed{};

OwedReply* OwedReplyOf(ExtDevHandle device) {
  for (OwedReply& owed : g_owed) {
    if (owed.device == device) {
      return &owed;
    }
  }
  return nullptr;
}

void ForgetOwedReply(ExtDevHandle device) {
  if (OwedReply* owed = OwedReplyOf(device)) {
    *owed = OwedReply{};
  }
}

void NoteOwedReply(ExtDevHandle device) {
  OwedReply* owed = OwedReplyOf(device);
  if (owed == nullptr) {
    owed = OwedReplyOf(nullptr);
  }
  if (owed != nullptr) {
    owed->device = device;
    owed->until_ms = platform::CurrentClock().NowMs() + kLateReplyWindowMs;
  }
}

// Nothing received before an exchange belongs to it: a reply owed by an
// earlier read that gave up is waited for (within its window) and dropped,
// and whatever else waits, whole or half arrived, is dropped with it. So a
// late reply can never be taken for the answer to the next command, whichever
// engine that command goes to.
void SettleBeforeExchange(ExtDevHandle device) {
  if (device == nullptr) {
    return;
  }
  if (OwedReply* owed = OwedReplyOf(device)) {
    const std::uint64_t now = platform::CurrentClock().NowMs();
    // A wait of 1 ms or less would be a wait without limit.
    if (owed->until_ms > now + 1) {
      std::uint8_t late[kCommReplySize];
      const float wait_s = static_cast<float>(owed->until_ms - now) / 1000.0F;
      ExtDevReceive(device, late, sizeof late, 1, wait_s);
    }
    *owed = OwedReply{};
  }
  ExtDevDiscardInput(device);
}

ExtDevHandle OpenDevice(std::uint32_t type, const void* address) {
  static const std::uint8_t kDelimiter[2] = {'\r', '\n'};
  DeviceConfig config;
  config.device_type = type;
  config.custom_format = 1;
  config.delimiter = kDelimiter;
  config.delimiter_length = 2;
  config.maximum_length = kCommMessageMaximum;
  config.address = address;
  config.use_settings = 0;
  return ExtDevOpen(&config);
}

// The address of a COM port, 1 to 4.
const char* ComName(int port) {
  static const char* const kNames[] = {"COM1:", "COM2:", "COM3:", "COM4:"};
  return kNames[port - 1];
}

// A serial device whose port did not open is dropped at once, its reason
// kept for the GUI thread: otherwise every exchange on it would wait out
// its reply time-out on a line that is not there.
ExtDevHandle OpenSerialDevice(int port, const char* port_name) {
  const ExtDevHandle device = OpenDevice(DeviceConfig::kSerial9600, port_name);
  if (device != nullptr && device->MediumOpenError().Code() != 0) {
    RecordPortOpenFailure(port, DescribePortOpenFailure(port_name, device->MediumOpenError()));
    ExtDevClose(device);
    return nullptr;
  }
  return device;
}

void OpenLink(CommRequest& request) {
  const Settings& settings = TheSettings();
  const int port = request.Port;
  ClearPortOpenFailure(port);
  if (IsPort(port)) {
    const auto index = static_cast<std::size_t>(port);
    if (settings.CommDevice == 1) {
      if (g_devices[index] == nullptr) {
        const std::uint32_t device_index = static_cast<std::uint32_t>(port - 1);
        g_devices[index] = OpenDevice(DeviceConfig::kUsb, &device_index);
      }
    } else if (settings.MultiplePorts != 0) {
      const bool own_port = port <= 4 && (settings.MultiplePorts & (1 << (port - 1))) != 0;
      if (own_port && g_devices[index] == nullptr) {
        g_devices[index] = OpenSerialDevice(port, ComName(port));
      }
    } else if (g_devices[index] == nullptr) {
      if (g_shared_owner != 0 && g_devices[static_cast<std::size_t>(g_shared_owner)] != nullptr) {
        g_devices[index] = g_devices[static_cast<std::size_t>(g_shared_owner)];
      } else {
        g_devices[index] = OpenSerialDevice(port, ComName(HostComPort(settings)));
        if (g_devices[index] != nullptr) {
          g_shared_owner = port;
        }
      }
    }
  }
  request.Result = IsPort(port) && g_devices[static_cast<std::size_t>(port)] != nullptr ? 0 : 10;
  request.Length = IsPort(port) ? PortTable()[static_cast<std::size_t>(port)].load() : -1;
}

// Empties one number. The device itself goes only with the last number
// that holds it: the other numbers of a shared line keep using it.
void CloseLink(CommRequest& request) {
  const int port = request.Port;
  if (IsPort(port) && g_devices[static_cast<std::size_t>(port)] != nullptr) {
    const ExtDevHandle device = g_devices[static_cast<std::size_t>(port)];
    g_devices[static_cast<std::size_t>(port)] = nullptr;
    int holder = 0;
    for (int other = 1; other <= 8 && holder == 0; ++other) {
      if (g_devices[static_cast<std::size_t>(other)] == device) {
        holder = other;
      }
    }
    if (g_shared_owner == port) {
      g_shared_owner = holder;
    }
    if (holder == 0) {
      ForgetOwedReply(device);
      ExtDevClose(device);
    }
  }
  request.Result = 0;
}

void CloseAllDevices() {
  for (int port = 1; port <= 8; ++port) {
    CommRequest request{};
    request.Port = port;
    CloseLink(request);
  }
  g_shared_owner = 0;
}

void SendText(CommRequest& request) {
  CountersOfUnit(request.Unit).InUse = 1;
  // The device's message format ends the line itself.
  char text[kCommTextSize];
  std::size_t length = 0;
  const std::size_t given = strnlen(request.Text, kCommTextSize - 1);
  for (std::size_t i = 0; i < given; ++i) {
    if (request.Text[i] != '\n') {
      text[length++] = request.Text[i];
    }
  }
  const ExtDevHandle device =
      IsPort(request.Port) ? g_devices[static_cast<std::size_t>(request.Port)] : nullptr;
  SettleBeforeExchange(device);
  const std::uint32_t sent = ExtDevSend(device, reinterpret_cast<const std::uint8_t*>(text),
                                        static_cast<std::uint16_t>(length), 1);
  request.Result = sent == 1 ? 0 : -4;
}

// True when the window should end after this read.
bool ReadReply(CommRequest& request) {
  const ExtDevHandle device =
      IsPort(request.Port) ? g_devices[static_cast<std::size_t>(request.Port)] : nullptr;
  const float wait = TheSettings().CommDevice == 1 ? kUsbReplyWait_s : kSerialReplyWait_s;
  char message[kCommReplySize];
  const std::uint32_t got =
      ExtDevReceive(device, reinterpret_cast<std::uint8_t*>(message), kCommReplySize - 1, 1, wait);
  request.Reply[0] = '\0';
  if (got == 0) {
    request.Result = -1;
    if (device != nullptr) {
      NoteOwedReply(device);
    }
  } else if (static_cast<std::int64_t>(got) >= request.Length) {
    request.Result = -5;
  } else {
    std::memcpy(request.Reply, message, got);
    request.Reply[got] = '\0';
    request.Result = 0;
  }
  request.Count3 = LinkAbortFlag();
  return request.Count3 != 0;
}

void FlushInput(CommRequest& request) {
  request.Result = DirectOpen(request.Port) == 0 ? DirectFlush(request.Port) : 10;
}

void ReadLine(CommRequest& request) {
  if (DirectOpen(request.Port) != 0) {
    request.Reply[0] = '\0';
    request.Result = 10;
    return;
  }
  int semicolons = 0;
  bool ended = false;
  request.Result = DirectReadLine(request.Port, request.Length, request.Reply, kCommReplySize,
                                  semicolons, &ended);
  request.Length = semicolons;
  request.Count2 = ended ? 1 : 0;
  // A line that fails to read has usually been hung up (a host that went,
  // a pseudo-terminal whose far end closed): the next read opens the port
  // again by its name and finds whatever is there now.
  if (request.Result == -1) {
    DirectClose(request.Port);
  }
}

void WriteLine(CommRequest& request) {
  if (DirectOpen(request.Port) != 0) {
    request.Result = 10;
    return;
  }
  request.Result = DirectWriteWhole(
      request.Port, std::string_view(request.Text, strnlen(request.Text, kCommTextSize - 1)));
  if (request.Result != 0) {
    DirectClose(request.Port);
  }
}

void GetCounters(CommRequest& request) {
  const LinkCounters& counters = CountersOfUnit(request.Unit);
  request.Length = counters.TOut1;
  request.Count2 = counters.TOut2;
  request.Count3 = counters.TOut3;
  request.Count4 = TheLinkCounterTotals().TimeoutTotal;
  request.Result = 0;
}

void SetCounters(CommRequest& request) {
  LinkCounters& counters = CountersOfUnit(request.Unit);
  counters.TOut1 = request.Length;
  counters.TOut2 = request.Count2;
  counters.TOut3 = request.Count3;
  TheLinkCounterTotals().TimeoutTotal = request.Count4;
  request.Result = 0;
}

// Performs one operation on the record; true when the window should end.
bool Perform(int code, CommRequest& request) {
  switch (code) {
    case kOpenLink:
      OpenLink(request);
      return false;
    case kCloseLink:
      CloseLink(request);
      return false;
    case kSendText:
      SendText(request);
      return false;
    case kReadReply:
      return ReadReply(request);
    case kFlushInput:
      FlushInput(request);
      return false;
    case kReadLine:
      ReadLine(request);
      return false;
    case kWriteLine:
      WriteLine(request);
      return false;
    case kGetCounters:
      GetCounters(request);
      return false;
    case kSetCounters:
      SetCounters(request);
      return false;
    default:
      return false;
  }
}

// Takes a request message: works on a copy of the record and writes the
// results back, done last, only while its caller still waits for it.
void HandleRequest(ui::WindowHandle dialog, int code, CommRequest* request) {
  if (request == nullptr) {
    return;
  }
  Tracking& tracking = TheTracking();
  CommRequest work;
  std::uint64_t serial = 0;
  bool tracked = false;
  {
    std::lock_guard lock(tracking.mutex);
    if (tracking.waiting && !tracking.taken && tracking.code == code) {
      tracking.taken = true;
      tracked = true;
      serial = tracking.serial;
    } else if (tracking.abandoned > 0) {
      --tracking.abandoned;  // its caller has gone: nothing to do
      return;
    }
    std::memcpy(&work, request, sizeof work);
  }
  const bool end_window = Perform(code, work);
  {
    std::lock_guard lock(tracking.mutex);
    if (!tracked || (tracking.waiting && tracking.serial == serial)) {
      StoreDone(work, 0);
      std::memcpy(request, &work, sizeof work);
      StoreDone(*request, 1);
    }
  }
  if (end_window) {
    // The link had to be aborted: the system restarts without this window.
    CloseRepeatCounts();
    ui::System().Post(dialog, ui::msg::kCommand, static_cast<std::uint64_t>(kCloseWindow), 0);
  }
}

void InitWindow(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle main_status = MainStatusWindow();
  if (main_status && ws.IsWindow(main_status)) {
    ui::Rect rect = ws.ScreenRect(main_status);
    rect.bottom += 10;
    ws.MoveWindow(dialog, rect);
  }
  resources::FindBitmap(kLogoName);
  PaintPictureControl(dialog, IDC_OPEN_COMM_PICTURE, kLogoName);
  ws.Post(dialog, ui::msg::kCommand, static_cast<std::uint64_t>(kPlaceWindow), kPlaceBottom);
  ws.SetForegroundWindow(dialog);
  ThreadState& state = TheThread();
  std::lock_guard lock(state.mutex);
  state.dialog = dialog;
  state.changed.notify_all();
}

void PlaceWindow(ui::WindowHandle dialog, std::int64_t where) {
  ui::WindowSystem& ws = ui::System();
  if (where == kPlaceBottom) {
    ws.SendToBottom(dialog);
  } else if (where == kPlaceTop) {
    ws.BringToTop(dialog);
  } else if (where == kPlaceShowButtons) {
    ws.Show(ws.DialogItem(dialog, IDC_OPEN_COMM_DEBUG), true);
    ws.Show(ws.DialogItem(dialog, IDCANCEL), true);
  }
}

}  // namespace

bool CommWindow(const ui::Message& message) {
  ui::WindowSystem& ws = ui::System();
  switch (message.id) {
    case ui::msg::kInitDialog:
      InitWindow(message.window);
      return false;
    case ui::msg::kPaint:
      PaintPictureControl(message.window, IDC_OPEN_COMM_PICTURE, kLogoName);
      return true;
    case ui::msg::kActivate:
      // Unlike every other dialog it never becomes the active dialog nor
      // sets a keypad mode: it serves the link on its own thread, and the
      // keypad stays with the dialogs of the GUI thread.
      return true;
    case ui::msg::kCommand: {
      const std::uint64_t code = message.wparam;
      if (code >= static_cast<std::uint64_t>(kOpenLink) &&
          code <= static_cast<std::uint64_t>(kWriteLine) && code != kPlaceWindow &&
          code != kCloseWindow) {
        HandleRequest(message.window, static_cast<int>(code),
                      reinterpret_cast<CommRequest*>(message.lparam));
        return true;
      }
      if (code == static_cast<std::uint64_t>(kPlaceWindow)) {
        PlaceWindow(message.window, message.lparam);
        return true;
      }
      if (code == static_cast<std::uint64_t>(kCloseWindow) || ui::CommandId(code) == IDCANCEL) {
        CloseRepeatCounts();
        ws.EndDialog(message.window, 0);
        return true;
      }
      if (ui::CommandId(code) == IDC_OPEN_COMM_DEBUG) {
        RunRepeatCounts(message.window);
        return true;
      }
      return false;
    }
  }
  return false;
}

void CommThread() {
  ui::WindowSystem& ws = ui::System();
  if (const ui::DialogTemplate* dialog = resources::FindDialogTemplate("OPEN_COMM")) {
    ws.DialogBox(ui::WindowHandle{}, *dialog, CommWindow);
  }
  CloseAllDevices();
  DirectCloseAll();
  ThreadState& state = TheThread();
  std::lock_guard lock(state.mutex);
  state.dialog = ui::WindowHandle{};
  state.window = ui::WindowHandle{};
  state.running = false;
  state.changed.notify_all();
}

ui::WindowHandle StartCommThread() {
  ThreadState& state = TheThread();
  std::unique_lock lock(state.mutex);
  if (state.running) {
    return state.window;
  }
  if (state.thread.joinable()) {
    state.thread.join();  // a thread that ended by itself
  }
  {
    Tracking& tracking = TheTracking();
    std::lock_guard tracking_lock(tracking.mutex);
    tracking.waiting = false;
    tracking.taken = false;
    tracking.abandoned = 0;
  }
  state.running = true;
  state.dialog = ui::WindowHandle{};
  state.window = ui::WindowHandle{};
  state.thread = std::thread(CommThread);
  platform::CurrentClock().WaitFor(lock, state.changed, kCommStartWaitMs, [&] {
    return static_cast<bool>(state.dialog) || !state.running;
  });
  lock.unlock();
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle window = ws.FindWindow("", kCommWindowCaption);
  if (window && TheSettings().UsingDeskTopPC != 0) {
    CentreOnDesktop(window);
  }
  lock.lock();
  state.window = state.running ? window : ui::WindowHandle{};
  return state.window;
}

void EndCommThread() {
  ThreadState& state = TheThread();
  std::unique_lock lock(state.mutex);
  // A thread still starting gets its window first, then the close.
  state.changed.wait(lock, [&] { return static_cast<bool>(state.dialog) || !state.running; });
  if (state.dialog) {
    ui::System().Post(state.dialog, ui::msg::kCommand, ui::MakeCommand(IDCANCEL), 0);
  }
  std::thread thread = std::move(state.thread);
  lock.unlock();
  if (thread.joinable()) {
    thread.join();
  }
}

ui::WindowHandle CommWindowHandle() {
  ThreadState& state = TheThread();
  std::lock_guard lock(state.mutex);
  return state.window;
}

bool SendCommRequest(int code, CommRequest& request, std::uint32_t wait_ms) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle window = CommWindowHandle();
  StoreDone(request, 0);
  if (!window || !ws.IsWindow(window)) {
    return false;
  }
  Tracking& tracking = TheTracking();
  {
    std::lock_guard lock(tracking.mutex);
    tracking.waiting = true;
    tracking.code = code;
    tracking.taken = false;
    ++tracking.serial;
  }
  ws.SendWithTimeout(window, ui::msg::kCommand, static_cast<std::uint64_t>(code),
                     reinterpret_cast<std::int64_t>(&request), wait_ms);
  std::lock_guard lock(tracking.mutex);
  tracking.waiting = false;
  const bool done = LoadDone(request) == 1;
  if (!done && !tracking.taken) {
    ++tracking.abandoned;
  }
  tracking.taken = false;
  return done;
}

ExtDevHandle CommDeviceOf(int port) {
  return IsPort(port) ? g_devices[static_cast<std::size_t>(port)] : nullptr;
}

}  // namespace calvex
