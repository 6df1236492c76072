#pragma once

#include <string>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Menu.h"
#include "resources/ResourceSet.h"

namespace resources {

// Writes templates, menus and pictures back in the text format of
// resources/README.md, ids as numbers. Reading the text gives the same
// values again, so a template built in code can be turned into a file.
std::string WriteDialogTemplate(const platform::ui::DialogTemplate& dialog);
std::string WriteMenu(const platform::ui::Menu& menu);
std::string WriteBitmap(const BitmapSource& bitmap);

}  // namespace resources
