/*
 * Tests UniSemaphore as a named, recursive, process-shared mutex that reports abandonment and
 * removes its shared memory object with its last user. HoldingThread keeps the mutex on a thread
 * of its own, LockElsewhere probes it through a fresh object on a short-lived thread, and
 * LockingChild forks a process that locks by name and reports over a pipe. SharedObjectExists
 * checks whether the object under the derived name is present. Each fixture test gets a name from
 * its process id and a counter, and TearDown unlinks whatever a dead process left behind.
 */
#include "utilities/OSWrappers/UniSemaphore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/Process.h"
#include "utilities/OSWrappers/TestWatchdog.h"

namespace {

using calvex_test::kWatchdogTime;
using calvex_test::Watchdog;

constexpr std::uint32_t kAcquired = UniSemaphore::kAcquired;
constexpr std::uint32_t kAbandoned = UniSemaphore::kAbandoned;
constexpr std::uint32_t kTimedOut = UniSemaphore::kTimedOut;
constexpr std::uint32_t kInfinite = UniSemaphore::kInfinite;

// Opens the object read-only only to test its presence; any failure to open, not only a missing
// name, counts as absent.
bool SharedObjectExists(const std::string& mutex_name) {
  const int descriptor = shm_open(UniSemaphore::SharedObjectName(mutex_name).c_str(), O_RDONLY, 0);
  if (descriptor < 0) {
    return false;
  }
  close(descriptor);
  return true;
}

// Holds a mutex on a thread of its own until told to let go, as another
// user of the same name would.
class HoldingThread {
 public:
  // Locks through the object semaphore (which the test keeps alive).
  explicit HoldingThread(UniSemaphore& semaphore, int times = 1)
      : thread_([this, &semaphore, times] {
          // The mutex under test is never taken while holding mutex_.
          std::vector<std::uint32_t> results;
          // Takes the mutex times times on this thread, all of which should succeed since the
          // owner may lock again.
          for (int i = 0; i < times; ++i) {
            results.push_back(semaphore.Lock(kInfinite));
          }
          {
            // Publishes the results and locked_ under mutex_, wakes the constructor, then sleeps
            // until Release() sets release_.
            std::unique_lock<std::mutex> lock(mutex_);
            results_ = results;
            locked_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return release_; });
          }
          // Unlocks as often as it locked, on the same thread that holds the mutex, since an
          // Unlock from any other thread returns EPERM.
          for (int i = 0; i < times; ++i) {
            semaphore.Unlock();
          }
        }) {
    // Waits at most kWatchdogTime; if the lock never came, the constructor returns anyway and
    // Results() is empty, which the tests' assertions catch.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kWatchdogTime, [this] { return locked_; });
  }
  // Joining here keeps the thread from outliving the semaphore it holds by reference.
  ~HoldingThread() { Release(); }
  HoldingThread(const HoldingThread&) = delete;
  HoldingThread& operator=(const HoldingThread&) = delete;

  std::vector<std::uint32_t> Results() {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
  }

  // Calling it twice is harmless: the second call finds the thread already joined.
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      release_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
      thread_.join();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool locked_ = false;
  bool release_ = false;
  std::vector<std::uint32_t> results_;
  // Declared last, so the thread starts only after mutex_, changed_ and the flags its lambda uses
  // are constructed.
  std::thread thread_;
};

// Locks the mutex through a new object on another thread, unlocks it again
// if it got it, and returns the result.
std::uint32_t LockElsewhere(const std::string& name, std::uint32_t timeout_ms) {
  // Overwritten by the thread before join() returns.
  std::uint32_t result = 0xFFFFFFFFu;
  std::thread([&] {
    UniSemaphore other(name);
    result = other.Lock(timeout_ms);
    // Unlocks only what it acquired, leaving the mutex as it found it before the object is
    // destroyed.
    if (result == kAcquired || result == kAbandoned) {
      other.Unlock();
    }
  }).join();
  return result;
}

// A process that opens the mutex by name, locks it and reports the result,
// then either ends at once without unlocking or holds the mutex until told
// to release it. Create it before the test starts any thread: the child
// runs after a fork.
class LockingChild {
 public:
  enum class Then { kAbandon, kHoldUntilReleased };

  LockingChild(const std::string& name, Then then) {
    int report[2];
    int release[2];
    // On failure pid_ stays -1, so Started() reports false.
    if (pipe(report) != 0 || pipe(release) != 0) {
      return;
    }
    // In the child RunChild never returns, so only the parent goes on past this branch.
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      close(release[1]);
      RunChild(name, then, report[1], release[0]);
    }
    // Closing the parent's copy of the report write end means a child that dies before reporting
    // gives end-of-file, and LockResult returns empty instead of waiting out the poll.
    close(report[1]);
    close(release[0]);
    report_ = report[0];
    release_ = release[1];
  }

  ~LockingChild() {
    close(report_);
    close(release_);
    // A child already reaped by AwaitEnd is not killed again.
    if (pid_ > 0 && !ended_) {
      platform::process::Kill(pid_, SIGKILL);
      platform::process::WaitForExit(pid_, kWatchdogTime);
    }
  }
  LockingChild(const LockingChild&) = delete;
  LockingChild& operator=(const LockingChild&) = delete;

  bool Started() const { return pid_ > 0; }

  // The child's lock result, once it has locked.
  std::optional<std::uint32_t> LockResult() {
    pollfd entry{report_, POLLIN, 0};
    // poll also returns 1 on hang-up; read then gets 0 bytes and the result is empty.
    if (poll(&entry, 1, static_cast<int>(kWatchdogTime.count() * 1000)) != 1) {
      return std::nullopt;
    }
    std::uint32_t result = 0;
    if (read(report_, &result, sizeof result) != static_cast<ssize_t>(sizeof result)) {
      return std::nullopt;
    }
    return result;
  }

  // Tells a holding child to unlock and end.
  void Release() {
    const char go = 'r';
    EXPECT_EQ(write(release_, &go, 1), 1);
  }

  // Waits for the child to end; true when it ended normally.
  bool AwaitEnd() {
    const std::optional<int> status = platform::process::WaitForExit(pid_, kWatchdogTime);
    ended_ = status.has_value();
    return ended_ && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  }

 private:
  // Runs only in the forked child and ends with _exit, so the copied test framework state is never
  // torn down here; exit codes 2, 3 and 4 name the step that failed, and AwaitEnd treats anything
  // but 0 as failure.
  [[noreturn]] static void RunChild(const std::string& name, Then then, int report, int release) {
    alarm(static_cast<unsigned>(kWatchdogTime.count()));  // the child's own watchdog
    // On the abandon path this object is never destroyed, so the mutex stays held until the
    // process ends.
    auto* semaphore = new UniSemaphore(name);
    const std::uint32_t result = semaphore->Lock(kInfinite);
    if (write(report, &result, sizeof result) != static_cast<ssize_t>(sizeof result)) {
      _exit(2);
    }
    if (then == Then::kAbandon) {
      _exit(0);  // holding the mutex
    }
    char go = 0;
    if (read(release, &go, 1) != 1) {
      _exit(3);
    }
    // Unlocks explicitly before deleting, so the release is a proper one and the exit code reports
    // Unlock's result.
    const std::uint32_t unlocked = semaphore->Unlock();
    delete semaphore;
    _exit(unlocked == 0 ? 0 : 4);
  }

  pid_t pid_ = -1;
  int report_ = -1;
  int release_ = -1;
  bool ended_ = false;
};

class UniSemaphoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    // The process id keeps concurrent test runs apart and the counter keeps tests apart, as in
    // "Local\calvex-test-4242-3"; the backslash exercises the escaping.
    name_ = "Local\\calvex-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  }
  // A process that died holding a share leaves the object behind.
  void TearDown() override { shm_unlink(UniSemaphore::SharedObjectName(name_).c_str()); }

  std::string name_;
};

TEST(UniSemaphoreNames, SharedObjectNameIsValidAndDistinct) {
  struct Case {
    const char* name;
    const char* object_name;
  };
  // '%' itself is escaped as %25, and non-ASCII text is escaped byte by byte, so "é" in UTF-8
  // gives %C3%A9.
  const Case cases[] = {
      {"Local\\123", "/calvex-mutex-Local%5C123"},
      {"Global\\2147483647", "/calvex-mutex-Global%5C2147483647"},
      {"Global.123", "/calvex-mutex-Global.123"},
      {"a/b c", "/calvex-mutex-a%2Fb%20c"},
      {"x_y-1", "/calvex-mutex-x_y-1"},
      {"100%", "/calvex-mutex-100%25"},
      {"\xC3\xA9", "/calvex-mutex-%C3%A9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UniSemaphore::SharedObjectName(c.name), c.object_name) << c.name;
  }
}

TEST_F(UniSemaphoreTest, OwnerMayLockAgainAndNeedsAsManyUnlocks) {
  Watchdog watchdog("recursion");
  UniSemaphore semaphore(name_);
  ASSERT_TRUE(semaphore.IsCreated());
  EXPECT_EQ(semaphore.CreateError(), 0u);
  EXPECT_STREQ(semaphore.Name(), name_.c_str());
  // Lock(0) never waits, so each success shows the owner re-locking without blocking.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(semaphore.Lock(0), kAcquired);
  }
  for (int i = 0; i < 3; ++i) {
    // After 0, 1 and 2 unlocks the count is 3, 2 and 1, so another thread still times out each
    // time.
    EXPECT_EQ(LockElsewhere(name_, 0), kTimedOut) << "after " << i << " unlocks";
    EXPECT_EQ(semaphore.Unlock(), 0u);
  }
  EXPECT_EQ(LockElsewhere(name_, 0), kAcquired);
  // A fourth unlock finds this thread no longer the owner.
  EXPECT_EQ(semaphore.Unlock(), static_cast<std::uint32_t>(EPERM));
}

TEST_F(UniSemaphoreTest, LockTimesOutWhileAnotherThreadHoldsIt) {
  Watchdog watchdog("time-out across threads");
  UniSemaphore semaphore(name_);
  HoldingThread holder(semaphore);
  ASSERT_EQ(holder.Results(), std::vector<std::uint32_t>{kAcquired});

  // Lock(30) must wait its full time, measured on the steady clock.
  EXPECT_EQ(semaphore.Lock(0), kTimedOut);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(semaphore.Lock(30), kTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));
  // Not the owner: the unlock is refused and the holder keeps the mutex.
  EXPECT_EQ(semaphore.Unlock(), static_cast<std::uint32_t>(EPERM));
  EXPECT_EQ(semaphore.Lock(0), kTimedOut);

  holder.Release();
  // The generous limit lets the released mutex be observed without relying on timing.
  EXPECT_EQ(semaphore.Lock(20000), kAcquired);
  EXPECT_EQ(semaphore.Unlock(), 0u);
}

TEST_F(UniSemaphoreTest, ObjectsOfOneNameShareTheMutexAndOthersDoNot) {
  Watchdog watchdog("sharing by name");
  UniSemaphore first(name_);
  UniSemaphore second(name_);
  UniSemaphore unrelated(name_ + "x");
  HoldingThread holder(first);
  EXPECT_EQ(second.Lock(0), kTimedOut);
  // The name with "x" appended maps to a different shared object, so it is free.
  EXPECT_EQ(unrelated.Lock(0), kAcquired);
  EXPECT_EQ(unrelated.Unlock(), 0u);
}

// 64 is kNameLength; the truncated name is the one stored, backing the shared object and shared by
// a second object made with it.
TEST_F(UniSemaphoreTest, LongNamesAreCutAt64Characters) {
  const std::string long_name = name_ + std::string(80, 'n');
  UniSemaphore semaphore(long_name);
  ASSERT_TRUE(semaphore.IsCreated());
  EXPECT_EQ(std::string(semaphore.Name()), long_name.substr(0, 64));
  EXPECT_TRUE(SharedObjectExists(long_name.substr(0, 64)));
  Watchdog watchdog("long names");
  HoldingThread holder(semaphore);
  UniSemaphore same(long_name.substr(0, 64));
  EXPECT_EQ(same.Lock(0), kTimedOut);
}

// Construction fails with EINVAL, and Lock and Unlock then return that construction error.
TEST_F(UniSemaphoreTest, EmptyNameIsRefused) {
  UniSemaphore semaphore("");
  EXPECT_FALSE(semaphore.IsCreated());
  EXPECT_EQ(semaphore.CreateError(), static_cast<std::uint32_t>(EINVAL));
  EXPECT_EQ(semaphore.Lock(0), static_cast<std::uint32_t>(EINVAL));
  EXPECT_EQ(semaphore.Unlock(), static_cast<std::uint32_t>(EINVAL));
}

// The object stays while any share remains and goes with the second reset.
TEST_F(UniSemaphoreTest, NameIsRemovedWithItsLastObject) {
  auto first = std::make_unique<UniSemaphore>(name_);
  EXPECT_TRUE(SharedObjectExists(name_));
  auto second = std::make_unique<UniSemaphore>(name_);
  first.reset();
  EXPECT_TRUE(SharedObjectExists(name_));
  second.reset();
  EXPECT_FALSE(SharedObjectExists(name_));

  // The name can be used again, for a fresh mutex.
  UniSemaphore again(name_);
  EXPECT_EQ(again.Lock(0), kAcquired);
  EXPECT_EQ(again.Unlock(), 0u);
}

TEST_F(UniSemaphoreTest, DestroyReleasesOnlyTheLocksTakenThroughTheObject) {
  struct Case {
    const char* name;
    int locks_through_destroyed;
    int locks_through_kept;
    std::uint32_t then_elsewhere;
  };
  // Two locks through the destroyed object are both released; a lock through the kept object
  // survives the other's destruction.
  const Case cases[] = {
      {"held through the destroyed object", 2, 0, kAcquired},
      {"held through the kept object", 0, 1, kTimedOut},
      {"held through both", 1, 1, kTimedOut},
  };
  Watchdog watchdog("destroy while held");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniSemaphore kept(name_);
    auto destroyed = std::make_unique<UniSemaphore>(name_);
    for (int i = 0; i < c.locks_through_destroyed; ++i) {
      ASSERT_EQ(destroyed->Lock(0), kAcquired);
    }
    for (int i = 0; i < c.locks_through_kept; ++i) {
      ASSERT_EQ(kept.Lock(0), kAcquired);
    }
    destroyed.reset();
    EXPECT_EQ(LockElsewhere(name_, 0), c.then_elsewhere);
    for (int i = 0; i < c.locks_through_kept; ++i) {
      EXPECT_EQ(kept.Unlock(), 0u);
    }
    // The extra unlock shows this thread holds nothing more, so the destroyed object released
    // exactly its own locks.
    EXPECT_EQ(kept.Unlock(), static_cast<std::uint32_t>(EPERM));
  }
}

TEST_F(UniSemaphoreTest, ObjectsCreatedAtOnceShareOneWorkingMutex) {
  // Each object maps the shared memory on its own, as separate processes
  // do, so this races the creation and initialisation of the mutex.
  Watchdog watchdog("simultaneous creation");
  // Six threads over 20 rounds, each locking and unlocking 20 times per round.
  constexpr int kThreads = 6;
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = name_ + "-" + std::to_string(round);
    std::atomic<int> waiting{kThreads};
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        // Spins until every thread has arrived, so all objects are constructed nearly at once.
        --waiting;
        while (waiting.load() > 0) {
          std::this_thread::yield();
        }
        UniSemaphore semaphore(name);
        for (int i = 0; i < 20; ++i) {
          if (semaphore.Lock(kInfinite) != kAcquired) {
            ++failures;
            continue;
          }
          // A nonzero previous count means two holders were inside at once.
          if (inside.fetch_add(1) != 0) {
            ++overlaps;
          }
          inside.fetch_sub(1);
          semaphore.Unlock();
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(overlaps, 0);
    // Once every thread's object is destroyed, the shared object must be gone.
    EXPECT_FALSE(SharedObjectExists(name));
  }
}

TEST_F(UniSemaphoreTest, MutexOfAnEndedThreadIsAcquiredAsAbandoned) {
  Watchdog watchdog("abandoned by a thread");
  UniSemaphore semaphore(name_);
  std::uint32_t result = 0xFFFFFFFFu;
  // The thread ends holding the mutex twice.
  std::thread([&] {
    result = semaphore.Lock(kInfinite);
    // The thread ends holding the mutex with a count of 2.
    semaphore.Lock(kInfinite);
  }).join();
  ASSERT_EQ(result, kAcquired);
  EXPECT_EQ(semaphore.Lock(0), kAbandoned);
  // Taking an abandoned mutex makes this thread its owner, so it stays held.
  EXPECT_EQ(LockElsewhere(name_, 0), kTimedOut);
  // One unlock suffices: the abandoned acquisition starts at a count of 1, not the dead thread's
  // 2.
  EXPECT_EQ(semaphore.Unlock(), 0u);
  EXPECT_EQ(LockElsewhere(name_, 0), kAcquired);
}

TEST_F(UniSemaphoreTest, LockTimesOutWhileAnotherProcessHoldsIt) {
  // The child is forked before anything else in the test runs.
  LockingChild child(name_, LockingChild::Then::kHoldUntilReleased);
  ASSERT_TRUE(child.Started());
  Watchdog watchdog("time-out across processes");
  ASSERT_EQ(child.LockResult(), kAcquired);

  UniSemaphore semaphore(name_);
  EXPECT_EQ(semaphore.Lock(0), kTimedOut);
  EXPECT_EQ(semaphore.Lock(30), kTimedOut);
  EXPECT_EQ(semaphore.Unlock(), static_cast<std::uint32_t>(EPERM));

  child.Release();
  ASSERT_TRUE(child.AwaitEnd());
  // Released properly, not abandoned.
  EXPECT_EQ(semaphore.Lock(0), kAcquired);
  EXPECT_EQ(semaphore.Unlock(), 0u);
}

TEST_F(UniSemaphoreTest, MutexOfADeadProcessIsAcquiredAsAbandoned) {
  // Covers Lock both without a limit and with one.
  for (const std::uint32_t timeout_ms : {kInfinite, std::uint32_t{20000}}) {
    SCOPED_TRACE(timeout_ms);
    LockingChild child(name_, LockingChild::Then::kAbandon);
    ASSERT_TRUE(child.Started());
    Watchdog watchdog("abandoned by a process");
    ASSERT_EQ(child.LockResult(), kAcquired);
    // Waiting for the child to end means Lock meets an owner that is already gone rather than one
    // still running.
    ASSERT_TRUE(child.AwaitEnd());

    UniSemaphore semaphore(name_);
    EXPECT_EQ(semaphore.Lock(timeout_ms), kAbandoned);
    // Acquired once, and usable as before.
    EXPECT_EQ(LockElsewhere(name_, 0), kTimedOut);
    EXPECT_EQ(semaphore.Unlock(), 0u);
    // The abandoned state is reported once; the next lock is ordinary.
    EXPECT_EQ(semaphore.Lock(0), kAcquired);
    EXPECT_EQ(semaphore.Unlock(), 0u);
  }
}

}  // namespace
