// Dialogs, the dialog manager, the message filter and the message box of
// WindowSystem.

#include <algorithm>
#include <utility>

#include "platform/ui/Core.h"
#include "platform/ui/WindowSystem.h"

namespace platform::ui {

namespace {

// The window system's own messages pass no filter and no dialog manager.
bool IsInternal(MessageId id) {
  // Ids from kFirstInternal up to, but not including, kFirstUserMessage belong to the window
  // system (the internal:: messages of Core.h).
  return id >= msg::kFirstInternal && id < msg::kFirstUserMessage;
}

// Owner-drawn buttons count as push buttons here, so Enter on a focused one sends its own id.
bool IsPushButton(ControlKind kind) {
  return kind == ControlKind::kPushButton || kind == ControlKind::kDefaultButton ||
         kind == ControlKind::kOwnerDrawnButton;
}

bool IsButton(ControlKind kind) {
  return IsPushButton(kind) || kind == ControlKind::kCheckBox || kind == ControlKind::kRadioButton;
}

// Static text, pictures and group boxes never take focus. A window of a program's own class
// (kNone) takes it only with kTabStop. Every other built-in kind always can.
bool CanTakeFocus(const WindowRecord& record) {
  switch (record.kind) {
    case ControlKind::kStaticText:
    case ControlKind::kPicture:
    case ControlKind::kGroupBox:
      return false;
    case ControlKind::kNone:
      return (record.style & style::kTabStop) != 0;
    default:
      return true;
  }
}

// modal makes EndDialog record a result for RunModalLoop instead of destroying the window;
// message_box is stored on the record.
struct DialogOptions {
  bool modal = false;
  bool message_box = false;
};

// Creates a dialog window and its controls and sends kInitDialog; the
// dialog is still hidden.
WindowHandle MakeDialog(WindowSystem& system, WindowHandle owner, const DialogTemplate& dialog,
                        DialogProc proc, std::int64_t param, DialogOptions options) {
  Core& core = system.CoreState();
  WindowHandle handle;
  {
    std::lock_guard<std::mutex> guard(core.mutex);
    // The dialog class must already be registered; otherwise nothing is made and the empty handle
    // is returned.
    auto cls = core.classes.find(kDialogClass);
    if (cls == core.classes.end()) {
      return {};
    }
    // Template units become pixels. A rect of {20, 20, 240, 87} gives left 30, top 32 (260 / 8
    // rounds down), right 360 and bottom 141.
    Rect rect = DialogUnitsToPixels(dialog.rect);
    // With an owner, the rect is moved by the screen position of the owner's top-level window, so
    // template coordinates count from it.
    if (WindowRecord* owner_record = core.Find(core.TopLevelLocked(owner))) {
      const Rect origin = core.ScreenRectLocked(*owner_record);
      rect = Rect{rect.left + origin.left, rect.top + origin.top, rect.right + origin.left,
                  rect.bottom + origin.top};
    }
    WindowParams params;
    params.class_name = kDialogClass;
    params.caption = dialog.caption;
    // kVisible is stripped so controls are made and kInitDialog runs before anything shows;
    // callers show the dialog themselves.
    params.style = (dialog.style & ~style::kVisible) | style::kCaption;
    params.rect = rect;
    params.owner = owner ? core.TopLevelLocked(owner) : WindowHandle();
    WindowRecord* record =
        AddWindowLocked(core, params, core.QueueOfThisThread(system.CoreShared()), cls->second);
    if (record == nullptr) {
      return {};
    }
    record->is_dialog = true;
    record->modal = options.modal;
    record->is_message_box = options.message_box;
    // The dialog is marked as needing paint, and its thread's count of pending paints is raised
    // with it.
    record->needs_paint = true;
    ++record->queue->paint_pending;
    if (proc) {
      record->dialog_proc = std::make_shared<const DialogProc>(std::move(proc));
    }
    handle = record->handle;
  }
  // The lock is released before the controls are made, since each is made through the public
  // WindowSystem calls.
  for (const ControlTemplate& control : dialog.controls) {
    std::uint32_t words = control.style;
    // A control is visible unless its template says hidden, whatever its style words hold.
    words = control.hidden ? (words & ~style::kVisible) : (words | style::kVisible);
    if (control.disabled) {
      words |= style::kDisabled;
    }
    const Rect rect = DialogUnitsToPixels(control.rect);
    WindowHandle made;
    if (!control.class_name.empty()) {
      WindowParams params;
      params.class_name = control.class_name;
      params.caption = control.text;
      params.style = words;
      params.rect = rect;
      params.parent = handle;
      params.control_id = control.id;
      made = system.CreateWindow(params);
    } else {
      made = system.CreateControl(handle, control.kind, control.text, control.id, rect, words);
    }
    // If any control cannot be made, the half-built dialog is destroyed and the empty handle
    // returned; kInitDialog is never sent.
    if (!made) {
      system.DestroyWindow(handle);
      return {};
    }
    // A dialog in a font of its own (the fixed-pitch logs, whose columns
    // must stay under their headings) shows every control in it.
    if (dialog.font_face != DialogTemplate{}.font_face) {
      // The face is compared with a default-constructed template's face. Only a different face
      // sets a font, at the template's point size and weight 400.
      system.SetFont(made, Font{dialog.font_face, dialog.font_size_pt, 400});
    }
    // The template's default button id is kept for DefaultButtonId and for SetDialogCurrentControl
    // to hand the role back to.
    if (control.kind == ControlKind::kDefaultButton) {
      std::lock_guard<std::mutex> guard(core.mutex);
      if (WindowRecord* record = core.Find(handle)) {
        record->default_id = control.id;
      }
    }
  }
  // The first control in tab order goes to kInitDialog as wparam. A nonzero answer (the procedure
  // handled it, or there is none) stores it as saved_focus, which kActivate then focuses. A zero
  // answer leaves focus as the procedure set it.
  const WindowHandle first = system.NextTabControl(handle, {}, false);
  const std::int64_t focus_first = system.Send(handle, msg::kInitDialog, first.value, param);
  if (focus_first != 0 && first) {
    std::lock_guard<std::mutex> guard(core.mutex);
    if (WindowRecord* record = core.Find(handle)) {
      record->saved_focus = first;
    }
  }
  return handle;
}

// The dialog manager's keys. Returns true when it handled the message.
bool DialogKeys(WindowSystem& system, WindowHandle dialog, const Message& message) {
  if (message.id != msg::kKeyDown) {
    return false;
  }
  // This is the calling thread's focus, which need not lie in this dialog; in_dialog tells the
  // cases apart.
  const WindowHandle focus = system.Focus();
  const ControlKind kind = system.Kind(focus);
  const bool in_dialog = system.IsDescendantOf(focus, dialog);
  switch (message.wparam) {
    case key::kTab: {
      // Tab always moves forward: from the focus when it is in the dialog, otherwise to the first
      // control of the tab order.
      system.SetDialogCurrentControl(
          dialog, system.NextTabControl(dialog, in_dialog ? focus : WindowHandle(), false));
      return true;
    }
    case key::kEnter: {
      // A multi-line edit keeps Enter for new lines, so the key goes on to Translate and Dispatch.
      if (kind == ControlKind::kEdit && (system.Style(focus) & style::kMultiLine) != 0) {
        return false;
      }
      // A focused push button answers Enter with its own id. Otherwise the dialog's default button
      // answers, or kOk when there is none.
      const std::int32_t button = in_dialog && IsPushButton(kind) ? system.ControlId(focus)
                                                                  : system.DefaultButtonId(dialog);
      const WindowHandle control = system.DialogItem(dialog, button);
      // A disabled target swallows the key without a command. When no control has the id, the
      // command is still sent, with an empty handle.
      if (control && !system.IsEnabled(control)) {
        return true;
      }
      system.Send(dialog, msg::kCommand, MakeCommand(button), HandleParam(control));
      return true;
    }
    case key::kEscape: {
      // Escape always means kCancel, with the same rule for a disabled control as Enter.
      const WindowHandle control = system.DialogItem(dialog, id::kCancel);
      if (control && !system.IsEnabled(control)) {
        return true;
      }
      system.Send(dialog, msg::kCommand, MakeCommand(id::kCancel), HandleParam(control));
      return true;
    }
    case key::kLeft:
    case key::kUp:
    case key::kRight:
    case key::kDown: {
      // Arrow keys move only among buttons, through the tab order; left and up go backwards.
      // Elsewhere the focused control keeps them.
      if (!in_dialog || !IsButton(kind)) {
        return false;
      }
      const bool backwards = message.wparam == key::kLeft || message.wparam == key::kUp;
      system.SetDialogCurrentControl(dialog, system.NextTabControl(dialog, focus, backwards));
      return true;
    }
    default:
      return false;
  }
}

// The nested loop of a modal dialog. Returns its result.
std::int64_t RunModalLoop(WindowSystem& system, WindowHandle dialog, FilterContext context) {
  Core& core = system.CoreState();
  // The end flag is read before each Get. EndDialog sets it and posts kWake, so a loop blocked in
  // Get wakes and sees the flag on the next turn.
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(core.mutex);
      WindowRecord* record = core.Find(dialog);
      if (record == nullptr) {
        // A dialog destroyed without EndDialog ends the loop with 0.
        return 0;
      }
      if (record->dialog_ended) {
        return record->dialog_result;
      }
    }
    Message message;
    // Get fails on a quit message; posting it again lets the enclosing loop end too, and the
    // dialog reports -1.
    if (!system.Get(message)) {
      // The quit belongs to the outermost loop: pass it on.
      system.PostQuit(static_cast<std::int64_t>(message.wparam));
      return -1;
    }
    if (IsInternal(message.id)) {
      system.Dispatch(message);
      continue;
    }
    // Menu messages meet the filter when they are dispatched.
    if (message.id != msg::kMenuSelect && system.FilterMessage(context, message)) {
      continue;
    }
    // A modeless dialog open beside this one (a log window over the main
    // window) keeps its keys: Escape there cancels it, not nothing.
    const bool ours = message.window == dialog || system.IsDescendantOf(message.window, dialog);
    // Messages aimed at this dialog go to its manager. Messages for another top-level dialog go to
    // that dialog's manager. Messages for any other window get no dialog keys.
    const WindowHandle other = ours ? WindowHandle() : system.TopLevel(message.window);
    const WindowHandle keys_of = ours ? dialog : (system.IsDialog(other) ? other : WindowHandle());
    if (keys_of && DialogKeys(system, keys_of, message)) {
      continue;
    }
    system.Translate(message);
    system.Dispatch(message);
  }
}

std::int64_t RunDialog(WindowSystem& system, WindowHandle owner, const DialogTemplate& dialog,
                       DialogProc proc, std::int64_t param, bool message_box) {
  // The owner is disabled before the dialog is made: its init may open
  // further modal windows (a box, a dialog of its own), and the owner must
  // take no input while they are up either.
  const WindowHandle owner_top = system.TopLevel(owner);
  // The owner is disabled only if it was enabled, so a dialog never enables an owner that
  // something else had disabled.
  const bool disable_owner = owner_top && (system.Style(owner_top) & style::kDisabled) == 0;
  if (disable_owner) {
    system.Enable(owner_top, false);
  }
  const WindowHandle handle =
      MakeDialog(system, owner, dialog, std::move(proc), param, DialogOptions{true, message_box});
  // When the dialog cannot be made, the owner's earlier state is restored and -1 returned.
  if (!handle) {
    if (disable_owner) {
      system.Enable(owner_top, true);
    }
    return -1;
  }
  // Showing comes before activating; activation sends kActivate, whose default handling focuses
  // the saved or first control.
  system.Show(handle, true);
  system.SetActiveWindow(handle);
  const std::int64_t result = RunModalLoop(
      system, handle, message_box ? FilterContext::kMessageBox : FilterContext::kDialog);
  // The owner is enabled before the dialog goes, so that it is the window
  // that becomes active again.
  if (disable_owner) {
    system.Enable(owner_top, true);
  }
  system.DestroyWindow(handle);
  // The owner is reactivated only if it still exists, is visible and is not already active.
  if (owner_top && system.IsWindow(owner_top) && system.ActiveWindow() != owner_top &&
      system.IsVisible(owner_top)) {
    system.SetActiveWindow(owner_top);
  }
  return result;
}

// Style words are taken as given: the box's buttons pass kTabStop themselves, while its icon and
// text pass none.
ControlTemplate BoxControl(ControlKind kind, std::string text, std::int32_t control_id,
                           const Rect& rect, std::uint32_t style_words) {
  ControlTemplate control;
  control.kind = kind;
  control.text = std::move(text);
  control.id = control_id;
  control.rect = rect;
  control.style = style_words;
  return control;
}

}  // namespace

// The dialog's own procedure is copied out under the lock and called without it, so it may call
// back into the window system.
std::int64_t DialogProcedure(WindowSystem& system, const Message& message) {
  Core& core = system.CoreState();
  std::shared_ptr<const DialogProc> proc;
  {
    std::lock_guard<std::mutex> guard(core.mutex);
    if (WindowRecord* record = core.Find(message.window)) {
      proc = record->dialog_proc;
    }
  }
  const bool handled = proc && (*proc)(message);
  if (message.id == msg::kInitDialog) {
    // For kInitDialog the answer means "focus the first control": always 1 without a procedure,
    // otherwise whether the procedure handled it.
    return proc ? (handled ? 1 : 0) : 1;
  }
  if (handled) {
    return 1;
  }
  switch (message.id) {
    // Closing acts as a kCancel command; the handle is empty when there is no Cancel control.
    case msg::kClose: {
      const WindowHandle cancel = system.DialogItem(message.window, id::kCancel);
      system.Send(message.window, msg::kCommand, MakeCommand(id::kCancel), HandleParam(cancel));
      return 0;
    }
    case msg::kActivate: {
      const WindowHandle focus = system.Focus();
      const bool inside = system.IsDescendantOf(focus, message.window);
      // On deactivation the focus is remembered, but only when it lies inside this dialog.
      if (message.wparam == kInactive) {
        if (inside) {
          std::lock_guard<std::mutex> guard(core.mutex);
          if (WindowRecord* record = core.Find(message.window)) {
            record->saved_focus = focus;
          }
        }
        return 0;
      }
      // On activation, a focus already inside the dialog is kept. Otherwise the saved control is
      // used if it still exists, is enabled and is visible; failing that, the first tab control,
      // and failing that, the dialog itself.
      if (!inside) {
        WindowHandle target;
        {
          std::lock_guard<std::mutex> guard(core.mutex);
          if (WindowRecord* record = core.Find(message.window)) {
            target = record->saved_focus;
          }
        }
        if (!system.IsWindow(target) || !system.IsEnabled(target) || !system.IsVisible(target)) {
          target = system.NextTabControl(message.window, {}, false);
        }
        system.SetFocus(target ? target : message.window);
      }
      return 0;
    }
    default:
      return 0;
  }
}

// MakeDialog leaves the modeless dialog hidden, so it is shown and activated only when the
// template style has kVisible; otherwise the caller shows it.
WindowHandle WindowSystem::CreateDialog(WindowHandle owner, const DialogTemplate& dialog,
                                        DialogProc proc, std::int64_t param) {
  const WindowHandle handle =
      MakeDialog(*this, owner, dialog, std::move(proc), param, DialogOptions{});
  if (handle && (dialog.style & style::kVisible) != 0) {
    Show(handle, true);
    SetActiveWindow(handle);
  }
  return handle;
}

std::int64_t WindowSystem::DialogBox(WindowHandle owner, const DialogTemplate& dialog,
                                     DialogProc proc, std::int64_t param) {
  return RunDialog(*this, owner, dialog, std::move(proc), param, false);
}

// Stale handles and windows that are not dialogs give false. A modal dialog only records its
// result and wakes its loop, and RunDialog destroys it afterwards. A modeless one is destroyed at
// once.
bool WindowSystem::EndDialog(WindowHandle dialog, std::int64_t result) {
  bool modal = false;
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    WindowRecord* record = core_->Find(dialog);
    if (record == nullptr || !record->is_dialog) {
      return false;
    }
    modal = record->modal;
    if (modal) {
      record->dialog_ended = true;
      record->dialog_result = result;
      // Wakes the dialog's loop, which looks at the flag before it waits.
      core_->PostLocked(*record, internal::kWake, 0, 0);
      return true;
    }
  }
  return DestroyWindow(dialog);
}

// Messages with no window, or aimed outside the dialog, are left to the caller. Every other
// message is consumed, whether the dialog manager handled it or it was translated and dispatched.
bool WindowSystem::IsDialogMessage(WindowHandle dialog, Message& message) {
  if (!message.window || (message.window != dialog && !IsDescendantOf(message.window, dialog))) {
    return false;
  }
  if (IsInternal(message.id)) {
    Dispatch(message);
    return true;
  }
  // Menu messages meet the filter when they are dispatched.
  if (message.id != msg::kMenuSelect && FilterMessage(FilterContext::kDialog, message)) {
    return true;
  }
  if (!DialogKeys(*this, dialog, message)) {
    Translate(message);
    Dispatch(message);
  }
  return true;
}

// The filter is stored on the calling thread's queue, so only that thread's loops consult it.
void WindowSystem::SetMessageFilter(MessageFilter filter) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  core_->QueueOfThisThread(core_)->filter = std::move(filter);
}

// The filter is copied under the lock and called without it; with no filter, nothing is held back.
bool WindowSystem::FilterMessage(FilterContext context, Message& message) {
  MessageFilter filter;
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    filter = core_->QueueOfThisThread(core_)->filter;
  }
  return filter && filter(context, message);
}

std::int32_t WindowSystem::MessageBox(WindowHandle owner, const std::string& text,
                                      const std::string& caption, std::uint32_t flags) {
  struct BoxButton {
    std::int32_t id;
    const char* text;
  };
  std::vector<BoxButton> buttons;
  // Any value under kButtonMask other than the three listed gives a lone OK. Each entry pairs a
  // result id with its label.
  switch (flags & box::kButtonMask) {
    case box::kOkCancel:
      buttons = {{id::kOk, "OK"}, {id::kCancel, "Cancel"}};
      break;
    case box::kYesNoCancel:
      buttons = {{id::kYes, "Yes"}, {id::kNo, "No"}, {id::kCancel, "Cancel"}};
      break;
    case box::kYesNo:
      buttons = {{id::kYes, "Yes"}, {id::kNo, "No"}};
      break;
    default:
      buttons = {{id::kOk, "OK"}};
      break;
  }
  const char* icon = "IconInformation";
  switch (flags & box::kIconMask) {
    case box::kIconStop:
      icon = "IconStop";
      break;
    case box::kIconQuestion:
      icon = "IconQuestion";
      break;
    case box::kIconExclamation:
      icon = "IconExclamation";
      break;
    default:
      break;
  }
  // About 40 characters a line in a box 200 units wide.
  const auto lines = static_cast<std::int32_t>(text.size() / 40 + 1);
  // Lines are whole 40-character runs plus one. For 90 characters that is 3 lines, so text_bottom
  // is 10 + 27 = 37, the dialog rect is {20, 20, 240, 87}, and the buttons span 45 to 59.
  const std::int32_t text_bottom = 10 + lines * 9;
  DialogTemplate dialog;
  dialog.name = "MessageBox";
  dialog.caption = caption;
  dialog.style = style::kSystemModal;
  dialog.rect = Rect{20, 20, 240, 20 + text_bottom + 30};
  dialog.controls.push_back(BoxControl(ControlKind::kPicture, icon, -1, Rect{7, 7, 27, 27}, 0));
  dialog.controls.push_back(
      BoxControl(ControlKind::kStaticText, text, -2, Rect{32, 7, 213, text_bottom}, 0));
  std::int32_t x = 32;
  bool first = true;
  // Buttons sit in one row starting at x 32, each 50 units wide and 56 apart. The first is the
  // default button, so Enter answers with it.
  for (const BoxButton& button : buttons) {
    dialog.controls.push_back(
        BoxControl(first ? ControlKind::kDefaultButton : ControlKind::kPushButton, button.text,
                   button.id, Rect{x, text_bottom + 8, x + 50, text_bottom + 22}, style::kTabStop));
    x += 56;
    first = false;
  }
  const bool has_cancel = std::any_of(buttons.begin(), buttons.end(),
                                      [](const BoxButton& b) { return b.id == id::kCancel; });
  const bool ok_only = buttons.size() == 1;
  // The procedure handles every kCommand. Cancel in a box without a Cancel button (Escape or
  // closing) counts as OK for a single-button box and is ignored in a Yes/No box. Only the four
  // result ids end the dialog.
  auto proc = [this, has_cancel, ok_only](const Message& message) {
    if (message.id != msg::kCommand) {
      return false;
    }
    std::int32_t pressed = CommandId(message.wparam);
    if (pressed == id::kCancel && !has_cancel) {
      // Escape answers a box with one button; a Yes/No box must be answered.
      if (!ok_only) {
        return true;
      }
      pressed = id::kOk;
    }
    if (pressed == id::kOk || pressed == id::kCancel || pressed == id::kYes || pressed == id::kNo) {
      EndDialog(message.window, pressed);
    }
    return true;
  };
  const std::int64_t result = RunDialog(*this, owner, dialog, proc, 0, true);
  // A box that failed or was ended by a quit (-1) answers 0.
  return result < 0 ? 0 : static_cast<std::int32_t>(result);
}

// Only direct children are searched, and the first with the id wins.
WindowHandle WindowSystem::DialogItem(WindowHandle dialog, std::int32_t control_id) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(dialog);
  if (record == nullptr) {
    return {};
  }
  for (WindowHandle child : record->children) {
    const WindowRecord* control = core_->Find(child);
    if (control != nullptr && control->control_id == control_id) {
      return child;
    }
  }
  return {};
}

bool WindowSystem::SetDialogItemText(WindowHandle dialog, std::int32_t control_id,
                                     const std::string& text) {
  const WindowHandle control = DialogItem(dialog, control_id);
  return control && SetCaption(control, text);
}

std::string WindowSystem::DialogItemText(WindowHandle dialog, std::int32_t control_id) const {
  return Caption(DialogItem(dialog, control_id));
}

// The control may be any descendant, but the default-button pass below looks only at the dialog's
// direct children.
bool WindowSystem::SetDialogCurrentControl(WindowHandle dialog, WindowHandle control) {
  if (!control || !IsDescendantOf(control, dialog)) {
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    WindowRecord* dialog_record = core_->Find(dialog);
    WindowRecord* control_record = core_->Find(control);
    if (dialog_record == nullptr || control_record == nullptr) {
      return false;
    }
    // A push button that gets the focus becomes the default button; any
    // other control gives the role back to the dialog's own default.
    const bool push = control_record->kind == ControlKind::kPushButton ||
                      control_record->kind == ControlKind::kDefaultButton;
    // Only direct children that are push or default buttons are touched, so owner-drawn buttons
    // keep their kind. Each touched button ends as either kDefaultButton or kPushButton.
    for (WindowHandle child : dialog_record->children) {
      WindowRecord* button = core_->Find(child);
      if (button == nullptr || (button->kind != ControlKind::kPushButton &&
                                button->kind != ControlKind::kDefaultButton)) {
        continue;
      }
      const bool make_default =
          push ? child == control : button->control_id == dialog_record->default_id;
      button->kind = make_default ? ControlKind::kDefaultButton : ControlKind::kPushButton;
    }
    // Moving into an edit selects its whole text.
    if (control_record->kind == ControlKind::kEdit) {
      control_record->selection_start = 0;
      control_record->selection_end = static_cast<std::int32_t>(control_record->caption.size());
    }
    core_->Changed();
  }
  // The focus is set only after the lock is released.
  SetFocus(control);
  return true;
}

// A child currently shown as the default button wins, then the template's default id, then kOk; a
// stale dialog also gives kOk.
std::int32_t WindowSystem::DefaultButtonId(WindowHandle dialog) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(dialog);
  if (record == nullptr) {
    return id::kOk;
  }
  for (WindowHandle child : record->children) {
    const WindowRecord* control = core_->Find(child);
    if (control != nullptr && control->kind == ControlKind::kDefaultButton) {
      return control->control_id;
    }
  }
  return record->default_id != 0 ? record->default_id : id::kOk;
}

WindowHandle WindowSystem::NextTabControl(WindowHandle dialog, WindowHandle from,
                                          bool backwards) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(dialog);
  if (record == nullptr) {
    return {};
  }
  // Candidates are direct children that can take focus and are visible and enabled. If none of
  // them has kTabStop, all candidates form the tab order.
  std::vector<WindowHandle> candidates;
  std::vector<WindowHandle> tab_stops;
  for (WindowHandle child : record->children) {
    const WindowRecord* control = core_->Find(child);
    if (control == nullptr || !CanTakeFocus(*control) || !core_->VisibleLocked(*control) ||
        !core_->EnabledLocked(*control)) {
      continue;
    }
    candidates.push_back(child);
    if ((control->style & style::kTabStop) != 0) {
      tab_stops.push_back(child);
    }
  }
  const std::vector<WindowHandle>& order = tab_stops.empty() ? candidates : tab_stops;
  if (order.empty()) {
    return {};
  }
  // Positions in the dialog's child order, so that a start that is not in
  // the order itself still finds its neighbours.
  auto position = [&](WindowHandle handle) {
    auto it = std::find(record->children.begin(), record->children.end(), handle);
    return static_cast<std::ptrdiff_t>(it - record->children.begin());
  };
  // With no start, or a start that is not a direct child, the first control of the order is
  // returned, or the last when going backwards.
  if (!from ||
      std::find(record->children.begin(), record->children.end(), from) == record->children.end()) {
    return backwards ? order.back() : order.front();
  }
  // Otherwise the nearest entry beyond the start in child order is taken, wrapping round. For
  // children A (tab stop), B (none) and C (tab stop): forward from B gives C, backwards from B
  // gives A, and forward from C wraps to A.
  const std::ptrdiff_t start = position(from);
  if (backwards) {
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      if (position(*it) < start) {
        return *it;
      }
    }
    return order.back();
  }
  for (WindowHandle handle : order) {
    if (position(handle) > start) {
      return handle;
    }
  }
  return order.front();
}

}  // namespace platform::ui
