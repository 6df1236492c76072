#include "utilities/OSWrappers/UniSemaphore.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

// The contents of the shared memory object behind one mutex name.
struct UniSemaphoreSegment {
  // kFresh (all zero, as created), kInitialising or kReady; accessed atomically.
  std::uint32_t init_state;
  // UniSemaphore objects, in all processes, that hold a share of the name.
  std::uint32_t attached;
  // Set when the last share was given up and the name removed; a process
  // that opened the object just before must open the name again.
  std::uint32_t removed;
  std::uint32_t spare;
  // Guards attached and removed.
  pthread_mutex_t registry;
  // The mutex itself: recursive, robust, shared between processes.
  pthread_mutex_t mutex;
};

namespace {

constexpr std::uint32_t kFresh = 0;
constexpr std::uint32_t kInitialising = 1;
constexpr std::uint32_t kReady = 2;

constexpr char kObjectPrefix[] = "/calvex-mutex-";

// Initialisation by another object takes microseconds; this bound only
// matters if its process died half-way, which leaves the name unusable.
constexpr int kInitialisationWaitMs = 2000;
// Attempts to open a name whose object is being removed at the same moment.
constexpr int kOpenAttempts = 100;

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

void SleepOneMillisecond() {
  timespec pause{0, 1000000};
  nanosleep(&pause, nullptr);
}

int InitMutex(pthread_mutex_t* mutex, int type) {
  pthread_mutexattr_t attributes;
  int result = pthread_mutexattr_init(&attributes);
  if (result != 0) {
    return result;
  }
  result = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  if (result == 0) {
    result = pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  }
  if (result == 0) {
    result = pthread_mutexattr_settype(&attributes, type);
  }
  if (result == 0) {
    result = pthread_mutex_init(mutex, &attributes);
  }
  pthread_mutexattr_destroy(&attributes);
  return result;
}

// Makes sure the segment's mutexes are initialised exactly once, whichever
// of several objects (in several processes) opening it at once comes first.
int EnsureInitialised(UniSemaphoreSegment* segment) {
  std::atomic_ref<std::uint32_t> state(segment->init_state);
  for (int waited_ms = 0;; ++waited_ms) {
    std::uint32_t expected = kFresh;
    if (state.compare_exchange_strong(expected, kInitialising)) {
      int result = InitMutex(&segment->registry, PTHREAD_MUTEX_NORMAL);
      if (result == 0) {
        result = InitMutex(&segment->mutex, PTHREAD_MUTEX_RECURSIVE);
      }
      // On failure leave it fresh for the next opener to try again.
      state.store(result == 0 ? kReady : kFresh);
      return result;
    }
    if (expected == kReady) {
      return 0;
    }
    if (waited_ms >= kInitialisationWaitMs) {
      return ETIMEDOUT;
    }
    SleepOneMillisecond();
  }
}

// Locks a robust mutex that guards only short bookkeeping; a holder that
// died in it left nothing worse than a share count off by one.
int LockBookkeeping(pthread_mutex_t* mutex) {
  int result = pthread_mutex_lock(mutex);
  if (result == EOWNERDEAD) {
    result = pthread_mutex_consistent(mutex);
  }
  return result;
}

// Opens (creating if need be) the object named object_name, maps it and
// takes a share of it.
int Attach(const std::string& object_name, UniSemaphoreSegment** attached) {
  constexpr auto kSize = static_cast<off_t>(sizeof(UniSemaphoreSegment));
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    const int descriptor = shm_open(object_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
      return errno;
    }
    // Whoever sees it empty sizes it; a new object is all zero, which is
    // the fresh state.
    struct stat status {};
    if (fstat(descriptor, &status) != 0 ||
        (status.st_size < kSize && ftruncate(descriptor, kSize) != 0)) {
      const int error = errno;
      close(descriptor);
      return error;
    }
    void* mapping = mmap(nullptr, sizeof(UniSemaphoreSegment), PROT_READ | PROT_WRITE, MAP_SHARED,
                         descriptor, 0);
    const int map_error = errno;
    close(descriptor);
    if (mapping == MAP_FAILED) {
      return map_error;
    }
    auto* segment = static_cast<UniSemaphoreSegment*>(mapping);
    int result = EnsureInitialised(segment);
    if (result == 0) {
      result = LockBookkeeping(&segment->registry);
    }
    if (result != 0) {
      munmap(mapping, sizeof(UniSemaphoreSegment));
      return result;
    }
    const bool removed = segment->removed != 0;
    if (!removed) {
      ++segment->attached;
    }
    pthread_mutex_unlock(&segment->registry);
    if (!removed) {
      *attached = segment;
      return 0;
    }
    // The last holder removed the name after we opened it: open it afresh.
    munmap(mapping, sizeof(UniSemaphoreSegment));
  }
  return EAGAIN;
}

// Gives up this object's share; the last share removes the name, under the
// bookkeeping lock so that an opener racing with it starts again.
void Detach(const std::string& object_name, UniSemaphoreSegment* segment) {
  if (LockBookkeeping(&segment->registry) == 0) {
    if (segment->attached > 0) {
      --segment->attached;
    }
    if (segment->attached == 0 && segment->removed == 0) {
      segment->removed = 1;
      shm_unlink(object_name.c_str());
    }
    pthread_mutex_unlock(&segment->registry);
  }
  munmap(segment, sizeof(UniSemaphoreSegment));
}

timespec DeadlineAfter(clockid_t clock, std::uint32_t timeout_ms) {
  timespec deadline{};
  clock_gettime(clock, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeout_ms / 1000);
  deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

// Waits for the mutex up to timeout_ms of real time. A free or abandoned
// mutex is taken at once. Otherwise the wait runs on the monotonic clock, so
// that a change of the wall clock neither stretches nor cuts it.
//
// The thread sanitizer's runtime does not know pthread_mutex_clocklock, so
// under it the wall-clock form, which it does know, keeps its lock tracking
// right. That form does not tell the sanitizer about an owner that dies
// during the wait (the try above does), so a sanitizer build may report an
// unlock of an unlocked mutex in that case alone.
int TimedLock(pthread_mutex_t* mutex, std::uint32_t timeout_ms) {
  const int tried = pthread_mutex_trylock(mutex);
  if (tried != EBUSY) {
    return tried;
  }
  if constexpr (kThreadSanitizer) {
    const timespec deadline = DeadlineAfter(CLOCK_REALTIME, timeout_ms);
    return pthread_mutex_timedlock(mutex, &deadline);
  } else {
    const timespec deadline = DeadlineAfter(CLOCK_MONOTONIC, timeout_ms);
    return pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
  }
}

// Whether the calling thread holds the mutex. A robust mutex keeps its
// owner's thread id in the low bits of its futex word, as the kernel's
// robust futex protocol requires.
bool HeldByCaller(pthread_mutex_t* mutex) {
  const int word = std::atomic_ref<int>(mutex->__data.__lock).load(std::memory_order_relaxed);
  return (static_cast<std::uint32_t>(word) & FUTEX_TID_MASK) ==
         static_cast<std::uint32_t>(gettid());
}

}  // namespace

UniSemaphore::UniSemaphore(std::string_view name) {
  const std::size_t length = std::min(name.size(), kNameLength);
  std::copy_n(name.begin(), length, name_.begin());
  const std::string_view kept(name_.data());
  if (kept.empty()) {
    create_error_ = EINVAL;
    return;
  }
  create_error_ = static_cast<std::uint32_t>(Attach(SharedObjectName(kept), &segment_));
}

UniSemaphore::~UniSemaphore() {
  if (segment_ == nullptr) {
    return;
  }
  for (std::uint32_t held = holds_.load(); held > 0 && HeldByCaller(&segment_->mutex); --held) {
    pthread_mutex_unlock(&segment_->mutex);
  }
  Detach(SharedObjectName(name_.data()), segment_);
}

std::uint32_t UniSemaphore::Lock(std::uint32_t timeout_ms) {
  if (segment_ == nullptr) {
    return create_error_;
  }
  pthread_mutex_t* mutex = &segment_->mutex;
  const int result =
      timeout_ms == kInfinite ? pthread_mutex_lock(mutex) : TimedLock(mutex, timeout_ms);
  switch (result) {
    case 0:
      holds_.fetch_add(1);
      return kAcquired;
    case EOWNERDEAD:
      // We own it now, once. Mark it usable again; the caller learns from
      // the result that the previous owner may have left its data half done.
      pthread_mutex_consistent(mutex);
      holds_.store(1);
      return kAbandoned;
    case ETIMEDOUT:
      return kTimedOut;
    default:
      return static_cast<std::uint32_t>(result);
  }
}

std::uint32_t UniSemaphore::Unlock() {
  if (segment_ == nullptr) {
    return create_error_;
  }
  if (!HeldByCaller(&segment_->mutex)) {
    return EPERM;
  }
  // Only the holder changes the count, while it holds the mutex.
  if (holds_.load() > 0) {
    holds_.fetch_sub(1);
  }
  return static_cast<std::uint32_t>(pthread_mutex_unlock(&segment_->mutex));
}

std::string UniSemaphore::SharedObjectName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string object_name = kObjectPrefix;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' || byte == '-';
    if (plain) {
      object_name += c;
    } else {
      object_name += '%';
      object_name += kHex[byte >> 4];
      object_name += kHex[byte & 0x0F];
    }
  }
  return object_name;
}
