// The other process of the IPC tests. It uses the message-queue library
// through its own IPC interface, as a second program on the machine would.
//
//   ipc_test_peer <library> send <queue> <message>...
//       sends each message to queue, in order.
//   ipc_test_peer <library> echo <own queue> <reply queue>
//       creates own queue, waits for one message and sends "echo:" and the
//       message to reply queue; its queue goes when it ends.
//
// Exit status: 0 done, 2 wrong arguments, 3 library not loaded, 4 queue
// not created, 5 send failed, 6 no message within the watchdog time, 7
// receive failed.

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CommLibrary/IPC/IPCInterface.h"
#include "platform/ipcq/Ipcq.h"

namespace {

// Far above what a loaded machine needs; the test waits no longer either.
constexpr auto kWatchdogTime = std::chrono::seconds(20);

int SendAll(IPCInterface& ipc, const char* queue, const std::vector<std::string>& messages) {
  for (const std::string& message : messages) {
    if (ipc.Send(queue, reinterpret_cast<const std::uint8_t*>(message.data()),
                 static_cast<std::uint32_t>(message.size())) == 0) {
      return 5;
    }
  }
  return 0;
}

int Echo(IPCInterface& ipc, const char* own_queue, const char* reply_queue) {
  if (ipc.CreateQueue(own_queue, 4096) == 0) {
    return 4;
  }
  const auto deadline = std::chrono::steady_clock::now() + kWatchdogTime;
  std::vector<std::uint8_t> buffer(4096);
  for (;;) {
    auto length = static_cast<std::uint32_t>(buffer.size());
    if (ipc.Receive(own_queue, buffer.data(), length) != 0) {
      std::string reply = "echo:";
      reply.append(reinterpret_cast<const char*>(buffer.data()), length);
      return SendAll(ipc, reply_queue, {reply});
    }
    if (ipc.Error().Code() != platform::ipcq::kIpcqEmpty) {
      return 7;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return 6;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    return 2;
  }
  IPCInterface ipc(argv[1], IPCInterface::TrackQueues::kYes);
  if (!ipc.Loaded()) {
    return 3;
  }
  if (std::strcmp(argv[2], "send") == 0) {
    return SendAll(ipc, argv[3], std::vector<std::string>(argv + 4, argv + argc));
  }
  if (std::strcmp(argv[2], "echo") == 0 && argc == 5) {
    return Echo(ipc, argv[3], argv[4]);
  }
  return 2;
}
