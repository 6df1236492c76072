/*
 * Records drawing calls as commands in commands_, each stamped by Stamp with a copy of state_
 * (pen, fill, font, colours, alignment); the setters only change state_ and record nothing. Line,
 * LineTo and Polyline move position_ to their last point, while Rectangle, Fill, Text and Bitmap
 * leave it. End passes the list to commit_ once and then nulls it, so destruction, move assignment
 * and later End calls hand nothing more over.
 */
#include "platform/ui/Canvas.h"

#include <utility>

namespace platform::ui {

Canvas::Canvas(Commit commit, DisplayList start)
    : commit_(std::move(commit)), commands_(std::move(start)) {}

Canvas::~Canvas() {
  // Destruction commits what was recorded unless End already ran or the canvas was moved from.
  End();
}

Canvas::Canvas(Canvas&& other) noexcept
    : commit_(std::move(other.commit_)),
      commands_(std::move(other.commands_)),
      state_(std::move(other.state_)),
      position_(other.position_) {
  // A moved-from std::function need not be empty, so it is nulled to keep the source's destructor
  // from committing a second time.
  other.commit_ = nullptr;
}

Canvas& Canvas::operator=(Canvas&& other) noexcept {
  if (this != &other) {
    // This canvas's own list is committed before the other's takes its place, so it is not
    // dropped.
    End();
    commit_ = std::move(other.commit_);
    commands_ = std::move(other.commands_);
    state_ = std::move(other.state_);
    position_ = other.position_;
    other.commit_ = nullptr;
  }
  return *this;
}

void Canvas::SetPen(Colour colour, std::int32_t width, PenStyle style) {
  state_.pen = Pen{colour, width, style};
}

void Canvas::SetFill(Colour colour) {
  state_.filled = true;
  state_.fill = colour;
}

void Canvas::NoFill() {
  state_.filled = false;
}

void Canvas::SetFont(const Font& font) {
  state_.font = font;
}

void Canvas::SetTextColour(Colour colour) {
  state_.text_colour = colour;
}

void Canvas::SetBackground(Colour colour, bool opaque) {
  state_.background = colour;
  state_.opaque_background = opaque;
}

void Canvas::SetTextAlign(HorizontalAlign horizontal, VerticalAlign vertical) {
  state_.horizontal = horizontal;
  state_.vertical = vertical;
}

DrawCommand Canvas::Stamp(DrawKind kind) const {
  DrawCommand command = state_;
  command.kind = kind;
  return command;
}

void Canvas::MoveTo(Point p) {
  position_ = p;
}

void Canvas::LineTo(Point p) {
  Line(position_, p);
}

void Canvas::Line(Point from, Point to) {
  DrawCommand command = Stamp(DrawKind::kLine);
  command.points = {from, to};
  commands_.push_back(std::move(command));
  position_ = to;
}

void Canvas::Polyline(const std::vector<Point>& points) {
  if (points.empty()) {
    return;
  }
  DrawCommand command = Stamp(DrawKind::kPolyline);
  command.points = points;
  commands_.push_back(std::move(command));
  position_ = points.back();
}

void Canvas::Rectangle(const Rect& rect) {
  DrawCommand command = Stamp(DrawKind::kRectangle);
  command.rect = rect;
  commands_.push_back(std::move(command));
}

void Canvas::Fill(const Rect& rect, Colour colour) {
  DrawCommand command = Stamp(DrawKind::kFill);
  command.rect = rect;
  // The fill is set on this command only and state_ keeps its own fill, so later Rectangles are
  // not affected.
  command.filled = true;
  command.fill = colour;
  commands_.push_back(std::move(command));
}

void Canvas::Text(Point anchor, const std::string& text) {
  DrawCommand command = Stamp(DrawKind::kText);
  command.points = {anchor};
  command.text = text;
  commands_.push_back(std::move(command));
}

void Canvas::Bitmap(const std::string& name, const Rect& rect) {
  DrawCommand command = Stamp(DrawKind::kBitmap);
  command.rect = rect;
  command.text = name;
  commands_.push_back(std::move(command));
}

void Canvas::End() {
  if (commit_) {
    Commit commit = std::move(commit_);
    commit_ = nullptr;
    commit(std::move(commands_));
  }
  commands_.clear();
}

}  // namespace platform::ui
