#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the configuration file says about one engine. The defaults are those
// of a plain single-block engine.
struct EngineConfig {
  int unit = 0;
  int blocks = 1;
  int type = 10;
  std::string model = "ZRV-200";
  char position = 'A';
  std::string software = "3.2K";
  std::string serial;          // empty: 10000 + unit
  std::string lid = "CLOSED";  // NONE, MANUAL, CLOSED or OPEN
  int lid_type = 0;
  std::vector<std::string> vessels = {"Plate", "Tubes"};
  double volume = 50.0;
  int min_volume = 10;
  int max_volume = 100;
  bool probe = false;
  bool gradient = false;
  int line = 0;           // where its section starts, for messages
  int identity_line = 0;  // the last model, position, software or serial key
};

enum class LinkKind { kMultiDrop, kPort, kUsb };

struct LinkConfig {
  LinkKind kind = LinkKind::kMultiDrop;
  std::string path;
  unsigned baud = 9600;  // 0: the wire takes no time
  std::vector<EngineConfig> engines;
  int line = 0;
};

// The configuration file of engine-sim: the links, the engines on each, and
// the simulator-wide settings (see README.md for the format).
struct SimConfig {
  double speed = 1.0;
  std::string control_path;
  std::vector<LinkConfig> links;

  // Reads the text of a configuration file. On failure returns false and
  // sets message to "LINE: what is wrong" (line numbers from 1); config is
  // then left in an unspecified state.
  static bool Parse(std::string_view text, SimConfig* config, std::string* message);

  // Reads a file; the message then starts with the file name.
  static bool Load(const std::string& path, SimConfig* config, std::string* message);
};

// The vessel names an engine may carry, in the order of their mask bits.
bool IsVesselName(std::string_view name);

// What an engine of this configuration answers to "*IDN?" and to "VESSELS?".
std::string IdentificationReply(const EngineConfig& engine);
std::string VesselsReply(const EngineConfig& engine);

// The longest of those answers that the front end reads whole: a longer one
// is cut, and the engine is taken for another kind or records no vessels.
inline constexpr std::size_t kMaxIdentificationChars = 48;
inline constexpr std::size_t kMaxVesselsChars = 50;
