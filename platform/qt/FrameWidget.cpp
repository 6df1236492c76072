/*
 * With on_close_ set, a close only calls it and is ignored, so the frame stays until the window
 * system removes it.
 */
#include "platform/qt/FrameWidget.h"

#include <QCloseEvent>
#include <utility>

namespace platform::qt {

FrameWidget::FrameWidget(QWidget* parent, Qt::WindowFlags flags, std::function<void()> on_close)
    : QWidget(parent, flags), on_close_(std::move(on_close)) {}

void FrameWidget::closeEvent(QCloseEvent* event) {
  if (on_close_) {
    on_close_();
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace platform::qt
