#pragma once
// The program's own pictures (resources/pictures.rc) as the Qt presenter
// asks for them by name: the logos, the message box icons, the block
// picture and the program editor's page arrows. Without them picture
// controls and painted bitmaps show a placeholder. Header only: the
// shell's library needs no part of Qt.

#include <string>

#include "platform/qt/PresenterOptions.h"
#include "resources/ResourceRegistry.h"

namespace calvex {

// The picture's pixels, or an empty picture (drawn as a placeholder) for a
// name the program does not have. The registry keeps the pixels for the
// whole run, so they outlive the presenter.
inline platform::qt::BitmapPixels ProgramPicture(const std::string& name) {
  const resources::Bitmap* bitmap = resources::FindBitmap(name);
  return bitmap != nullptr
             ? platform::qt::BitmapPixels{bitmap->width, bitmap->height, bitmap->rgba.data()}
             : platform::qt::BitmapPixels{};
}

// The presenter's options with the program's pictures.
inline platform::qt::PresenterOptions WithProgramPictures(
    platform::qt::PresenterOptions options = {}) {
  options.bitmap_lookup = ProgramPicture;
  return options;
}

}  // namespace calvex
