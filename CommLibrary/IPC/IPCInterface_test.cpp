#include "CommLibrary/IPC/IPCInterface.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "CommLibrary/IPC/IPCTestSupport.h"
#include "platform/ipcq/Ipcq.h"

namespace {

using platform::ipcq::kIpcqEmpty;
using platform::ipcq::kIpcqNoQueue;
using platform::ipcq::kIpcqQueueExists;
using Track = IPCInterface::TrackQueues;

const std::uint8_t* BytesOf(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

std::uint32_t LengthOf(const std::string& text) {
  return static_cast<std::uint32_t>(text.size());
}

// Receives one message of up to 4096 bytes; empty when the call failed.
std::string Receive(IPCInterface& ipc, const char* queue) {
  // The length goes in as 4096 and comes back as the message's size, which the resize keeps; an
  // empty message and a failed call both give an empty string, so callers tell them apart by the
  // error code.
  std::string buffer(4096, '\0');
  auto length = LengthOf(buffer);
  if (ipc.Receive(queue, reinterpret_cast<std::uint8_t*>(buffer.data()), length) == 0) {
    return {};
  }
  buffer.resize(length);
  return buffer;
}

// The stand-in library, opened by the test itself as well: dlopen hands out
// the same copy the interface binds, so the test reads what it noted.
class FakeLibrary {
 public:
  explicit FakeLibrary(const char* path) : module_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~FakeLibrary() {
    if (module_ != nullptr) {
      ::dlclose(module_);
    }
  }
  FakeLibrary(const FakeLibrary&) = delete;
  FakeLibrary& operator=(const FakeLibrary&) = delete;

  int Read(const char* name) const {
    auto function = reinterpret_cast<int (*)()>(::dlsym(module_, name));
    return function != nullptr ? function() : -1;
  }
  void SetInitResult(int result) const {
    auto function = reinterpret_cast<void (*)(int)>(::dlsym(module_, "FakeIpcSetInitResult"));
    // ASSERT_NE in a void member only returns from it, leaving the test marked failed.
    ASSERT_NE(function, nullptr);
    function(result);
  }

 private:
  void* module_;
};

class IPCInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { ipc_test::UseOwnSegment(); }
};

TEST_F(IPCInterfaceTest, ConstructionLoadsOrSaysWhyNot) {
  struct Case {
    const char* what;
    const char* library;
    bool loaded;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"no file name", nullptr, false, IPCInterface::kMissingArgument},
      {"empty file name", "", false, IPCInterface::kMissingArgument},
      {"no such library", "/nonexistent/libcalvex_nothing.so", false, IPCInterface::kNotLoadable},
      {"a function missing", CALVEX_FAKE_IPC_PARTIAL_PATH, false, IPCInterface::kFunctionMissing},
      {"the message-queue library", CALVEX_IPCQ_PATH, true, IPCInterface::kDone},
  };
  // Each case builds and destroys its own interface, so nothing one case loads carries into the
  // next.
  for (const Case& c : cases) {
    IPCInterface ipc(c.library, Track::kYes);
    EXPECT_EQ(ipc.Loaded(), c.loaded) << c.what;
    EXPECT_EQ(ipc.Error().Code(), c.code) << c.what;
  }
}

TEST_F(IPCInterfaceTest, EveryOperationOfAnUnloadedInterfaceAnswers74) {
  IPCInterface ipc(CALVEX_FAKE_IPC_PARTIAL_PATH, Track::kYes);
  ASSERT_FALSE(ipc.Loaded());
  std::uint8_t buffer[8] = {};
  std::uint32_t length = sizeof buffer;
  ShareRecord share;
  const auto code = [&] { return ipc.Error().Code(); };
  struct Case {
    const char* what;
    int result;
    std::uint32_t code;
  };
  // Braced initialisation evaluates its items left to right, so each code() reads the record its
  // own call just set.
  const Case cases[] = {
      {"create", ipc.CreateQueue("q", 8), code()},
      {"remove", ipc.RemoveQueue("q"), code()},
      {"send", ipc.Send("q", buffer, 1), code()},
      {"receive", ipc.Receive("q", buffer, length), code()},
      {"count", ipc.CountSharesNamed("q"), code()},
      {"attach", ipc.Attach(share), code()},
      {"unload", ipc.Unload(), code()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, 0) << c.what;
    EXPECT_EQ(c.code, IPCInterface::kWrongState) << c.what;
  }
}

TEST_F(IPCInterfaceTest, LoadingTwiceAnswers74AndKeepsTheLibrary) {
  IPCInterface ipc(CALVEX_IPCQ_PATH, Track::kYes);
  ASSERT_TRUE(ipc.Loaded());
  // The second Load refuses before touching module_, so the queue below goes through the first
  // library.
  EXPECT_EQ(ipc.Load(CALVEX_IPCQ_PATH), 0);
  EXPECT_EQ(ipc.Error().Code(), IPCInterface::kWrongState);
  EXPECT_TRUE(ipc.Loaded());
  EXPECT_EQ(ipc.CreateQueue("still usable", 64), 1);

  EXPECT_EQ(ipc.Unload(), 1);
  EXPECT_FALSE(ipc.Loaded());
  EXPECT_EQ(ipc.Unload(), 0);
  EXPECT_EQ(ipc.Error().Code(), IPCInterface::kWrongState);
  EXPECT_EQ(ipc.Load(CALVEX_IPCQ_PATH), 1) << "a library unloaded can be loaded again";
}

TEST_F(IPCInterfaceTest, ALibraryLackingAFunctionIsReplacedByTheNextLoad) {
  IPCInterface ipc(CALVEX_FAKE_IPC_PARTIAL_PATH, Track::kYes);
  ASSERT_EQ(ipc.Error().Code(), IPCInterface::kFunctionMissing);
  EXPECT_EQ(ipc.Load(CALVEX_IPCQ_PATH), 1);
  EXPECT_EQ(ipc.CreateQueue("q", 64), 1);
}

TEST_F(IPCInterfaceTest, EveryLibraryCallButInitialisationHoldsTheLibraryLock) {
  const FakeLibrary fake(CALVEX_FAKE_IPC_PATH);
  {
    IPCInterface ipc(CALVEX_FAKE_IPC_PATH, Track::kYes);
    ASSERT_TRUE(ipc.Loaded());
    EXPECT_EQ(fake.Read("FakeIpcInitCalls"), 1);
    std::uint8_t buffer[8] = {};
    std::uint32_t length = sizeof buffer;
    ShareRecord share;
    EXPECT_EQ(ipc.CreateQueue("a", 8), 1);
    EXPECT_EQ(ipc.CreateQueue("b", 8), 1);
    EXPECT_EQ(ipc.RemoveQueue("a"), 1);
    EXPECT_EQ(ipc.Send("b", buffer, 1), 1);
    EXPECT_EQ(ipc.Receive("b", buffer, length), 1);
    EXPECT_EQ(ipc.CountSharesNamed("b"), 0);  // the stand-in has no shares
    EXPECT_EQ(ipc.Attach(share), 1);
    EXPECT_EQ(fake.Read("FakeIpcUninitCalls"), 0);
  }  // destruction removes "b", then unloads
  // Eight is the tally of the calls above apart from lock, start and stop: two creates, one
  // remove, send, receive, one GetFirstShare (no shares, so GetNextShare never runs), attach, and
  // the destructor's removal of "b".
  EXPECT_EQ(fake.Read("FakeIpcCalls"), 8);
  EXPECT_EQ(fake.Read("FakeIpcCallsOutsideLock"), 0);
  EXPECT_EQ(fake.Read("FakeIpcLockDepth"), 0) << "every lock was released";
  EXPECT_EQ(fake.Read("FakeIpcUninitCalls"), 1);
}

TEST_F(IPCInterfaceTest, ALibraryThatCannotStartIsNotLoaded) {
  const FakeLibrary fake(CALVEX_FAKE_IPC_PATH);
  fake.SetInitResult(1234);
  IPCInterface ipc(CALVEX_FAKE_IPC_PATH, Track::kYes);
  EXPECT_FALSE(ipc.Loaded());
  EXPECT_EQ(ipc.Error().Code(), 1234U);
  EXPECT_NE(std::string(ipc.Error().Text()).find("External Error:1234:"), std::string::npos);
  fake.SetInitResult(0);
}

TEST_F(IPCInterfaceTest, QueueArgumentsAndLibraryRefusals) {
  IPCInterface ipc(CALVEX_IPCQ_PATH, Track::kYes);
  ASSERT_TRUE(ipc.Loaded());
  // "q" exists first so the "name taken" case meets a real collision and the Receive below finds
  // the queue empty.
  ASSERT_EQ(ipc.CreateQueue("q", 64), 1);
  struct Case {
    const char* what;
    int result;
    std::uint32_t code;
  };
  const auto code = [&] { return ipc.Error().Code(); };
  const Case cases[] = {
      {"no name", ipc.CreateQueue(nullptr, 64), code()},
      {"empty name", ipc.CreateQueue("", 64), code()},
      {"parameter 0", ipc.CreateQueue("r", 0), code()},
      {"name taken", ipc.CreateQueue("q", 64), code()},
      {"remove unknown", ipc.RemoveQueue("r"), code()},
      {"send to unknown", ipc.Send("r", BytesOf("x"), 1), code()},
  };
  const std::uint32_t expected[] = {IPCInterface::kMissingArgument,
                                    IPCInterface::kMissingArgument,
                                    IPCInterface::kMissingArgument,
                                    kIpcqQueueExists,
                                    kIpcqNoQueue,
                                    kIpcqNoQueue};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].result, 0) << cases[i].what;
    EXPECT_EQ(cases[i].code, expected[i]) << cases[i].what;
  }
  std::uint8_t buffer[8] = {};
  std::uint32_t length = sizeof buffer;
  EXPECT_EQ(ipc.Receive("q", buffer, length), 0);
  EXPECT_EQ(code(), kIpcqEmpty);
  EXPECT_NE(std::string(ipc.Error().Text()).find("External Error:"), std::string::npos)
      << "library results are external codes";
}

TEST_F(IPCInterfaceTest, TheNameTableHolds32QueuesAndRemovesThemAtDestruction) {
  // The observer does not track, so its own queue outlives the tracker and it can count the
  // tracker's queues from outside.
  IPCInterface observer(CALVEX_IPCQ_PATH, Track::kNo);
  auto tracker = std::make_unique<IPCInterface>(CALVEX_IPCQ_PATH, Track::kYes);
  for (std::size_t i = 0; i < IPCInterface::kQueueSlots; ++i) {
    ASSERT_EQ(tracker->CreateQueue(("q" + std::to_string(i)).c_str(), 16), 1) << i;
    ASSERT_EQ(tracker->Error().Code(), IPCInterface::kDone) << i;
  }
  EXPECT_EQ(tracker->CreateQueue("q32", 16), 1) << "the queue is made though not tracked";
  EXPECT_EQ(tracker->Error().Code(), IPCInterface::kTableFull);
  EXPECT_EQ(observer.CountSharesNamed("q32"), 1);

  // "q32" never got a slot, so its removal succeeds at the library yet notes 77, while removing
  // "q5" frees slot 5 for "q33".
  EXPECT_EQ(tracker->RemoveQueue("q32"), 1);
  EXPECT_EQ(tracker->Error().Code(), IPCInterface::kNotTracked);
  EXPECT_EQ(tracker->RemoveQueue("q5"), 1);
  EXPECT_EQ(tracker->Error().Code(), IPCInterface::kDone);
  EXPECT_EQ(tracker->CreateQueue("q33", 16), 1) << "the freed slot takes the next name";
  EXPECT_EQ(tracker->Error().Code(), IPCInterface::kDone);

  ASSERT_EQ(observer.CreateQueue("untracked", 16), 1);
  // Destroying the tracker removes its 32 listed queues, q0 to q33 without q5 and q32; the checks
  // sample three and confirm the observer's queue survives.
  tracker.reset();
  for (const char* name : {"q0", "q31", "q33"}) {
    EXPECT_EQ(observer.CountSharesNamed(name), 0) << name;
    EXPECT_EQ(observer.Error().Code(), IPCInterface::kNoShare) << name;
  }
  EXPECT_EQ(observer.CountSharesNamed("untracked"), 1);
}

TEST_F(IPCInterfaceTest, SharesAreCountedByNameAndAttached) {
  IPCInterface ipc(CALVEX_IPCQ_PATH, Track::kYes);
  ASSERT_EQ(ipc.CreateQueue("alpha", 64), 1);
  ASSERT_EQ(ipc.CreateQueue("beta", 64), 1);
  EXPECT_EQ(ipc.CountSharesNamed("alpha"), 1);
  EXPECT_EQ(ipc.Error().Code(), IPCInterface::kDone);
  // "alp" is only a prefix of "alpha", so nothing matches and code 79 is noted.
  EXPECT_EQ(ipc.CountSharesNamed("alp"), 0);
  EXPECT_EQ(ipc.Error().Code(), IPCInterface::kNoShare);

  ShareRecord share;
  share.SetName("beta");
  EXPECT_EQ(ipc.Attach(share), 1);
  EXPECT_EQ(share.AttachedPid(), static_cast<std::uint32_t>(::getpid()));
  // The second Attach reuses a record already carrying our process id; the library refuses the
  // unknown name "gamma".
  share.SetName("gamma");
  EXPECT_EQ(ipc.Attach(share), 0);
  EXPECT_EQ(ipc.Error().Code(), static_cast<std::uint32_t>(kIpcqNoQueue));
}

TEST_F(IPCInterfaceTest, MessagesGoFromAnotherProcessToOurQueue) {
  IPCInterface ipc(CALVEX_IPCQ_PATH, Track::kYes);
  ASSERT_EQ(ipc.CreateQueue("parent", 4096), 1);
  // The peer sends three messages, the second of no bytes, and exits before we read, so all three
  // wait in the queue in order.
  const pid_t peer = ipc_test::StartPeer({"send", "parent", "first", "", "third message"});
  ASSERT_GT(peer, 0);
  ASSERT_EQ(ipc_test::WaitForPeer(peer), 0);
  EXPECT_EQ(Receive(ipc, "parent"), "first");
  // An empty string with code 0 is the empty message; the empty string after the third carries the
  // library's empty-queue code instead.
  EXPECT_EQ(Receive(ipc, "parent"), "");
  EXPECT_EQ(ipc.Error().Code(), IPCInterface::kDone) << "a message of no bytes";
  EXPECT_EQ(Receive(ipc, "parent"), "third message");
  EXPECT_EQ(Receive(ipc, "parent"), "");
  EXPECT_EQ(ipc.Error().Code(), static_cast<std::uint32_t>(kIpcqEmpty));
}

TEST_F(IPCInterfaceTest, MessagesGoFromUsToAnotherProcessAndBack) {
  IPCInterface ipc(CALVEX_IPCQ_PATH, Track::kYes);
  ASSERT_EQ(ipc.CreateQueue("parent", 4096), 1);
  const pid_t peer = ipc_test::StartPeer({"echo", "child", "parent"});
  ASSERT_GT(peer, 0);
  const std::string question = "STATUS?\r\n";
  // Polls until the peer's queue exists, since sending earlier would find no queue.
  EXPECT_TRUE(ipc_test::Eventually([&] { return ipc.CountSharesNamed("child") == 1; }));
  EXPECT_EQ(ipc.Send("child", BytesOf(question), LengthOf(question)), 1);
  std::string answer;
  EXPECT_TRUE(ipc_test::Eventually([&] {
    answer = Receive(ipc, "parent");
    return !answer.empty();
  }));
  EXPECT_EQ(answer, "echo:" + question);
  EXPECT_EQ(ipc_test::WaitForPeer(peer), 0);
  EXPECT_EQ(ipc.CountSharesNamed("child"), 0) << "the peer's queue went with it";
}

}  // namespace
