/*
 * Reads the simulator's configuration text into a SimConfig, line by line, checking each value as
 * it goes and stopping at the first fault with a "LINE: reason" message. Parse splits the text at
 * LF, drops a trailing CR and hands each line to a Reader, which tracks the current section and
 * the keys seen in it. A [link] header appends a LinkConfig and an [engine] header appends an
 * EngineConfig to the last link; later keys write into those last elements. Checks that need a
 * whole section run when the next header arrives or in Finish. IdentificationReply and
 * VesselsReply build an engine's answers, and the reader refuses settings that make them longer
 * than the header's limits.
 */
#include "simulator/SimConfig.h"

#include <array>
#include <fstream>
#include <set>
#include <sstream>

#include "simulator/SimCommand.h"

namespace {

// The order matches the mask bits named in the header, and IsVesselName compares by exact case, so
// "plate" is refused.
constexpr std::array<std::string_view, 8> kVesselNames = {"Plate", "Tubes", "Thin", "Thick",
                                                          "Singl", "Doubl", "Mass", "384-A"};

// A text over 1 MiB is refused before any line is read.
constexpr std::size_t kMaxConfigBytes = 1 << 20;
// This limit matches the "1 to 20 characters" wording in the message from Text.
constexpr std::size_t kMaxTextChars = 20;
constexpr int kMaxBaud = 115200;

enum class Section { kNone, kSimulator, kLink, kEngine };

// The reader's state while it walks the file.
class Reader {
 public:
  // Both pointers must outlive the reader, and message is written only when a check fails.
  Reader(SimConfig* config, std::string* message) : config_(config), message_(message) {}

  bool Line(int number, std::string_view text);
  bool Finish();

 private:
  // Fail always returns false, so callers can return its result directly.
  bool Fail(int line, const std::string& what) {
    *message_ = std::to_string(line) + ": " + what;
    return false;
  }
  bool StartSection(int line, const std::string& name);
  bool SimulatorKey(int line, const std::string& key, std::string_view value);
  bool LinkKey(int line, const std::string& key, std::string_view value);
  bool EngineKey(int line, const std::string& key, std::string_view value);
  bool WholeNumber(int line, const std::string& key, std::string_view value, int low, int high,
                   int* out);
  bool Text(int line, const std::string& key, std::string_view value, std::string* out);
  bool YesNo(int line, const std::string& key, std::string_view value, bool* out);
  bool EndLinkHeader();
  bool CheckLink(const LinkConfig& link);
  bool CheckEngine(const EngineConfig& engine);

  SimConfig* config_;
  std::string* message_;
  Section section_ = Section::kNone;
  bool simulator_seen_ = false;
  // LinkConfig already has a default kind, so only this flag tells a written kind from the default
  // one.
  bool link_kind_given_ = false;
  std::set<std::string> keys_;  // keys seen in the current section
};

bool Reader::Line(int number, std::string_view text) {
  text = TrimBlanks(text);
  // Comment lines start with # or ; after trimming, but a ; later in a value line is kept as part
  // of the value.
  if (text.empty() || text.front() == '#' || text.front() == ';') {
    return true;
  }
  if (text.front() == '[') {
    // A size below 3 refuses "[]", while "[ ]" passes here, trims to an empty name and is refused
    // as an unknown section.
    if (text.back() != ']' || text.size() < 3) {
      return Fail(number, "a section name must be written [name]");
    }
    return StartSection(number, UpperCase(TrimBlanks(text.substr(1, text.size() - 2))));
  }
  // The split happens at the first =, so a value may itself contain =.
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    return Fail(number, "expected key = value");
  }
  const std::string key = UpperCase(TrimBlanks(text.substr(0, equals)));
  const std::string_view value = TrimBlanks(text.substr(equals + 1));
  if (key.empty()) {
    return Fail(number, "missing key before '='");
  }
  // Keys are compared after upper-casing, so "Kind" and "KIND" count as the same key.
  if (!keys_.insert(key).second) {
    return Fail(number, "key '" + key + "' appears twice in this section");
  }
  switch (section_) {
    case Section::kNone:
      return Fail(number, "key '" + key + "' outside a section");
    case Section::kSimulator:
      return SimulatorKey(number, key, value);
    case Section::kLink:
      return LinkKey(number, key, value);
    case Section::kEngine:
      return EngineKey(number, key, value);
  }
  return false;
}

bool Reader::StartSection(int line, const std::string& name) {
  // The section that ends is checked first, so its faults are reported at
  // its own line.
  if (section_ == Section::kLink && !EndLinkHeader()) {
    return false;
  }
  if (section_ == Section::kEngine && !CheckEngine(config_->links.back().engines.back())) {
    return false;
  }
  // Each section starts with no keys seen, so the same key may appear again in the next section.
  keys_.clear();
  if (name == "SIMULATOR") {
    if (simulator_seen_) {
      return Fail(line, "a second [simulator] section");
    }
    simulator_seen_ = true;
    section_ = Section::kSimulator;
    return true;
  }
  if (name == "LINK") {
    // A link is checked as a whole only when the next [link] starts or in Finish, because its
    // engines follow its header.
    if (!config_->links.empty() && !CheckLink(config_->links.back())) {
      return false;
    }
    config_->links.emplace_back();
    config_->links.back().line = line;
    section_ = Section::kLink;
    link_kind_given_ = false;
    return true;
  }
  if (name == "ENGINE") {
    // An engine always joins the most recent link.
    if (config_->links.empty()) {
      return Fail(line, "an [engine] section before any [link] section");
    }
    config_->links.back().engines.emplace_back();
    config_->links.back().engines.back().line = line;
    section_ = Section::kEngine;
    return true;
  }
  return Fail(line, "unknown section [" + name + "]");
}

bool Reader::SimulatorKey(int line, const std::string& key, std::string_view value) {
  if (key == "SPEED") {
    const auto speed = ParseDecimal(value);
    // speed must lie above 0 and at most 10000, so 0 and negative values are refused.
    if (!speed || *speed <= 0.0 || *speed > 10000.0) {
      return Fail(line, "speed must be a number above 0 and at most 10000");
    }
    config_->speed = *speed;
    return true;
  }
  if (key == "CONTROL") {
    if (value.empty()) {
      return Fail(line, "control needs a path");
    }
    config_->control_path = std::string(value);
    return true;
  }
  return Fail(line, "unknown key '" + key + "' in [simulator]");
}

bool Reader::LinkKey(int line, const std::string& key, std::string_view value) {
  LinkConfig& link = config_->links.back();
  if (key == "KIND") {
    const std::string kind = UpperCase(value);
    // The kind is compared in upper case, so "usb" and "USB" are read alike.
    if (kind == "MULTIDROP") {
      link.kind = LinkKind::kMultiDrop;
    } else if (kind == "PORT") {
      link.kind = LinkKind::kPort;
    } else if (kind == "USB") {
      link.kind = LinkKind::kUsb;
    } else {
      return Fail(line, "kind must be multidrop, port or usb");
    }
    link_kind_given_ = true;
    return true;
  }
  if (key == "PATH") {
    if (value.empty()) {
      return Fail(line, "path must not be empty");
    }
    // Paths are compared as exact text against every other link.
    for (const LinkConfig& other : config_->links) {
      if (&other != &link && other.path == value) {
        return Fail(line, "path " + std::string(value) + " is used by another link");
      }
    }
    link.path = std::string(value);
    return true;
  }
  if (key == "BAUD") {
    int baud = 0;
    // A baud of 0 is accepted, and the header takes it to mean the wire takes no time.
    if (!WholeNumber(line, "baud", value, 0, kMaxBaud, &baud)) {
      return false;
    }
    link.baud = static_cast<unsigned>(baud);
    return true;
  }
  return Fail(line, "unknown key '" + key + "' in [link]");
}

bool Reader::WholeNumber(int line, const std::string& key, std::string_view value, int low,
                         int high, int* out) {
  const auto number = ParseDecimal(value);
  // The round trip through long long catches a value such as 1.5, and the dot test also refuses
  // "2.0" even though its value is whole. The twelve-character limit in ParseDecimal keeps the
  // cast within range.
  if (!number || *number != static_cast<double>(static_cast<long long>(*number)) ||
      value.find('.') != std::string_view::npos) {
    return Fail(line, key + " must be a whole number");
  }
  // Both bounds are inclusive, so unit 9 against 1 to 8 gives "unit 9 is out of range (1 to 8)".
  if (*number < low || *number > high) {
    return Fail(line, key + " " + std::string(value) + " is out of range (" + std::to_string(low) +
                          " to " + std::to_string(high) + ")");
  }
  *out = static_cast<int>(*number);
  return true;
}

bool Reader::Text(int line, const std::string& key, std::string_view value, std::string* out) {
  if (value.empty() || value.size() > kMaxTextChars) {
    return Fail(line, key + " must have 1 to 20 characters");
  }
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Only printable ASCII from 0x20 to 0x7E passes. Comma, semicolon and quote are also refused,
    // since the command parser reads them as separators or quotes and IdentificationReply joins
    // its fields with commas.
    if (byte < 0x20 || byte > 0x7E || c == ',' || c == ';' || c == '"') {
      return Fail(line, key + " may hold only printable characters other than , ; and \"");
    }
  }
  *out = std::string(value);
  return true;
}

bool Reader::YesNo(int line, const std::string& key, std::string_view value, bool* out) {
  // yes and no are matched in any case.
  const std::string word = UpperCase(value);
  if (word == "YES") {
    *out = true;
  } else if (word == "NO") {
    *out = false;
  } else {
    return Fail(line, key + " must be yes or no");
  }
  return true;
}

bool Reader::EngineKey(int line, const std::string& key, std::string_view value) {
  EngineConfig& engine = config_->links.back().engines.back();
  if (key == "UNIT") {
    // WholeNumber writes straight into the field, so unit stays at its default 0 until given, and
    // CheckEngine refuses that.
    return WholeNumber(line, "unit", value, 1, 8, &engine.unit);
  }
  if (key == "BLOCKS") {
    return WholeNumber(line, "blocks", value, 1, 2, &engine.blocks);
  }
  if (key == "TYPE") {
    return WholeNumber(line, "type", value, 0, 255, &engine.type);
  }
  if (key == "MODEL") {
    // identity_line is set before Text runs, even if Text then fails. It tracks the last key that
    // feeds the identification answer, so an answer that is too long is reported at the key that
    // made it so.
    engine.identity_line = line;
    return Text(line, "model", value, &engine.model);
  }
  if (key == "POSITION") {
    // The position must be a single capital letter, and lower case is refused rather than
    // converted.
    if (value.size() != 1 || value[0] < 'A' || value[0] > 'Z') {
      return Fail(line, "position must be one capital letter");
    }
    engine.position = value[0];
    engine.identity_line = line;
    return true;
  }
  if (key == "SOFTWARE") {
    engine.identity_line = line;
    return Text(line, "software", value, &engine.software);
  }
  if (key == "SERIAL") {
    engine.identity_line = line;
    return Text(line, "serial", value, &engine.serial);
  }
  if (key == "LID") {
    const std::string lid = UpperCase(value);
    if (lid != "NONE" && lid != "MANUAL" && lid != "CLOSED" && lid != "OPEN") {
      return Fail(line, "lid must be none, manual, closed or open");
    }
    engine.lid = lid;
    return true;
  }
  if (key == "LIDTYPE") {
    return WholeNumber(line, "lidtype", value, 0, 2, &engine.lid_type);
  }
  if (key == "VESSELS") {
    // Clearing first drops the default Plate and Tubes, so the key replaces the list instead of
    // adding to it.
    engine.vessels.clear();
    std::string_view rest = value;
    while (true) {
      const std::size_t comma = rest.find(',');
      // With no comma, substr takes the rest of the text. An empty name from ",," or a trailing
      // comma fails as an unknown vessel.
      const std::string_view name = TrimBlanks(rest.substr(0, comma));
      if (!IsVesselName(name)) {
        return Fail(line, "unknown vessel '" + std::string(name) +
                              "' (Plate, Tubes, Thin, Thick, Singl, Doubl, Mass, 384-A)");
      }
      for (const std::string& seen : engine.vessels) {
        if (seen == name) {
          return Fail(line, "vessel " + seen + " named twice");
        }
      }
      engine.vessels.emplace_back(name);
      if (comma == std::string_view::npos) {
        break;
      }
      rest = rest.substr(comma + 1);
    }
    // All names except 384-A give "7" plus seven quoted names: 1 + 8+8+7+8+8+8+7 = 55 characters,
    // against a limit of 50.
    const std::string reply = VesselsReply(engine);
    if (reply.size() > kMaxVesselsChars) {
      return Fail(line, "the vessels answer " + reply + " has " + std::to_string(reply.size()) +
                            " characters; the front end reads " +
                            std::to_string(kMaxVesselsChars) + " at most");
    }
    return true;
  }
  if (key == "VOLUME") {
    const auto volume = ParseDecimal(value);
    // Unlike minvol and maxvol, volume may have a fraction.
    if (!volume || *volume < 0.0 || *volume > 10000.0) {
      return Fail(line, "volume must be a number from 0 to 10000");
    }
    engine.volume = *volume;
    return true;
  }
  if (key == "MINVOL") {
    return WholeNumber(line, "minvol", value, 0, 10000, &engine.min_volume);
  }
  if (key == "MAXVOL") {
    return WholeNumber(line, "maxvol", value, 0, 10000, &engine.max_volume);
  }
  if (key == "PROBE") {
    return YesNo(line, "probe", value, &engine.probe);
  }
  if (key == "GRADIENT") {
    return YesNo(line, "gradient", value, &engine.gradient);
  }
  return Fail(line, "unknown key '" + key + "' in [engine]");
}

bool Reader::CheckEngine(const EngineConfig& engine) {
  // Unit 0 is the default and lies outside 1 to 8, so it shows that the unit key never appeared.
  if (engine.unit == 0) {
    return Fail(engine.line, "engine without a unit");
  }
  // This is checked only once the section ends, because model, position, software and serial may
  // come in any order.
  const std::string identification = IdentificationReply(engine);
  if (identification.size() > kMaxIdentificationChars) {
    return Fail(engine.identity_line,
                "the identification answer " + identification + " has " +
                    std::to_string(identification.size()) + " characters; the front end reads " +
                    std::to_string(kMaxIdentificationChars) + " at most");
  }
  if (engine.min_volume > engine.max_volume) {
    return Fail(engine.line, "minvol is above maxvol");
  }
  // A mass block gives its volume in grams, outside the microlitre range.
  bool mass = false;
  for (const std::string& vessel : engine.vessels) {
    mass = mass || vessel == "Mass";
  }
  // The range check is skipped when the engine carries Mass. Otherwise, with the default range of
  // 10 to 100, a volume of 500 is refused at the section's line.
  if (!mass && (engine.volume < engine.min_volume || engine.volume > engine.max_volume)) {
    return Fail(engine.line, "volume is outside minvol to maxvol");
  }
  return true;
}

bool Reader::CheckLink(const LinkConfig& link) {
  if (link.engines.empty()) {
    return Fail(link.line, "link without engines");
  }
  // Only a multidrop link may carry more than one engine.
  if (link.kind != LinkKind::kMultiDrop && link.engines.size() != 1) {
    return Fail(link.line, "a port or usb link carries exactly one engine");
  }
  // Units need only be unique within one link, so two links may each have unit 1.
  std::set<int> units;
  for (const EngineConfig& engine : link.engines) {
    if (!units.insert(engine.unit).second) {
      return Fail(engine.line, "unit " + std::to_string(engine.unit) + " used twice on its link");
    }
  }
  return true;
}

// This runs when a [link] section ends, before any of its [engine] sections, so kind and path must
// appear in the [link] section itself.
bool Reader::EndLinkHeader() {
  const LinkConfig& link = config_->links.back();
  if (!link_kind_given_) {
    return Fail(link.line, "link without a kind");
  }
  if (link.path.empty()) {
    return Fail(link.line, "link without a path");
  }
  return true;
}

bool Reader::Finish() {
  // Finish closes the open section as StartSection would, then checks the last link, which no
  // later [link] header reached.
  if (section_ == Section::kEngine && !CheckEngine(config_->links.back().engines.back())) {
    return false;
  }
  if (section_ == Section::kLink && !EndLinkHeader()) {
    return false;
  }
  if (config_->links.empty()) {
    return Fail(1, "no [link] section");
  }
  return CheckLink(config_->links.back());
}

}  // namespace

bool IsVesselName(std::string_view name) {
  for (const std::string_view known : kVesselNames) {
    if (known == name) {
      return true;
    }
  }
  return false;
}

std::string IdentificationReply(const EngineConfig& engine) {
  // An empty serial becomes 10000 + unit, so unit 1 gives 10001.
  const std::string serial =
      engine.serial.empty() ? std::to_string(10000 + engine.unit) : engine.serial;
  // The fields follow a fixed prefix and are joined by commas, with position and serial joined by
  // "-", as in "A-10001".
  return "DI ZIDOZERI," + engine.model + "," + engine.position + "-" + serial + "," +
         engine.software;
}

std::string VesselsReply(const EngineConfig& engine) {
  // The count comes first, then each name in quotes, so the defaults give 2,"Plate","Tubes", which
  // is 17 characters.
  std::string reply = std::to_string(engine.vessels.size());
  for (const std::string& vessel : engine.vessels) {
    reply += ",\"" + vessel + "\"";
  }
  return reply;
}

bool SimConfig::Parse(std::string_view text, SimConfig* config, std::string* message) {
  *config = SimConfig();
  if (text.size() > kMaxConfigBytes) {
    *message = "1: file larger than 1 MiB";
    return false;
  }
  Reader reader(config, message);
  int number = 1;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // One CR is stripped so that CR LF files read like LF files, but a CR elsewhere in a line
    // stays.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (!reader.Line(number, line)) {
      return false;
    }
    // A last line without LF is still read. A trailing LF leaves the text empty and ends the loop,
    // so no extra line is counted.
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
    ++number;
  }
  return reader.Finish();
}

bool SimConfig::Load(const std::string& path, SimConfig* config, std::string* message) {
  // Binary mode passes CR bytes unchanged to Parse, which strips them itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *message = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!Parse(text.str(), config, message)) {
    *message = path + ":" + *message;
    return false;
  }
  return true;
}
