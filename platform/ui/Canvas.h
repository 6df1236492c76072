#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DisplayList.h"
#include "platform/ui/Types.h"

namespace platform::ui {

// Records drawing calls into a display list. It keeps the current pen, fill,
// font, text colour, alignment and position, as a painter would, and stamps
// them on each recorded command. When it ends (End, or its destruction) it
// hands the list to whoever made it: the window system stores it on the
// window.
class Canvas {
 public:
  using Commit = std::function<void(DisplayList&&)>;

  Canvas() = default;
  explicit Canvas(Commit commit, DisplayList start = {});
  ~Canvas();
  Canvas(Canvas&& other) noexcept;
  Canvas& operator=(Canvas&& other) noexcept;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // False for a canvas of a window that does not exist.
  bool Valid() const { return static_cast<bool>(commit_); }

  void SetPen(Colour colour, std::int32_t width = 1, PenStyle style = PenStyle::kSolid);
  // Rectangles are filled with this colour from now on; NoFill stops that.
  void SetFill(Colour colour);
  void NoFill();
  void SetFont(const Font& font);
  void SetTextColour(Colour colour);
  // Text is drawn on the background colour (Opaque) or over what is there.
  void SetBackground(Colour colour, bool opaque);
  void SetTextAlign(HorizontalAlign horizontal, VerticalAlign vertical);

  void MoveTo(Point p);
  // A line from the current position to p, which becomes the position.
  void LineTo(Point p);
  void Line(Point from, Point to);
  void Polyline(const std::vector<Point>& points);
  // Outlined with the pen, and filled when a fill is set.
  void Rectangle(const Rect& rect);
  // Filled with colour, no outline.
  void Fill(const Rect& rect, Colour colour);
  void Text(Point anchor, const std::string& text);
  void Bitmap(const std::string& name, const Rect& rect);

  const DisplayList& Commands() const { return commands_; }

  // Hands the list over; later calls record into a fresh list that is lost.
  void End();

 private:
  DrawCommand Stamp(DrawKind kind) const;

  Commit commit_;
  DisplayList commands_;
  DrawCommand state_;
  Point position_;
};

}  // namespace platform::ui
