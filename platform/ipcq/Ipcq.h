#pragma once

// The message-queue library that the IPC interface loads by file name
// (libcalvex_ipcq.so). It keeps named message queues and their share records
// in one POSIX shared-memory segment, so that every process of the user that
// loads it sees the same queues.
//
// The segment is named after a base name: $CALVEX_IPCQ_NAME when set (tests
// give each run its own), otherwise "calvex-ipcq"; the POSIX object is
// "/<base name>". It is created by the first process that initialises the
// library and removed by the last one that leaves it (UninitDLL), so a
// segment never outlives the processes that use it. Every process that has
// the library initialised holds a shared file lock on the segment; the one
// that leaves and can take the lock exclusively is the last.
//
// Queues. A queue is created with a name (up to 83 characters, compared
// exactly), an object name (up to 47 characters, kept in its share record),
// a capacity and the creator's process id. The capacity, the queue parameter
// of CreateMsgQ, is the number of ring bytes the queue holds, 1 to 65536;
// each waiting message takes 4 bytes more than its length. A message is
// delivered whole or not at all: one receive returns exactly one message, the
// oldest. A send that does not fit behind the messages already waiting
// answers kIpcqQueueFull and changes nothing; one that could never fit
// answers kIpcqMessageTooLarge. The segment holds at most 64 queues.
//
// Shares. Every queue is published as a share record of 156 bytes (layout
// below); GetFirstShare and GetNextShare deliver the records of the queues
// in registry order, and SetShareAttachedPID stores a record's attached
// process id into the queue of the record's name.
//
// Processes that end. The registry lock is a robust, process-shared,
// recursive mutex: when a process dies holding it, the next locker checks
// every queue (a ring left half-updated is emptied) and carries on. A queue
// whose creator has ended is stale: sends to it answer kIpcqNoReceiver and
// remove it, a create of its name takes it over, and its slot is reused
// when the registry is full. A process made by fork uses its parent's
// initialisation; it never removes the segment.
//
// Every function returns kIpcqOk (0) or one of the codes below.

#include <cstddef>
#include <cstdint>

#define CALVEX_IPCQ_EXPORT __attribute__((visibility("default")))

extern "C" {

CALVEX_IPCQ_EXPORT int CreateMsgQ(const char* queue_name, const char* object_name,
                                  std::uint32_t parameter, std::uint32_t process_id);
// Only the creator may remove a queue, or anybody once the creator has ended.
CALVEX_IPCQ_EXPORT int RemoveMsgQ(const char* queue_name, std::uint32_t process_id);
// A message of 0 bytes is a message too; bytes may be null for it.
CALVEX_IPCQ_EXPORT int SendToMsgQ(const char* queue_name, const void* bytes, std::uint32_t length);
// Receives the oldest message into buffer, whose size *length gives; on
// success *length becomes the message's length. take: 1 removes the message
// from the queue, 0 leaves it there (a look). The four values after it are
// reserved and must be 0. An empty queue answers kIpcqEmpty and leaves
// *length as it was; a buffer too small for the message answers
// kIpcqBufferTooSmall with *length set to the message's length, and keeps
// the message.
CALVEX_IPCQ_EXPORT int RcvFromMsgQ(const char* queue_name, void* buffer, std::uint32_t* length,
                                   std::uint32_t take, std::uint32_t reserved1,
                                   std::uint32_t reserved2, std::uint32_t reserved3,
                                   std::uint32_t reserved4);
// Opens (or creates) the segment. Counted: each call needs its UninitDLL.
CALVEX_IPCQ_EXPORT int InitDLL();
// The process's last UninitDLL closes the segment (and removes it when no
// other process uses it); a lock the calling thread still holds through
// LockIPC is released first. Other threads must have finished their calls.
CALVEX_IPCQ_EXPORT int UninitDLL();
// Take and release the registry lock. The lock is recursive, so the
// functions above, which take it themselves, work inside a held lock.
CALVEX_IPCQ_EXPORT int LockIPC();
CALVEX_IPCQ_EXPORT int UnLockIPC();
// Fill a 156-byte share record with the first queue's, or the next one's
// after the queue the record describes (its slot at kShareSlot).
// kIpcqNoMoreShares when there is none.
CALVEX_IPCQ_EXPORT int GetFirstShare(void* share_record);
CALVEX_IPCQ_EXPORT int GetNextShare(void* share_record);
CALVEX_IPCQ_EXPORT int SetShareAttachedPID(const void* share_record);
}

namespace platform::ipcq {

// Result codes. They lie far above the small codes of the communications
// library and above errno values, so that a recorded code tells its origin.
enum Code : int {
  kIpcqOk = 0,
  kIpcqEmpty = 1001,            // receive: no message waiting
  kIpcqBadArgument = 1002,      // a null or over-long name, capacity 0 or too large, ...
  kIpcqNotInitialised = 1003,   // InitDLL has not been called
  kIpcqNoQueue = 1004,          // no queue of that name
  kIpcqQueueExists = 1005,      // a queue of that name exists and its creator runs
  kIpcqRegistryFull = 1006,     // 64 queues exist and none is stale
  kIpcqQueueFull = 1007,        // the message does not fit now
  kIpcqMessageTooLarge = 1008,  // the message can never fit the queue's capacity
  kIpcqBufferTooSmall = 1009,   // receive: *length now tells the size needed
  kIpcqNotCreator = 1010,       // remove by another process while the creator runs
  kIpcqNoMoreShares = 1011,     // share iteration has ended
  kIpcqNoReceiver = 1012,       // the queue's creator has ended; the queue is removed
  kIpcqNotLocked = 1013,        // UnLockIPC without holding the lock
  kIpcqSystemFailure = 1014,    // the segment or its lock could not be made or taken
};

inline constexpr std::size_t kMaxQueues = 64;
inline constexpr std::uint32_t kMaxCapacity = 65536;
inline constexpr std::uint32_t kMessageHeaderBytes = 4;

// The share record: 156 bytes, 32-bit numbers in the host's byte order.
inline constexpr std::size_t kShareRecordSize = 156;
inline constexpr std::size_t kShareObjectName = 0;  // text, 48 bytes
inline constexpr std::size_t kObjectNameWidth = 48;
inline constexpr std::size_t kShareSlot = 48;             // registry slot of the queue
inline constexpr std::size_t kShareCreatorPid = 52;       // process that created the queue
inline constexpr std::size_t kShareCapacity = 56;         // the queue parameter
inline constexpr std::size_t kShareMessagesWaiting = 60;  // messages in the queue
inline constexpr std::size_t kShareBytesWaiting = 64;     // ring bytes in use
inline constexpr std::size_t kShareName = 68;             // text, 84 bytes
inline constexpr std::size_t kNameWidth = 84;
inline constexpr std::size_t kShareAttachedPid = 152;

// The base name of the segment when $CALVEX_IPCQ_NAME is not set.
inline constexpr const char* kDefaultBaseName = "calvex-ipcq";
inline constexpr const char* kBaseNameVariable = "CALVEX_IPCQ_NAME";

}  // namespace platform::ipcq
