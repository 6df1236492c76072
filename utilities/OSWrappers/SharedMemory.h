#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "utilities/InternalError.h"

// A named, read-write block of memory that every process of the user can
// open by its name, over POSIX shared memory.
//
// Names are those the system has always used ("Global\123", "Local\abc").
// Each becomes a POSIX object name by prefixing "/calvex-" and escaping the
// characters a POSIX name cannot hold as %XX: "Global\123" is
// "/calvex-Global%5C123". "Global\" and "Local\" names are both visible to
// every process of the user.
//
// Lifetime: a segment lives as long as any process has a handle or a view of
// it, and its name is removed when the last of them goes, so a later create
// starts from a fresh, zeroed segment. Every handle holds a shared file lock
// on the object; whoever closes last finds that out by taking the lock
// exclusively and removes the name. A segment left behind by processes that
// ended without closing it is held by nobody and is taken for gone.
//
// A handle belongs to the process that opened it. In a child made by fork the
// parent's handles are closed at once (views made before the fork stay
// mapped); the child opens the segment by name itself.
class SharedMemory {
 public:
  // Creates the segment name of size_bytes zeroed bytes. Returns none when
  // it cannot be created or a segment of that name exists already; no handle
  // then stays open. error, when given, receives the cause.
  static std::unique_ptr<SharedMemory> CreateNew(std::size_t size_bytes, const char* name,
                                                 InternalError* error = nullptr);

  // Opens the segment name, creating it when there is none. An existing
  // segment smaller than size_bytes grows to it (never shrinks), so the
  // caller's view always holds at least size_bytes. Returns none on failure.
  static std::unique_ptr<SharedMemory> CreateOrOpen(const char* name, std::size_t size_bytes,
                                                    InternalError* error = nullptr);

  // Maps the whole segment for reading and writing. Returns the view, or none
  // with the cause in Error(). The view stays valid, and keeps the segment,
  // until Unmap, also after the handle is closed.
  void* Map();

  // Unmaps a view made by Map. Returns 1, or 0 when view is not such a view.
  static int Unmap(void* view);

  // Closes handle. Returns 1, or 0 when there is no handle.
  static int Close(std::unique_ptr<SharedMemory> handle);

  // The POSIX object name that stands for name.
  static std::string ObjectNameOf(const char* name);

  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  InternalError& Error() { return error_; }

  // The open object behind a process's handles and views (SharedMemory.cpp).
  struct Segment;

 private:
  explicit SharedMemory(std::shared_ptr<Segment> segment);

  std::shared_ptr<Segment> segment_;
  InternalError error_;
};
