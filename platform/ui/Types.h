#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::ui {

// A window as seen from outside: an opaque number. Numbers are never used
// twice in one window system, so a handle kept past its window's end is
// recognised as stale and every call made with it fails harmlessly.
struct WindowHandle {
  std::uint64_t value = 0;

  explicit operator bool() const { return value != 0; }
  friend bool operator==(WindowHandle, WindowHandle) = default;
  friend auto operator<=>(WindowHandle, WindowHandle) = default;
};

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(Point, Point) = default;
};

// Left and top are inside, right and bottom just outside.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A colour as red, green and blue, 0 to 255 each.
struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(Colour, Colour) = default;
};

using MessageId = std::uint32_t;

// One message: the window it is for, its number (Messages.h) and two
// parameters whose meaning depends on the number.
struct Message {
  WindowHandle window;
  MessageId id = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
};

// A window procedure handles every message of the windows of its class and
// returns a result whose meaning depends on the message; what it does not
// handle it passes to WindowSystem::DefaultProc.
using WindowProc = std::function<std::int64_t(const Message&)>;

// A dialog procedure sees every message of its dialog before the dialog
// manager does, and returns true for the messages it handled. For the init
// message, true asks the dialog manager to focus the first control.
using DialogProc = std::function<bool(const Message&)>;

// Packs a point into a message parameter and back (mouse messages).
inline std::int64_t PackPoint(Point p) {
  return static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.y)) << 32) |
      static_cast<std::uint32_t>(p.x));
}
inline Point UnpackPoint(std::int64_t lparam) {
  const auto bits = static_cast<std::uint64_t>(lparam);
  return Point{static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu)),
               static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32))};
}

// A window handle carried in a message parameter.
inline std::int64_t HandleParam(WindowHandle window) {
  return static_cast<std::int64_t>(window.value);
}
inline WindowHandle HandleFromParam(std::int64_t lparam) {
  return WindowHandle{static_cast<std::uint64_t>(lparam)};
}

}  // namespace platform::ui
