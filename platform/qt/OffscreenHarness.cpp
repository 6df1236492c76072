/*
 * Drives a Presenter without a screen, for tests. It makes an offscreen QApplication when the
 * process has none and sends synthetic Qt mouse and key events straight to the presenter's
 * widgets. PumpUntil alternates Qt event processing with the presenter's Sync until a condition
 * holds or time runs out. Screenshot and Grab read pixels from the presenter's Grab.
 */
#include "platform/qt/OffscreenHarness.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/qt/Presenter.h"
#include "platform/ui/Messages.h"

namespace platform::qt {

namespace {

// A QApplication for a process that has none yet; the harness that made it
// ends it, after its presenter.
std::unique_ptr<QApplication> MakeApplicationIfNone() {
  // An existing application is used but not owned, so own_app stays empty.
  if (QCoreApplication::instance() != nullptr) {
    return nullptr;
  }
  // The 0 keeps any platform already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Static, because QApplication needs argc and argv valid for its whole life.
  static int argc = 1;
  static char name[] = "calvex";
  static char* argv[] = {name, nullptr};
  auto app = std::make_unique<QApplication>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return app;
}

struct QtKey {
  int key = 0;
  QString text;
};

// The Qt key that the presenter turns back into this key of the window
// system.
std::optional<QtKey> ToQtKey(std::uint32_t key, char character) {
  const QString text = character != 0 ? QString(QChar::fromLatin1(character)) : QString();
  switch (key) {
    case ui::key::kEnter:
      return QtKey{Qt::Key_Return, QStringLiteral("\r")};
    case ui::key::kEscape:
      return QtKey{Qt::Key_Escape, QString()};
    case ui::key::kTab:
      return QtKey{Qt::Key_Tab, QStringLiteral("\t")};
    case ui::key::kBackspace:
      return QtKey{Qt::Key_Backspace, QString()};
    case ui::key::kLeft:
      return QtKey{Qt::Key_Left, QString()};
    case ui::key::kRight:
      return QtKey{Qt::Key_Right, QString()};
    case ui::key::kUp:
      return QtKey{Qt::Key_Up, QString()};
    case ui::key::kDown:
      return QtKey{Qt::Key_Down, QString()};
    case ui::key::kDelete:
      return QtKey{Qt::Key_Delete, QString()};
    default:
      break;
  }
  // Digits, letters, the space bar and punctuation: Qt numbers them by
  // their (upper-case) character.
  if (key >= 0x20 && key < 0x7F) {
    // Key codes 'a' and 'A' both give Qt's Key_A, and the text keeps the typed case.
    return QtKey{static_cast<int>(std::toupper(static_cast<int>(key))), text};
  }
  return std::nullopt;
}

}  // namespace

struct OffscreenHarness::Impl {
  Impl(ui::WindowSystem& s, PresenterOptions options)
      : system(s), own_app(MakeApplicationIfNone()), presenter(s, std::move(options)) {}
  ui::WindowSystem& system;
  std::unique_ptr<QApplication> own_app;
  Presenter presenter;
};

OffscreenHarness::OffscreenHarness(ui::WindowSystem& system, PresenterOptions options)
    : impl_(std::make_unique<Impl>(system, std::move(options))) {}

OffscreenHarness::~OffscreenHarness() = default;

Presenter& OffscreenHarness::View() {
  return impl_->presenter;
}

const ui::Snapshot& OffscreenHarness::Shown() const {
  return impl_->presenter.Shown();
}

bool OffscreenHarness::PumpUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Up to 5 ms of Qt events, then a Sync, so done() sees the presenter after both.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    impl_->presenter.Sync();
    if (done()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      return false;
    }
    QThread::msleep(2);
  }
}

bool OffscreenHarness::IsShown(ui::WindowHandle window) const {
  const QWidget* widget = impl_->presenter.WidgetOf(window);
  return widget != nullptr && widget->isVisible();
}

bool OffscreenHarness::Click(ui::WindowHandle window) {
  QWidget* widget = impl_->presenter.WidgetOf(window);
  if (widget == nullptr || !widget->isVisible()) {
    return false;
  }
  // Press then release at the widget's centre, both sent synchronously; an 80×24 widget is clicked
  // at (40, 12).
  const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  const QPointF global = widget->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
  return true;
}

bool OffscreenHarness::PressKey(ui::WindowHandle window, std::uint32_t key, char character) {
  const std::optional<QtKey> qt_key = ToQtKey(key, character);
  if (!qt_key) {
    return false;
  }
  // An empty handle sends the key to the focus window of the foreground window's thread.
  if (!window) {
    window = impl_->system.FocusOfThreadOf(impl_->system.ForegroundWindow());
  }
  QWidget* widget = impl_->presenter.WidgetOf(window);
  if (widget == nullptr) {
    return false;
  }
  QKeyEvent press(QEvent::KeyPress, qt_key->key, Qt::NoModifier, qt_key->text);
  QKeyEvent release(QEvent::KeyRelease, qt_key->key, Qt::NoModifier, qt_key->text);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
  return true;
}

bool OffscreenHarness::TypeText(ui::WindowHandle window, std::string_view text) {
  for (const char c : text) {
    // Stops at the first character with no Qt key; the characters before it have already been
    // sent.
    if (!PressKey(window, ui::key::ForCharacter(c), c)) {
      return false;
    }
  }
  return true;
}

ScreenshotResult OffscreenHarness::Screenshot(ui::WindowHandle top_level, const std::string& path) {
  ScreenshotResult result;
  const QImage image = impl_->presenter.Grab(top_level);
  if (image.isNull() || image.width() == 0 || image.height() == 0) {
    return result;
  }
  // blank stays true while every pixel equals the corner pixel; the first difference ends both
  // loops.
  const QRgb background = image.pixel(0, 0);
  for (int y = 0; y < image.height() && result.blank; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != background) {
        result.blank = false;
        break;
      }
    }
  }
  const QString file = QString::fromStdString(path);
  // The file's directory is made first; saved reports whether the PNG was written.
  QDir().mkpath(QFileInfo(file).absolutePath());
  result.saved = image.save(file, "PNG");
  return result;
}

Picture OffscreenHarness::Grab(ui::WindowHandle window) {
  const QImage image = impl_->presenter.Grab(window).convertToFormat(QImage::Format_ARGB32);
  Picture picture;
  if (image.isNull()) {
    return picture;
  }
  picture.width = image.width();
  picture.height = image.height();
  // Row by row, so pixel (x, y) is at index y * width + x.
  picture.pixels.reserve(static_cast<std::size_t>(image.width()) *
                         static_cast<std::size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      picture.pixels.push_back(image.pixel(x, y));
    }
  }
  return picture;
}

std::optional<ui::Rect> OffscreenHarness::ShownRect(ui::WindowHandle window) const {
  const Presenter& presenter = impl_->presenter;
  // The frame comes first, so a top-level window's rect includes its caption and menu bar.
  const QWidget* widget = presenter.FrameOf(window);
  if (widget == nullptr) {
    widget = presenter.WidgetOf(window);
  }
  if (widget == nullptr || !widget->isVisible()) {
    return std::nullopt;
  }
  // The instrument's screen window fills the screen from its corner, so
  // global positions are screen positions in both layouts.
  const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
  // A 100×50 widget whose corner is at (10, 20) gives 10, 20, 110, 70.
  return ui::Rect{corner.x(), corner.y(), corner.x() + widget->width(),
                  corner.y() + widget->height()};
}

}  // namespace platform::qt
