/*
 * Keeps the one settings record, puts it back to defaults, and picks a usable COM port.
 */
#include "frontend/shell/Settings.h"

namespace calvex {

Settings& TheSettings() {
  static Settings settings;
  return settings;
}

void ResetSettings() {
  TheSettings() = Settings{};
}

int HostComPort(const Settings& settings) {
  // Any HostPort outside 1 to 4, such as 0 or 5, gives COM1.
  return settings.HostPort >= 1 && settings.HostPort <= 4 ? settings.HostPort : 1;
}

}  // namespace calvex
