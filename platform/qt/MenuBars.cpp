/*
 * Builds a frame's Qt menu bar from a window snapshot's menu and passes choices and highlights on
 * to the input face. Build makes the bar on first need, deletes it when the menu is gone or empty,
 * and otherwise empties and refills it. FillMenu adds popups recursively. Hovered entries are
 * reported once each through highlighted_menu_item_, which resets whenever a popup hides.
 */
#include "platform/qt/MenuBars.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "platform/qt/DisplayListPainter.h"

namespace platform::qt {

void MenuBars::Build(QPointer<QMenuBar>& bar, QWidget* frame, const ui::WindowSnapshot& now) {
  if (!now.menu || now.menu->items.empty()) {
    // Deleting through the QPointer leaves bar null, so a later menu gets a new bar.
    delete bar.data();
    return;
  }
  if (!bar) {
    bar = new QMenuBar(frame);
    // The bar is drawn inside the frame on every desktop, never by the
    // desktop's own global menu.
    bar->setNativeMenuBar(false);
    bar->show();
  }
  // The bar is rebuilt whole, so the enable and check states always come from this snapshot.
  bar->clear();
  const ui::WindowHandle handle = now.handle;
  for (const ui::MenuItem& item : now.menu->items) {
    if (item.IsPopup()) {
      QMenu* popup = bar->addMenu(ToQString(item.text));
      popup->setEnabled(item.enabled);
      FillMenu(popup, item.popup, handle);
    } else if (item.id != 0 || !item.text.empty()) {
      QAction* action = bar->addAction(ToQString(item.text));
      action->setEnabled(item.enabled);
      action->setCheckable(item.checked);
      action->setChecked(item.checked);
      const std::int32_t id = item.id;
      connect(action, &QAction::triggered, this,
              [this, handle, id] { input_.ChooseMenuItem(handle, id); });
    }
  }
}

void MenuBars::FillMenu(QMenu* menu, const std::vector<ui::MenuItem>& items,
                        ui::WindowHandle window) {
  connect(menu, &QMenu::hovered, this, [this, window](QAction* action) {
    const std::int32_t id = action->data().toInt();
    // Actions with no data, such as a popup's own entry, read as id 0 and are not reported.
    if (id != 0 && id != highlighted_menu_item_) {
      highlighted_menu_item_ = id;
      input_.HighlightMenuItem(window, id);
    }
  });
  connect(menu, &QMenu::aboutToHide, this, [this] { highlighted_menu_item_ = 0; });
  for (const ui::MenuItem& item : items) {
    if (item.IsPopup()) {
      QMenu* popup = menu->addMenu(ToQString(item.text));
      popup->setEnabled(item.enabled);
      FillMenu(popup, item.popup, window);
    } else if (item.id == 0 && item.text.empty()) {
      menu->addSeparator();
    } else {
      QAction* action = menu->addAction(ToQString(item.text));
      action->setData(item.id);
      action->setEnabled(item.enabled);
      action->setCheckable(item.checked);
      action->setChecked(item.checked);
      const std::int32_t id = item.id;
      connect(action, &QAction::triggered, this,
              [this, window, id] { input_.ChooseMenuItem(window, id); });
    }
  }
}

}  // namespace platform::qt
