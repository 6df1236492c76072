#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

struct UniSemaphoreSegment;

// A named mutex shared by every process of this user: objects constructed
// with the same name, in this process or another, lock the same mutex. The
// owning thread may lock it again (each lock needs its own unlock). When
// its owner ends, thread or process, without unlocking it, the next locker
// acquires it with the result kAbandoned.
//
// The mutex lives in a POSIX shared memory object whose name is derived
// from the mutex name. The object is created by the first UniSemaphore of
// that name and removed when the last one, in any process, is destroyed;
// that is the lifetime a named mutex has on the system this library was
// designed for, and it keeps the per-object unique names of the transport
// layer from piling up in /dev/shm. A process that dies holding objects
// open leaves its share counted, and the shared memory object then stays
// until the machine restarts; it is small, and the name stays usable.
class UniSemaphore {
 public:
  // Names are cut at this many characters.
  static constexpr std::size_t kNameLength = 64;

  // Results of Lock() besides the system's error numbers.
  static constexpr std::uint32_t kAcquired = 0;
  static constexpr std::uint32_t kAbandoned = 0x80;
  static constexpr std::uint32_t kTimedOut = 0x102;
  // A time-out of all bits set waits without limit.
  static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

  // Creates the mutex under name, or opens it when it exists; not locked.
  explicit UniSemaphore(std::string_view name);
  // Releases the locks that the destroying thread took through this object
  // (nobody could release them afterwards) and gives up its share of the
  // name. It must not be destroyed while another thread holds the mutex
  // through it.
  ~UniSemaphore();
  UniSemaphore(const UniSemaphore&) = delete;
  UniSemaphore& operator=(const UniSemaphore&) = delete;

  // Waits at most timeout_ms for the mutex. Returns kAcquired, kAbandoned
  // (acquired; the previous owner ended while holding it, so what it guards
  // may be half changed), kTimedOut, or the system's error number (the one
  // from construction when the mutex could not be created).
  //
  // The wait runs in real time, not on the process's clock: the owner may
  // be another process, which a test clock of this one cannot drive.
  std::uint32_t Lock(std::uint32_t timeout_ms);

  // Returns 0, or the system's error number (EPERM when the calling thread
  // does not hold the mutex).
  std::uint32_t Unlock();

  // Whether the mutex was created or opened.
  bool IsCreated() const { return segment_ != nullptr; }
  // 0, or the system's error number when the mutex could not be created.
  std::uint32_t CreateError() const { return create_error_; }
  const char* Name() const { return name_.data(); }

  // The shared memory object name under which the mutex named name lives:
  // a fixed prefix and the name, each character other than letters, digits,
  // '.', '_' and '-' written as '%' and two hexadecimal digits, so that
  // "Local\123" becomes "/calvex-mutex-Local%5C123".
  static std::string SharedObjectName(std::string_view name);

 private:
  std::array<char, kNameLength + 1> name_{};
  UniSemaphoreSegment* segment_ = nullptr;
  std::uint32_t create_error_ = 0;
  // Locks taken through this object and not yet released, by whichever
  // thread holds the mutex; lets destroy release its own thread's locks.
  std::atomic<std::uint32_t> holds_{0};
};
