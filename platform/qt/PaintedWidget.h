#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>
#include <optional>
#include <string>

#include "platform/qt/DisplayListPainter.h"
#include "platform/ui/DisplayList.h"

namespace platform::qt {

// Shows a window that the window system draws itself (a top-level window's
// client area, an owner-drawn button, a picture, a window of the program's
// own class): its display list over its background. Qt has no control for
// these, so the widget only repaints when what it shows has changed. No
// background is for a picture, which shows what is under it around the
// bitmap.
class PaintedWidget final : public QWidget {
 public:
  PaintedWidget(QWidget* parent, DisplayListPainter& painter);

  void SetDisplay(ui::SharedDisplayList display);
  void SetBackground(std::optional<QColor> colour);
  void SetPicture(std::string name);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DisplayListPainter& painter_;
  ui::SharedDisplayList display_;
  std::optional<QColor> background_;
  std::string picture_;
};

// A static text that a window procedure may also draw into (a status
// table, say): its text as a label, with the drawing over it. Without the
// drawing a window that paints into a static control would show nothing.
class PaintedLabel final : public QLabel {
 public:
  PaintedLabel(QWidget* parent, DisplayListPainter& painter);

  void SetDisplay(ui::SharedDisplayList display);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DisplayListPainter& painter_;
  ui::SharedDisplayList display_;
};

}  // namespace platform::qt
