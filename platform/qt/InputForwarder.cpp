#include "platform/qt/InputForwarder.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QWidget>
#include <optional>

#include "platform/qt/KeyTranslation.h"

namespace platform::qt {

namespace {

ui::Point ToPoint(QPoint p) {
  return ui::Point{p.x(), p.y()};
}

}  // namespace

InputForwarder::InputForwarder(ui::InputFace& input, const MirrorTable& mirrors)
    : input_(input), mirrors_(mirrors) {
  qApp->installEventFilter(this);
}

InputForwarder::~InputForwarder() {
  Stop();
}

void InputForwarder::Stop() {
  if (!stopped_) {
    stopped_ = true;
    qApp->removeEventFilter(this);
  }
}

void InputForwarder::WatchComboBox(QComboBox* combo, ui::WindowHandle window) {
  connect(combo, &QComboBox::activated, this, [this, window](int index) {
    if (!input_.SelectItem(window, index)) {
      // Refused (the box went away or was disabled): show the window
      // system's choice again.
      if (const Mirror* refused = mirrors_.Find(window)) {
        if (auto* box = qobject_cast<QComboBox*>(refused->widget.data())) {
          const QSignalBlocker blocker(box);
          box->setCurrentIndex(refused->state.selected);
        }
      }
    }
  });
}

bool InputForwarder::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                     type == QEvent::MouseButtonDblClick;
  const bool keys = type == QEvent::KeyPress || type == QEvent::KeyRelease;
  if ((!mouse && !keys) || stopped_ || !watched->isWidgetType()) {
    return false;
  }
  auto* widget = static_cast<QWidget*>(watched);
  if (keys) {
    return MirrorTable::IsOurs(widget) && HandleKey(event);
  }
  // The nearest widget that shows a window; a popup (a combo box's list, a
  // menu) is a window of its own and stays Qt's.
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (mirrors_.HandleOf(w)) {
      return HandleMouse(widget, w, event);
    }
    if (w->isWindow()) {
      break;
    }
  }
  return false;
}

bool InputForwarder::HandleMouse(QWidget* receiver, QWidget* mirrored, QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  const ui::WindowHandle handle = mirrors_.HandleOf(mirrored);
  const Mirror* mirror = mirrors_.Find(handle);
  if (mirror == nullptr) {
    return false;
  }
  const ui::ControlKind kind = mirror->state.kind;
  const bool press =
      event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  const QPoint at = receiver->mapTo(mirrored, mouse->position().toPoint());
  if (kind == ui::ControlKind::kComboBox) {
    // The press focuses the box in the window system; Qt opens the list,
    // and the item chosen there comes back as a selection.
    if (press && mouse->button() == Qt::LeftButton) {
      input_.MouseDown(handle, ToPoint(at));
    }
    return false;
  }
  if (mouse->button() != Qt::LeftButton) {
    return true;
  }
  if (kind == ui::ControlKind::kListBox) {
    if (press) {
      input_.MouseDown(handle, ToPoint(at));
      auto* list = static_cast<QListWidget*>(mirrored);
      const QPoint in_view = list->viewport()->mapFrom(list, at);
      const int row = list->indexAt(in_view).row();
      if (row >= 0) {
        input_.SelectItem(handle, row, event->type() == QEvent::MouseButtonDblClick);
      }
    }
    return true;
  }
  if (press) {
    input_.MouseDown(handle, ToPoint(at));
  } else {
    input_.MouseUp(handle, ToPoint(at));
  }
  return true;
}

bool InputForwarder::HandleKey(QEvent* event) {
  auto* key = static_cast<QKeyEvent*>(event);
  const std::optional<KeyStroke> stroke = TranslateKey(key->key(), key->modifiers(), key->text());
  if (stroke) {
    // The key goes where the window system has the focus.
    if (event->type() == QEvent::KeyPress) {
      input_.KeyDown({}, stroke->code, stroke->character);
    } else if (!key->isAutoRepeat()) {
      input_.KeyUp({}, stroke->code);
    }
  }
  return true;
}

}  // namespace platform::qt
