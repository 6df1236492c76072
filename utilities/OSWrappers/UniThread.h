#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A thread of the communications library. It starts running its routine as
// soon as it is constructed; the routine loops until StopRequested() and may
// spend its idle time in SuspendSelf() until another thread calls Resume().
//
// A resume only acts on a thread that has already marked itself suspended: a
// resume that comes earlier is lost, so users that suspend must be woken
// again periodically. Stop and destroy, however, are never lost: a stop
// request wakes a suspended thread, and a thread asked to stop does not
// suspend any more.
//
// Destroying a thread whose stop was never requested stops it the same way
// Stop() does (request, wake, wait for the routine to return). Linux offers
// no safe way to end a thread from outside, so every routine must test
// StopRequested() on each pass; one that never does would keep its
// destroyer waiting.
class UniThread {
 public:
  // Handed to the routine: the argument given at construction and the
  // thread object itself, through which the routine suspends itself and
  // sees a stop request.
  struct StartRecord {
    void* argument;
    UniThread* thread;
  };
  using Routine = void (*)(const StartRecord& start);

  // The exit code a stopped thread reports.
  static constexpr std::uint32_t kStoppedExitCode = 666;

  // Starts the thread running routine at once. Running() tells whether the
  // system gave us the thread.
  UniThread(Routine routine, void* argument);
  ~UniThread();
  UniThread(const UniThread&) = delete;
  UniThread& operator=(const UniThread&) = delete;

  std::uint32_t StopRequested() const { return stop_requested_.load(); }

  // Called by the thread itself: blocks it until another thread calls
  // Resume() or Stop(). Returns at once when a stop has been requested, and
  // when called from any other thread.
  void SuspendSelf();

  // Wakes the thread if it has marked itself suspended; otherwise nothing.
  void Resume();

  // Requests the stop, sets the exit code to 666, wakes the thread if it is
  // suspended and waits without limit for the routine to return. Returns 1.
  // Called by the thread itself it cannot wait for its own end: it only
  // requests the stop.
  std::uint32_t Stop();

  // Set when the thread was created, cleared by Stop().
  std::uint32_t Running() const { return running_.load(); }
  // Set while the thread is suspended in SuspendSelf().
  std::uint32_t Suspended() const { return suspended_.load(); }
  std::uint32_t ExitCode() const { return exit_code_.load(); }

 private:
  void Run(Routine routine);
  void RequestStop();

  std::atomic<std::uint32_t> stop_requested_{0};
  std::atomic<std::uint32_t> running_{0};
  std::atomic<std::uint32_t> suspended_{0};
  std::atomic<std::uint32_t> exit_code_{0};
  const StartRecord start_record_;

  // Guards launched_ and resume_pending_, and the suspended and stop flags
  // where they decide whether the thread blocks; changed_ announces both.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool launched_ = false;
  bool resume_pending_ = false;

  // Serialises joins of concurrent stops.
  std::mutex join_mutex_;
  std::thread thread_;
  std::thread::id thread_id_;  // written before the routine starts, then only read
};
