/*
 * Finds the program's own message box in a snapshot and answers it through the test driver: wait
 * for the box, click a shown button by its id, wait for the box to vanish, then return the text it
 * showed.
 */
#include "frontend/shell/MessageBoxTesting.h"

#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

const ui::WindowSnapshot* FindProgramMessageBox(const ui::Snapshot& snapshot) {
  // Walks back from the end, so the last-listed match wins; only shown top-level dialogs holding
  // the message text control count.
  for (auto it = snapshot.windows.rbegin(); it != snapshot.windows.rend(); ++it) {
    if (it->is_dialog && it->shown && !it->parent &&
        snapshot.FindControl(it->handle, IDC_MSGBOX_TEXT) != nullptr) {
      return &*it;
    }
  }
  return nullptr;
}

std::optional<std::string> AnswerProgramMessageBox(ui::TestDriver& driver, std::int32_t button_id) {
  const std::optional<ui::Snapshot> snapshot =
      driver.WaitFor([](const ui::Snapshot& s) { return FindProgramMessageBox(s) != nullptr; });
  if (!snapshot) {
    return std::nullopt;
  }
  const ui::WindowHandle box = FindProgramMessageBox(*snapshot)->handle;
  const ui::WindowSnapshot* button = snapshot->FindControl(box, button_id);
  const ui::WindowSnapshot* text = snapshot->FindControl(box, IDC_MSGBOX_TEXT);
  if (button == nullptr || !button->shown || !driver.Input().Click(button->handle)) {
    return std::nullopt;
  }
  if (!driver.WaitFor([box](const ui::Snapshot& s) { return s.Find(box) == nullptr; })) {
    return std::nullopt;
  }
  return text->caption;
}

}  // namespace calvex
