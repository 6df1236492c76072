/*
 * Keeps the map from handle values to Mirrors and ties widgets back to their windows through Qt
 * dynamic properties. Add stamps the handle on the mirror's widget. HandleOf reads the handle back
 * and checks the map, so a widget whose window was erased yields an empty handle. IsOurs checks
 * only the marks, up to the first Qt window, and never the map.
 */
#include "platform/qt/MirrorTable.h"

#include <QLabel>
#include <QMenuBar>
#include <QVariant>
#include <utility>

namespace platform::qt {

namespace {

// The dynamic properties that mark the presenter's widgets: the window a
// widget shows, and a top-level window's frame (or the instrument screen).
constexpr const char* kHandleProperty = "calvex_handle";
constexpr const char* kFrameProperty = "calvex_frame";

}  // namespace

const Mirror* MirrorTable::Find(ui::WindowHandle window) const {
  auto it = mirrors_.find(window.value);
  return it == mirrors_.end() ? nullptr : &it->second;
}

Mirror* MirrorTable::Find(ui::WindowHandle window) {
  auto it = mirrors_.find(window.value);
  return it == mirrors_.end() ? nullptr : &it->second;
}

Mirror& MirrorTable::Add(ui::WindowHandle window, Mirror mirror) {
  // The mirror's widget must not be null. Adding a handle again replaces its earlier mirror.
  mirror.widget->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(window.value));
  return mirrors_[window.value] = std::move(mirror);
}

void MirrorTable::Erase(ui::WindowHandle window) {
  mirrors_.erase(window.value);
}

void MirrorTable::Clear(const std::function<void(Mirror&)>& last_look) {
  // last_look sees each mirror while the map still holds it, before the map is emptied.
  for (auto& [handle, mirror] : mirrors_) {
    last_look(mirror);
  }
  mirrors_.clear();
}

ui::WindowHandle MirrorTable::HandleOf(const QWidget* widget) const {
  if (widget == nullptr) {
    return {};
  }
  const QVariant value = widget->property(kHandleProperty);
  if (!value.isValid()) {
    return {};
  }
  const ui::WindowHandle handle{value.toULongLong()};
  // The mark alone is not enough: the handle must still be in the map.
  return Find(handle) != nullptr ? handle : ui::WindowHandle();
}

void MirrorTable::MarkFrame(QWidget* widget) {
  widget->setProperty(kFrameProperty, true);
}

bool MirrorTable::IsOurs(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (w->property(kHandleProperty).isValid() || w->property(kFrameProperty).isValid()) {
      return true;
    }
    if (w->isWindow()) {
      return false;
    }
  }
  return false;
}

}  // namespace platform::qt
