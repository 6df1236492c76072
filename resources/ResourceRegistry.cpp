/*
 * Loads resource texts into a ResourceRegistry and finds dialogs, menus and pictures by name. Load
 * parses every source with one parser and, only when all succeed, takes the result and rebuilds
 * name-to-index maps over it; the finders look names up in those maps. Pictures are rasterised on
 * first request under a mutex and cached. The free functions forward to one registry built from
 * the embedded files on first use.
 */
#include "resources/ResourceRegistry.h"

#include <cstdio>

#include "resources/EmbeddedResources.h"
#include "resources/ResourceParser.h"

namespace resources {

namespace ui = platform::ui;

bool ResourceRegistry::Load(const std::vector<Source>& sources) {
  ResourceParser parser;
  for (const Source& source : sources) {
    // The parser is local, so on the first failure the registry keeps its earlier contents and
    // only error_text_ changes.
    if (!parser.Parse(source.text, source.name)) {
      error_text_ = parser.ErrorText();
      return false;
    }
  }
  error_text_.clear();
  // The maps hold indexes into set_, so they are rebuilt after set_ is replaced.
  set_ = parser.TakeResources();
  dialogs_.clear();
  menus_.clear();
  bitmap_sources_.clear();
  for (std::size_t i = 0; i < set_.dialogs.size(); ++i) {
    dialogs_.emplace(set_.dialogs[i].name, i);
  }
  for (std::size_t i = 0; i < set_.menus.size(); ++i) {
    menus_.emplace(set_.menus[i].name, i);
  }
  for (std::size_t i = 0; i < set_.bitmaps.size(); ++i) {
    bitmap_sources_.emplace(set_.bitmaps[i].name, i);
  }
  std::lock_guard<std::mutex> guard(bitmaps_mutex_);
  // Cached drawings belong to the old set, so they are dropped under the same lock FindBitmap
  // takes.
  bitmaps_.clear();
  return true;
}

const ui::DialogTemplate* ResourceRegistry::FindDialogTemplate(std::string_view name) const {
  const auto found = dialogs_.find(name);
  return found == dialogs_.end() ? nullptr : &set_.dialogs[found->second];
}

const ui::DialogTemplate* ResourceRegistry::FindDialogTemplate(std::string_view name,
                                                               Layout layout) const {
  if (layout == Layout::kDesktop) {
    // For example "MAINWIN" in the desktop layout tries "MAINWIN1" first.
    if (const ui::DialogTemplate* desktop = FindDialogTemplate(std::string(name) + "1")) {
      return desktop;
    }
  }
  return FindDialogTemplate(name);
}

const ui::Menu* ResourceRegistry::FindMenu(std::string_view name) const {
  const auto found = menus_.find(name);
  return found == menus_.end() ? nullptr : &set_.menus[found->second];
}

const Bitmap* ResourceRegistry::FindBitmap(std::string_view name) const {
  const auto source = bitmap_sources_.find(name);
  if (source == bitmap_sources_.end()) {
    return nullptr;
  }
  // The source map is read without the lock since only Load changes it; the lock covers both the
  // cache check and the drawing, so two callers asking at once get one Bitmap.
  std::lock_guard<std::mutex> guard(bitmaps_mutex_);
  auto drawn = bitmaps_.find(name);
  if (drawn == bitmaps_.end()) {
    drawn = bitmaps_
                .emplace(std::string(name),
                         std::make_unique<const Bitmap>(Rasterize(set_.bitmaps[source->second])))
                .first;
  }
  return drawn->second.get();
}

const ResourceRegistry& BuiltInResources() {
  // A function-local static is initialised once, even when first reached from several threads.
  static const ResourceRegistry* const registry = [] {
    auto* loaded = new ResourceRegistry;
    std::vector<ResourceRegistry::Source> sources;
    for (std::size_t i = 0; i < kEmbeddedFileCount; ++i) {
      sources.push_back({kEmbeddedFiles[i].name, {kEmbeddedFiles[i].text, kEmbeddedFiles[i].size}});
    }
    // The build step has already read every file with the same parser, so
    // this cannot fail unless the program was built from other files.
    if (!loaded->Load(sources)) {
      // The registry is still returned after a failure, with nothing loaded, so every lookup
      // yields nullptr.
      std::fprintf(stderr, "built-in resources: %s\n", loaded->ErrorText().c_str());
    }
    return loaded;
  }();
  return *registry;
}

const ui::DialogTemplate* FindDialogTemplate(std::string_view name) {
  return BuiltInResources().FindDialogTemplate(name);
}

const ui::DialogTemplate* FindDialogTemplate(std::string_view name, Layout layout) {
  return BuiltInResources().FindDialogTemplate(name, layout);
}

const ui::Menu* FindMenu(std::string_view name) {
  return BuiltInResources().FindMenu(name);
}

const Bitmap* FindBitmap(std::string_view name) {
  return BuiltInResources().FindBitmap(name);
}

}  // namespace resources
