#pragma once
// The program's own pictures (resources/pictures.rc) handed to the Qt
// presenter, so that picture controls and painted bitmaps show them instead
// of a placeholder. Header only: the shell's library needs no part of Qt.

#include <string>

#include "platform/qt/PresenterOptions.h"
#include "resources/ResourceRegistry.h"

namespace calvex {

inline platform::qt::PresenterOptions WithProgramPictures(
    platform::qt::PresenterOptions options = {}) {
  options.bitmap_lookup = [](const std::string& name) {
    const resources::Bitmap* bitmap = resources::FindBitmap(name);
    return bitmap != nullptr
               ? platform::qt::BitmapPixels{bitmap->width, bitmap->height, bitmap->rgba.data()}
               : platform::qt::BitmapPixels{};
  };
  return options;
}

}  // namespace calvex
