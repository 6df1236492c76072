/*
 * Builds and keeps up to date the Qt widgets that stand for the window system's child windows.
 * MakeControlWidget picks a Qt control from the snapshot's kind, and for edits from the multi-line
 * style. Kinds it does not map get a PaintedWidget. UpdateControlWidget then applies each new
 * snapshot against the previous one, so fonts, colours, item lists and scroll positions are
 * touched only when they changed. Its per-kind branches cast the widget to the class
 * MakeControlWidget made for that kind, so a widget must only be updated with snapshots of the
 * kind it was made for. Push buttons share one proxy style, which reads the focus property that
 * the update sets on each button.
 */
#include "platform/qt/ControlWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <algorithm>
#include <optional>
#include <string>

#include "platform/qt/PaintedWidget.h"

namespace platform::qt {

namespace {

// The property of a button widget that says the window system's focus is
// on its button.
constexpr const char* kWindowFocusProperty = "calvexWindowFocus";

// Push buttons in the application's style, with a dotted frame inside the
// button that has the window system's focus. Qt's own focus is no guide
// (every key goes to the window system, and a click moves Qt's focus
// before the window system has taken it), and the style's focus frame
// looks much like the default button's: a keyboard user must see which
// button Enter presses.
class ButtonFocusStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    // The normal button is drawn first, so the dotted frame lies on top of its face.
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton && widget != nullptr &&
        widget->property(kWindowFocusProperty).toBool()) {
      // The painter is shared with the rest of the style's drawing, so its pen and brush are
      // restored rather than left for later controls.
      painter->save();
      QPen pen(option->palette.color(QPalette::ButtonText));
      pen.setStyle(Qt::DotLine);
      painter->setPen(pen);
      painter->setBrush(Qt::NoBrush);
      // Insets the frame a few pixels from the button's edge: an 80x24 button at 0,0 gets a frame
      // from (3,3) to (75,19).
      painter->drawRect(option->rect.adjusted(3, 3, -4, -4));
      painter->restore();
    }
  }
};

// One style for every button, made with the application and going with it.
QStyle* ButtonStyle() {
  // The QPointer turns null once the style is deleted along with qApp, its parent, so a later call
  // makes a new style instead of returning a dangling one.
  static QPointer<QStyle> style;
  if (!style) {
    style = new ButtonFocusStyle();
    style->setParent(qApp);
  }
  return style;
}

// List rows are as high as the window system counts them for a click.
constexpr int kListRowHeight = 16;

// A control's text without its mnemonic marks: "&&" is an ampersand and a
// single "&" underlines the next letter, which a static text does not show.
QString WithoutMnemonics(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Drops each ampersand and keeps the character after it, so "&File" becomes "File" and "A &&
    // B" becomes "A & B". An ampersand at the very end has no next character and is kept.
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
  // The offset is first clamped into 0..size, so negative or too large offsets select nothing past
  // the text's ends. Only the prefix is decoded and measured: for "ä=5", where ä takes two bytes,
  // byte offset 3 gives the prefix "ä=" and character offset 2.
  const auto end = static_cast<std::size_t>(
      std::clamp<std::int32_t>(byte_offset, 0, static_cast<std::int32_t>(text.size())));
  return static_cast<int>(ToQString(text.substr(0, end)).size());
}

// The control's own colours where the window system sets them; Qt's for
// the rest.
void ShowColours(QWidget* widget, const ui::WindowSnapshot& now) {
  // Starts from a default palette, not the widget's current one, so a colour the window system
  // stops setting falls back to Qt's own.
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
  // Without a window-system background the widget does not fill its background with the palette's
  // window colour.
  widget->setAutoFillBackground(now.background.has_value());
}

void ShowEdit(QWidget* widget, const ui::WindowSnapshot& now, const QString& text) {
  // Both ends come from the caption, which is also the text shown, so the byte offsets refer to
  // the same string that is set below.
  const int start = CharacterOffset(now.caption, now.selection_start);
  const int end = CharacterOffset(now.caption, now.selection_end);
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->setEchoMode((now.style & ui::style::kMasked) != 0 ? QLineEdit::Password
                                                            : QLineEdit::Normal);
    line->setReadOnly((now.style & ui::style::kReadOnly) != 0);
    // Replacing the text resets the cursor and the undo history, so it is only done when the text
    // really differs.
    if (line->text() != text) {
      line->setText(text);
    }
    // A backwards selection gives a negative length, which QLineEdit accepts: start 5 and end 2
    // become setSelection(5, -3), selecting characters 2 to 5.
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
    // The anchor goes to start and the cursor to end. Equal offsets leave an empty selection with
    // the caret there.
    QTextCursor cursor = area->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    area->setTextCursor(cursor);
  }
}

void ShowStaticText(QLabel* label, const ui::WindowSnapshot& now, const QString& text,
                    bool text_changed) {
  // The mnemonic marks are stripped only when the caption changed; alignment is set on every
  // update.
  if (text_changed) {
    label->setText(WithoutMnemonics(text));
  }
  Qt::Alignment align = Qt::AlignTop | Qt::AlignLeft;
  // Text always sits at the top; when both the centre and the right bits are set, centre wins.
  if ((now.style & ui::style::kCentre) != 0) {
    align = Qt::AlignTop | Qt::AlignHCenter;
  } else if ((now.style & ui::style::kRight) != 0) {
    align = Qt::AlignTop | Qt::AlignRight;
  }
  label->setAlignment(align);
}

void ShowListBox(QListWidget* list, const ui::WindowSnapshot& before, const ui::WindowSnapshot& now,
                 bool first) {
  // For this scope, clearing, filling and selecting rows emit none of the list's signals, so
  // applying the snapshot is not reported as if the user had done it.
  const QSignalBlocker blocker(list);
  if (first || now.items != before.items) {
    list->clear();
    for (const ui::ListItem& item : now.Items()) {
      auto* row = new QListWidgetItem(ToQString(item.text), list);
      row->setSizeHint(QSize(0, kListRowHeight));
    }
  }
  // A selection outside the rows, such as -1, or 3 in a list of 3, leaves no current row and
  // nothing selected.
  if (now.selected >= 0 && now.selected < list->count()) {
    list->setCurrentRow(now.selected);
  } else {
    list->clearSelection();
    list->setCurrentRow(-1);
  }
  // Scrolls only when the top index changed, the rows were rebuilt (clearing resets the scroll) or
  // this is the first update. A list the user scrolled is not pulled back on every update.
  if (now.top_index >= 0 && now.top_index < list->count() &&
      (first || now.top_index != before.top_index || now.items != before.items)) {
    list->scrollToItem(list->item(now.top_index), QAbstractItemView::PositionAtTop);
  }
}

void ShowComboBox(QComboBox* combo, const ui::WindowSnapshot& before, const ui::WindowSnapshot& now,
                  bool first, const QString& text) {
  const QSignalBlocker blocker(combo);
  // A combo box can be typed into unless its style asks for a drop-down list.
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
  // In an editable box this also replaces the edit text with the item's text, so the caption is
  // put back after it when the two differ.
  combo->setCurrentIndex(now.selected);
  if (editable && combo->currentText() != text) {
    combo->setEditText(text);
  }
}

}  // namespace

QWidget* MakeControlWidget(const ui::WindowSnapshot& window, QWidget* parent,
                           DisplayListPainter& painter) {
  switch (window.kind) {
    case ui::ControlKind::kPushButton:
    case ui::ControlKind::kDefaultButton: {
      auto* button = new QPushButton(parent);
      button->setStyle(ButtonStyle());
      // Qt's auto-default would let a focused button take over Enter; only the window system's
      // default button is marked default.
      button->setAutoDefault(false);
      button->setDefault(window.kind == ui::ControlKind::kDefaultButton);
      return button;
    }
    case ui::ControlKind::kCheckBox: {
      auto* box = new QCheckBox(parent);
      // Tristate lets the update show the indeterminate check state as partially checked.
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
      // The multi-line style decides the class here, and ShowEdit tells the two apart with
      // qobject_cast.
      if ((window.style & ui::style::kMultiLine) != 0) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        return edit;
      }
      return new QLineEdit(parent);
    case ui::ControlKind::kStaticText: {
      auto* label = new PaintedLabel(parent, painter);
      // Plain text, so a caption that looks like markup is shown as written.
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
      // These kinds fall through to the PaintedWidget below, which is the class the update casts
      // them to.
      break;
  }
  return new PaintedWidget(parent, painter);
}

void UpdateControlWidget(QWidget* widget, const ui::WindowSnapshot& before,
                         const ui::WindowSnapshot& now, bool first) {
  QRect rect = ToQRect(now.rect);
  // A combo box's rectangle includes the room of its dropped-down list; the
  // box itself is one field high at the top of it.
  if (now.kind == ui::ControlKind::kComboBox) {
    // A combo box's rectangle shrinks to one field: a 200-high rectangle with a size hint 24 high
    // becomes 24 high.
    rect.setHeight(std::min(rect.height(), widget->sizeHint().height()));
  }
  widget->setGeometry(rect);
  widget->setEnabled(now.enabled);
  if (first || now.font != before.font) {
    // A snapshot without a font goes back to Qt's default font.
    widget->setFont(now.font ? ToQFont(*now.font) : QFont());
  }
  if (first || now.text_colour != before.text_colour || now.background != before.background) {
    ShowColours(widget, now);
  }
  const QString text = ToQString(now.caption);
  // Only static text uses this flag; the other kinds set their text on every update.
  const bool text_changed = first || now.caption != before.caption;

  switch (now.kind) {
    case ui::ControlKind::kPushButton:
    case ui::ControlKind::kDefaultButton:
      static_cast<QPushButton*>(widget)->setText(text);
      // Changing a property does not repaint on its own, so update() makes the style redraw the
      // button with or without the dotted frame.
      if (first || now.focused != before.focused) {
        widget->setProperty(kWindowFocusProperty, now.focused);
        widget->update();
      }
      break;
    case ui::ControlKind::kCheckBox:
      static_cast<QCheckBox*>(widget)->setText(text);
      // Any check value other than checked or indeterminate shows as unchecked.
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
    case ui::ControlKind::kEdit:
      ShowEdit(widget, now, text);
      break;
    case ui::ControlKind::kStaticText:
      ShowStaticText(static_cast<QLabel*>(widget), now, text, text_changed);
      static_cast<PaintedLabel*>(widget)->SetDisplay(now.display);
      break;
    case ui::ControlKind::kListBox:
      ShowListBox(static_cast<QListWidget*>(widget), before, now, first);
      break;
    case ui::ControlKind::kComboBox:
      ShowComboBox(static_cast<QComboBox*>(widget), before, now, first, text);
      break;
    case ui::ControlKind::kOwnerDrawnButton: {
      auto* painted = static_cast<PaintedWidget*>(widget);
      // Without a window-system background, an owner-drawn button takes the palette's button
      // colour, which ShowColours has just reset to Qt's default.
      painted->SetBackground(now.background ? ToQColor(*now.background)
                                            : widget->palette().color(QPalette::Button));
      painted->SetDisplay(now.display);
      break;
    }
    case ui::ControlKind::kPicture: {
      auto* painted = static_cast<PaintedWidget*>(widget);
      // A picture without a background gets none, unlike the owner-drawn and unmapped kinds, which
      // always get a colour.
      painted->SetBackground(now.background ? std::optional<QColor>(ToQColor(*now.background))
                                            : std::nullopt);
      painted->SetPicture(now.caption);
      painted->SetDisplay(now.display);
      break;
    }
    case ui::ControlKind::kNone: {
      auto* painted = static_cast<PaintedWidget*>(widget);
      // Windows of other classes default to white when no background is set.
      painted->SetBackground(now.background ? ToQColor(*now.background) : QColor(255, 255, 255));
      painted->SetDisplay(now.display);
      break;
    }
  }
  // isVisibleTo compares the widget's own shown flag, whether or not its parent is on screen.
  // Visibility is set last, after every other property.
  if (first || widget->isVisibleTo(widget->parentWidget()) != now.visible) {
    widget->setVisible(now.visible);
  }
}

}  // namespace platform::qt
