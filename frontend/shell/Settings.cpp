#include "frontend/shell/Settings.h"

namespace calvex {

Settings& TheSettings() {
  static Settings settings;
  return settings;
}

void ResetSettings() {
  TheSettings() = Settings{};
}

}  // namespace calvex
