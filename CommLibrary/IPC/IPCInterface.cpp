/*
 * Loads a message-queue library by file name, binds its functions and starts it. Every later
 * operation follows one path: it clears the calling thread's error record and answers 74 unless
 * loaded. It then runs the library call through Locked, which turns a nonzero lock, call or unlock
 * result into an external code. With tracking on, CreateQueue fills a slot of the name table,
 * RemoveQueue empties it, and the destructor removes every queue still listed before it unloads.
 * ShareRecord reads and writes its fields by byte offset.
 */
#include "CommLibrary/IPC/IPCInterface.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "utilities/OSWrappers/MakeUniqueName.h"

namespace {

// The id handed to the library as a queue's owner and written into share records, narrowed to the
// 32 bits the library's signatures take.
std::uint32_t OwnProcessId() {
  return static_cast<std::uint32_t>(::getpid());
}

bool HasText(const char* text) {
  return text != nullptr && text[0] != '\0';
}

// A library that hands out records without end must not hold the count
// loop for ever; no library holds anywhere near this many shares.
constexpr int kMostShares = 65536;

// Stores the looked-up symbol as the wanted pointer type; an absent symbol leaves the pointer null
// and answers false.
template <class Function>
bool BindOne(DLLWrapper::Module module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(DLLWrapper::Symbol(module, name));
  return function != nullptr;
}

}  // namespace

// Only the field's 84 bytes are searched for a terminator, so a name filling the field stops at
// the process id; "beta" stored at byte 68 meets its zero at byte 72 and gives length 4.
std::string_view ShareRecord::Name() const {
  const auto* start = reinterpret_cast<const char*>(bytes.data() + kName);
  const auto* end = static_cast<const char*>(std::memchr(start, 0, kNameWidth));
  return std::string_view(start,
                          end != nullptr ? static_cast<std::size_t>(end - start) : kNameWidth);
}

// Zeroing the whole field first leaves no tail of a longer old name, and the cap of kNameWidth - 1
// always keeps a zero in the last byte for Name; a 100-character name keeps its first 83.
void ShareRecord::SetName(std::string_view name) {
  const std::size_t length = std::min(name.size(), kNameWidth - 1);
  std::fill_n(bytes.begin() + kName, kNameWidth, std::uint8_t{0});
  std::memcpy(bytes.data() + kName, name.data(), length);
}

// Copied byte by byte because the byte array need not be aligned for a 32-bit read; the value is
// in the machine's own byte order.
std::uint32_t ShareRecord::AttachedPid() const {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + kAttachedPid, sizeof value);
  return value;
}

void ShareRecord::SetAttachedPid(std::uint32_t process_id) {
  std::memcpy(bytes.data() + kAttachedPid, &process_id, sizeof process_id);
}

IPCInterface::IPCInterface(const char* library_file_name, TrackQueues track_queues)
    : track_queues_(track_queues) {
  if (!HasText(library_file_name)) {
    CALVEX_SET_ERROR(Error(), kMissingArgument);
    return;
  }
  Load(library_file_name);
}

// Tracked queues are removed while the functions are still bound; a failed removal only lands in
// the error record and does not stop the rest. The else branch frees a module kept by a failed
// bind.
IPCInterface::~IPCInterface() {
  if (loaded_.load()) {
    if (track_queues_ == TrackQueues::kYes) {
      InternalError& error = Error();
      for (std::string& name : queue_names_) {
        if (!name.empty()) {
          const std::string held = name;
          Locked(error, [&] { return functions_.remove_msg_q(held.c_str(), OwnProcessId()); });
          name.clear();
        }
      }
    }
    Unload();
  } else if (module_ != nullptr) {
    DLLWrapper::Free(module_);
  }
}

InternalError& IPCInterface::Error() {
  std::lock_guard<std::mutex> lock(errors_mutex_);
  // Map nodes never move, so the reference stays good after the lock.
  return errors_[std::this_thread::get_id()];
}

// The && chain stops at the first name the library lacks, leaving that pointer and every later one
// null.
bool IPCInterface::Bind() {
  return BindOne(module_, "CreateMsgQ", functions_.create_msg_q) &&
         BindOne(module_, "RemoveMsgQ", functions_.remove_msg_q) &&
         BindOne(module_, "SendToMsgQ", functions_.send_to_msg_q) &&
         BindOne(module_, "RcvFromMsgQ", functions_.rcv_from_msg_q) &&
         BindOne(module_, "InitDLL", functions_.init_dll) &&
         BindOne(module_, "UninitDLL", functions_.uninit_dll) &&
         BindOne(module_, "LockIPC", functions_.lock_ipc) &&
         BindOne(module_, "UnLockIPC", functions_.unlock_ipc) &&
         BindOne(module_, "GetFirstShare", functions_.get_first_share) &&
         BindOne(module_, "GetNextShare", functions_.get_next_share) &&
         BindOne(module_, "SetShareAttachedPID", functions_.set_share_attached_pid);
}

// Steps run in order: checks, freeing a module an earlier failed bind kept, loading, binding, then
// InitDLL, which runs without the library lock. loaded_ turns true only after all succeed, so any
// failure leaves every operation answering 74.
int IPCInterface::Load(const char* library_file_name) {
  InternalError& error = Error();
  error.Clear();
  if (loaded_.load()) {
    CALVEX_SET_ERROR(error, kWrongState);
    return 0;
  }
  if (!HasText(library_file_name)) {
    CALVEX_SET_ERROR(error, kMissingArgument);
    return 0;
  }
  // An earlier load found a function missing and kept the library: let it
  // go before loading again.
  if (module_ != nullptr) {
    DLLWrapper::Free(module_);
    module_ = nullptr;
  }
  module_ = DLLWrapper::Load(library_file_name);
  if (module_ == nullptr) {
    CALVEX_SET_ERROR(error, kNotLoadable);
    return 0;
  }
  if (!Bind()) {
    // Only the pointers are cleared here, so nothing can call into a half-bound library; the
    // module itself stays until the next load or destruction.
    functions_ = Functions{};
    CALVEX_SET_ERROR(error, kFunctionMissing);
    return 0;
  }
  if (const int result = functions_.init_dll(); result != 0) {
    // A library that cannot start is of no use: free it at once.
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(result));
    functions_ = Functions{};
    DLLWrapper::Free(module_);
    module_ = nullptr;
    return 0;
  }
  loaded_.store(true);
  return 1;
}

// The interface is marked unloaded and the module freed whatever UninitDLL answered, so a failed
// unload still leaves it unloaded. A failure to free is reported instead of UninitDLL's result.
int IPCInterface::Unload() {
  InternalError& error = Error();
  error.Clear();
  if (!loaded_.load()) {
    CALVEX_SET_ERROR(error, kWrongState);
    return 0;
  }
  const int result = functions_.uninit_dll();
  loaded_.store(false);
  functions_ = Functions{};
  const int freed = DLLWrapper::Free(module_);
  module_ = nullptr;
  if (freed == 0) {
    CALVEX_SET_ERROR(error, kNotFreed);
    return 0;
  }
  if (result != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(result));
    return 0;
  }
  return 1;
}

// UnLockIPC runs even when call failed, so the lock is never left held; when both fail, call's
// result wins, e.g. call 5 and unlock 7 record external code 5 and answer 0. A failed LockIPC
// skips call.
template <class Call>
int IPCInterface::Locked(InternalError& error, Call call) {
  if (const int locked = functions_.lock_ipc(); locked != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(locked));
    return 0;
  }
  const int result = call();
  const int unlocked = functions_.unlock_ipc();
  if (result != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(result));
    return 0;
  }
  if (unlocked != 0) {
    CALVEX_SET_EXTERNAL_ERROR(error, static_cast<std::uint32_t>(unlocked));
    return 0;
  }
  return 1;
}

// Takes the first empty slot, so a name tracked twice takes two. A full table records 78 while the
// caller still answers 1.
void IPCInterface::Track(InternalError& error, const char* name) {
  std::lock_guard<std::mutex> lock(names_mutex_);
  const auto free_slot = std::find_if(queue_names_.begin(), queue_names_.end(),
                                      [](const std::string& slot) { return slot.empty(); });
  if (free_slot == queue_names_.end()) {
    CALVEX_SET_ERROR(error, kTableFull);
    return;
  }
  *free_slot = name;
}

void IPCInterface::Untrack(InternalError& error, const char* name) {
  std::lock_guard<std::mutex> lock(names_mutex_);
  const auto slot = std::find(queue_names_.begin(), queue_names_.end(), std::string_view(name));
  if (slot == queue_names_.end()) {
    CALVEX_SET_ERROR(error, kNotTracked);
    return;
  }
  slot->clear();
}

int IPCInterface::CreateQueue(const char* name, std::uint32_t parameter) {
  InternalError& error = Error();
  error.Clear();
  if (!loaded_.load()) {
    CALVEX_SET_ERROR(error, kWrongState);
    return 0;
  }
  if (!HasText(name) || parameter == 0) {
    CALVEX_SET_ERROR(error, kMissingArgument);
    return 0;
  }
  // A fresh global object name is made for each queue and handed to the library as its second
  // argument.
  std::array<char, kUniqueNameSize> object_name{};
  MakeUniqueName(object_name, NameScope::kGlobal);
  if (Locked(error, [&] {
        return functions_.create_msg_q(name, object_name.data(), parameter, OwnProcessId());
      }) == 0) {
    return 0;
  }
  // Only a create the library accepted is tracked, so refused names never take a slot.
  if (track_queues_ == TrackQueues::kYes) {
    Track(error, name);
  }
  return 1;
}

int IPCInterface::RemoveQueue(const char* name) {
  InternalError& error = Error();
  error.Clear();
  if (!loaded_.load()) {
    CALVEX_SET_ERROR(error, kWrongState);
    return 0;
  }
  if (!HasText(name)) {
    CALVEX_SET_ERROR(error, kMissingArgument);
    return 0;
  }
  if (Locked(error, [&] { return functions_.remove_msg_q(name, OwnProcessId()); }) == 0) {
    return 0;
  }
  if (track_queues_ == TrackQueues::kYes) {
    Untrack(error, name);
  }
  return 1;
}

int IPCInterface::Send(const char* destination, const std::uint8_t* bytes, std::uint32_t length) {
  InternalError& error = Error();
  error.Clear();
  if (!loaded_.load()) {
    CALVEX_SET_ERROR(error, kWrongState);
    return 0;
  }
  return Locked(error, [&] { return functions_.send_to_msg_q(destination, bytes, length); });
}

// length goes by address so the library can write back the received message's length.
int IPCInterface::Receive(const char* own_name, std::uint8_t* buffer, std::uint32_t& length) {
  InternalError& error = Error();
  error.Clear();
  if (!loaded_.load()) {
    CALVEX_SET_ERROR(error, kWrongState);
    return 0;
  }
  return Locked(
      error, [&] { return functions_.rcv_from_msg_q(own_name, buffer, &length, 1, 0, 0, 0, 0); });
}

std::uint8_t IPCInterface::CountSharesNamed(const char* name) {
  InternalError& error = Error();
  error.Clear();
  if (!loaded_.load()) {
    CALVEX_SET_ERROR(error, kWrongState);
    return 0;
  }
  if (name == nullptr) {
    CALVEX_SET_ERROR(error, kMissingArgument);
    return 0;
  }
  // Counted unsigned and clamped only at the end, so 300 matches answer 255 instead of wrapping.
  unsigned count = 0;
  ShareRecord share;
  // The end of the records is the library's nonzero answer, not a failure.
  Locked(error, [&] {
    int delivered = functions_.get_first_share(share.bytes.data());
    for (int seen = 0; delivered == 0 && seen < kMostShares; ++seen) {
      // Whole names are compared: "alp" does not match a record named "alpha".
      if (share.Name() == name) {
        ++count;
      }
      delivered = functions_.get_next_share(share.bytes.data());
    }
    return 0;
  });
  // The lambda answers 0 whatever the records say, so a code here can only come from LockIPC or
  // UnLockIPC.
  if (error.Code() != kDone) {
    return 0;
  }
  if (count == 0) {
    CALVEX_SET_ERROR(error, kNoShare);
    return 0;
  }
  return static_cast<std::uint8_t>(std::min(count, 255U));
}

int IPCInterface::Attach(ShareRecord& share) {
  InternalError& error = Error();
  error.Clear();
  if (!loaded_.load()) {
    CALVEX_SET_ERROR(error, kWrongState);
    return 0;
  }
  // The id is written into the caller's record before the call, so the record keeps it even when
  // the library refuses.
  share.SetAttachedPid(OwnProcessId());
  return Locked(error, [&] { return functions_.set_share_attached_pid(share.bytes.data()); });
}
