// The build's resource step: reads every resource file with the parser the
// programs use (so a fault stops the build with its file and line), then
// writes a C++ file holding the texts and a header with one constant per
// defined id. Outputs are rewritten only when their contents change, so an
// unchanged id list rebuilds nothing.
//
//   calvex_rc_embed [--namespace NAME] <out.cpp> <out ids header> <file.rc>...
//
// The files are written as resources::kEmbeddedFiles, the set every program
// of the main build links; --namespace writes them as NAME::kEmbeddedFiles
// instead, for a program with a resource set of its own (the launcher).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/ResourceParser.h"

namespace {

bool ReadFile(const std::filesystem::path& path, std::string* text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  text->clear();
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text->append(buffer, got);
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool WriteIfChanged(const std::filesystem::path& path, const std::string& text) {
  std::string old;
  if (ReadFile(path, &old) && old == text) {
    return true;
  }
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// A C++ string literal of the text, one source line per text line.
std::string Literal(const std::string& text) {
  std::string out = "\n    \"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n\"";
      if (i + 1 < text.size()) {
        out += "\n    \"";
      } else {
        return out;
      }
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F || c == '?') {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  std::string space = "resources";
  if (argc >= 3 && std::string(argv[1]) == "--namespace") {
    space = argv[2];
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
  }
  if (argc < 4 || space.empty()) {
    std::fprintf(stderr, "usage: %s [--namespace NAME] <out.cpp> <out.h> <file.rc>...\n", argv[0]);
    return 2;
  }
  resources::ResourceParser parser;
  std::ostringstream cpp;
  cpp << "// Written by calvex_rc_embed from resources/*.rc; do not edit.\n\n"
      << "#include \"resources/EmbeddedResources.h\"\n\n"
      << "namespace " << space << " {\n\n";
  if (space == "resources") {
    cpp << "const EmbeddedFile kEmbeddedFiles[] = {\n";
  } else {
    // Outside namespace resources nothing has declared them: without these
    // the constants would stay private to the generated file.
    cpp << "extern const resources::EmbeddedFile kEmbeddedFiles[];\n"
        << "extern const std::size_t kEmbeddedFileCount;\n\n"
        << "const resources::EmbeddedFile kEmbeddedFiles[] = {\n";
  }
  for (int i = 3; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    std::string text;
    if (!ReadFile(path, &text)) {
      std::fprintf(stderr, "%s: cannot read the file\n", argv[i]);
      return 1;
    }
    const std::string name = path.filename().string();
    if (!parser.Parse(text, name)) {
      std::fprintf(stderr, "%s\n", parser.ErrorText().c_str());
      return 1;
    }
    cpp << "    {\"" << name << "\"," << Literal(text) << ",\n     " << text.size() << "},\n";
  }
  cpp << "};\n\nconst std::size_t kEmbeddedFileCount = " << (argc - 3) << ";\n\n"
      << "}  // namespace " << space << "\n";

  std::ostringstream header;
  header << "#pragma once\n\n"
         << "// Written by calvex_rc_embed from the \"define\" lines of resources/*.rc; do not\n"
         << "// edit. The ids are the ones the templates use.\n\n"
         << "#include <cstdint>\n\n";
  for (const resources::Definition& definition : parser.Resources().definitions) {
    header << "inline constexpr std::int32_t " << definition.name << " = " << definition.value
           << ";\n";
  }
  if (!WriteIfChanged(argv[1], cpp.str()) || !WriteIfChanged(argv[2], header.str())) {
    std::fprintf(stderr, "cannot write %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
