#include "utilities/OSWrappers/UniThread.h"

#include <system_error>

UniThread::UniThread(Routine routine, void* argument) : start_record_{argument, this} {
  running_ = 1;
  try {
    thread_ = std::thread(&UniThread::Run, this, routine);
  } catch (const std::system_error&) {
    running_ = 0;
    return;
  }
  // The routine starts only once the object is complete, so that it may use
  // every part of it (and Stop() from inside it recognises its own thread).
  thread_id_ = thread_.get_id();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    launched_ = true;
  }
  changed_.notify_all();
}

UniThread::~UniThread() {
  if (StopRequested() == 0) {
    Stop();
  }
  std::lock_guard<std::mutex> lock(join_mutex_);
  if (thread_.joinable()) {
    // Left joinable only by a Stop() from the thread itself.
    if (std::this_thread::get_id() == thread_id_) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
}

void UniThread::Run(Routine routine) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return launched_; });
  }
  routine(start_record_);
}

void UniThread::SuspendSelf() {
  if (std::this_thread::get_id() != thread_id_) {
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // The stop flag is tested under the same lock that Stop() sets it under,
  // so a stop that comes just before the suspension is never missed.
  if (suspended_ != 0 || stop_requested_ != 0) {
    return;
  }
  suspended_ = 1;
  resume_pending_ = false;
  changed_.wait(lock, [this] { return resume_pending_ || stop_requested_ != 0; });
  resume_pending_ = false;
  suspended_ = 0;
}

void UniThread::Resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (suspended_ == 0) {
      return;
    }
    resume_pending_ = true;
  }
  changed_.notify_all();
}

void UniThread::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_requested_ = 1;
    exit_code_ = kStoppedExitCode;
    if (suspended_ != 0) {
      resume_pending_ = true;
    }
  }
  changed_.notify_all();
}

std::uint32_t UniThread::Stop() {
  RequestStop();
  if (std::this_thread::get_id() != thread_id_) {
    std::lock_guard<std::mutex> lock(join_mutex_);
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  running_ = 0;
  return 1;
}
