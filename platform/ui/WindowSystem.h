#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Control.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DisplayList.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Types.h"

namespace platform::ui {

struct Core;
struct ThreadQueue;

// Where a message filter is being asked: in the loop of a dialog (modal, or
// a modeless one through IsDialogMessage), of a message box, or about a menu.
enum class FilterContext : std::uint8_t { kDialog, kMessageBox, kMenu };

// Sees a message before it is handled; returns true to swallow it. It may
// change the message.
using MessageFilter = std::function<bool(FilterContext, Message&)>;

enum class Remove : std::uint8_t { kNo, kYes };

// What CreateWindow needs.
struct WindowParams {
  std::string class_name;
  std::string caption;
  std::uint32_t style = style::kVisible;
  Rect rect;  // relative to the parent; screen coordinates for top-level windows
  WindowHandle parent;
  WindowHandle owner;
  std::int32_t control_id = 0;
  std::int64_t create_param = 0;
};

// The headless window and message system: windows with classes and
// procedures, controls, menus, one message queue per thread, timers, dialogs,
// painting into display lists, and the observation and input faces through
// which a presenter and tests see and drive it.
//
// Every function may be called from any thread. A window belongs to the
// thread that created it: its procedure only ever runs on that thread, and
// calls that must run there (destroying it, giving it the focus) are carried
// there by a cross-thread send. No lock is held while a procedure runs.
// A window system outlives every thread that uses it: its windows go with it
// without their procedures being called.
class WindowSystem {
 public:
  WindowSystem();
  ~WindowSystem();
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  // ---- Classes and windows ----

  // Registers a window class. Returns false when the name is taken.
  bool RegisterClass(const std::string& name, WindowProc proc);
  bool IsClassRegistered(const std::string& name) const;

  // Creates a window of a registered class (or a built-in control class)
  // owned by the calling thread, sends it kCreate, and returns its handle, or
  // an empty handle when the class is unknown, the parent or owner is stale,
  // or kCreate returned -1.
  WindowHandle CreateWindow(const WindowParams& params);
  // A control of a built-in kind as a child of parent.
  WindowHandle CreateControl(WindowHandle parent, ControlKind kind, const std::string& text,
                             std::int32_t control_id, const Rect& rect,
                             std::uint32_t style = style::kVisible);
  // Destroys the window, the windows it owns and its children; each gets
  // kDestroy. Returns false for a stale handle.
  bool DestroyWindow(WindowHandle window);
  bool IsWindow(WindowHandle window) const;

  std::string ClassName(WindowHandle window) const;
  std::string Caption(WindowHandle window) const;
  bool SetCaption(WindowHandle window, const std::string& caption);
  Rect WindowRect(WindowHandle window) const;  // relative to the parent
  Rect ScreenRect(WindowHandle window) const;
  bool MoveWindow(WindowHandle window, const Rect& rect);
  // Show and Enable tell the window with a posted kShow or kEnable.
  bool Show(WindowHandle window, bool visible);
  // Its own flag and every ancestor's.
  bool IsVisible(WindowHandle window) const;
  bool Enable(WindowHandle window, bool enabled);
  // Its own flag and every ancestor's.
  bool IsEnabled(WindowHandle window) const;
  std::int32_t ControlId(WindowHandle window) const;
  std::uint32_t Style(WindowHandle window) const;
  bool SetStyle(WindowHandle window, std::uint32_t style_words);
  WindowHandle Parent(WindowHandle window) const;
  WindowHandle Owner(WindowHandle window) const;
  WindowHandle TopLevel(WindowHandle window) const;
  bool IsDescendantOf(WindowHandle window, WindowHandle ancestor) const;
  std::vector<WindowHandle> Children(WindowHandle window) const;
  std::int64_t UserData(WindowHandle window) const;
  bool SetUserData(WindowHandle window, std::int64_t data);
  // Where a top-level window is among the others: activation brings a
  // window to the top; these move it without activating it.
  bool BringToTop(WindowHandle window);
  bool SendToBottom(WindowHandle window);
  // How a control's text is drawn, when not the presenter's default: the
  // font, the text colour and the background (empty: the default).
  bool SetFont(WindowHandle window, std::optional<Font> font);
  bool SetColours(WindowHandle window, std::optional<Colour> text,
                  std::optional<Colour> background);
  // The first top-level window with this caption (and class, unless empty).
  WindowHandle FindWindow(std::string_view class_name, std::string_view caption) const;
  // The desktop: where top-level windows are placed and centred.
  Rect Screen() const;
  void SetScreen(const Rect& screen);

  // ---- Messages ----

  // Queues a message for the window's thread. False for a stale handle or a
  // thread that has ended.
  bool Post(WindowHandle window, MessageId id, std::uint64_t wparam = 0, std::int64_t lparam = 0);
  // Calls the window's procedure and returns its result. On the window's own
  // thread this is a direct call; from another thread the call waits until
  // that thread has handled it, and handles messages sent to the calling
  // thread meanwhile, so two threads sending to each other never deadlock.
  // A stale handle or an ended thread gives 0.
  std::int64_t Send(WindowHandle window, MessageId id, std::uint64_t wparam = 0,
                    std::int64_t lparam = 0);
  // As Send, but gives up after timeout_ms of the clock (the message is
  // still handled when its thread comes to it). Empty when it gave up or the
  // handle is stale.
  std::optional<std::int64_t> SendWithTimeout(WindowHandle window, MessageId id,
                                              std::uint64_t wparam, std::int64_t lparam,
                                              std::uint32_t timeout_ms);
  // Takes the next message of the calling thread's queue, waiting through
  // the clock. Messages sent from other threads are handled inside. Returns
  // false on kQuit.
  bool Get(Message& message);
  // As Get without waiting: false when nothing is there. With Remove::kNo
  // only posted messages are looked at and left in place.
  bool Peek(Message& message, Remove remove = Remove::kYes);
  // Turns a key down with a character into a posted kChar.
  void Translate(const Message& message);
  // Hands a message to its window's procedure.
  std::int64_t Dispatch(const Message& message);
  // Makes the calling thread's Get return false once its queue is empty.
  void PostQuit(std::int64_t exit_code);
  // The same for another thread (a test driver ending its GUI thread).
  bool PostThreadQuit(std::thread::id thread, std::int64_t exit_code);
  // The standard loop: Get, offer to the modeless dialogs of this thread
  // (AddModeless), Translate, Dispatch. Returns the exit code of the quit.
  std::int64_t RunMessageLoop();
  // The modeless dialogs that RunMessageLoop offers each message to, in the
  // order they were added.
  void AddModeless(WindowHandle dialog);
  void RemoveModeless(WindowHandle dialog);
  // What a procedure does with a message it does not handle.
  std::int64_t DefaultProc(const Message& message);

  // ---- Timers ----

  // Starts (or restarts) timer id of the window: a kTimer message on the
  // window's thread every period_ms of the clock, taken when its queue has
  // nothing else. Ticks missed while the thread was busy are not made up.
  bool SetTimer(WindowHandle window, std::uint64_t timer_id, std::uint32_t period_ms);
  bool KillTimer(WindowHandle window, std::uint64_t timer_id);
  // When the next timer of a thread is due (kNeverMs when it has none).
  std::uint64_t NextTimerDueMs(std::thread::id thread) const;

  // ---- Dialogs ----

  // Runs a modal dialog: creates it from the template, disables the owner's
  // top-level window, sends kInitDialog, and runs a nested loop until
  // EndDialog; then destroys it, enables and activates the owner again, and
  // returns the result. A quit taken inside ends the dialog with -1 and is
  // posted again for the outer loop.
  std::int64_t DialogBox(WindowHandle owner, const DialogTemplate& dialog, DialogProc proc,
                         std::int64_t param = 0);
  // Creates a modeless dialog; empty handle on failure.
  WindowHandle CreateDialog(WindowHandle owner, const DialogTemplate& dialog, DialogProc proc,
                            std::int64_t param = 0);
  // Ends a modal dialog with a result (a modeless dialog is destroyed).
  bool EndDialog(WindowHandle dialog, std::int64_t result);
  bool IsDialog(WindowHandle window) const;
  // When the message is for the dialog or one of its controls: passes it
  // through the message filter and the dialog manager's keys (Tab, Enter,
  // Escape, arrows between buttons), dispatches it, and returns true.
  bool IsDialogMessage(WindowHandle dialog, Message& message);
  // The calling thread's message filter (an empty function removes it).
  void SetMessageFilter(MessageFilter filter);
  // Runs the calling thread's filter; true when it swallowed the message.
  bool FilterMessage(FilterContext context, Message& message);
  // A modal box with the text and the buttons chosen by flags (box::);
  // returns the id of the button pressed (id::), or 0 when it cannot be
  // shown. The message filter sees its messages as kMessageBox.
  std::int32_t MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                          std::uint32_t flags);

  WindowHandle DialogItem(WindowHandle dialog, std::int32_t control_id) const;
  bool SetDialogItemText(WindowHandle dialog, std::int32_t control_id, const std::string& text);
  std::string DialogItemText(WindowHandle dialog, std::int32_t control_id) const;
  // Focuses a control as the dialog manager does: a push button becomes the
  // dialog's default button, an edit field has its text selected.
  bool SetDialogCurrentControl(WindowHandle dialog, WindowHandle control);
  // The id of the dialog's default push button, or id::kOk when none is.
  std::int32_t DefaultButtonId(WindowHandle dialog) const;
  // The next (or previous) control after from that can take the focus:
  // shown, enabled, and a tab stop unless no control is.
  WindowHandle NextTabControl(WindowHandle dialog, WindowHandle from, bool backwards) const;

  // ---- Focus and activation ----

  // Gives the window the keyboard focus (activating its top-level window
  // first); returns the window that had it. Empty clears the focus.
  WindowHandle SetFocus(WindowHandle window);
  // The focus window of the calling thread.
  WindowHandle Focus() const;
  // The focus window of the window's thread.
  WindowHandle FocusOfThreadOf(WindowHandle window) const;
  WindowHandle SetActiveWindow(WindowHandle window);
  WindowHandle ActiveWindow() const;
  bool SetForegroundWindow(WindowHandle window);
  WindowHandle ForegroundWindow() const;

  // ---- Controls ----

  ControlKind Kind(WindowHandle window) const;
  bool SetCheck(WindowHandle button, std::int32_t state);
  std::int32_t Check(WindowHandle button) const;
  // Edit fields: the text is the caption.
  bool SetSelection(WindowHandle edit, std::int32_t start, std::int32_t end);
  std::pair<std::int32_t, std::int32_t> Selection(WindowHandle edit) const;
  bool ReplaceSelection(WindowHandle edit, const std::string& text);
  bool SetTextLimit(WindowHandle edit, std::int32_t limit);
  std::int32_t TextLimit(WindowHandle edit) const;
  // List and combo boxes. Indices from 0; -1 means none or failure.
  std::int32_t AddItem(WindowHandle list, const std::string& text, std::int64_t data = 0);
  std::int32_t InsertItem(WindowHandle list, std::int32_t index, const std::string& text,
                          std::int64_t data = 0);
  bool DeleteItem(WindowHandle list, std::int32_t index);
  bool ClearItems(WindowHandle list);
  std::int32_t ItemCount(WindowHandle list) const;
  std::string ItemText(WindowHandle list, std::int32_t index) const;
  std::int64_t ItemData(WindowHandle list, std::int32_t index) const;
  bool SetItemData(WindowHandle list, std::int32_t index, std::int64_t data);
  // Selects an item (-1: none). A combo box shows its text.
  bool SetSelectedIndex(WindowHandle list, std::int32_t index);
  std::int32_t SelectedIndex(WindowHandle list) const;
  // Scrolls a list box so that this item is the first in view.
  bool SetTopIndex(WindowHandle list, std::int32_t index);
  std::int32_t TopIndex(WindowHandle list) const;
  // The first item from start on whose text begins with prefix (any case).
  std::int32_t FindItem(WindowHandle list, const std::string& prefix, std::int32_t start = 0) const;

  // ---- Menus ----

  bool SetMenu(WindowHandle window, std::optional<Menu> menu);
  std::optional<Menu> GetMenu(WindowHandle window) const;
  bool CheckMenuItem(WindowHandle window, std::int32_t item_id, bool checked);
  bool EnableMenuItem(WindowHandle window, std::int32_t item_id, bool enabled);
  bool SetMenuItemText(WindowHandle window, std::int32_t item_id, const std::string& text);
  std::optional<MenuItem> MenuItemState(WindowHandle window, std::int32_t item_id) const;

  // ---- Painting ----

  // Asks for a kPaint, taken when the window's queue has nothing else.
  bool Invalidate(WindowHandle window);
  // Sends kPaint now when one is pending.
  bool Update(WindowHandle window);
  // A canvas whose list replaces the window's display list when it ends.
  Canvas BeginPaint(WindowHandle window);
  // A canvas whose commands are added to the window's display list.
  Canvas BeginDraw(WindowHandle window);
  SharedDisplayList DisplayListOf(WindowHandle window) const;

  // ---- Events for the presenter ----

  void Beep(std::int64_t kind = 0);
  // Shows or hides the wait cursor; returns whether it was shown.
  bool SetWaitCursor(bool shown);
  void SetPointer(Point screen_point);
  Point Pointer() const;
  std::vector<UiEvent> EventsSince(std::uint64_t sequence) const;

  // ---- Observation ----

  Snapshot TakeSnapshot() const;
  // Increases with every change of anything a snapshot shows.
  std::uint64_t Version() const;
  // Waits in real time (a presenter's or a test's wait) until the version
  // is above since; returns whether it is.
  bool WaitForChange(std::uint64_t since, std::chrono::milliseconds real_timeout) const;
  // Waits in real time until the thread that owns window is blocked in Get
  // with nothing to take (idle); returns whether it is.
  bool WaitUntilIdle(WindowHandle window, std::chrono::milliseconds real_timeout) const;
  bool WaitUntilThreadIdle(std::thread::id thread, std::chrono::milliseconds real_timeout) const;

  // The shared state, for the input face and the test driver.
  Core& CoreState() const { return *core_; }
  const std::shared_ptr<Core>& CoreShared() const { return core_; }

 private:
  friend class InputFace;
  // Makes the window's top-level window the active one of its thread, as
  // kActive or kClickActive; returns the window that was active.
  WindowHandle Activate(WindowHandle window, Activation how);

  std::shared_ptr<Core> core_;
};

// The process's window system: the one a test installed, or a default.
WindowSystem& System();

// Installs a window system as the process's one for this object's lifetime.
class ScopedWindowSystem {
 public:
  explicit ScopedWindowSystem(WindowSystem& system);
  ~ScopedWindowSystem();
  ScopedWindowSystem(const ScopedWindowSystem&) = delete;
  ScopedWindowSystem& operator=(const ScopedWindowSystem&) = delete;

 private:
  WindowSystem* previous_;
};

}  // namespace platform::ui
