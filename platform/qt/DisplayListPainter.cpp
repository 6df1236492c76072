/*
 * Turns the window system's texts, colours, rectangles and fonts into their Qt counterparts, and
 * replays recorded display lists onto a QPainter. Paint saves the painter, turns antialiasing off
 * and draws each command in order, handing text and bitmaps to helpers. Bitmap finds an image by
 * name in a fixed order: the cache, then the bitmap directories, then the lookup callback, then
 * the desktop's message box icons. It caches whatever it finds, a null image included, so each
 * name is searched only once. DrawBitmap scales a found image into its rectangle or draws a
 * placeholder in its stead.
 */
#include "platform/qt/DisplayListPainter.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QPen>
#include <QPolygon>
#include <QStyle>
#include <algorithm>
#include <cctype>
#include <utility>

namespace platform::qt {

namespace {

Qt::PenStyle ToQtPenStyle(ui::PenStyle style) {
  switch (style) {
    case ui::PenStyle::kSolid:
      return Qt::SolidLine;
    case ui::PenStyle::kDotted:
      return Qt::DotLine;
    case ui::PenStyle::kDashed:
      return Qt::DashLine;
    case ui::PenStyle::kNone:
      return Qt::NoPen;
  }
  // Reached only for a value outside the enumerators listed.
  return Qt::SolidLine;
}

QPen ToQPen(const ui::Pen& pen) {
  QPen result(ToQColor(pen.colour));
  // Widths of 0 or below become 1 pixel.
  result.setWidth(std::max(1, pen.width));
  result.setStyle(ToQtPenStyle(pen.style));
  // Lines end where they were asked to, square, as on the instrument.
  result.setCapStyle(Qt::FlatCap);
  result.setJoinStyle(Qt::MiterJoin);
  return result;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    // Each byte is cast to unsigned char first, since std::tolower and std::toupper are undefined
    // for negative values other than EOF.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

// The message box icons, which are the desktop's own pictures unless a
// bitmap of that name is supplied.
QImage StandardIcon(const std::string& name) {
  QStyle::StandardPixmap which;
  // Names match exactly and case-sensitively; any other name gives a null image, and DrawBitmap
  // then shows its placeholder.
  if (name == "IconStop") {
    which = QStyle::SP_MessageBoxCritical;
  } else if (name == "IconQuestion") {
    which = QStyle::SP_MessageBoxQuestion;
  } else if (name == "IconExclamation") {
    which = QStyle::SP_MessageBoxWarning;
  } else if (name == "IconInformation") {
    which = QStyle::SP_MessageBoxInformation;
  } else {
    return {};
  }
  QStyle* style = QApplication::style();
  if (style == nullptr) {
    return {};
  }
  return style->standardIcon(which).pixmap(32, 32).toImage();
}

}  // namespace

QString ToQString(const std::string& text) {
  QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // A replacement character that the text did not contain itself means the
  // bytes were not UTF-8.
  if (decoded.contains(QChar::ReplacementCharacter) &&
      text.find("\xEF\xBF\xBD") == std::string::npos) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  }
  return decoded;
}

QColor ToQColor(ui::Colour colour) {
  // Colours are always fully opaque.
  return QColor(colour.red, colour.green, colour.blue);
}

QRect ToQRect(const ui::Rect& rect) {
  // An inverted rectangle, such as left 10 and right 5, gets width 0 and so is empty.
  return QRect(rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
}

QFont ToQFont(const ui::Font& font) {
  QFont result(ToQString(font.face));
  const std::string face = Lower(font.face);
  // The match is on the lowercased face: "Courier New" is fixed pitch and "Times New Roman" is
  // serif. "MS Sans Serif" is sans, because "serif" counts only at the start of the face.
  if (face.find("courier") != std::string::npos || face.find("mono") != std::string::npos ||
      face.find("fixed") != std::string::npos) {
    result.setStyleHint(QFont::TypeWriter);
    result.setFixedPitch(true);
  } else if (face.find("times") != std::string::npos || face.find("serif") == 0) {
    result.setStyleHint(QFont::Serif);
  } else {
    result.setStyleHint(QFont::SansSerif);
  }
  // A pixel size wins when given; otherwise the point size is used, at least 1.
  if (font.size_px > 0) {
    result.setPixelSize(font.size_px);
  } else {
    result.setPointSize(std::max(1, font.size_pt));
  }
  // The weight is clamped before the cast: 0 becomes 1 and 1200 becomes 1000.
  result.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 1, 1000)));
  return result;
}

DisplayListPainter::DisplayListPainter(std::vector<std::string> bitmap_dirs,
                                       std::function<BitmapPixels(const std::string&)> lookup)
    : dirs_(std::move(bitmap_dirs)), lookup_(std::move(lookup)) {}

void DisplayListPainter::Paint(QPainter& painter, const ui::DisplayList& commands) {
  painter.save();
  // With antialiasing off, lines and outlines land on whole pixels instead of blending into their
  // neighbours.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const ui::DrawCommand& command : commands) {
    switch (command.kind) {
      case ui::DrawKind::kLine:
        // A line takes its first two points; further points are ignored, and with fewer than two
        // nothing is drawn.
        if (command.points.size() >= 2) {
          painter.setPen(ToQPen(command.pen));
          painter.drawLine(command.points[0].x, command.points[0].y, command.points[1].x,
                           command.points[1].y);
        }
        break;
      case ui::DrawKind::kPolyline: {
        QPolygon polygon;
        for (const ui::Point& p : command.points) {
          polygon << QPoint(p.x, p.y);
        }
        painter.setPen(ToQPen(command.pen));
        painter.drawPolyline(polygon);
        break;
      }
      case ui::DrawKind::kRectangle: {
        const QRect rect = ToQRect(command.rect);
        // An empty rectangle draws neither its fill nor its outline.
        if (rect.isEmpty()) {
          break;
        }
        if (command.filled) {
          painter.fillRect(rect, ToQColor(command.fill));
        }
        // The outline lies inside the rectangle, right and bottom included.
        painter.setPen(ToQPen(command.pen));
        painter.setBrush(Qt::NoBrush);
        // The fill comes first, so the outline is on top. A 10x10 rectangle at 0,0 becomes right
        // and bottom 8, which a one-pixel pen paints on pixels 0 through 9.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        break;
      }
      case ui::DrawKind::kFill:
        painter.fillRect(ToQRect(command.rect), ToQColor(command.fill));
        break;
      case ui::DrawKind::kText:
        DrawText(painter, command);
        break;
      case ui::DrawKind::kBitmap:
        DrawBitmap(painter, command.text, ToQRect(command.rect));
        break;
    }
  }
  painter.restore();
}

void DisplayListPainter::DrawText(QPainter& painter, const ui::DrawCommand& command) {
  // A command with no anchor point or no text draws nothing.
  if (command.points.empty() || command.text.empty()) {
    return;
  }
  const QFont font = ToQFont(command.font);
  const QFontMetrics metrics(font, painter.device());
  const QString text = ToQString(command.text);
  const ui::Point anchor = command.points.front();
  const int width = metrics.horizontalAdvance(text);
  int x = anchor.x;
  if (command.horizontal == ui::HorizontalAlign::kCentre) {
    // Integer halving: a text 51 pixels wide moves 25 pixels left.
    x -= width / 2;
  } else if (command.horizontal == ui::HorizontalAlign::kRight) {
    x -= width;
  }
  int baseline = anchor.y;
  // Top moves the baseline down by the ascent and bottom moves it up by the descent; any other
  // alignment takes the anchor as the baseline.
  if (command.vertical == ui::VerticalAlign::kTop) {
    baseline += metrics.ascent();
  } else if (command.vertical == ui::VerticalAlign::kBottom) {
    baseline -= metrics.descent();
  }
  if (command.opaque_background) {
    // The box runs from the ascent's top for the font's full height, so it covers descenders too.
    painter.fillRect(QRect(x, baseline - metrics.ascent(), width, metrics.height()),
                     ToQColor(command.background));
  }
  painter.setFont(font);
  painter.setPen(ToQColor(command.text_colour));
  painter.drawText(QPoint(x, baseline), text);
}

const QImage& DisplayListPainter::Bitmap(const std::string& name) {
  auto cached = cache_.find(name);
  if (cached != cache_.end()) {
    return cached->second;
  }
  QImage image;
  // Directories are tried in order, each with the name as given, lowercased and uppercased, and
  // each spelling with every extension. The first file that loads wins.
  for (const std::string& dir : dirs_) {
    for (const std::string& spelling : {name, Lower(name), Upper(name)}) {
      for (const char* extension : {".png", ".bmp", ".xpm", ".PNG", ".BMP"}) {
        const QString path = ToQString(dir + "/" + spelling + extension);
        if (QFileInfo::exists(path) && image.load(path)) {
          break;
        }
      }
      if (!image.isNull()) {
        break;
      }
    }
    if (!image.isNull()) {
      break;
    }
  }
  // The callback is asked only when no file was found. Its pixels are read as rows of width times
  // 4 bytes.
  if (image.isNull() && lookup_) {
    const BitmapPixels pixels = lookup_(name);
    if (pixels.rgba != nullptr && pixels.width > 0 && pixels.height > 0) {
      // Copied: the image outlives nothing it does not own.
      image = QImage(pixels.rgba, pixels.width, pixels.height, pixels.width * 4,
                     QImage::Format_RGBA8888)
                  .copy();
    }
  }
  if (image.isNull()) {
    image = StandardIcon(name);
  }
  // A null result is stored too, so a missing name is not searched again. References into a
  // std::map stay valid when later names are added, so returning one is sound.
  return cache_.emplace(name, std::move(image)).first->second;
}

void DisplayListPainter::DrawBitmap(QPainter& painter, const std::string& name, const QRect& rect) {
  if (rect.isEmpty()) {
    return;
  }
  const QImage& image = Bitmap(name);
  painter.save();
  if (image.isNull()) {
    // A missing picture still shows where it belongs and what it is.
    painter.fillRect(rect, QColor(224, 224, 224));
    painter.setPen(QPen(QColor(160, 0, 0), 1));
    painter.setBrush(Qt::NoBrush);
    const QRect inner = rect.adjusted(0, 0, -1, -1);
    painter.drawRect(inner);
    painter.drawLine(inner.topLeft(), inner.bottomRight());
    painter.drawLine(inner.bottomLeft(), inner.topRight());
    QFont font = painter.font();
    // The label's size follows the box: 20 high gives 5, raised to 8, and 100 high gives 25,
    // lowered to 12.
    font.setPixelSize(std::clamp(rect.height() / 4, 8, 12));
    painter.setFont(font);
    painter.setPen(QColor(64, 64, 64));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextWrapAnywhere, ToQString(name));
  } else {
    // The image keeps its shape and is centred: a 64x32 image in a 40x40 rectangle becomes 40x20,
    // placed 10 pixels below the top.
    const QSize size = image.size().scaled(rect.size(), Qt::KeepAspectRatio);
    const QRect target(rect.left() + (rect.width() - size.width()) / 2,
                       rect.top() + (rect.height() - size.height()) / 2, size.width(),
                       size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, image);
  }
  painter.restore();
}

}  // namespace platform::qt
