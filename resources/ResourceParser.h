#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "resources/ResourceSet.h"

namespace resources {

// Reads the text format of resources/README.md: id definitions, dialog
// templates, menus and pictures. One parser may read several files in turn;
// names defined by an earlier file are known to the later ones, and every
// name (id, dialog, menu, picture) may be given only once across them.
//
// Resource files are outside input to this parser: every fault is refused
// with a message that names the file and the line, and nothing that a file
// says can make it read past its text or build something unbounded.
class ResourceParser {
 public:
  // Limits that keep a hostile or mistaken file small.
  static constexpr std::int32_t kMaxCoordinate = 32767;
  static constexpr std::int32_t kMaxBitmapSide = 1024;
  static constexpr int kMaxPopupDepth = 8;
  static constexpr std::size_t kMaxPolygonPoints = 256;

  // Reads one file. On failure returns false, leaves the set as it was
  // before the call and sets ErrorText() to "<source>:<line>: <what>".
  bool Parse(std::string_view text, std::string_view source_name);

  const ResourceSet& Resources() const { return set_; }
  ResourceSet TakeResources();

  const std::string& ErrorText() const { return error_text_; }
  // The line of the last failure (1 for the first line), 0 when none.
  int ErrorLine() const { return error_line_; }

  // The number of a defined name, or false.
  bool Lookup(std::string_view name, std::int32_t* value) const;

 private:
  ResourceSet set_;
  std::map<std::string, std::int32_t, std::less<>> ids_;
  std::string error_text_;
  int error_line_ = 0;
};

}  // namespace resources
