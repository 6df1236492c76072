// Feeds arbitrary bytes to the resource file reader. A refused text must
// name a line inside the text; an accepted one must read back the same after
// being written out, and its small pictures must draw.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "resources/Bitmap.h"
#include "resources/ResourceParser.h"
#include "resources/ResourceWriter.h"

namespace {

std::string WriteAll(const resources::ResourceSet& set) {
  std::string text;
  for (const platform::ui::DialogTemplate& dialog : set.dialogs) {
    text += resources::WriteDialogTemplate(dialog);
  }
  for (const platform::ui::Menu& menu : set.menus) {
    text += resources::WriteMenu(menu);
  }
  for (const resources::BitmapSource& bitmap : set.bitmaps) {
    text += resources::WriteBitmap(bitmap);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  resources::ResourceParser parser;
  if (!parser.Parse(text, "fuzz.rc")) {
    long lines = 1;
    for (const char c : text) {
      lines += c == '\n' ? 1 : 0;
    }
    const std::string prefix = "fuzz.rc:" + std::to_string(parser.ErrorLine()) + ": ";
    if (parser.ErrorLine() < 1 || parser.ErrorLine() > lines ||
        parser.ErrorText().rfind(prefix, 0) != 0) {
      std::abort();
    }
    return 0;
  }
  const std::string written = WriteAll(parser.Resources());
  resources::ResourceParser again;
  if (!again.Parse(written, "written.rc") || WriteAll(again.Resources()) != written ||
      again.Resources().menus != parser.Resources().menus ||
      again.Resources().bitmaps != parser.Resources().bitmaps) {
    std::abort();
  }
  for (const resources::BitmapSource& source : parser.Resources().bitmaps) {
    // Large pictures are drawn by the tests; here only small ones, to keep
    // each run short.
    if (source.width * source.height <= 64 * 64 && source.shapes.size() <= 32) {
      const resources::Bitmap bitmap = resources::Rasterize(source);
      if (bitmap.rgba.size() != static_cast<std::size_t>(source.width * source.height) * 4) {
        std::abort();
      }
    }
  }
  return 0;
}
