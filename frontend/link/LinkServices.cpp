/*
 * A single function-local static LinkServices, created on first use and shared process-wide.
 */
#include "frontend/link/LinkServices.h"

namespace calvex {

LinkServices& TheLinkServices() {
  static LinkServices services;
  return services;
}

}  // namespace calvex
