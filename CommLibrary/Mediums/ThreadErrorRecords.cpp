#include "CommLibrary/Mediums/ThreadErrorRecords.h"

InternalError& ThreadErrorRecords::ForThisThread() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Map nodes never move, so the reference stays good after the lock.
  return records_[std::this_thread::get_id()];
}
