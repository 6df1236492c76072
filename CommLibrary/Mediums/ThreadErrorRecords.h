#pragma once

#include <map>
#include <mutex>
#include <thread>

#include "utilities/InternalError.h"

// The error records of one medium, one for each thread that uses it. The
// network layer writes to a medium from the transport's send thread while
// its receive thread reads, and each thread takes the medium's error right
// after its own call failed: with one record per thread neither call can
// overwrite the other's failure, and no record is written by two threads.
// A thread's record starts empty (code 0) and holds the result of that
// thread's last operation.
class ThreadErrorRecords {
 public:
  ThreadErrorRecords() = default;
  ThreadErrorRecords(const ThreadErrorRecords&) = delete;
  ThreadErrorRecords& operator=(const ThreadErrorRecords&) = delete;

  // The calling thread's record; it stays in place while this object lives.
  InternalError& ForThisThread();

 private:
  std::mutex mutex_;
  std::map<std::thread::id, InternalError> records_;
};
