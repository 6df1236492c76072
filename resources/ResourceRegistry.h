#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Menu.h"
#include "resources/Bitmap.h"
#include "resources/ResourceSet.h"

namespace resources {

// Which screen a dialog is for: the instrument's own touch screen, or a
// desktop PC, whose variant of a template is the captioned one named with a
// trailing "1" ("MAINWIN1" beside "MAINWIN").
enum class Layout : std::uint8_t { kInstrument, kDesktop };

// Templates, menus and pictures found by name. Everything is read when the
// registry is loaded; pictures are drawn the first time they are asked for.
// Once loaded, a registry is safe to use from any thread, and what it hands
// out stays valid and unchanged for its whole life.
class ResourceRegistry {
 public:
  struct Source {
    std::string_view name;  // for error messages, e.g. "MSGBOX.rc"
    std::string_view text;
  };

  // Reads the sources in order (definitions before their users). On the
  // first fault returns false, keeps nothing and sets ErrorText().
  bool Load(const std::vector<Source>& sources);
  const std::string& ErrorText() const { return error_text_; }

  const platform::ui::DialogTemplate* FindDialogTemplate(std::string_view name) const;
  // The desktop variant (name + "1") when the layout asks for it and it
  // exists; otherwise the template itself.
  const platform::ui::DialogTemplate* FindDialogTemplate(std::string_view name,
                                                         Layout layout) const;
  const platform::ui::Menu* FindMenu(std::string_view name) const;
  const Bitmap* FindBitmap(std::string_view name) const;

  const ResourceSet& Resources() const { return set_; }

 private:
  ResourceSet set_;
  std::map<std::string, std::size_t, std::less<>> dialogs_;
  std::map<std::string, std::size_t, std::less<>> menus_;
  std::map<std::string, std::size_t, std::less<>> bitmap_sources_;
  std::string error_text_;
  mutable std::mutex bitmaps_mutex_;
  mutable std::map<std::string, std::unique_ptr<const Bitmap>, std::less<>> bitmaps_;
};

// The registry of the resource files built into this program (every
// resources/*.rc), loaded on first use.
const ResourceRegistry& BuiltInResources();

const platform::ui::DialogTemplate* FindDialogTemplate(std::string_view name);
const platform::ui::DialogTemplate* FindDialogTemplate(std::string_view name, Layout layout);
const platform::ui::Menu* FindMenu(std::string_view name);
const Bitmap* FindBitmap(std::string_view name);

}  // namespace resources
