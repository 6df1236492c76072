// The built-in controls of WindowSystem: their procedure and their state.

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/ui/Core.h"
#include "platform/ui/WindowSystem.h"

namespace platform::ui {

namespace {

// Group boxes share the Button class name but are left out here, so clicks and the space key do
// nothing on them.
bool IsButton(ControlKind kind) {
  switch (kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefaultButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
    case ControlKind::kOwnerDrawnButton:
      return true;
    default:
      return false;
  }
}

bool HasItems(ControlKind kind) {
  return kind == ControlKind::kListBox || kind == ControlKind::kComboBox;
}

// A combo box is editable unless its field is the read-only kDropDownList kind.
bool IsEditable(ControlKind kind, std::uint32_t style_words) {
  return kind == ControlKind::kEdit ||
         (kind == ControlKind::kComboBox && (style_words & style::kDropDownList) == 0);
}

// The parent gets kCommand with the control's id and code packed in wparam and the control's
// handle in lparam; a control without a parent tells no one.
void Notify(WindowSystem& system, WindowHandle control, std::uint32_t code) {
  const WindowHandle parent = system.Parent(control);
  if (parent) {
    system.Send(parent, msg::kCommand, MakeCommand(system.ControlId(control), code),
                HandleParam(control));
  }
}

// A button pressed by the user: automatic buttons change their own state,
// then the parent is told.
void Click(WindowSystem& system, WindowHandle button) {
  // A disabled button neither changes state nor notifies its parent.
  if (!system.IsEnabled(button)) {
    return;
  }
  const ControlKind kind = system.Kind(button);
  const std::uint32_t words = system.Style(button);
  if ((words & style::kAuto) != 0) {
    if (kind == ControlKind::kCheckBox) {
      // Any state other than kChecked, kIndeterminate included, becomes kChecked; kChecked becomes
      // kUnchecked.
      system.SetCheck(button, system.Check(button) == kChecked ? kUnchecked : kChecked);
    } else if (kind == ControlKind::kRadioButton) {
      // The group runs from the last sibling marked kGroup up to the next.
      const std::vector<WindowHandle> siblings = system.Children(system.Parent(button));
      auto self = std::find(siblings.begin(), siblings.end(), button);
      auto first = self;
      // The walk back also tests the clicked button itself, so a button marked kGroup starts its
      // own group. Example: siblings A(kGroup) B C D(kGroup); clicking C sets first to A, the loop
      // below stops at D, and C is checked while A and B are unchecked.
      while (first != siblings.begin() && (system.Style(*first) & style::kGroup) == 0) {
        --first;
      }
      for (auto it = first; it != siblings.end(); ++it) {
        if (it != first && (system.Style(*it) & style::kGroup) != 0) {
          break;
        }
        // Only radio buttons in the range change state; other siblings inside it are passed over.
        if (system.Kind(*it) == ControlKind::kRadioButton) {
          system.SetCheck(*it, *it == button ? kChecked : kUnchecked);
        }
      }
    }
  }
  Notify(system, button, notify::kClicked);
}

void SelectByUser(WindowSystem& system, WindowHandle list, std::int32_t index, bool twice) {
  // ItemCount is -1 for a control that never had items, so every index is rejected there.
  if (index < 0 || index >= system.ItemCount(list)) {
    return;
  }
  // Taken before the change, so re-picking the selected item sends no kSelectionChange, though a
  // double click on it still sends kDoubleClick.
  const bool changed = system.SelectedIndex(list) != index;
  system.SetSelectedIndex(list, index);
  // Combo boxes always notify; list boxes only with kNotify.
  const bool notifies =
      system.Kind(list) == ControlKind::kComboBox || (system.Style(list) & style::kNotify) != 0;
  if (!notifies) {
    return;
  }
  if (changed) {
    Notify(system, list, notify::kSelectionChange);
  }
  if (twice) {
    Notify(system, list, notify::kDoubleClick);
  }
}

void EditKey(WindowSystem& system, WindowHandle edit, std::uint64_t key_code) {
  const std::string text = system.Caption(edit);
  auto [start, end] = system.Selection(edit);
  const auto length = static_cast<std::int32_t>(text.size());
  const bool read_only = (system.Style(edit) & style::kReadOnly) != 0;
  switch (key_code) {
    case key::kBackspace:
    case key::kDelete:
      if (read_only) {
        return;
      }
      // With no selection, Backspace widens it one character left and Delete one right, and the
      // replace below removes that. Example: "abc" with caret 2, Backspace selects 1..2 and leaves
      // "ac" with caret 1. At the start (Backspace) or end (Delete) of the text nothing happens.
      if (start == end) {
        if (key_code == key::kBackspace && start > 0) {
          --start;
        } else if (key_code == key::kDelete && end < length) {
          ++end;
        } else {
          return;
        }
        system.SetSelection(edit, start, end);
      }
      system.ReplaceSelection(edit, "");
      Notify(system, edit, notify::kEditChange);
      return;
    // A caret moves one left, stopping at 0; a selection collapses to its start. Example:
    // selection 3..5 becomes 3..3.
    case key::kLeft:
      system.SetSelection(edit, std::max(0, start - (start == end ? 1 : 0)),
                          std::max(0, start - (start == end ? 1 : 0)));
      return;
    case key::kRight:
      // A caret moves one right, stopping at the length; a selection collapses to its end.
      system.SetSelection(edit, std::min(length, end + (start == end ? 1 : 0)),
                          std::min(length, end + (start == end ? 1 : 0)));
      return;
    case key::kHome:
      system.SetSelection(edit, 0, 0);
      return;
    case key::kEnd:
      system.SetSelection(edit, length, length);
      return;
    default:
      return;
  }
}

void EditChar(WindowSystem& system, WindowHandle edit, char c) {
  const std::uint32_t words = system.Style(edit);
  if ((words & style::kReadOnly) != 0) {
    return;
  }
  // Line breaks are kept only in multi-line fields, always stored as '\n'.
  if (c == '\r' || c == '\n') {
    if ((words & style::kMultiLine) == 0) {
      return;
    }
    c = '\n';
  } else if (static_cast<unsigned char>(c) < 32) {
    return;  // Backspace and the like arrive as keys.
  }
  // Upper-casing comes before the digit test, so a kNumber field beeps on letters either way.
  if ((words & style::kUpperCase) != 0) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if ((words & style::kNumber) != 0 && !std::isdigit(static_cast<unsigned char>(c))) {
    system.Beep();
    return;
  }
  const std::string before = system.Caption(edit);
  system.ReplaceSelection(edit, std::string(1, c));
  // When the text limit leaves no room the caption stays as it was, and no kEditChange is sent.
  if (system.Caption(edit) != before) {
    Notify(system, edit, notify::kEditChange);
  }
}

}  // namespace

const char* ControlKindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kNone:
      return "none";
    case ControlKind::kPushButton:
      return "push button";
    case ControlKind::kDefaultButton:
      return "default button";
    case ControlKind::kCheckBox:
      return "check box";
    case ControlKind::kRadioButton:
      return "radio button";
    case ControlKind::kOwnerDrawnButton:
      return "owner-drawn button";
    case ControlKind::kGroupBox:
      return "group box";
    case ControlKind::kEdit:
      return "edit";
    case ControlKind::kStaticText:
      return "static text";
    case ControlKind::kPicture:
      return "picture";
    case ControlKind::kListBox:
      return "list box";
    case ControlKind::kComboBox:
      return "combo box";
  }
  // Reached only for a value outside the named kinds.
  return "none";
}

const char* ControlClassName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefaultButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
    case ControlKind::kOwnerDrawnButton:
    case ControlKind::kGroupBox:
      return "Button";
    case ControlKind::kEdit:
      return "Edit";
    case ControlKind::kStaticText:
    case ControlKind::kPicture:
      return "Static";
    case ControlKind::kListBox:
      return "ListBox";
    case ControlKind::kComboBox:
      return "ComboBox";
    // Plain windows have no control class and get an empty name.
    case ControlKind::kNone:
      break;
  }
  return "";
}

std::int64_t ControlProcedure(WindowSystem& system, const Message& message) {
  const WindowHandle self = message.window;
  const ControlKind kind = system.Kind(self);
  switch (message.id) {
    case msg::kLeftButtonUp:
      if (IsButton(kind)) {
        Click(system, self);
      } else if (HasItems(kind)) {
        // The click's y over the item height picks the item: y 40 with 16-pixel items gives item
        // 2. An index past the last item is ignored by SelectByUser.
        SelectByUser(system, self, UnpackPoint(message.lparam).y / kListItemHeight, false);
      }
      return 0;
    case msg::kKeyDown:
      // Space presses a button; an editable control takes every other key; a list takes only Up
      // and Down.
      if (IsButton(kind) && message.wparam == key::kSpace) {
        Click(system, self);
      } else if (IsEditable(kind, system.Style(self))) {
        EditKey(system, self, message.wparam);
      } else if (HasItems(kind) && (message.wparam == key::kUp || message.wparam == key::kDown)) {
        const std::int32_t step = message.wparam == key::kUp ? -1 : 1;
        // Up from item 0, or from no selection (-1), gives 0; Down from no selection gives 0. Down
        // past the last item is rejected by SelectByUser.
        SelectByUser(system, self, std::max(0, system.SelectedIndex(self) + step), false);
      }
      return 0;
    case msg::kChar:
      if (IsEditable(kind, system.Style(self))) {
        EditChar(system, self, static_cast<char>(message.wparam));
      }
      return 0;
    case internal::kSelect:
      if (HasItems(kind)) {
        // Selects as if by the user, notifications included; a non-zero lparam marks a double
        // click.
        SelectByUser(system, self, static_cast<std::int32_t>(message.wparam), message.lparam != 0);
      }
      return 0;
    case msg::kPaint:
      // Owner-drawn buttons ask their parent to draw them with kDrawItem, passing the control id
      // and handle.
      if (kind == ControlKind::kOwnerDrawnButton && system.Parent(self)) {
        system.Send(system.Parent(self), msg::kDrawItem,
                    static_cast<std::uint64_t>(system.ControlId(self)), HandleParam(self));
      }
      return 0;
    case msg::kSetFocus:
    case msg::kKillFocus:
      // Only edits, list boxes and combo boxes report focus changes to their parent.
      if (kind == ControlKind::kEdit || HasItems(kind)) {
        Notify(system, self, message.id == msg::kSetFocus ? notify::kSetFocus : notify::kKillFocus);
      }
      return 0;
    default:
      return system.DefaultProc(message);
  }
}

// ---- Control state ----

bool WindowSystem::SetCheck(WindowHandle button, std::int32_t state) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(button);
  if (record == nullptr) {
    return false;
  }
  // Changed is called only when the state really differs.
  if (record->check != state) {
    record->check = state;
    core_->Changed();
  }
  return true;
}

std::int32_t WindowSystem::Check(WindowHandle button) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(button);
  // An unknown handle reads as 0, the same as kUnchecked.
  return record == nullptr ? 0 : record->check;
}

bool WindowSystem::SetSelection(WindowHandle edit, std::int32_t start, std::int32_t end) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(edit);
  if (record == nullptr) {
    return false;
  }
  // A negative end, or one past the text, means the end of the text.
  const auto length = static_cast<std::int32_t>(record->caption.size());
  // Example with "hello" (length 5): (2, -1) gives 2..5, and (7, 3) gives end 3 with start clamped
  // to 3.
  if (end < 0 || end > length) {
    end = length;
  }
  start = std::clamp(start, 0, end);
  record->selection_start = start;
  record->selection_end = end;
  core_->Changed();
  return true;
}

std::pair<std::int32_t, std::int32_t> WindowSystem::Selection(WindowHandle edit) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(edit);
  if (record == nullptr) {
    return {0, 0};
  }
  return {record->selection_start, record->selection_end};
}

bool WindowSystem::ReplaceSelection(WindowHandle edit, const std::string& text) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(edit);
  if (record == nullptr) {
    return false;
  }
  std::string& caption = record->caption;
  const auto length = static_cast<std::int32_t>(caption.size());
  // The stored selection is clamped again, as the caption may have changed since it was set.
  const std::int32_t start = std::clamp(record->selection_start, 0, length);
  const std::int32_t end = std::clamp(record->selection_end, start, length);
  // Never more than the limit: what does not fit is left out.
  const std::int32_t room = std::max(0, record->text_limit - (length - (end - start)));
  const std::string inserted = text.substr(0, static_cast<std::size_t>(room));
  caption.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), inserted);
  // The caret lands just after what was inserted.
  record->selection_start = record->selection_end =
      start + static_cast<std::int32_t>(inserted.size());
  core_->Changed();
  return true;
}

bool WindowSystem::SetTextLimit(WindowHandle edit, std::int32_t limit) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(edit);
  if (record == nullptr || limit < 0) {
    return false;
  }
  // Zero stands for the default of 32767. Text already longer is kept; only later insertions are
  // cut.
  record->text_limit = limit == 0 ? 32767 : limit;
  return true;
}

std::int32_t WindowSystem::TextLimit(WindowHandle edit) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(edit);
  return record == nullptr ? 0 : record->text_limit;
}

namespace {

// The control's items, ready to be changed. Snapshots share a list and
// must see it as it was, so a list that a snapshot also holds is copied
// first; a list that only the control holds is changed where it is, so that
// filling a list item by item stays linear. Called under the system's lock,
// the only place where a snapshot can take a new hold of the list.
std::vector<ListItem>& WritableItems(WindowRecord& record) {
  if (!record.items || record.items.use_count() > 1) {
    auto copy = record.items ? std::make_shared<std::vector<ListItem>>(*record.items)
                             : std::make_shared<std::vector<ListItem>>();
    record.items = copy;
    return *copy;
  }
  // Every list is made as a non-const vector (above and in ClearItems), so
  // changing it through the const view is sound.
  return const_cast<std::vector<ListItem>&>(*record.items);
}

}  // namespace

std::int32_t WindowSystem::AddItem(WindowHandle list, const std::string& text, std::int64_t data) {
  std::int32_t index = -1;
  {
    std::lock_guard<std::mutex> guard(core_->mutex);
    WindowRecord* record = core_->Find(list);
    if (record == nullptr || !HasItems(record->kind)) {
      return -1;
    }
    // The lock is released before InsertItem, which takes the same lock itself.
    index = static_cast<std::int32_t>(record->items ? record->items->size() : 0);
    // A sorted item goes before the first item whose text compares greater byte by byte, so equal
    // texts go after those already there. Example: "b", "d" and new "c" give index 1.
    if ((record->style & style::kSorted) != 0 && record->items) {
      auto it = std::find_if(record->items->begin(), record->items->end(),
                             [&](const ListItem& item) { return item.text > text; });
      index = static_cast<std::int32_t>(it - record->items->begin());
    }
  }
  return InsertItem(list, index, text, data);
}

std::int32_t WindowSystem::InsertItem(WindowHandle list, std::int32_t index,
                                      const std::string& text, std::int64_t data) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(list);
  if (record == nullptr || !HasItems(record->kind)) {
    return -1;
  }
  std::vector<ListItem>& items = WritableItems(*record);
  // An out-of-range index, -1 included, appends.
  if (index < 0 || index > static_cast<std::int32_t>(items.size())) {
    index = static_cast<std::int32_t>(items.size());
  }
  items.insert(items.begin() + index, ListItem{text, data});
  // A selection at or after the new item moves with its item; no selection (-1) is left as it is.
  if (record->selected >= index) {
    ++record->selected;
  }
  core_->Changed();
  return index;
}

bool WindowSystem::DeleteItem(WindowHandle list, std::int32_t index) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(list);
  if (record == nullptr || !record->items || index < 0 ||
      index >= static_cast<std::int32_t>(record->items->size())) {
    return false;
  }
  std::vector<ListItem>& items = WritableItems(*record);
  items.erase(items.begin() + index);
  // Deleting the selected item clears the selection; a selection after it moves down one.
  if (record->selected == index) {
    record->selected = -1;
  } else if (record->selected > index) {
    --record->selected;
  }
  core_->Changed();
  return true;
}

bool WindowSystem::ClearItems(WindowHandle list) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(list);
  if (record == nullptr || !HasItems(record->kind)) {
    return false;
  }
  // A new list is made rather than clearing in place, so snapshots holding the old one keep it
  // whole.
  record->items = std::make_shared<std::vector<ListItem>>();
  record->selected = -1;
  core_->Changed();
  return true;
}

std::int32_t WindowSystem::ItemCount(WindowHandle list) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(list);
  if (record == nullptr || !record->items) {
    // -1 means the control never had items, unlike 0 for an emptied list.
    return -1;
  }
  return static_cast<std::int32_t>(record->items->size());
}

std::string WindowSystem::ItemText(WindowHandle list, std::int32_t index) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(list);
  if (record == nullptr || !record->items || index < 0 ||
      index >= static_cast<std::int32_t>(record->items->size())) {
    return {};
  }
  return (*record->items)[static_cast<std::size_t>(index)].text;
}

std::int64_t WindowSystem::ItemData(WindowHandle list, std::int32_t index) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(list);
  if (record == nullptr || !record->items || index < 0 ||
      index >= static_cast<std::int32_t>(record->items->size())) {
    return -1;
  }
  return (*record->items)[static_cast<std::size_t>(index)].data;
}

bool WindowSystem::SetItemData(WindowHandle list, std::int32_t index, std::int64_t data) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(list);
  if (record == nullptr || !record->items || index < 0 ||
      index >= static_cast<std::int32_t>(record->items->size())) {
    return false;
  }
  // Written through WritableItems, so snapshots keep the old data.
  WritableItems(*record)[static_cast<std::size_t>(index)].data = data;
  core_->Changed();
  return true;
}

bool WindowSystem::SetSelectedIndex(WindowHandle list, std::int32_t index) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(list);
  if (record == nullptr || !record->items || index < -1 ||
      index >= static_cast<std::int32_t>(record->items->size())) {
    return false;
  }
  record->selected = index;
  // A combo box's caption mirrors the selected item's text with all of it selected; -1 empties the
  // caption.
  if (record->kind == ControlKind::kComboBox) {
    record->caption =
        index < 0 ? std::string() : (*record->items)[static_cast<std::size_t>(index)].text;
    record->selection_start = 0;
    record->selection_end = static_cast<std::int32_t>(record->caption.size());
  }
  core_->Changed();
  return true;
}

std::int32_t WindowSystem::SelectedIndex(WindowHandle list) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(list);
  return record == nullptr ? -1 : record->selected;
}

bool WindowSystem::SetTopIndex(WindowHandle list, std::int32_t index) {
  std::lock_guard<std::mutex> guard(core_->mutex);
  WindowRecord* record = core_->Find(list);
  if (record == nullptr || !record->items || index < 0 ||
      (index > 0 && index >= static_cast<std::int32_t>(record->items->size()))) {
    return false;
  }
  record->top_index = index;
  core_->Changed();
  return true;
}

std::int32_t WindowSystem::TopIndex(WindowHandle list) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(list);
  return record == nullptr ? -1 : record->top_index;
}

std::int32_t WindowSystem::FindItem(WindowHandle list, const std::string& prefix,
                                    std::int32_t start) const {
  std::lock_guard<std::mutex> guard(core_->mutex);
  const WindowRecord* record = core_->Find(list);
  if (record == nullptr || !record->items) {
    return -1;
  }
  const auto count = static_cast<std::int32_t>(record->items->size());
  // The search runs from start, with a negative start read as 0, to the end without wrapping. The
  // prefix is matched case-insensitively, so an empty prefix matches the first item searched.
  for (std::int32_t i = std::max(0, start); i < count; ++i) {
    const std::string& text = (*record->items)[static_cast<std::size_t>(i)].text;
    if (text.size() >= prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return i;
    }
  }
  return -1;
}

}  // namespace platform::ui
