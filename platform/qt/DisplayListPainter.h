#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/qt/PresenterOptions.h"
#include "platform/ui/DisplayList.h"
#include "platform/ui/Types.h"

namespace platform::qt {

// Text of the window system (bytes: UTF-8 where they are valid UTF-8, else
// Latin-1, as older texts with a degree sign are) as a QString.
QString ToQString(const std::string& text);
QColor ToQColor(ui::Colour colour);
QRect ToQRect(const ui::Rect& rect);
// A font of the window system as the nearest Qt font: the face's family
// when installed, else one of the same kind (fixed pitch, serif, sans).
QFont ToQFont(const ui::Font& font);

// Draws display lists with QPainter, as a window's painting recorded them,
// and finds bitmaps by name. Bitmaps are loaded once and kept.
class DisplayListPainter {
 public:
  explicit DisplayListPainter(std::vector<std::string> bitmap_dirs,
                              std::function<BitmapPixels(const std::string&)> lookup = {});

  void Paint(QPainter& painter, const ui::DisplayList& commands);
  // Draws a bitmap scaled into rect, keeping its shape; a bitmap that
  // cannot be found is drawn as a crossed box with its name.
  void DrawBitmap(QPainter& painter, const std::string& name, const QRect& rect);
  // The bitmap, or a null image when it cannot be found.
  const QImage& Bitmap(const std::string& name);

 private:
  void DrawText(QPainter& painter, const ui::DrawCommand& command);

  std::vector<std::string> dirs_;
  std::function<BitmapPixels(const std::string&)> lookup_;
  std::map<std::string, QImage> cache_;
};

}  // namespace platform::qt
