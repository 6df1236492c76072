#pragma once

#include <cstddef>

namespace resources {

// One resource file as built into the program by the resource step of the
// build (calvex_rc_embed writes the definitions).
struct EmbeddedFile {
  const char* name;
  const char* text;
  std::size_t size;
};

extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

}  // namespace resources
