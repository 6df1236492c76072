/*
 * Paints windows that the window system draws itself. Each setter stores the new display list,
 * background or bitmap name and schedules a repaint only when the value differs from what is held.
 * paintEvent draws in layers through the shared DisplayListPainter: background, then bitmap, then
 * display list. PaintedLabel lets QLabel draw its text first and paints a non-empty display list
 * over it.
 */
#include "platform/qt/PaintedWidget.h"

#include <QPainter>
#include <utility>

namespace platform::qt {

PaintedWidget::PaintedWidget(QWidget* parent, DisplayListPainter& painter)
    : QWidget(parent), painter_(painter) {}

void PaintedWidget::SetDisplay(ui::SharedDisplayList display) {
  if (display != display_) {
    display_ = std::move(display);
    update();
  }
}

void PaintedWidget::SetBackground(std::optional<QColor> colour) {
  if (colour != background_) {
    background_ = colour;
    update();
  }
}

void PaintedWidget::SetPicture(std::string name) {
  if (name != picture_) {
    picture_ = std::move(name);
    update();
  }
}

// The order is the layering: a later step draws over an earlier one, so the display list always
// ends up on top.
void PaintedWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (background_) {
    painter.fillRect(rect(), *background_);
  }
  if (!picture_.empty()) {
    painter_.DrawBitmap(painter, picture_, rect());
  }
  if (display_) {
    painter_.Paint(painter, *display_);
  }
}

PaintedLabel::PaintedLabel(QWidget* parent, DisplayListPainter& painter)
    : QLabel(parent), painter_(painter) {}

void PaintedLabel::SetDisplay(ui::SharedDisplayList display) {
  if (display != display_) {
    display_ = std::move(display);
    update();
  }
}

void PaintedLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (display_ && !display_->empty()) {
    QPainter painter(this);
    painter_.Paint(painter, *display_);
  }
}

}  // namespace platform::qt
