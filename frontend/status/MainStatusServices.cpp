/*
 * Creates the one services record on first call, then returns it.
 */
#include "frontend/status/MainStatusServices.h"

namespace calvex {

MainStatusServices& TheMainStatusServices() {
  static MainStatusServices services;
  return services;
}

}  // namespace calvex
