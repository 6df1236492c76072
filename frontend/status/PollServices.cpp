/*
 * Gives every caller the same PollServices record, built on first use.
 */
#include "frontend/status/PollServices.h"

namespace calvex {

PollServices& ThePollServices() {
  static PollServices services;
  return services;
}

}  // namespace calvex
