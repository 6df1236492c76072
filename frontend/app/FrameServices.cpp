/*
 * Holds one process-wide services record, built on the first call and returned by reference on
 * every call.
 */
#include "frontend/app/FrameServices.h"

namespace calvex {

FrameServices& TheFrameServices() {
  static FrameServices services;
  return services;
}

}  // namespace calvex
