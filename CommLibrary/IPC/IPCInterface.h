#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "utilities/InternalError.h"
#include "utilities/OSWrappers/DLLWrapper.h"

// A share record as the message-queue library hands it out and takes it:
// 156 bytes, with the share's name text at byte 68 and the attached process
// id at byte 152. The other bytes belong to the library.
struct ShareRecord {
  static constexpr std::size_t kSize = 156;
  static constexpr std::size_t kName = 68;
  static constexpr std::size_t kNameWidth = 84;  // up to the process id field
  static constexpr std::size_t kAttachedPid = 152;

  // The name, up to its terminator or the end of its field.
  std::string_view Name() const;
  // Stores at most 83 characters and a terminator.
  void SetName(std::string_view name);
  std::uint32_t AttachedPid() const;
  void SetAttachedPid(std::uint32_t process_id);

  std::array<std::uint8_t, kSize> bytes{};
};

// Binds the message-queue library at run time, by the file name its creator
// gives, and offers its queues to the IPC medium: creating and removing
// named queues, sending to a queue, receiving from one, and looking up the
// library's share records. Every library call except InitDLL is made while
// holding the library's own lock (LockIPC ... UnLockIPC), which orders it
// against every other process that uses the library.
//
// The library's nonzero results are recorded as external codes. With track
// queues set, the interface remembers the queues it created (at most 32)
// and removes those still there when it is destroyed.
//
// The IPC medium sends from the transport's send thread while it receives
// on its receive thread, so operations may run on two threads at once; each
// thread has an error record of its own. Load, unload and destruction must
// not overlap other operations.
class IPCInterface {
 public:
  // Codes.
  static constexpr std::uint32_t kDone = 0;
  static constexpr std::uint32_t kMissingArgument = 2;
  static constexpr std::uint32_t kNotLoadable = 73;
  static constexpr std::uint32_t kWrongState = 74;  // not loaded, or loaded twice
  static constexpr std::uint32_t kFunctionMissing = 75;
  static constexpr std::uint32_t kNotFreed = 76;
  static constexpr std::uint32_t kNotTracked = 77;
  static constexpr std::uint32_t kTableFull = 78;
  static constexpr std::uint32_t kNoShare = 79;

  static constexpr std::size_t kQueueSlots = 32;

  enum class TrackQueues : std::uint32_t { kNo = 0, kYes = 1 };

  // Loads the library at once; without a file name the code is 2 and the
  // interface stays unloaded.
  IPCInterface(const char* library_file_name, TrackQueues track_queues);
  ~IPCInterface();
  IPCInterface(const IPCInterface&) = delete;
  IPCInterface& operator=(const IPCInterface&) = delete;

  // Loads the library, binds its eleven functions and initialises it.
  int Load(const char* library_file_name);
  int Unload();
  bool Loaded() const { return loaded_.load(); }

  // parameter is handed to the library unchanged and must not be 0. A
  // tracked queue that finds the table full answers 78 with result 1: the
  // queue exists, it is only not removed at destruction.
  int CreateQueue(const char* name, std::uint32_t parameter);
  // Result 1 when the library removed the queue; a tracked interface that
  // did not create it notes code 77 and still answers 1.
  int RemoveQueue(const char* name);
  int Send(const char* destination, const std::uint8_t* bytes, std::uint32_t length);
  // length: the buffer's size in, the message's length out.
  int Receive(const char* own_name, std::uint8_t* buffer, std::uint32_t& length);
  // How many of the library's share records carry name (at most 255); 0
  // with code 79 when none does.
  std::uint8_t CountSharesNamed(const char* name);
  // Sets the record's process id to this process's and hands it to the
  // library.
  int Attach(ShareRecord& share);

  // The calling thread's error record.
  InternalError& Error();

 private:
  using CreateMsgQFunction = int (*)(const char*, const char*, std::uint32_t, std::uint32_t);
  using RemoveMsgQFunction = int (*)(const char*, std::uint32_t);
  using SendToMsgQFunction = int (*)(const char*, const void*, std::uint32_t);
  using RcvFromMsgQFunction = int (*)(const char*, void*, std::uint32_t*, std::uint32_t,
                                      std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
  using PlainFunction = int (*)();
  using ShareFunction = int (*)(void*);
  using ConstShareFunction = int (*)(const void*);

  // The library's functions, bound by name.
  struct Functions {
    CreateMsgQFunction create_msg_q = nullptr;
    RemoveMsgQFunction remove_msg_q = nullptr;
    SendToMsgQFunction send_to_msg_q = nullptr;
    RcvFromMsgQFunction rcv_from_msg_q = nullptr;
    PlainFunction init_dll = nullptr;
    PlainFunction uninit_dll = nullptr;
    PlainFunction lock_ipc = nullptr;
    PlainFunction unlock_ipc = nullptr;
    ShareFunction get_first_share = nullptr;
    ShareFunction get_next_share = nullptr;
    ConstShareFunction set_share_attached_pid = nullptr;
  };

  bool Bind();
  // Runs call between LockIPC and UnLockIPC; 1, or 0 with the first nonzero
  // library result recorded in error.
  template <class Call>
  int Locked(InternalError& error, Call call);
  void Track(InternalError& error, const char* name);
  void Untrack(InternalError& error, const char* name);

  std::atomic<bool> loaded_{false};
  const TrackQueues track_queues_;
  std::mutex errors_mutex_;
  std::map<std::thread::id, InternalError> errors_;
  // A library that lacked a function stays loaded, unusable, until the next
  // load or destruction frees it.
  DLLWrapper::Module module_ = nullptr;
  Functions functions_;
  std::mutex names_mutex_;
  std::array<std::string, kQueueSlots> queue_names_;  // empty: a free slot
};
