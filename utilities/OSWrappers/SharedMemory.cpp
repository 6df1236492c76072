#include "utilities/OSWrappers/SharedMemory.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace {

// How often an open starts again after the name changed under it (another
// process removed the segment it had just found); each round is a few calls.
constexpr int kOpenAttempts = 100;

enum class Mode { kCreateNew, kCreateOrOpen };

// Whether the name still stands for the object open as fd.
bool NameStillNames(int fd, const std::string& object_name) {
  const int named = ::shm_open(object_name.c_str(), O_RDONLY, 0);
  if (named < 0) {
    return false;
  }
  struct stat by_name {};
  struct stat held {};
  const bool same = ::fstat(named, &by_name) == 0 && ::fstat(fd, &held) == 0 &&
                    by_name.st_dev == held.st_dev && by_name.st_ino == held.st_ino;
  ::close(named);
  return same;
}

// Closes fd. When no other handle holds the object, its name goes too. The
// exclusive lock keeps anyone from taking the object up while the name is
// checked and removed; whoever opened it meanwhile finds the name gone once
// it has its own lock, and starts again.
void Release(int fd, const std::string& object_name) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && NameStillNames(fd, object_name)) {
    ::shm_unlink(object_name.c_str());
  }
  ::close(fd);
}

// Takes a shared lock on fd, the mark of a live handle.
bool LockShared(int fd) {
  while (::flock(fd, LOCK_SH) != 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

void Fail(InternalError* error, int code, int line) {
  if (error != nullptr) {
    error->Set(static_cast<std::uint32_t>(code), InternalError::FileNameOf(__FILE__), line,
               InternalError::Origin::kExternal);
  }
}

struct View {
  std::size_t length_bytes;
  std::shared_ptr<SharedMemory::Segment> segment;
};

// Guards the tables below. It is also held across fork, so that a child
// starts with tables that no other thread was changing.
std::mutex& TablesLock() {
  static std::mutex lock;
  return lock;
}

// Every view made by Map, with its length and the segment it keeps alive.
std::map<void*, View>& Views() {
  static std::map<void*, View> views;
  return views;
}

// Every segment this process has open.
std::set<SharedMemory::Segment*>& OpenSegments() {
  static std::set<SharedMemory::Segment*> segments;
  return segments;
}

void CloseInheritedSegments();

void LockTablesForFork() {
  TablesLock().lock();
}
void UnlockTablesAfterFork() {
  TablesLock().unlock();
}

// A child made by fork shares the parent's open objects, and with them the
// parent's locks: were it to keep them, a segment could outlive the parent's
// last close without anyone left to remove its name. The child therefore
// closes what it inherited; its views stay mapped.
void WatchForks() {
  static std::once_flag watching;
  std::call_once(watching, [] {
    ::pthread_atfork(LockTablesForFork, UnlockTablesAfterFork, CloseInheritedSegments);
  });
}

}  // namespace

// The open object behind one or more handles and views of one process.
struct SharedMemory::Segment {
  Segment(int descriptor, std::string name) : fd(descriptor), object_name(std::move(name)) {
    WatchForks();
    const std::lock_guard<std::mutex> guard(TablesLock());
    OpenSegments().insert(this);
  }
  ~Segment() {
    {
      const std::lock_guard<std::mutex> guard(TablesLock());
      OpenSegments().erase(this);
    }
    if (fd >= 0) {
      Release(fd, object_name);
    }
  }
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;

  int fd;  // -1 in a child made by fork, which closed it
  const std::string object_name;
};

namespace {

// Runs in the child after fork, with the tables lock taken before the fork.
void CloseInheritedSegments() {
  for (SharedMemory::Segment* segment : OpenSegments()) {
    if (segment->fd >= 0) {
      ::close(segment->fd);
      segment->fd = -1;
    }
  }
  TablesLock().unlock();
}

std::unique_ptr<SharedMemory::Segment> Acquire(Mode mode, const char* name, std::size_t size_bytes,
                                               InternalError* error) {
  if (name == nullptr || name[0] == '\0' || size_bytes == 0 ||
      size_bytes > static_cast<std::size_t>(std::numeric_limits<off_t>::max())) {
    Fail(error, EINVAL, __LINE__);
    return nullptr;
  }
  const std::string object_name = SharedMemory::ObjectNameOf(name);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd = ::shm_open(object_name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
      if (errno != EEXIST) {
        Fail(error, errno, __LINE__);
        return nullptr;
      }
      fd = ::shm_open(object_name.c_str(), O_RDWR, 0);
      if (fd < 0) {
        if (errno == ENOENT) {
          continue;  // removed since; create it again
        }
        Fail(error, errno, __LINE__);
        return nullptr;
      }
      // An object that nobody holds is a leftover: Release removes it and
      // the next round creates a fresh one.
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        Release(fd, object_name);
        continue;
      }
      if (mode == Mode::kCreateNew) {
        ::close(fd);
        Fail(error, EEXIST, __LINE__);
        return nullptr;
      }
    }

    auto segment = std::make_unique<SharedMemory::Segment>(fd, object_name);
    if (!LockShared(fd)) {
      Fail(error, errno, __LINE__);
      return nullptr;
    }
    if (!NameStillNames(fd, object_name)) {
      continue;  // the last holder removed it before the lock was ours
    }
    // Growing, never shrinking, keeps every view already made inside the
    // object, and reserves the memory now instead of failing on first touch.
    const int grown = ::posix_fallocate(fd, 0, static_cast<off_t>(size_bytes));
    if (grown != 0) {
      Fail(error, grown, __LINE__);
      return nullptr;
    }
    return segment;
  }
  Fail(error, EAGAIN, __LINE__);
  return nullptr;
}

}  // namespace

SharedMemory::SharedMemory(std::shared_ptr<Segment> segment) : segment_(std::move(segment)) {}

SharedMemory::~SharedMemory() = default;

std::unique_ptr<SharedMemory> SharedMemory::CreateNew(std::size_t size_bytes, const char* name,
                                                      InternalError* error) {
  std::shared_ptr<Segment> segment = Acquire(Mode::kCreateNew, name, size_bytes, error);
  if (segment == nullptr) {
    return nullptr;
  }
  return std::unique_ptr<SharedMemory>(new SharedMemory(std::move(segment)));
}

std::unique_ptr<SharedMemory> SharedMemory::CreateOrOpen(const char* name, std::size_t size_bytes,
                                                         InternalError* error) {
  std::shared_ptr<Segment> segment = Acquire(Mode::kCreateOrOpen, name, size_bytes, error);
  if (segment == nullptr) {
    return nullptr;
  }
  return std::unique_ptr<SharedMemory>(new SharedMemory(std::move(segment)));
}

void* SharedMemory::Map() {
  struct stat object {};
  if (::fstat(segment_->fd, &object) != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error_, static_cast<std::uint32_t>(errno));
    return nullptr;
  }
  const auto length_bytes = static_cast<std::size_t>(object.st_size);
  void* view = ::mmap(nullptr, length_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, segment_->fd, 0);
  if (view == MAP_FAILED) {
    CALVEX_SET_EXTERNAL_ERROR(error_, static_cast<std::uint32_t>(errno));
    return nullptr;
  }
  const std::lock_guard<std::mutex> guard(TablesLock());
  Views().emplace(view, View{length_bytes, segment_});
  return view;
}

int SharedMemory::Unmap(void* view) {
  View unmapped{};
  {
    const std::lock_guard<std::mutex> guard(TablesLock());
    const auto found = Views().find(view);
    if (found == Views().end()) {
      return 0;
    }
    unmapped = std::move(found->second);
    Views().erase(found);
  }
  // The segment, when this view was its last user, is released here,
  // outside the lock.
  return ::munmap(view, unmapped.length_bytes) == 0 ? 1 : 0;
}

int SharedMemory::Close(std::unique_ptr<SharedMemory> handle) {
  if (handle == nullptr) {
    return 0;
  }
  handle.reset();
  return 1;
}

std::string SharedMemory::ObjectNameOf(const char* name) {
  std::string object_name = "/calvex-";
  for (const char* c = name != nullptr ? name : ""; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/' || *c == '%') {
      char escaped[4];
      std::snprintf(escaped, sizeof(escaped), "%%%02X", static_cast<unsigned char>(*c));
      object_name += escaped;
    } else {
      object_name += *c;
    }
  }
  return object_name;
}
