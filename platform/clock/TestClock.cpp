#include "platform/clock/TestClock.h"

#include <algorithm>
#include <vector>

namespace platform {

// Lock order: a thread never holds state_mutex_ while it takes a waiter's
// mutex, and a waiter lets go of its own mutex before it takes state_mutex_.
// A waiter's record stays in the list while an advancing thread is
// notifying it (notifications_in_flight), so its mutex and condition are
// alive for as long as they are used.

TestClock::TestClock(Sleeps sleeps, std::uint64_t start_ms) : sleeps_(sleeps), now_ms_(start_ms) {}

TestClock::~TestClock() = default;

std::uint64_t TestClock::NowMs() const {
  std::lock_guard<std::mutex> guard(state_mutex_);
  return now_ms_;
}

void TestClock::SleepMs(std::uint32_t ms) {
  std::unique_lock<std::mutex> state_lock(state_mutex_);
  const std::uint64_t deadline = now_ms_ + ms;
  if (sleeps_ == Sleeps::kAutoAdvance) {
    AdvanceLocked(state_lock, std::max(now_ms_, deadline));
    return;
  }
  auto self = waiters_.insert(waiters_.end(), Waiter{nullptr, nullptr, deadline, 0});
  state_changed_.notify_all();
  state_changed_.wait(state_lock, [&] { return now_ms_ >= deadline; });
  waiters_.erase(self);
  state_changed_.notify_all();
}

void TestClock::Advance(std::uint64_t ms) {
  std::unique_lock<std::mutex> state_lock(state_mutex_);
  AdvanceLocked(state_lock, now_ms_ + ms);
}

void TestClock::AdvanceTo(std::uint64_t time_ms) {
  std::unique_lock<std::mutex> state_lock(state_mutex_);
  AdvanceLocked(state_lock, std::max(now_ms_, time_ms));
}

bool TestClock::AdvanceToNextDeadline() {
  std::unique_lock<std::mutex> state_lock(state_mutex_);
  std::uint64_t next = kNeverMs;
  for (const Waiter& waiter : waiters_) {
    next = std::min(next, waiter.deadline_ms);
  }
  if (next == kNeverMs) {
    return false;
  }
  AdvanceLocked(state_lock, std::max(now_ms_, next));
  return true;
}

void TestClock::AdvanceLocked(std::unique_lock<std::mutex>& state_lock, std::uint64_t time_ms) {
  now_ms_ = time_ms;
  std::vector<Waiter*> due;
  for (Waiter& waiter : waiters_) {
    if (waiter.mutex != nullptr && waiter.deadline_ms <= now_ms_) {
      ++waiter.notifications_in_flight;
      due.push_back(&waiter);
    }
  }
  state_changed_.notify_all();  // sleepers check their own deadlines
  if (due.empty()) {
    return;
  }
  state_lock.unlock();
  for (Waiter* waiter : due) {
    // Taking the waiter's mutex means it is either blocked in its wait or
    // has not yet checked the time; either way it sees the new time.
    std::lock_guard<std::mutex> waiter_guard(*waiter->mutex);
    waiter->condition->notify_all();
  }
  state_lock.lock();
  for (Waiter* waiter : due) {
    --waiter->notifications_in_flight;
  }
  state_changed_.notify_all();
}

bool TestClock::WaitOnce(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         std::uint64_t deadline_ms, const std::function<bool()>& ready) {
  if (NowMs() >= deadline_ms) {
    return false;
  }
  lock.unlock();
  std::list<Waiter>::iterator self;
  {
    std::lock_guard<std::mutex> state_guard(state_mutex_);
    self = waiters_.insert(waiters_.end(), Waiter{lock.mutex(), &cv, deadline_ms, 0});
    state_changed_.notify_all();
  }
  lock.lock();
  // The lock was let go on the way in: what the caller waits for may have
  // arrived, or the time may have moved, in between.
  const bool woken = ready() || NowMs() >= deadline_ms;
  if (!woken) {
    cv.wait(lock);
  }
  lock.unlock();
  Unregister(self);
  lock.lock();
  return NowMs() < deadline_ms;
}

void TestClock::Unregister(std::list<Waiter>::iterator waiter) {
  std::unique_lock<std::mutex> state_lock(state_mutex_);
  state_changed_.wait(state_lock, [&] { return waiter->notifications_in_flight == 0; });
  waiters_.erase(waiter);
  state_changed_.notify_all();
}

std::size_t TestClock::Waiters() const {
  std::lock_guard<std::mutex> guard(state_mutex_);
  return waiters_.size();
}

std::uint64_t TestClock::NextDeadline() const {
  std::lock_guard<std::mutex> guard(state_mutex_);
  std::uint64_t next = kNeverMs;
  for (const Waiter& waiter : waiters_) {
    next = std::min(next, waiter.deadline_ms);
  }
  return next;
}

bool TestClock::AwaitWaiters(std::size_t count, std::chrono::milliseconds real_timeout) const {
  std::unique_lock<std::mutex> state_lock(state_mutex_);
  return state_changed_.wait_for(state_lock, real_timeout,
                                 [&] { return waiters_.size() >= count; });
}

}  // namespace platform
