#include "launcher/LauncherResources.h"

#include <cstddef>
#include <cstdio>
#include <vector>

#include "resources/EmbeddedResources.h"

namespace kqrstart {

// Written by the build's resource step from resources/launcher/*.rc.
extern const resources::EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

const resources::ResourceRegistry& LauncherResources() {
  static const resources::ResourceRegistry* const registry = [] {
    auto* loaded = new resources::ResourceRegistry;
    std::vector<resources::ResourceRegistry::Source> sources;
    for (std::size_t i = 0; i < kEmbeddedFileCount; ++i) {
      sources.push_back({kEmbeddedFiles[i].name, {kEmbeddedFiles[i].text, kEmbeddedFiles[i].size}});
    }
    // The build step has read the same files with the same parser.
    if (!loaded->Load(sources)) {
      std::fprintf(stderr, "launcher resources: %s\n", loaded->ErrorText().c_str());
    }
    return loaded;
  }();
  return *registry;
}

}  // namespace kqrstart
