/*
 * Keeps the one LogServices record in a function-local static, which is created on the first call
 * and shared by every caller.
 */
#include "frontend/logs/LogServices.h"

namespace calvex {

LogServices& TheLogServices() {
  static LogServices services;
  return services;
}

}  // namespace calvex
