// A stand-in for the message-queue library, for the IPC interface tests: it
// notes every call and whether the library's lock was held during it. Built
// twice: complete, and without SetShareAttachedPID.

#include <cstdint>

namespace {

int lock_depth = 0;
int calls = 0;
int calls_outside_lock = 0;
int init_calls = 0;
int uninit_calls = 0;
int init_result = 0;

int Note() {
  ++calls;
  if (lock_depth == 0) {
    ++calls_outside_lock;
  }
  return 0;
}

}  // namespace

extern "C" {

int CreateMsgQ(const char*, const char*, std::uint32_t, std::uint32_t) {
  return Note();
}
int RemoveMsgQ(const char*, std::uint32_t) {
  return Note();
}
int SendToMsgQ(const char*, const void*, std::uint32_t) {
  return Note();
}
int RcvFromMsgQ(const char*, void*, std::uint32_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                std::uint32_t, std::uint32_t) {
  return Note();
}
int InitDLL() {
  ++init_calls;
  return init_result;
}
int UninitDLL() {
  ++uninit_calls;
  return 0;
}
int LockIPC() {
  ++lock_depth;
  return 0;
}
int UnLockIPC() {
  --lock_depth;
  return 0;
}
// No shares: the first look ends the search.
int GetFirstShare(void*) {
  Note();
  return 1;
}
int GetNextShare(void*) {
  Note();
  return 1;
}
#ifndef CALVEX_FAKE_IPC_WITHOUT_SET_SHARE
int SetShareAttachedPID(const void*) {
  return Note();
}
#endif

// What the tests read and set.
int FakeIpcCalls() {
  return calls;
}
int FakeIpcCallsOutsideLock() {
  return calls_outside_lock;
}
int FakeIpcLockDepth() {
  return lock_depth;
}
int FakeIpcInitCalls() {
  return init_calls;
}
int FakeIpcUninitCalls() {
  return uninit_calls;
}
void FakeIpcSetInitResult(int result) {
  init_result = result;
}
}
