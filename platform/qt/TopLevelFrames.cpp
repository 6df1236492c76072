#include "platform/qt/TopLevelFrames.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "platform/qt/FrameWidget.h"
#include "platform/qt/PaintedWidget.h"

namespace platform::qt {

namespace {

// The instrument layout draws a caption above a window that has one.
constexpr int kCaptionHeight = 20;

// The font controls use unless a window says otherwise: the size of the
// dialog font that dialog units are measured in (6 by 13 pixels a
// character).
QFont DialogFont() {
  QFont font(QString::fromLatin1("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

// The application's palette with every role marked as set, so that a
// widget given it does not inherit roles from its parent.
QPalette OwnDesktopPalette() {
  const QPalette desktop = QApplication::palette();
  QPalette own;
  for (int group = 0; group < QPalette::NColorGroups; ++group) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto g = static_cast<QPalette::ColorGroup>(group);
      const auto r = static_cast<QPalette::ColorRole>(role);
      if (r == QPalette::NoRole) {
        continue;
      }
      own.setBrush(g, r, desktop.brush(g, r));
    }
  }
  return own;
}

// The instrument layout's caption bar: white bold text on dark blue.
QLabel* MakeCaptionBar(QWidget* frame) {
  auto* bar = new QLabel(frame);
  bar->setTextFormat(Qt::PlainText);
  bar->setContentsMargins(4, 0, 4, 0);
  bar->setAutoFillBackground(true);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 128));
  palette.setColor(QPalette::WindowText, QColor(255, 255, 255));
  bar->setPalette(palette);
  QFont bold = DialogFont();
  bold.setBold(true);
  bar->setFont(bold);
  return bar;
}

}  // namespace

TopLevelFrames::TopLevelFrames(Layout layout, DisplayListPainter& painter)
    : layout_(layout), painter_(painter) {
  if (layout_ == Layout::kInstrument) {
    screen_ = new QWidget(nullptr, Qt::Window);
    MirrorTable::MarkFrame(screen_);
    screen_->setWindowTitle(QString::fromLatin1("Calvex"));
    screen_->setFont(DialogFont());
    QPalette palette = screen_->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0));
    screen_->setPalette(palette);
    screen_->setAutoFillBackground(true);
    // Sized to the screen first: without a window manager to make it full
    // screen, a window keeps the size it had, and a default one would cut
    // off whatever lies beyond 640 by 480.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      screen_->setGeometry(screen->geometry());
    }
    screen_->showFullScreen();
  }
}

TopLevelFrames::~TopLevelFrames() {
  delete screen_.data();
}

void TopLevelFrames::Make(Mirror& mirror, const ui::WindowSnapshot& window,
                          std::function<void()> on_close) {
  FrameWidget* frame = nullptr;
  if (layout_ == Layout::kInstrument) {
    frame = new FrameWidget(screen_, Qt::Widget, std::move(on_close));
    // Windows on the screen look as on a desktop, not as the black screen.
    // Every role is set explicitly: a palette whose roles are only
    // inherited would still take the screen's black.
    frame->setPalette(OwnDesktopPalette());
    frame->setAutoFillBackground(true);
    if ((window.style & ui::style::kCaption) != 0) {
      mirror.caption_bar = MakeCaptionBar(frame);
    }
  } else {
    frame =
        new FrameWidget(nullptr, window.is_dialog ? Qt::Dialog : Qt::Window, std::move(on_close));
    frame->setFont(DialogFont());
  }
  MirrorTable::MarkFrame(frame);
  auto* client = new PaintedWidget(frame, painter_);
  mirror.frame = frame;
  mirror.widget = client;
}

void TopLevelFrames::ShowCaption(Mirror& mirror, const ui::WindowSnapshot& now) {
  const QString caption = ToQString(now.caption);
  mirror.frame->setWindowTitle(caption);
  if (mirror.caption_bar) {
    mirror.caption_bar->setText(caption);
  }
}

void TopLevelFrames::LayOut(Mirror& mirror, const ui::WindowSnapshot& now, bool first) {
  QWidget* frame = mirror.frame;
  int top = 0;
  const int width = std::max(0, now.rect.Width());
  if (QLabel* caption_bar = mirror.caption_bar; caption_bar != nullptr) {
    // A full-screen window of the instrument (the dashboard, the graph, the
    // editors) has no caption: an empty bar would only push its buttons
    // down and off a small screen. A message box keeps its bar.
    const bool shown = !now.caption.empty() || now.is_message_box;
    caption_bar->setVisible(shown);
    if (shown) {
      caption_bar->setGeometry(0, top, width, kCaptionHeight);
      top += kCaptionHeight;
    }
  }
  if (QMenuBar* bar = mirror.menu_bar; bar != nullptr) {
    const int height = bar->sizeHint().height();
    bar->setGeometry(0, top, width, height);
    top += height;
  }
  mirror.widget->setGeometry(0, top, width, std::max(0, now.rect.Height()));
  // The whole window where the window system has it; what the presenter
  // adds (caption, menu bar) lies inside, above the client area.
  frame->setGeometry(now.rect.left, now.rect.top, width, top + std::max(0, now.rect.Height()));

  auto* client = static_cast<PaintedWidget*>(mirror.widget.data());
  QColor background(255, 255, 255);
  if (now.background) {
    background = ToQColor(*now.background);
  } else if (now.is_dialog) {
    background = frame->palette().color(QPalette::Window);
  }
  client->SetBackground(background);
  client->SetDisplay(now.display);
  client->show();
  // A disabled window (the owner of a modal dialog) keeps its looks: the
  // input face already refuses what reaches it.
  if (frame->isVisible() != now.visible || first) {
    frame->setVisible(now.visible);
  }
}

}  // namespace platform::qt
