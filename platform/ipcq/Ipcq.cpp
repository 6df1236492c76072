#include "platform/ipcq/Ipcq.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

using namespace platform::ipcq;

constexpr std::uint32_t kMagic = 0x51435043;
constexpr std::uint32_t kLayoutVersion = 1;
// How often an open looks again at a segment that another process is
// making or removing (about 1 ms apart).
constexpr int kOpenAttempts = 5000;

// One queue and its ring. Messages are stored one after the other from
// read_position on, wrapping at capacity, each as a 4-byte length in the
// host's byte order followed by its bytes.
struct Queue {
  std::uint32_t in_use;  // set last when a queue is made, cleared first when removed
  std::uint32_t capacity;
  std::uint32_t read_position;
  std::uint32_t used_bytes;
  std::uint32_t message_count;
  std::uint32_t creator_pid;
  std::uint32_t attached_pid;
  std::array<char, kObjectNameWidth> object_name;
  std::array<char, kNameWidth> name;
  std::array<std::uint8_t, kMaxCapacity> ring;
};

struct Registry {
  std::uint32_t magic;  // set last: a registry without it has not been made yet
  std::uint32_t version;
  pthread_mutex_t lock;
  std::array<Queue, kMaxQueues> queues;
};

// The process's own view of the segment.
struct Local {
  std::mutex mutex;  // orders InitDLL and UninitDLL of the process's threads
  int users = 0;
  pid_t opener = 0;
  int fd = -1;
  std::string object_name;
  std::atomic<Registry*> registry{nullptr};
};

// How many times the calling thread holds the lock through LockIPC.
thread_local std::uint32_t held_by_caller = 0;

Local& State() {
  static Local local;
  return local;
}

std::string SegmentName() {
  const char* base = std::getenv(kBaseNameVariable);
  std::string name = "/";
  name += (base != nullptr && base[0] != '\0') ? base : kDefaultBaseName;
  // A POSIX object name holds no slash after the first.
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] == '/') {
      name[i] = '-';
    }
  }
  return name;
}

// Whether name still stands for the object open as fd: it does not once the
// last process leaving the segment has removed the name.
bool NameStillOpen(const std::string& name, int fd) {
  struct stat held {};
  struct stat named {};
  if (::fstat(fd, &held) != 0) {
    return false;
  }
  const int other = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (other < 0) {
    return false;
  }
  const bool same =
      ::fstat(other, &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev;
  ::close(other);
  return same;
}

bool MakeLock(pthread_mutex_t* lock) {
  pthread_mutexattr_t attributes;
  if (::pthread_mutexattr_init(&attributes) != 0) {
    return false;
  }
  const bool made = ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                    ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                    ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                    ::pthread_mutex_init(lock, &attributes) == 0;
  ::pthread_mutexattr_destroy(&attributes);
  return made;
}

// Maps the segment open as fd, or none.
Registry* MapRegistry(int fd) {
  void* view = ::mmap(nullptr, sizeof(Registry), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return view == MAP_FAILED ? nullptr : static_cast<Registry*>(view);
}

// Whether the segment open as fd has been made, to this layout.
bool Made(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || static_cast<std::size_t>(status.st_size) != sizeof(Registry)) {
    return false;
  }
  Registry* registry = MapRegistry(fd);
  if (registry == nullptr) {
    return false;
  }
  const bool made = registry->magic == kMagic && registry->version == kLayoutVersion;
  ::munmap(registry, sizeof(Registry));
  return made;
}

// Makes the segment open as fd; the caller holds it exclusively.
bool Make(int fd) {
  // Cutting the segment to nothing first makes it all zero again, also
  // when a process died while making it, without touching its pages: a
  // queue's ring takes memory only as far as it is used.
  if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(sizeof(Registry))) != 0) {
    return false;
  }
  Registry* registry = MapRegistry(fd);
  if (registry == nullptr) {
    return false;
  }
  const bool made = MakeLock(&registry->lock);
  if (made) {
    registry->version = kLayoutVersion;
    registry->magic = kMagic;
  }
  ::munmap(registry, sizeof(Registry));
  return made;
}

// Opens the segment, making it when it is new, and leaves a shared file
// lock on it for as long as this process uses it. Only a process that finds
// itself alone on an unmade segment (it can lock it exclusively) makes it;
// the others step back and look again.
int OpenSegment(Local& local) {
  const std::string name = SegmentName();
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (attempt > 0) {
      ::usleep(static_cast<useconds_t>(500 + 500 * (::getpid() % 4)));
    }
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      return kIpcqSystemFailure;
    }
    // Waits only while a last process removes the name or one makes it.
    if (::flock(fd, LOCK_SH) != 0 || !NameStillOpen(name, fd)) {
      ::close(fd);
      continue;
    }
    if (!Made(fd)) {
      // Going from shared to exclusive is not atomic, so a failure may
      // leave no lock at all: start again then.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !NameStillOpen(name, fd)) {
        ::close(fd);
        continue;
      }
      const bool made = Made(fd) || Make(fd);
      if (!made) {
        ::close(fd);
        return kIpcqSystemFailure;
      }
      if (::flock(fd, LOCK_SH) != 0 || !NameStillOpen(name, fd)) {
        ::close(fd);
        continue;
      }
    }
    Registry* registry = MapRegistry(fd);
    if (registry == nullptr) {
      ::close(fd);
      return kIpcqSystemFailure;
    }
    local.fd = fd;
    local.object_name = name;
    local.registry.store(registry);
    return kIpcqOk;
  }
  return kIpcqSystemFailure;
}

void CloseSegment(Local& local) {
  Registry* registry = local.registry.exchange(nullptr);
  // A thread that leaves while holding the lock would keep it from every
  // other process for as long as this one lives: let it go first.
  for (; registry != nullptr && held_by_caller > 0; --held_by_caller) {
    ::pthread_mutex_unlock(&registry->lock);
  }
  // A process made by fork shares its parent's file lock, so it cannot tell
  // whether it is the last; only the process that opened decides.
  if (local.opener == ::getpid() && ::flock(local.fd, LOCK_EX | LOCK_NB) == 0) {
    ::shm_unlink(local.object_name.c_str());
  }
  if (registry != nullptr) {
    ::munmap(registry, sizeof(Registry));
  }
  ::close(local.fd);
  local.fd = -1;
}

std::uint32_t LoadU32(const void* from) {
  std::uint32_t value = 0;
  std::memcpy(&value, from, sizeof value);
  return value;
}

void StoreU32(void* to, std::uint32_t value) {
  std::memcpy(to, &value, sizeof value);
}

// A process that is gone, or has ended and waits to be collected, no longer
// reads its queues.
bool ProcessEnded(std::uint32_t process_id) {
  if (process_id == 0 || process_id > 0x7fffffffU) {
    return true;
  }
  const auto pid = static_cast<pid_t>(process_id);
  std::array<char, 40> path{};
  std::snprintf(path.data(), path.size(), "/proc/%d/stat", static_cast<int>(pid));
  if (std::FILE* file = std::fopen(path.data(), "re"); file != nullptr) {
    std::array<char, 512> line{};
    const bool read = std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr;
    std::fclose(file);
    // The state follows the name, which is in parentheses and may hold any
    // character: look after the last ')'.
    const char* close = read ? std::strrchr(line.data(), ')') : nullptr;
    if (close != nullptr && close[1] == ' ') {
      return close[2] == 'Z' || close[2] == 'X';
    }
  }
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool ValidText(const char* text, std::size_t width) {
  return text != nullptr && text[0] != '\0' && ::strnlen(text, width) < width;
}

template <std::size_t Width>
void StoreText(std::array<char, Width>& to, const char* text) {
  to.fill('\0');
  std::memcpy(to.data(), text, ::strnlen(text, Width - 1));
}

int FindQueue(const Registry& registry, const char* name) {
  for (std::size_t slot = 0; slot < kMaxQueues; ++slot) {
    const Queue& queue = registry.queues[slot];
    if (queue.in_use != 0 && std::strncmp(queue.name.data(), name, kNameWidth) == 0) {
      return static_cast<int>(slot);
    }
  }
  return -1;
}

void RingWrite(Queue& queue, std::uint32_t position, const void* from, std::uint32_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(from);
  const std::uint32_t first = std::min(length, queue.capacity - position);
  if (first > 0) {
    std::memcpy(queue.ring.data() + position, bytes, first);
  }
  if (length > first) {
    std::memcpy(queue.ring.data(), bytes + first, length - first);
  }
}

void RingRead(const Queue& queue, std::uint32_t position, void* to, std::uint32_t length) {
  auto* bytes = static_cast<std::uint8_t*>(to);
  const std::uint32_t first = std::min(length, queue.capacity - position);
  if (first > 0) {
    std::memcpy(bytes, queue.ring.data() + position, first);
  }
  if (length > first) {
    std::memcpy(bytes + first, queue.ring.data(), length - first);
  }
}

std::uint32_t Advance(const Queue& queue, std::uint32_t position, std::uint32_t by) {
  return static_cast<std::uint32_t>((std::uint64_t{position} + by) % queue.capacity);
}

// Whether the ring's counts agree with the messages it holds.
bool RingConsistent(const Queue& queue) {
  if (queue.read_position >= queue.capacity || queue.used_bytes > queue.capacity) {
    return false;
  }
  std::uint32_t position = queue.read_position;
  std::uint32_t remaining = queue.used_bytes;
  for (std::uint32_t message = 0; message < queue.message_count; ++message) {
    if (remaining < kMessageHeaderBytes) {
      return false;
    }
    std::array<std::uint8_t, kMessageHeaderBytes> header{};
    RingRead(queue, position, header.data(), kMessageHeaderBytes);
    const std::uint32_t length = LoadU32(header.data());
    if (length > remaining - kMessageHeaderBytes) {
      return false;
    }
    remaining -= kMessageHeaderBytes + length;
    position = Advance(queue, position, kMessageHeaderBytes + length);
  }
  return remaining == 0;
}

// After a process died holding the lock: a queue it left half-made goes,
// a ring it left half-updated is emptied, everything else stays.
void Repair(Registry& registry) {
  for (Queue& queue : registry.queues) {
    if (queue.in_use == 0) {
      continue;
    }
    if (queue.capacity == 0 || queue.capacity > kMaxCapacity ||
        ::strnlen(queue.name.data(), kNameWidth) == kNameWidth || queue.name[0] == '\0') {
      queue.in_use = 0;
      continue;
    }
    queue.object_name.back() = '\0';
    if (!RingConsistent(queue)) {
      queue.read_position = 0;
      queue.used_bytes = 0;
      queue.message_count = 0;
    }
  }
}

int TakeLock(Registry& registry) {
  const int result = ::pthread_mutex_lock(&registry.lock);
  if (result == EOWNERDEAD) {
    Repair(registry);
    return ::pthread_mutex_consistent(&registry.lock) == 0 ? kIpcqOk : kIpcqSystemFailure;
  }
  return result == 0 ? kIpcqOk : kIpcqSystemFailure;
}

// Holds the registry lock for one function's work.
class HeldRegistry {
 public:
  HeldRegistry() : registry_(State().registry.load()) {
    if (registry_ == nullptr) {
      code_ = kIpcqNotInitialised;
      return;
    }
    code_ = TakeLock(*registry_);
  }
  ~HeldRegistry() {
    if (code_ == kIpcqOk) {
      ::pthread_mutex_unlock(&registry_->lock);
    }
  }
  HeldRegistry(const HeldRegistry&) = delete;
  HeldRegistry& operator=(const HeldRegistry&) = delete;

  int Code() const { return code_; }
  Registry& Get() { return *registry_; }

 private:
  Registry* registry_;
  int code_ = kIpcqOk;
};

void FillShare(const Registry& registry, std::size_t slot, void* record) {
  const Queue& queue = registry.queues[slot];
  auto* bytes = static_cast<std::uint8_t*>(record);
  std::memset(bytes, 0, kShareRecordSize);
  std::memcpy(bytes + kShareObjectName, queue.object_name.data(), kObjectNameWidth);
  StoreU32(bytes + kShareSlot, static_cast<std::uint32_t>(slot));
  StoreU32(bytes + kShareCreatorPid, queue.creator_pid);
  StoreU32(bytes + kShareCapacity, queue.capacity);
  StoreU32(bytes + kShareMessagesWaiting, queue.message_count);
  StoreU32(bytes + kShareBytesWaiting, queue.used_bytes);
  std::memcpy(bytes + kShareName, queue.name.data(), kNameWidth);
  StoreU32(bytes + kShareAttachedPid, queue.attached_pid);
}

int DeliverShareFrom(std::size_t first_slot, void* record) {
  HeldRegistry held;
  if (held.Code() != kIpcqOk) {
    return held.Code();
  }
  for (std::size_t slot = first_slot; slot < kMaxQueues; ++slot) {
    if (held.Get().queues[slot].in_use != 0) {
      FillShare(held.Get(), slot, record);
      return kIpcqOk;
    }
  }
  return kIpcqNoMoreShares;
}

}  // namespace

extern "C" {

int CreateMsgQ(const char* queue_name, const char* object_name, std::uint32_t parameter,
               std::uint32_t process_id) {
  if (!ValidText(queue_name, kNameWidth) || !ValidText(object_name, kObjectNameWidth) ||
      parameter == 0 || parameter > kMaxCapacity) {
    return kIpcqBadArgument;
  }
  HeldRegistry held;
  if (held.Code() != kIpcqOk) {
    return held.Code();
  }
  Registry& registry = held.Get();
  int slot = FindQueue(registry, queue_name);
  if (slot >= 0) {
    if (!ProcessEnded(registry.queues[static_cast<std::size_t>(slot)].creator_pid)) {
      return kIpcqQueueExists;
    }
    registry.queues[static_cast<std::size_t>(slot)].in_use = 0;  // stale: taken over below
  } else {
    for (std::size_t free_slot = 0; free_slot < kMaxQueues && slot < 0; ++free_slot) {
      if (registry.queues[free_slot].in_use == 0) {
        slot = static_cast<int>(free_slot);
      }
    }
    for (std::size_t stale = 0; stale < kMaxQueues && slot < 0; ++stale) {
      if (ProcessEnded(registry.queues[stale].creator_pid)) {
        registry.queues[stale].in_use = 0;
        slot = static_cast<int>(stale);
      }
    }
    if (slot < 0) {
      return kIpcqRegistryFull;
    }
  }
  Queue& queue = registry.queues[static_cast<std::size_t>(slot)];
  queue.capacity = parameter;
  queue.read_position = 0;
  queue.used_bytes = 0;
  queue.message_count = 0;
  queue.creator_pid = process_id;
  queue.attached_pid = 0;
  StoreText(queue.object_name, object_name);
  StoreText(queue.name, queue_name);
  queue.in_use = 1;
  return kIpcqOk;
}

int RemoveMsgQ(const char* queue_name, std::uint32_t process_id) {
  if (!ValidText(queue_name, kNameWidth)) {
    return kIpcqBadArgument;
  }
  HeldRegistry held;
  if (held.Code() != kIpcqOk) {
    return held.Code();
  }
  const int slot = FindQueue(held.Get(), queue_name);
  if (slot < 0) {
    return kIpcqNoQueue;
  }
  Queue& queue = held.Get().queues[static_cast<std::size_t>(slot)];
  if (queue.creator_pid != process_id && !ProcessEnded(queue.creator_pid)) {
    return kIpcqNotCreator;
  }
  queue.in_use = 0;
  return kIpcqOk;
}

int SendToMsgQ(const char* queue_name, const void* bytes, std::uint32_t length) {
  if (!ValidText(queue_name, kNameWidth) || (bytes == nullptr && length > 0)) {
    return kIpcqBadArgument;
  }
  HeldRegistry held;
  if (held.Code() != kIpcqOk) {
    return held.Code();
  }
  const int slot = FindQueue(held.Get(), queue_name);
  if (slot < 0) {
    return kIpcqNoQueue;
  }
  Queue& queue = held.Get().queues[static_cast<std::size_t>(slot)];
  if (ProcessEnded(queue.creator_pid)) {
    queue.in_use = 0;
    return kIpcqNoReceiver;
  }
  if (length > queue.capacity || queue.capacity - length < kMessageHeaderBytes) {
    return kIpcqMessageTooLarge;
  }
  const std::uint32_t needed = kMessageHeaderBytes + length;
  if (needed > queue.capacity - queue.used_bytes) {
    return kIpcqQueueFull;
  }
  // The bytes go in first and the counts last, so that a process dying in
  // between leaves counts that the next locker's check finds wrong.
  const std::uint32_t write_position = Advance(queue, queue.read_position, queue.used_bytes);
  std::array<std::uint8_t, kMessageHeaderBytes> header{};
  StoreU32(header.data(), length);
  RingWrite(queue, write_position, header.data(), kMessageHeaderBytes);
  if (length > 0) {
    RingWrite(queue, Advance(queue, write_position, kMessageHeaderBytes), bytes, length);
  }
  queue.used_bytes += needed;
  queue.message_count += 1;
  return kIpcqOk;
}

int RcvFromMsgQ(const char* queue_name, void* buffer, std::uint32_t* length, std::uint32_t take,
                std::uint32_t reserved1, std::uint32_t reserved2, std::uint32_t reserved3,
                std::uint32_t reserved4) {
  if (!ValidText(queue_name, kNameWidth) || length == nullptr ||
      (buffer == nullptr && *length > 0) || take > 1 ||
      (reserved1 | reserved2 | reserved3 | reserved4) != 0) {
    return kIpcqBadArgument;
  }
  HeldRegistry held;
  if (held.Code() != kIpcqOk) {
    return held.Code();
  }
  const int slot = FindQueue(held.Get(), queue_name);
  if (slot < 0) {
    return kIpcqNoQueue;
  }
  Queue& queue = held.Get().queues[static_cast<std::size_t>(slot)];
  if (queue.message_count == 0) {
    return kIpcqEmpty;
  }
  std::array<std::uint8_t, kMessageHeaderBytes> header{};
  RingRead(queue, queue.read_position, header.data(), kMessageHeaderBytes);
  const std::uint32_t message_length = LoadU32(header.data());
  if (message_length > *length) {
    *length = message_length;
    return kIpcqBufferTooSmall;
  }
  if (message_length > 0) {
    RingRead(queue, Advance(queue, queue.read_position, kMessageHeaderBytes), buffer,
             message_length);
  }
  *length = message_length;
  if (take == 1) {
    queue.read_position = Advance(queue, queue.read_position, kMessageHeaderBytes + message_length);
    queue.used_bytes -= kMessageHeaderBytes + message_length;
    queue.message_count -= 1;
  }
  return kIpcqOk;
}

int InitDLL() {
  Local& local = State();
  std::lock_guard<std::mutex> lock(local.mutex);
  if (local.users > 0) {
    ++local.users;
    return kIpcqOk;
  }
  const int result = OpenSegment(local);
  if (result == kIpcqOk) {
    local.users = 1;
    local.opener = ::getpid();
  }
  return result;
}

int UninitDLL() {
  Local& local = State();
  std::lock_guard<std::mutex> lock(local.mutex);
  if (local.users == 0) {
    return kIpcqNotInitialised;
  }
  if (--local.users == 0) {
    CloseSegment(local);
  }
  return kIpcqOk;
}

int LockIPC() {
  Registry* registry = State().registry.load();
  if (registry == nullptr) {
    return kIpcqNotInitialised;
  }
  const int result = TakeLock(*registry);
  if (result == kIpcqOk) {
    ++held_by_caller;
  }
  return result;
}

int UnLockIPC() {
  Registry* registry = State().registry.load();
  if (registry == nullptr) {
    return kIpcqNotInitialised;
  }
  // Releasing a lock that the thread does not hold is refused here, not
  // left to the mutex, which need not detect it.
  if (held_by_caller == 0) {
    return kIpcqNotLocked;
  }
  if (::pthread_mutex_unlock(&registry->lock) != 0) {
    return kIpcqNotLocked;
  }
  --held_by_caller;
  return kIpcqOk;
}

int GetFirstShare(void* share_record) {
  if (share_record == nullptr) {
    return kIpcqBadArgument;
  }
  return DeliverShareFrom(0, share_record);
}

int GetNextShare(void* share_record) {
  if (share_record == nullptr) {
    return kIpcqBadArgument;
  }
  const std::uint32_t slot = LoadU32(static_cast<const std::uint8_t*>(share_record) + kShareSlot);
  if (slot >= kMaxQueues) {
    return kIpcqNoMoreShares;
  }
  return DeliverShareFrom(slot + 1, share_record);
}

int SetShareAttachedPID(const void* share_record) {
  if (share_record == nullptr) {
    return kIpcqBadArgument;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(share_record);
  std::array<char, kNameWidth> name{};
  std::memcpy(name.data(), bytes + kShareName, kNameWidth);
  if (!ValidText(name.data(), kNameWidth)) {
    return kIpcqBadArgument;
  }
  HeldRegistry held;
  if (held.Code() != kIpcqOk) {
    return held.Code();
  }
  const int slot = FindQueue(held.Get(), name.data());
  if (slot < 0) {
    return kIpcqNoQueue;
  }
  held.Get().queues[static_cast<std::size_t>(slot)].attached_pid =
      LoadU32(bytes + kShareAttachedPid);
  return kIpcqOk;
}
}
