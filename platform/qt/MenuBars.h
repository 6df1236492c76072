#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <vector>

#include "platform/ui/InputFace.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Snapshot.h"

class QMenu;
class QMenuBar;
class QWidget;

namespace platform::qt {

// A top-level window's menu as a Qt menu bar in its frame. The entries
// only show the window system's menu: choosing one, or resting the mouse on
// one, is passed on through the input face, and the check and enable
// states come back with the next snapshot, when the bar is built again.
class MenuBars final : public QObject {
 public:
  explicit MenuBars(ui::InputFace& input) : input_(input) {}

  // Builds the bar of window now in frame (made when the window has a
  // menu, removed when it has none any more).
  void Build(QPointer<QMenuBar>& bar, QWidget* frame, const ui::WindowSnapshot& now);

 private:
  void FillMenu(QMenu* menu, const std::vector<ui::MenuItem>& items, ui::WindowHandle window);

  ui::InputFace& input_;
  // The entry the window system was last told the mouse is on, so that it
  // hears of each entry once while the mouse moves over it.
  std::int32_t highlighted_menu_item_ = 0;
};

}  // namespace platform::qt
