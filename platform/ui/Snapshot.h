#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/DisplayList.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Types.h"

namespace platform::ui {

// Something the window system asks a presenter to do besides drawing.
enum class EventKind : std::uint8_t {
  kBeep,        // value = the beep kind (0 the default beep)
  kWaitCursor,  // value = 1 shown, 0 back to normal
  kPointer,     // point = where the pointer was put, in screen coordinates
};

struct UiEvent {
  std::uint64_t sequence = 0;  // from 1, increasing
  EventKind kind = EventKind::kBeep;
  std::int64_t value = 0;
  Point point;
};

// One window as it was at the time of the snapshot.
struct WindowSnapshot {
  WindowHandle handle;
  WindowHandle parent;
  WindowHandle owner;
  std::string class_name;
  std::string caption;  // the text of a control
  Rect rect;            // relative to the parent; screen for top-level windows
  Rect screen_rect;
  bool visible = false;  // its own flag
  bool shown = false;    // visible with every ancestor visible
  bool enabled = false;
  bool focused = false;
  bool active = false;
  bool is_dialog = false;
  bool is_message_box = false;
  bool modal = false;
  std::uint32_t style = 0;
  std::int32_t control_id = 0;
  ControlKind kind = ControlKind::kNone;
  std::int32_t check = 0;
  std::int32_t selection_start = 0;  // edit fields
  std::int32_t selection_end = 0;
  ItemList items;                     // list and combo boxes
  std::int32_t selected = -1;         // list and combo boxes
  std::int32_t top_index = 0;         // list boxes: the first item in view
  std::optional<Font> font;           // unless the presenter's default
  std::optional<Colour> text_colour;  // unless the default
  std::optional<Colour> background;   // unless the default
  std::int64_t z = 0;                 // top-level windows: the higher, the nearer the user
  std::shared_ptr<const Menu> menu;
  SharedDisplayList display;

  const std::vector<ListItem>& Items() const;
};

// The whole window tree at one moment. Windows are in creation order, so a
// parent comes before its children.
struct Snapshot {
  std::uint64_t version = 0;
  std::vector<WindowSnapshot> windows;
  WindowHandle foreground;
  bool wait_cursor = false;
  Point pointer;
  std::uint64_t last_event = 0;  // sequence of the newest event
  std::uint64_t beeps = 0;       // beeps since the window system started

  const WindowSnapshot* Find(WindowHandle handle) const;
  // The first shown top-level window with this caption.
  const WindowSnapshot* FindTopLevel(std::string_view caption) const;
  // A child of parent (at any depth) with this control id.
  const WindowSnapshot* FindControl(WindowHandle parent, std::int32_t control_id) const;
  // A child of parent (at any depth) with this caption.
  const WindowSnapshot* FindControlByText(WindowHandle parent, std::string_view text) const;
  std::vector<const WindowSnapshot*> ChildrenOf(WindowHandle parent) const;
  // The focus window of the thread that owns the foreground window.
  const WindowSnapshot* Focused() const;
  // The newest shown message box, if any.
  const WindowSnapshot* MessageBox() const;
  bool IsDescendant(WindowHandle window, WindowHandle ancestor) const;
};

// What changed from one snapshot to a later one, window by window: what a
// presenter needs to update. Lists, menus and display lists compare by
// identity, which is cheap: they are replaced whenever they change.
struct SnapshotDiff {
  std::vector<WindowHandle> added;
  std::vector<WindowHandle> changed;
  std::vector<WindowHandle> removed;

  bool Empty() const { return added.empty() && changed.empty() && removed.empty(); }
};

SnapshotDiff Diff(const Snapshot& before, const Snapshot& after);

}  // namespace platform::ui
