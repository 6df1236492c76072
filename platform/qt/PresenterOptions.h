#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a program chooses about the Qt presenter. This header does not
// include Qt, so the front end can hold its choice without depending on it.
namespace platform::qt {

// How the window system's top-level windows reach the screen.
enum class Layout : std::uint8_t {
  // The instrument's own touch screen: one full-screen window in which every
  // top-level window is drawn at its screen position.
  kInstrument,
  // A desktop computer: each top-level window is an ordinary window.
  kDesktop,
};

// The layout that the setting UsingDeskTopPC asks for: 0 is the instrument.
inline Layout LayoutFor(std::int32_t using_desktop_pc) {
  return using_desktop_pc == 0 ? Layout::kInstrument : Layout::kDesktop;
}

// A picture the program has in memory: width x height pixels, four bytes
// a pixel (red, green, blue, alpha), row by row from the top. No pixels:
// the program has no picture of that name.
struct BitmapPixels {
  std::int32_t width = 0;
  std::int32_t height = 0;
  const std::uint8_t* rgba = nullptr;  // valid while the presenter runs
};

struct PresenterOptions {
  Layout layout = Layout::kDesktop;
  // How often the presenter looks for a new snapshot.
  std::uint32_t poll_ms = 15;
  // Where bitmaps are looked for by name: <dir>/<name>.png (or .bmp, .xpm),
  // the name as given, in lower case or in upper case. A bitmap found
  // nowhere is drawn as a placeholder.
  std::vector<std::string> bitmap_dirs;
  // The program's own pictures by name, asked when no folder has the
  // bitmap (for example resources::FindBitmap), so that the presenter
  // needs no part of the program.
  std::function<BitmapPixels(const std::string& name)> bitmap_lookup;
};

}  // namespace platform::qt
