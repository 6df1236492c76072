/*
 * Answers queries over one frozen copy of the window tree, and compares two copies window by
 * window. Lookups by handle use a binary search over windows, so the list must stay sorted by
 * handle. Searches by caption, id or focus scan the list in order and return the first match. Diff
 * walks both sorted lists together once and reports each handle as added, removed or changed.
 */
#include "platform/ui/Snapshot.h"

#include <algorithm>

namespace platform::ui {

// Windows without a list share one static empty vector, so callers can iterate without checking
// for a list first.
const std::vector<ListItem>& WindowSnapshot::Items() const {
  static const std::vector<ListItem> kNoItems;
  return items ? *items : kNoItems;
}

// Needs windows sorted by handle. Each call is a logarithmic search, which the ancestor walks
// below repeat at every level.
const WindowSnapshot* Snapshot::Find(WindowHandle handle) const {
  auto it = std::lower_bound(
      windows.begin(), windows.end(), handle,
      [](const WindowSnapshot& window, WindowHandle wanted) { return window.handle < wanted; });
  if (it == windows.end() || it->handle != handle) {
    return nullptr;
  }
  return &*it;
}

// Matches only parentless windows that are shown with the exact caption. Among several, the first
// in list order wins.
const WindowSnapshot* Snapshot::FindTopLevel(std::string_view caption) const {
  for (const WindowSnapshot& window : windows) {
    if (!window.parent && window.shown && window.caption == caption) {
      return &window;
    }
  }
  return nullptr;
}

// The window itself does not count as its own descendant. The walk also stops when a parent is
// missing from this snapshot.
bool Snapshot::IsDescendant(WindowHandle window, WindowHandle ancestor) const {
  const WindowSnapshot* current = Find(window);
  while (current != nullptr && current->parent) {
    if (current->parent == ancestor) {
      return true;
    }
    current = Find(current->parent);
  }
  return false;
}

// The first window in list order with the id under parent wins. Each candidate costs one ancestor
// walk.
const WindowSnapshot* Snapshot::FindControl(WindowHandle parent, std::int32_t control_id) const {
  for (const WindowSnapshot& window : windows) {
    if (window.control_id == control_id && IsDescendant(window.handle, parent)) {
      return &window;
    }
  }
  return nullptr;
}

const WindowSnapshot* Snapshot::FindControlByText(WindowHandle parent,
                                                  std::string_view text) const {
  for (const WindowSnapshot& window : windows) {
    if (window.caption == text && IsDescendant(window.handle, parent)) {
      return &window;
    }
  }
  return nullptr;
}

std::vector<const WindowSnapshot*> Snapshot::ChildrenOf(WindowHandle parent) const {
  std::vector<const WindowSnapshot*> children;
  for (const WindowSnapshot& window : windows) {
    if (window.parent == parent) {
      children.push_back(&window);
    }
  }
  return children;
}

// A focused window in the foreground window's tree, or the foreground window itself, is preferred;
// with no foreground window, the first focused one is taken. Failing that, any focused window is
// returned, such as another thread's.
const WindowSnapshot* Snapshot::Focused() const {
  for (const WindowSnapshot& window : windows) {
    if (window.focused) {
      if (!foreground || IsDescendant(window.handle, foreground) || window.handle == foreground) {
        return &window;
      }
    }
  }
  for (const WindowSnapshot& window : windows) {
    if (window.focused) {
      return &window;
    }
  }
  return nullptr;
}

// Scans from the end, so the last matching window in list order is returned.
const WindowSnapshot* Snapshot::MessageBox() const {
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (it->is_message_box && it->shown) {
      return &*it;
    }
  }
  return nullptr;
}

namespace {

// The handle is not compared, because Diff pairs windows by handle before calling this.
bool SameWindow(const WindowSnapshot& a, const WindowSnapshot& b) {
  return a.parent == b.parent && a.owner == b.owner && a.caption == b.caption && a.rect == b.rect &&
         a.screen_rect == b.screen_rect && a.visible == b.visible && a.shown == b.shown &&
         a.enabled == b.enabled && a.focused == b.focused && a.active == b.active &&
         a.style == b.style && a.kind == b.kind && a.check == b.check &&
         a.selection_start == b.selection_start && a.selection_end == b.selection_end &&
         a.items == b.items && a.selected == b.selected && a.top_index == b.top_index &&
         a.font == b.font && a.text_colour == b.text_colour && a.background == b.background &&
         a.z == b.z && a.menu == b.menu && a.display == b.display;
}

}  // namespace

// Example: before {1,3,4}, after {1,2,4}. The pass compares 1, adds 2 because 2<3, removes 3
// because 3<4, and compares 4.
SnapshotDiff Diff(const Snapshot& before, const Snapshot& after) {
  // Both lists are in handle order: one merge pass.
  SnapshotDiff diff;
  auto old_it = before.windows.begin();
  auto new_it = after.windows.begin();
  while (old_it != before.windows.end() || new_it != after.windows.end()) {
    // An old handle below the current new one, or any old handle left after the new list ends, no
    // longer exists.
    if (new_it == after.windows.end() ||
        (old_it != before.windows.end() && old_it->handle < new_it->handle)) {
      diff.removed.push_back(old_it->handle);
      ++old_it;
    } else if (old_it == before.windows.end() || new_it->handle < old_it->handle) {
      diff.added.push_back(new_it->handle);
      ++new_it;
    } else {
      if (!SameWindow(*old_it, *new_it)) {
        diff.changed.push_back(new_it->handle);
      }
      ++old_it;
      ++new_it;
    }
  }
  return diff;
}

}  // namespace platform::ui
