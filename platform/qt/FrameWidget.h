#pragma once

#include <QWidget>
#include <functional>

class QCloseEvent;

namespace platform::qt {

// A top-level window's frame: its caption bar (instrument layout), menu bar
// and client area. The window system decides whether a window closes, so
// Qt's close (the close box of a desktop window) only asks it; the frame
// goes when the window does. Detached, the frame closes as any widget
// does, for the presenter's own end.
class FrameWidget final : public QWidget {
 public:
  FrameWidget(QWidget* parent, Qt::WindowFlags flags, std::function<void()> on_close);

  void Detach() { on_close_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void()> on_close_;
};

}  // namespace platform::qt
