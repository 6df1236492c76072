#pragma once

#include <QObject>

#include "platform/qt/MirrorTable.h"
#include "platform/ui/InputFace.h"
#include "platform/ui/Types.h"

class QComboBox;
class QEvent;
class QWidget;

namespace platform::qt {

// Turns what the user does to the presenter's widgets into calls of the
// input face. It filters the application's events, so that a mouse press or
// a key meant for one of the presenter's widgets is passed on instead of
// reaching the Qt control, which would change its own state: the window
// system decides, and the control changes when the next snapshot says so.
// A combo box is the exception: Qt opens its list, a popup of its own, and
// the item chosen there is passed on.
class InputForwarder final : public QObject {
 public:
  // Starts filtering the application's events.
  InputForwarder(ui::InputFace& input, const MirrorTable& mirrors);
  ~InputForwarder() override;
  InputForwarder(const InputForwarder&) = delete;
  InputForwarder& operator=(const InputForwarder&) = delete;

  // Stops filtering, before the presenter takes its widgets down.
  void Stop();
  // Passes on the item the user chooses in a combo box's list.
  void WatchComboBox(QComboBox* combo, ui::WindowHandle window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool HandleMouse(QWidget* receiver, QWidget* mirrored, QEvent* event);
  bool HandleKey(QEvent* event);

  ui::InputFace& input_;
  const MirrorTable& mirrors_;
  bool stopped_ = false;
};

}  // namespace platform::qt
