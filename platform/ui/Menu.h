#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {

// A menu entry: a command (id), a popup with entries of its own, or a
// separator (id 0, no text, no entries).
struct MenuItem {
  std::int32_t id = 0;
  std::string text;
  bool checked = false;
  bool enabled = true;
  std::vector<MenuItem> popup;

  bool IsPopup() const { return !popup.empty(); }
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// A menu bar: its entries from left to right. Menus are values: a window
// holds its own copy, changed through the window system by entry id.
struct Menu {
  std::string name;
  std::vector<MenuItem> items;

  // The command entry with this id anywhere in the tree, or null.
  MenuItem* Find(std::int32_t id);
  const MenuItem* Find(std::int32_t id) const;
  friend bool operator==(const Menu&, const Menu&) = default;
};

}  // namespace platform::ui
