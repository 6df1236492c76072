#include "platform/qt/Presenter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/qt/KeyTranslation.h"

namespace platform::qt {

namespace {

// The dynamic properties that mark the presenter's widgets: the window a
// widget shows, and a top-level window's frame (or the instrument screen).
constexpr const char* kHandleProperty = "calvex_handle";
constexpr const char* kFrameProperty = "calvex_frame";

// The instrument layout draws a caption above a window that has one.
constexpr int kCaptionHeight = 20;
// List rows are as high as the window system counts them for a click.
constexpr int kListRowHeight = 16;

// The font controls use unless a window says otherwise: the size of the
// dialog font that dialog units are measured in (6 by 13 pixels a
// character).
QFont DialogFont() {
  QFont font(QString::fromLatin1("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

// A control's text without its mnemonic marks: "&&" is an ampersand and a
// single "&" underlines the next letter, which a static text does not show.
QString WithoutMnemonics(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
      ++i;
    }
    result.append(text.at(i));
  }
  return result;
}

// Edit selections are byte offsets into the window system's text; Qt
// counts characters.
int CharacterOffset(const std::string& text, std::int32_t byte_offset) {
  const auto end = static_cast<std::size_t>(
      std::clamp<std::int32_t>(byte_offset, 0, static_cast<std::int32_t>(text.size())));
  return static_cast<int>(ToQString(text.substr(0, end)).size());
}

ui::Point ToPoint(QPoint p) {
  return ui::Point{p.x(), p.y()};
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

// Draws a window from its display list, over its background (none for a
// picture, which shows what is under it around the bitmap).
class PaintedWidget final : public QWidget {
 public:
  PaintedWidget(QWidget* parent, DisplayListPainter& painter)
      : QWidget(parent), painter_(painter) {}

  void SetDisplay(ui::SharedDisplayList display) {
    if (display != display_) {
      display_ = std::move(display);
      update();
    }
  }
  void SetBackground(std::optional<QColor> colour) {
    if (colour != background_) {
      background_ = colour;
      update();
    }
  }
  void SetPicture(std::string name) {
    if (name != picture_) {
      picture_ = std::move(name);
      update();
    }
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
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

 private:
  DisplayListPainter& painter_;
  ui::SharedDisplayList display_;
  std::optional<QColor> background_;
  std::string picture_;
};

// A top-level window's frame: caption (instrument layout), menu bar and
// client area. Closing it asks the window system, which decides.
class FrameWidget final : public QWidget {
 public:
  FrameWidget(QWidget* parent, Qt::WindowFlags flags, std::function<void()> on_close)
      : QWidget(parent, flags), on_close_(std::move(on_close)) {}

  void Detach() { on_close_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (on_close_) {
      on_close_();
      event->ignore();
      return;
    }
    event->accept();
  }

 private:
  std::function<void()> on_close_;
};

QWidget* MakeControlWidget(const ui::WindowSnapshot& window, QWidget* parent,
                           DisplayListPainter& painter) {
  switch (window.kind) {
    case ui::ControlKind::kPushButton:
    case ui::ControlKind::kDefaultButton: {
      auto* button = new QPushButton(parent);
      button->setAutoDefault(false);
      button->setDefault(window.kind == ui::ControlKind::kDefaultButton);
      return button;
    }
    case ui::ControlKind::kCheckBox: {
      auto* box = new QCheckBox(parent);
      box->setTristate(true);
      return box;
    }
    case ui::ControlKind::kRadioButton: {
      auto* radio = new QRadioButton(parent);
      // The window system keeps the group's state; Qt only shows it.
      radio->setAutoExclusive(false);
      return radio;
    }
    case ui::ControlKind::kGroupBox:
      return new QGroupBox(parent);
    case ui::ControlKind::kEdit:
      if ((window.style & ui::style::kMultiLine) != 0) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        return edit;
      }
      return new QLineEdit(parent);
    case ui::ControlKind::kStaticText: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      return label;
    }
    case ui::ControlKind::kListBox: {
      auto* list = new QListWidget(parent);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setUniformItemSizes(true);
      return list;
    }
    case ui::ControlKind::kComboBox:
      return new QComboBox(parent);
    case ui::ControlKind::kOwnerDrawnButton:
    case ui::ControlKind::kPicture:
    case ui::ControlKind::kNone:
      break;
  }
  return new PaintedWidget(parent, painter);
}

}  // namespace

Presenter::Presenter(ui::WindowSystem& system, PresenterOptions options)
    : system_(system),
      input_(system),
      observe_(system),
      options_(std::move(options)),
      painter_(options_.bitmap_dirs, options_.bitmap_lookup) {
  if (options_.layout == Layout::kInstrument) {
    screen_ = new QWidget(nullptr, Qt::Window);
    screen_->setProperty(kFrameProperty, true);
    screen_->setWindowTitle(QString::fromLatin1("Calvex"));
    screen_->setFont(DialogFont());
    QPalette palette = screen_->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0));
    screen_->setPalette(palette);
    screen_->setAutoFillBackground(true);
    screen_->showFullScreen();
  }
  qApp->installEventFilter(this);
  connect(&timer_, &QTimer::timeout, this, [this] { Sync(); });
  timer_.start(static_cast<int>(std::max<std::uint32_t>(1, options_.poll_ms)));
  Sync();
}

Presenter::~Presenter() {
  closing_ = true;
  timer_.stop();
  qApp->removeEventFilter(this);
  if (wait_cursor_) {
    QApplication::restoreOverrideCursor();
  }
  for (auto& [handle, mirror] : mirrors_) {
    if (auto* frame = static_cast<FrameWidget*>(mirror.frame.data()); frame != nullptr) {
      frame->Detach();
      delete frame;
    }
  }
  mirrors_.clear();
  delete screen_.data();
}

void Presenter::Sync() {
  if (closing_ || (synced_once_ && observe_.Version() == shown_.version)) {
    return;
  }
  ui::Snapshot snapshot = observe_.Take();
  if (!synced_once_) {
    // What happened before the presenter came is not played again.
    last_event_ = snapshot.last_event;
  }
  Apply(snapshot);
  if (snapshot.last_event > last_event_) {
    PlayEvents(snapshot.last_event);
  }
  if (snapshot.wait_cursor != wait_cursor_) {
    if (snapshot.wait_cursor) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
    wait_cursor_ = snapshot.wait_cursor;
  }
  shown_ = std::move(snapshot);
  synced_once_ = true;
}

void Presenter::Apply(const ui::Snapshot& snapshot) {
  const ui::SnapshotDiff diff = ui::Diff(shown_, snapshot);
  for (const ui::WindowHandle handle : diff.removed) {
    Remove(handle.value);
  }
  std::unordered_set<std::uint64_t> touched;
  for (const ui::WindowHandle handle : diff.added) {
    touched.insert(handle.value);
  }
  for (const ui::WindowHandle handle : diff.changed) {
    touched.insert(handle.value);
  }
  // Parents come before their children in a snapshot, so a child always
  // finds its parent's widget.
  for (const ui::WindowSnapshot& window : snapshot.windows) {
    auto it = mirrors_.find(window.handle.value);
    if (it == mirrors_.end()) {
      Create(window);
    } else if (touched.count(window.handle.value) != 0) {
      Update(it->second, window, false);
    }
  }
  Restack(snapshot);
  FollowFocus(snapshot);
}

void Presenter::Create(const ui::WindowSnapshot& window) {
  Mirror mirror;
  if (!window.parent) {
    CreateTopLevel(mirror, window);
  } else {
    const Mirror* parent = MirrorOf(window.parent);
    if (parent == nullptr || !parent->widget) {
      return;
    }
    CreateChild(mirror, window, parent->widget);
  }
  mirror.widget->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(window.handle.value));
  Mirror& stored = mirrors_[window.handle.value] = std::move(mirror);
  Update(stored, window, true);
}

void Presenter::CreateTopLevel(Mirror& mirror, const ui::WindowSnapshot& window) {
  const ui::WindowHandle handle = window.handle;
  auto close = [this, handle] { input_.Close(handle); };
  FrameWidget* frame = nullptr;
  if (options_.layout == Layout::kInstrument) {
    frame = new FrameWidget(screen_, Qt::Widget, close);
    // Windows on the screen look as on a desktop, not as the black screen.
    // Every role is set explicitly: a palette whose roles are only
    // inherited would still take the screen's black.
    frame->setPalette(OwnDesktopPalette());
    frame->setAutoFillBackground(true);
    if ((window.style & ui::style::kCaption) != 0) {
      mirror.caption_bar = new QLabel(frame);
      mirror.caption_bar->setTextFormat(Qt::PlainText);
      mirror.caption_bar->setContentsMargins(4, 0, 4, 0);
      mirror.caption_bar->setAutoFillBackground(true);
      QPalette palette = mirror.caption_bar->palette();
      palette.setColor(QPalette::Window, QColor(0, 0, 128));
      palette.setColor(QPalette::WindowText, QColor(255, 255, 255));
      mirror.caption_bar->setPalette(palette);
      QFont bold = DialogFont();
      bold.setBold(true);
      mirror.caption_bar->setFont(bold);
    }
  } else {
    frame = new FrameWidget(nullptr, window.is_dialog ? Qt::Dialog : Qt::Window, close);
    frame->setFont(DialogFont());
  }
  frame->setProperty(kFrameProperty, true);
  auto* client = new PaintedWidget(frame, painter_);
  mirror.frame = frame;
  mirror.widget = client;
}

void Presenter::CreateChild(Mirror& mirror, const ui::WindowSnapshot& window, QWidget* parent) {
  QWidget* widget = MakeControlWidget(window, parent, painter_);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    const ui::WindowHandle handle = window.handle;
    connect(combo, &QComboBox::activated, this, [this, handle](int index) {
      if (!input_.SelectItem(handle, index)) {
        // Refused (the box went away or was disabled): show the window
        // system's choice again.
        if (const Mirror* refused = MirrorOf(handle)) {
          if (auto* box = qobject_cast<QComboBox*>(refused->widget.data())) {
            const QSignalBlocker blocker(box);
            box->setCurrentIndex(refused->state.selected);
          }
        }
      }
    });
  }
  mirror.widget = widget;
}

void Presenter::Update(Mirror& mirror, const ui::WindowSnapshot& now, bool first) {
  if (mirror.frame) {
    UpdateTopLevel(mirror, now, first);
  } else {
    UpdateControl(mirror, now, first);
  }
  mirror.state = now;
}

void Presenter::UpdateTopLevel(Mirror& mirror, const ui::WindowSnapshot& now, bool first) {
  QWidget* frame = mirror.frame;
  const QString caption = ToQString(now.caption);
  frame->setWindowTitle(caption);
  if (mirror.caption_bar) {
    mirror.caption_bar->setText(caption);
  }
  if (first || now.menu != mirror.state.menu) {
    BuildMenuBar(mirror, now);
  }
  int top = 0;
  const int width = std::max(0, now.rect.Width());
  if (mirror.caption_bar) {
    mirror.caption_bar->setGeometry(0, top, width, kCaptionHeight);
    top += kCaptionHeight;
  }
  if (mirror.menu_bar) {
    const int height = mirror.menu_bar->sizeHint().height();
    mirror.menu_bar->setGeometry(0, top, width, height);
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

void Presenter::UpdateControl(Mirror& mirror, const ui::WindowSnapshot& now, bool first) {
  QWidget* widget = mirror.widget;
  const ui::WindowSnapshot& before = mirror.state;
  QRect rect = ToQRect(now.rect);
  // A combo box's rectangle includes the room of its dropped-down list; the
  // box itself is one field high at the top of it.
  if (now.kind == ui::ControlKind::kComboBox) {
    rect.setHeight(std::min(rect.height(), widget->sizeHint().height()));
  }
  widget->setGeometry(rect);
  widget->setEnabled(now.enabled);
  if (first || now.font != before.font) {
    widget->setFont(now.font ? ToQFont(*now.font) : QFont());
  }
  if (first || now.text_colour != before.text_colour || now.background != before.background) {
    QPalette palette;
    if (now.text_colour) {
      const QColor text = ToQColor(*now.text_colour);
      palette.setColor(QPalette::WindowText, text);
      palette.setColor(QPalette::Text, text);
      palette.setColor(QPalette::ButtonText, text);
    }
    if (now.background) {
      const QColor fill = ToQColor(*now.background);
      palette.setColor(QPalette::Window, fill);
      palette.setColor(QPalette::Base, fill);
      palette.setColor(QPalette::Button, fill);
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(now.background.has_value());
  }
  const QString text = ToQString(now.caption);
  const bool text_changed = first || now.caption != before.caption;

  switch (now.kind) {
    case ui::ControlKind::kPushButton:
    case ui::ControlKind::kDefaultButton:
      static_cast<QPushButton*>(widget)->setText(text);
      break;
    case ui::ControlKind::kCheckBox:
      static_cast<QCheckBox*>(widget)->setText(text);
      static_cast<QCheckBox*>(widget)->setCheckState(now.check == ui::kChecked ? Qt::Checked
                                                     : now.check == ui::kIndeterminate
                                                         ? Qt::PartiallyChecked
                                                         : Qt::Unchecked);
      break;
    case ui::ControlKind::kRadioButton:
      static_cast<QRadioButton*>(widget)->setText(text);
      static_cast<QRadioButton*>(widget)->setChecked(now.check == ui::kChecked);
      break;
    case ui::ControlKind::kGroupBox:
      static_cast<QGroupBox*>(widget)->setTitle(text);
      break;
    case ui::ControlKind::kEdit: {
      const int start = CharacterOffset(now.caption, now.selection_start);
      const int end = CharacterOffset(now.caption, now.selection_end);
      if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setEchoMode((now.style & ui::style::kMasked) != 0 ? QLineEdit::Password
                                                                : QLineEdit::Normal);
        line->setReadOnly((now.style & ui::style::kReadOnly) != 0);
        if (line->text() != text) {
          line->setText(text);
        }
        if (start == end) {
          line->setCursorPosition(end);
        } else {
          line->setSelection(start, end - start);
        }
      } else if (auto* area = qobject_cast<QPlainTextEdit*>(widget)) {
        area->setReadOnly((now.style & ui::style::kReadOnly) != 0);
        if (area->toPlainText() != text) {
          area->setPlainText(text);
        }
        QTextCursor cursor = area->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        area->setTextCursor(cursor);
      }
      break;
    }
    case ui::ControlKind::kStaticText: {
      auto* label = static_cast<QLabel*>(widget);
      if (text_changed) {
        label->setText(WithoutMnemonics(text));
      }
      Qt::Alignment align = Qt::AlignTop | Qt::AlignLeft;
      if ((now.style & ui::style::kCentre) != 0) {
        align = Qt::AlignTop | Qt::AlignHCenter;
      } else if ((now.style & ui::style::kRight) != 0) {
        align = Qt::AlignTop | Qt::AlignRight;
      }
      label->setAlignment(align);
      break;
    }
    case ui::ControlKind::kListBox: {
      auto* list = static_cast<QListWidget*>(widget);
      const QSignalBlocker blocker(list);
      if (first || now.items != before.items) {
        list->clear();
        for (const ui::ListItem& item : now.Items()) {
          auto* row = new QListWidgetItem(ToQString(item.text), list);
          row->setSizeHint(QSize(0, kListRowHeight));
        }
      }
      if (now.selected >= 0 && now.selected < list->count()) {
        list->setCurrentRow(now.selected);
      } else {
        list->clearSelection();
        list->setCurrentRow(-1);
      }
      if (now.top_index >= 0 && now.top_index < list->count() &&
          (first || now.top_index != before.top_index || now.items != before.items)) {
        list->scrollToItem(list->item(now.top_index), QAbstractItemView::PositionAtTop);
      }
      break;
    }
    case ui::ControlKind::kComboBox: {
      auto* combo = static_cast<QComboBox*>(widget);
      const QSignalBlocker blocker(combo);
      const bool editable = (now.style & ui::style::kDropDownList) == 0;
      if (combo->isEditable() != editable) {
        combo->setEditable(editable);
      }
      if (first || now.items != before.items) {
        combo->clear();
        for (const ui::ListItem& item : now.Items()) {
          combo->addItem(ToQString(item.text));
        }
      }
      combo->setCurrentIndex(now.selected);
      if (editable && combo->currentText() != text) {
        combo->setEditText(text);
      }
      break;
    }
    case ui::ControlKind::kOwnerDrawnButton: {
      auto* painted = static_cast<PaintedWidget*>(widget);
      painted->SetBackground(now.background ? ToQColor(*now.background)
                                            : widget->palette().color(QPalette::Button));
      painted->SetDisplay(now.display);
      break;
    }
    case ui::ControlKind::kPicture: {
      auto* painted = static_cast<PaintedWidget*>(widget);
      painted->SetBackground(now.background ? std::optional<QColor>(ToQColor(*now.background))
                                            : std::nullopt);
      painted->SetPicture(now.caption);
      painted->SetDisplay(now.display);
      break;
    }
    case ui::ControlKind::kNone: {
      auto* painted = static_cast<PaintedWidget*>(widget);
      painted->SetBackground(now.background ? ToQColor(*now.background) : QColor(255, 255, 255));
      painted->SetDisplay(now.display);
      break;
    }
  }
  if (first || widget->isVisibleTo(widget->parentWidget()) != now.visible) {
    widget->setVisible(now.visible);
  }
}

void Presenter::BuildMenuBar(Mirror& mirror, const ui::WindowSnapshot& now) {
  if (!now.menu || now.menu->items.empty()) {
    delete mirror.menu_bar.data();
    return;
  }
  if (!mirror.menu_bar) {
    mirror.menu_bar = new QMenuBar(mirror.frame);
    // The bar is drawn inside the frame on every desktop, never by the
    // desktop's own global menu.
    mirror.menu_bar->setNativeMenuBar(false);
    mirror.menu_bar->show();
  }
  QMenuBar* bar = mirror.menu_bar;
  bar->clear();
  const ui::WindowHandle handle = now.handle;
  for (const ui::MenuItem& item : now.menu->items) {
    if (item.IsPopup()) {
      QMenu* popup = bar->addMenu(ToQString(item.text));
      popup->setEnabled(item.enabled);
      FillMenu(popup, item.popup, handle);
    } else if (item.id != 0 || !item.text.empty()) {
      QAction* action = bar->addAction(ToQString(item.text));
      action->setEnabled(item.enabled);
      action->setCheckable(item.checked);
      action->setChecked(item.checked);
      const std::int32_t id = item.id;
      connect(action, &QAction::triggered, this,
              [this, handle, id] { input_.ChooseMenuItem(handle, id); });
    }
  }
}

void Presenter::FillMenu(QMenu* menu, const std::vector<ui::MenuItem>& items,
                         ui::WindowHandle window) {
  connect(menu, &QMenu::hovered, this, [this, window](QAction* action) {
    const std::int32_t id = action->data().toInt();
    if (id != 0 && id != highlighted_menu_item_) {
      highlighted_menu_item_ = id;
      input_.HighlightMenuItem(window, id);
    }
  });
  connect(menu, &QMenu::aboutToHide, this, [this] { highlighted_menu_item_ = 0; });
  for (const ui::MenuItem& item : items) {
    if (item.IsPopup()) {
      QMenu* popup = menu->addMenu(ToQString(item.text));
      popup->setEnabled(item.enabled);
      FillMenu(popup, item.popup, window);
    } else if (item.id == 0 && item.text.empty()) {
      menu->addSeparator();
    } else {
      QAction* action = menu->addAction(ToQString(item.text));
      action->setData(item.id);
      action->setEnabled(item.enabled);
      action->setCheckable(item.checked);
      action->setChecked(item.checked);
      const std::int32_t id = item.id;
      connect(action, &QAction::triggered, this,
              [this, window, id] { input_.ChooseMenuItem(window, id); });
    }
  }
}

void Presenter::Restack(const ui::Snapshot& snapshot) {
  // The shown top-level windows from the farthest to the nearest.
  const auto order = [](const ui::Snapshot& of) {
    std::vector<const ui::WindowSnapshot*> tops;
    for (const ui::WindowSnapshot& window : of.windows) {
      if (!window.parent && window.visible) {
        tops.push_back(&window);
      }
    }
    std::stable_sort(
        tops.begin(), tops.end(),
        [](const ui::WindowSnapshot* a, const ui::WindowSnapshot* b) { return a->z < b->z; });
    return tops;
  };
  const std::vector<const ui::WindowSnapshot*> now = order(snapshot);
  const std::vector<const ui::WindowSnapshot*> before = order(shown_);
  bool order_changed = now.size() != before.size();
  for (std::size_t i = 0; !order_changed && i < now.size(); ++i) {
    order_changed = now[i]->handle != before[i]->handle;
  }
  // The offscreen platform has no stacking of its own windows to change.
  const bool stacking = !(screen_.isNull() && QGuiApplication::platformName() == "offscreen");
  if (order_changed && stacking) {
    for (const ui::WindowSnapshot* window : now) {
      if (const Mirror* mirror = MirrorOf(window->handle); mirror != nullptr && mirror->frame) {
        mirror->frame->raise();
      }
    }
  }
  if (snapshot.foreground != foreground_shown_) {
    foreground_shown_ = snapshot.foreground;
    const Mirror* mirror = MirrorOf(snapshot.foreground);
    QWidget* frame = mirror != nullptr ? mirror->frame.data() : nullptr;
    if (frame != nullptr && frame->isVisible() && stacking) {
      frame->raise();
      if (frame->isWindow()) {
        frame->activateWindow();
      }
    }
  }
}

void Presenter::FollowFocus(const ui::Snapshot& snapshot) {
  const ui::WindowSnapshot* focused = snapshot.Focused();
  const ui::WindowHandle handle = focused != nullptr ? focused->handle : ui::WindowHandle();
  if (handle == focus_shown_) {
    return;
  }
  focus_shown_ = handle;
  const Mirror* mirror = MirrorOf(handle);
  if (mirror != nullptr && mirror->widget && !mirror->frame) {
    mirror->widget->setFocus(Qt::OtherFocusReason);
  }
}

void Presenter::PlayEvents(std::uint64_t newest) {
  for (const ui::UiEvent& event : observe_.EventsSince(last_event_)) {
    switch (event.kind) {
      case ui::EventKind::kBeep:
        QApplication::beep();
        ++beeps_played_;
        break;
      case ui::EventKind::kWaitCursor:
        // The cursor follows the snapshot's state; nothing to do per event.
        break;
      case ui::EventKind::kPointer: {
        QPoint at(event.point.x, event.point.y);
        if (screen_) {
          at = screen_->mapToGlobal(at);
        }
        QCursor::setPos(at);
        break;
      }
    }
    last_event_ = std::max(last_event_, event.sequence);
  }
  last_event_ = std::max(last_event_, newest);
}

void Presenter::Remove(std::uint64_t handle) {
  auto it = mirrors_.find(handle);
  if (it == mirrors_.end()) {
    return;
  }
  Mirror& mirror = it->second;
  QWidget* doomed = mirror.frame ? mirror.frame.data() : mirror.widget.data();
  if (auto* frame = dynamic_cast<FrameWidget*>(doomed)) {
    frame->Detach();
  }
  if (doomed != nullptr) {
    // Later, not now: the widget may be in the middle of handling an event.
    doomed->hide();
    doomed->deleteLater();
  }
  if (focus_shown_.value == handle) {
    focus_shown_ = {};
  }
  mirrors_.erase(it);
}

QWidget* Presenter::WidgetOf(ui::WindowHandle window) const {
  const Mirror* mirror = MirrorOf(window);
  return mirror == nullptr ? nullptr : mirror->widget.data();
}

QWidget* Presenter::FrameOf(ui::WindowHandle top_level) const {
  const Mirror* mirror = MirrorOf(top_level);
  return mirror == nullptr ? nullptr : mirror->frame.data();
}

ui::WindowHandle Presenter::HandleOf(const QWidget* widget) const {
  if (widget == nullptr) {
    return {};
  }
  const QVariant value = widget->property(kHandleProperty);
  if (!value.isValid()) {
    return {};
  }
  const ui::WindowHandle handle{value.toULongLong()};
  return MirrorOf(handle) != nullptr ? handle : ui::WindowHandle();
}

const Presenter::Mirror* Presenter::MirrorOf(ui::WindowHandle window) const {
  auto it = mirrors_.find(window.value);
  return it == mirrors_.end() ? nullptr : &it->second;
}

QImage Presenter::Grab(ui::WindowHandle top_level) const {
  QWidget* widget = top_level ? FrameOf(top_level) : screen_.data();
  if (widget == nullptr) {
    return {};
  }
  return widget->grab().toImage();
}

bool Presenter::SaveScreenshot(ui::WindowHandle top_level, const std::string& path) const {
  const QImage image = Grab(top_level);
  return !image.isNull() && image.save(ToQString(path), "PNG");
}

bool Presenter::IsOurs(const QWidget* widget) const {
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

bool Presenter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                     type == QEvent::MouseButtonDblClick;
  const bool keys = type == QEvent::KeyPress || type == QEvent::KeyRelease;
  if ((!mouse && !keys) || closing_ || !watched->isWidgetType()) {
    return false;
  }
  auto* widget = static_cast<QWidget*>(watched);
  if (keys) {
    return IsOurs(widget) && HandleKey(event);
  }
  // The nearest widget that shows a window; a popup (a combo box's list, a
  // menu) is a window of its own and stays Qt's.
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (HandleOf(w)) {
      return HandleMouse(widget, w, event);
    }
    if (w->isWindow()) {
      break;
    }
  }
  return false;
}

bool Presenter::HandleMouse(QWidget* receiver, QWidget* mirrored, QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  const ui::WindowHandle handle = HandleOf(mirrored);
  const Mirror* mirror = MirrorOf(handle);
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

bool Presenter::HandleKey(QEvent* event) {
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
