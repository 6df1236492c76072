/*
 * Finds a command entry by id anywhere in a menu tree, depth first, so the first match in entry
 * order wins; id 0 and popup entries never match.
 */
#include "platform/ui/Menu.h"

namespace platform::ui {

namespace {

MenuItem* FindIn(std::vector<MenuItem>& items, std::int32_t id) {
  for (MenuItem& item : items) {
    if (item.IsPopup()) {
      if (MenuItem* found = FindIn(item.popup, id)) {
        return found;
      }
    } else if (item.id == id && id != 0) {
      return &item;
    }
  }
  return nullptr;
}

}  // namespace

MenuItem* Menu::Find(std::int32_t id) {
  return FindIn(items, id);
}

const MenuItem* Menu::Find(std::int32_t id) const {
  return FindIn(const_cast<std::vector<MenuItem>&>(items), id);
}

}  // namespace platform::ui
