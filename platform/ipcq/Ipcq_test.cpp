/*
 * Tests of the queue library through its C functions, both inside one process and across children
 * made by fork. Each fixture test points CALVEX_IPCQ_NAME at a base name built from the test
 * process's id, then calls InitDLL in SetUp and UninitDLL in TearDown; the lifetime tests call
 * them directly. A child runs a body under an alarm and exits with its result, which the parent
 * collects within a time limit. A stale queue comes from the id of a child that has already been
 * collected.
 */
#include "platform/ipcq/Ipcq.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::ipcq;
using Bytes = std::vector<std::uint8_t>;

// Real time allowed for a child process; a child that takes longer is a
// fault, and its alarm ends it.
constexpr auto kChildLimit = std::chrono::seconds(20);
// Same length as kChildLimit: a hung child is ended by SIGALRM at about the time the parent would
// give up on it and kill it.
constexpr unsigned kChildAlarmSeconds = 20;

std::uint32_t OwnPid() {
  return static_cast<std::uint32_t>(::getpid());
}

// Every test process uses a segment of its own, so that tests running at the
// same time never meet.
std::string TestBaseName() {
  // The pid makes the name unique to each test process. A forked child keeps the parent's
  // initialisation and never calls this, so it uses the parent's segment.
  return "calvex-ipcq-test-" + std::to_string(::getpid());
}

bool SegmentExists() {
  const std::string name = "/" + TestBaseName();
  // Opened read-only without O_CREAT, so the check never creates the object; once the last
  // UninitDLL has removed it, the open fails.
  const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    return false;
  }
  ::close(fd);
  return true;
}

// Waits, for a bounded time, for the child to end; its exit status, or -1
// when it did not end normally (it is then killed).
int WaitForChild(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG returns 0 while the child still runs, which lets the loop keep checking its deadline
    // instead of blocking.
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) {
      // A child ended by a signal, its own alarm included, gives -1; a real exit status is always
      // 0 to 255.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

// Starts a child that runs body and exits with its result. The child shares
// the parent's initialised library, as a child made by fork does.
template <class Body>
pid_t ForkChild(Body body) {
  // The child leaves through _exit, which skips atexit handlers and static destructors, so it
  // never runs the parent's test teardown or exit-time cleanup.
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(kChildAlarmSeconds);
    ::_exit(body());
  }
  return child;
}

// A process id that is certainly not running: a child that has ended and
// been collected.
std::uint32_t EndedPid() {
  // The child exits at once. WaitForChild reaps it, so its pid no longer names a running process.
  const pid_t child = ForkChild([] { return 0; });
  EXPECT_EQ(WaitForChild(child), 0);
  return static_cast<std::uint32_t>(child);
}

int Send(const char* queue, const std::string& text) {
  return SendToMsgQ(queue, text.data(), static_cast<std::uint32_t>(text.size()));
}

// Receives one message of at most 70000 bytes; the code and the text.
std::pair<int, std::string> Receive(const char* queue, std::uint32_t take = 1) {
  // 70000 is more than kMaxCapacity (65536), so any message a queue can hold fits this buffer.
  std::string buffer(70000, '\0');
  auto length = static_cast<std::uint32_t>(buffer.size());
  const int code = RcvFromMsgQ(queue, buffer.data(), &length, take, 0, 0, 0, 0);
  // On any code but kIpcqOk the text is empty, so comparisons against an expected pair depend on
  // the code alone.
  buffer.resize(code == kIpcqOk ? length : 0);
  return {code, buffer};
}

// Receives, waiting for a bounded time for a message to arrive.
std::pair<int, std::string> ReceiveWaiting(const char* queue) {
  const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
  auto received = Receive(queue);
  // Only kIpcqEmpty is retried, once every millisecond; any other code is returned at once.
  while (received.first == kIpcqEmpty && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    received = Receive(queue);
  }
  return received;
}

class IpcqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(kBaseNameVariable, TestBaseName().c_str(), 1);
    // An ASSERT that fails in SetUp skips the test body, but TearDown still runs.
    ASSERT_EQ(InitDLL(), kIpcqOk);
  }
  void TearDown() override { EXPECT_EQ(UninitDLL(), kIpcqOk); }
};

TEST_F(IpcqTest, OneReceiveReturnsOneMessageInOrder) {
  // 4096 holds all five messages at once: 1+3+0+1000+2 bytes plus 5×4 header bytes makes 1026.
  ASSERT_EQ(CreateMsgQ("q", "Global\\1234", 4096, OwnPid()), kIpcqOk);
  const std::vector<std::string> messages = {"a", "bcd", "", std::string(1000, 'x'), "\r\n"};
  for (const std::string& message : messages) {
    ASSERT_EQ(Send("q", message), kIpcqOk);
  }
  for (const std::string& message : messages) {
    // Messages come back one per receive in send order; the empty one comes back empty and "\r\n"
    // comes back unchanged.
    EXPECT_EQ(Receive("q"), std::make_pair(int{kIpcqOk}, message));
  }
  std::uint32_t length = 77;
  std::array<char, 8> buffer{};
  EXPECT_EQ(RcvFromMsgQ("q", buffer.data(), &length, 1, 0, 0, 0, 0), kIpcqEmpty);
  EXPECT_EQ(length, 77U) << "an empty queue leaves the length alone";
}

TEST_F(IpcqTest, ATooSmallBufferKeepsTheMessageAndTellsItsLength) {
  ASSERT_EQ(CreateMsgQ("q", "Global\\1", 100, OwnPid()), kIpcqOk);
  ASSERT_EQ(Send("q", "0123456789"), kIpcqOk);
  std::array<char, 4> small{};
  std::uint32_t length = small.size();
  // A 4-byte buffer against a 10-byte message: the call fails, length reports 10, and the message
  // stays in the queue.
  EXPECT_EQ(RcvFromMsgQ("q", small.data(), &length, 1, 0, 0, 0, 0), kIpcqBufferTooSmall);
  EXPECT_EQ(length, 10U);
  // take 0 only looks, so the take that follows still finds the same message.
  EXPECT_EQ(Receive("q", 0), std::make_pair(int{kIpcqOk}, std::string("0123456789")))
      << "a look leaves the message";
  EXPECT_EQ(Receive("q"), std::make_pair(int{kIpcqOk}, std::string("0123456789")));
  EXPECT_EQ(Receive("q").first, kIpcqEmpty);
}

// The ring wraps at its capacity: a long run of messages of changing sizes
// through a small queue comes out exactly as it went in, and a message that
// does not fit now is refused without disturbing the others.
TEST_F(IpcqTest, TheRingWrapsWithoutLosingOrCorruptingMessages) {
  // A capacity of 37 is well below the largest message cost (19+4=23), so no send is too large,
  // yet the ring fills and wraps often. The sizes round*7%20 cycle through 0,7,14,1,8,…,13.
  constexpr std::uint32_t kCapacity = 37;
  ASSERT_EQ(CreateMsgQ("ring", "Global\\2", kCapacity, OwnPid()), kIpcqOk);
  std::deque<std::string> waiting;
  std::uint32_t used = 0;
  for (int round = 0; round < 500; ++round) {
    // The fill byte changes each round, so a misordered or mixed message would not match what
    // waiting holds.
    const std::string message(static_cast<std::size_t>(round * 7 % 20), static_cast<char>(round));
    const std::uint32_t needed = kMessageHeaderBytes + static_cast<std::uint32_t>(message.size());
    // The model of the ring: each waiting message uses 4 + length bytes, and a send must succeed
    // exactly when the total stays at or below 37.
    if (used + needed <= kCapacity) {
      ASSERT_EQ(Send("ring", message), kIpcqOk) << round;
      waiting.push_back(message);
      used += needed;
    } else {
      ASSERT_EQ(Send("ring", message), kIpcqQueueFull) << round;
    }
    // Two rounds in three receive one message, so the queue drains more slowly than it fills,
    // which exercises both full and wrapped states.
    if (round % 3 != 0 && !waiting.empty()) {
      ASSERT_EQ(Receive("ring"), std::make_pair(int{kIpcqOk}, waiting.front())) << round;
      used -= kMessageHeaderBytes + static_cast<std::uint32_t>(waiting.front().size());
      waiting.pop_front();
    }
  }
}

TEST_F(IpcqTest, RefusalsAnswerTheirCodes) {
  // Capacity 8: "12345" needs 9 bytes and can never fit; "1234" needs exactly 8; after it, ""
  // still needs 4 bytes and finds none free.
  ASSERT_EQ(CreateMsgQ("small", "Global\\3", 8, OwnPid()), kIpcqOk);
  // kNameWidth counts the terminating NUL, so 83 characters is the longest name that is accepted.
  const std::string longest_name(kNameWidth - 1, 'n');
  const std::string too_long_name(kNameWidth, 'n');
  std::array<char, 8> buffer{};
  std::uint32_t length = buffer.size();
  // The test runner's parent is running and is not this queue's creator, so its remove must be
  // refused.
  const auto other_running_pid = static_cast<std::uint32_t>(::getppid());
  struct Case {
    const char* what;
    int code;
    int expected;
  };
  // The calls run in the order the braced list is written, so later cases rely on earlier ones:
  // "just fits" fills the queue before "full now", and "remove by creator" runs before "removed".
  // Checking results afterwards means every call runs even when one fails.
  const Case cases[] = {
      {"capacity 0", CreateMsgQ("a", "Global\\4", 0, OwnPid()), kIpcqBadArgument},
      {"capacity too large", CreateMsgQ("a", "Global\\4", kMaxCapacity + 1, OwnPid()),
       kIpcqBadArgument},
      {"no name", CreateMsgQ(nullptr, "Global\\4", 8, OwnPid()), kIpcqBadArgument},
      {"empty name", CreateMsgQ("", "Global\\4", 8, OwnPid()), kIpcqBadArgument},
      {"no object name", CreateMsgQ("a", nullptr, 8, OwnPid()), kIpcqBadArgument},
      {"name too long", CreateMsgQ(too_long_name.c_str(), "Global\\4", 8, OwnPid()),
       kIpcqBadArgument},
      {"longest name", CreateMsgQ(longest_name.c_str(), "Global\\4", 8, OwnPid()), kIpcqOk},
      {"name taken", CreateMsgQ("small", "Global\\5", 8, OwnPid()), kIpcqQueueExists},
      {"remove unknown", RemoveMsgQ("unknown", OwnPid()), kIpcqNoQueue},
      {"remove by another", RemoveMsgQ("small", other_running_pid), kIpcqNotCreator},
      {"send to unknown", Send("unknown", "x"), kIpcqNoQueue},
      {"receive unknown", RcvFromMsgQ("unknown", buffer.data(), &length, 1, 0, 0, 0, 0),
       kIpcqNoQueue},
      {"never fits", Send("small", "12345"), kIpcqMessageTooLarge},
      {"just fits", Send("small", "1234"), kIpcqOk},
      {"full now", Send("small", ""), kIpcqQueueFull},
      {"no length", RcvFromMsgQ("small", buffer.data(), nullptr, 1, 0, 0, 0, 0), kIpcqBadArgument},
      {"reserved value", RcvFromMsgQ("small", buffer.data(), &length, 1, 0, 0, 0, 1),
       kIpcqBadArgument},
      {"take 2", RcvFromMsgQ("small", buffer.data(), &length, 2, 0, 0, 0, 0), kIpcqBadArgument},
      {"no bytes", SendToMsgQ("small", nullptr, 1), kIpcqBadArgument},
      {"unlock not held", UnLockIPC(), kIpcqNotLocked},
      {"no share record", GetFirstShare(nullptr), kIpcqBadArgument},
      {"remove by creator", RemoveMsgQ("small", OwnPid()), kIpcqOk},
      {"removed", Send("small", "x"), kIpcqNoQueue},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, c.expected) << c.what;
  }
}

TEST_F(IpcqTest, AQueueWhoseCreatorEndedIsStale) {
  const std::uint32_t ended = EndedPid();
  ASSERT_EQ(CreateMsgQ("stale", "Global\\6", 64, ended), kIpcqOk);
  // The first send finds the creator gone and removes the queue; the second finds no queue at all.
  EXPECT_EQ(Send("stale", "x"), kIpcqNoReceiver);
  EXPECT_EQ(Send("stale", "x"), kIpcqNoQueue) << "the stale queue was removed";

  ASSERT_EQ(CreateMsgQ("taken over", "Global\\7", 64, ended), kIpcqOk);
  // A create of a stale queue's name by a running process takes that name over.
  EXPECT_EQ(CreateMsgQ("taken over", "Global\\8", 64, OwnPid()), kIpcqOk);
  EXPECT_EQ(Send("taken over", "x"), kIpcqOk);

  ASSERT_EQ(CreateMsgQ("left", "Global\\9", 64, ended), kIpcqOk);
  // The remover's pid differs from the creator's, yet the remove succeeds because the creator has
  // ended.
  EXPECT_EQ(RemoveMsgQ("left", OwnPid()), kIpcqOk) << "anybody may remove a stale queue";
}

TEST_F(IpcqTest, AFullRegistryReusesTheSlotOfAStaleQueue) {
  // 63 live queues plus the stale one below fill all 64 slots.
  for (std::size_t i = 0; i + 1 < kMaxQueues; ++i) {
    ASSERT_EQ(CreateMsgQ(("q" + std::to_string(i)).c_str(), "Global\\10", 8, OwnPid()), kIpcqOk);
  }
  ASSERT_EQ(CreateMsgQ("stale", "Global\\11", 8, EndedPid()), kIpcqOk);
  // With the registry full, the stale queue's slot is reused, so "stale" disappears; the next
  // create finds no stale slot left.
  EXPECT_EQ(CreateMsgQ("one more", "Global\\12", 8, OwnPid()), kIpcqOk);
  EXPECT_EQ(CreateMsgQ("and another", "Global\\13", 8, OwnPid()), kIpcqRegistryFull);
  EXPECT_EQ(Send("stale", "x"), kIpcqNoQueue);
}

std::uint32_t RecordU32(const std::array<std::uint8_t, kShareRecordSize>& record,
                        std::size_t position) {
  std::uint32_t value = 0;
  // Read with memcpy, so the offset needs no alignment and the value keeps the record's host byte
  // order.
  std::memcpy(&value, record.data() + position, sizeof value);
  return value;
}

TEST_F(IpcqTest, SharesDescribeEveryQueueAndTakeTheAttachedProcess) {
  ASSERT_EQ(CreateMsgQ("first", "Global\\21", 16, OwnPid()), kIpcqOk);
  ASSERT_EQ(CreateMsgQ("second", "Global\\22", 32, OwnPid()), kIpcqOk);
  ASSERT_EQ(Send("second", "abc"), kIpcqOk);

  std::array<std::uint8_t, kShareRecordSize> attach{};
  // The 7 bytes include the NUL. Only the name and the attached pid are set; the record's other
  // fields stay zero.
  std::memcpy(attach.data() + kShareName, "second", 7);
  const std::uint32_t attached = 4242;
  std::memcpy(attach.data() + kShareAttachedPid, &attached, sizeof attached);
  ASSERT_EQ(SetShareAttachedPID(attach.data()), kIpcqOk);
  std::memcpy(attach.data() + kShareName, "third", 6);
  EXPECT_EQ(SetShareAttachedPID(attach.data()), kIpcqNoQueue);

  std::set<std::string> names;
  std::array<std::uint8_t, kShareRecordSize> record{};
  // Registry order is not asserted, so the names go into a set and are compared once the loop
  // ends.
  for (int code = GetFirstShare(record.data()); code == kIpcqOk;
       code = GetNextShare(record.data())) {
    const std::string name(reinterpret_cast<const char*>(record.data() + kShareName));
    names.insert(name);
    EXPECT_EQ(RecordU32(record, kShareCreatorPid), OwnPid());
    if (name == "second") {
      EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + kShareObjectName), "Global\\22");
      EXPECT_EQ(RecordU32(record, kShareCapacity), 32U);
      EXPECT_EQ(RecordU32(record, kShareMessagesWaiting), 1U);
      // One waiting message "abc": 3 bytes plus the 4-byte header make 7 ring bytes.
      EXPECT_EQ(RecordU32(record, kShareBytesWaiting), kMessageHeaderBytes + 3);
      EXPECT_EQ(RecordU32(record, kShareAttachedPid), attached);
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"first", "second"}));
  // Once iteration has ended, asking for the next share again still answers kIpcqNoMoreShares.
  EXPECT_EQ(GetNextShare(record.data()), kIpcqNoMoreShares);
}

TEST_F(IpcqTest, TheLockIsRecursiveSoCallsWorkInsideIt) {
  // Taken twice, then CreateMsgQ and SendToMsgQ take it again inside. Two unlocks balance the two
  // locks, and a third finds nothing held.
  ASSERT_EQ(LockIPC(), kIpcqOk);
  ASSERT_EQ(LockIPC(), kIpcqOk);
  EXPECT_EQ(CreateMsgQ("inside", "Global\\31", 16, OwnPid()), kIpcqOk);
  EXPECT_EQ(Send("inside", "x"), kIpcqOk);
  EXPECT_EQ(UnLockIPC(), kIpcqOk);
  EXPECT_EQ(UnLockIPC(), kIpcqOk);
  EXPECT_EQ(UnLockIPC(), kIpcqNotLocked);
}

// A process that dies holding the lock does not stop the others: the next
// locker takes the lock over, and the queues keep their messages.
TEST_F(IpcqTest, ALockLeftByADeadProcessIsTakenOver) {
  ASSERT_EQ(CreateMsgQ("kept", "Global\\41", 64, OwnPid()), kIpcqOk);
  ASSERT_EQ(Send("kept", "before"), kIpcqOk);
  // The child takes the lock and exits without releasing it, so it dies holding it; it uses the
  // lock through the parent's initialisation.
  const pid_t child = ForkChild([] { return LockIPC() == kIpcqOk ? 0 : 1; });
  ASSERT_EQ(WaitForChild(child), 0);
  // This succeeds only because the lock is robust; the queue's message from before must survive
  // the recovery.
  ASSERT_EQ(LockIPC(), kIpcqOk);
  EXPECT_EQ(UnLockIPC(), kIpcqOk);
  EXPECT_EQ(Send("kept", "after"), kIpcqOk);
  EXPECT_EQ(Receive("kept"), std::make_pair(int{kIpcqOk}, std::string("before")));
  EXPECT_EQ(Receive("kept"), std::make_pair(int{kIpcqOk}, std::string("after")));
}

// Two processes: the child sends three messages to the parent's queue, then
// answers a message of the parent's on its own queue.
TEST_F(IpcqTest, QueuesCarryMessagesBetweenTwoProcesses) {
  // 1024 bytes hold the child's three messages at once: 3+300+5 bytes plus 12 header bytes make
  // 320.
  ASSERT_EQ(CreateMsgQ("parent", "Global\\51", 1024, OwnPid()), kIpcqOk);
  // The child creates its queue before its first send, so by the time the parent has received
  // "three", the "child" queue exists and the send of the question finds it.
  const pid_t child = ForkChild([] {
    if (CreateMsgQ("child", "Global\\52", 1024, OwnPid()) != kIpcqOk ||
        Send("parent", "one") != kIpcqOk || Send("parent", std::string(300, 'b')) != kIpcqOk ||
        Send("parent", "three") != kIpcqOk) {
      // The exit codes 1, 2 and 3 tell which step failed; only 0 is success.
      return 1;
    }
    const auto question = ReceiveWaiting("child");
    if (question.first != kIpcqOk || Send("parent", "answer to " + question.second) != kIpcqOk) {
      return 2;
    }
    return RemoveMsgQ("child", OwnPid()) == kIpcqOk ? 0 : 3;
  });
  EXPECT_EQ(ReceiveWaiting("parent"), std::make_pair(int{kIpcqOk}, std::string("one")));
  EXPECT_EQ(ReceiveWaiting("parent"), std::make_pair(int{kIpcqOk}, std::string(300, 'b')));
  EXPECT_EQ(ReceiveWaiting("parent"), std::make_pair(int{kIpcqOk}, std::string("three")));
  EXPECT_EQ(Send("child", "the question"), kIpcqOk);
  EXPECT_EQ(ReceiveWaiting("parent"),
            std::make_pair(int{kIpcqOk}, std::string("answer to the question")));
  EXPECT_EQ(WaitForChild(child), 0);
}

// No fixture here: the test sets the base name itself and counts its own InitDLL and UninitDLL
// calls.
TEST(IpcqLifetime, TheLastProcessToLeaveRemovesTheSegment) {
  ::setenv(kBaseNameVariable, TestBaseName().c_str(), 1);
  EXPECT_EQ(CreateMsgQ("q", "Global\\61", 8, OwnPid()), kIpcqNotInitialised);
  ASSERT_EQ(InitDLL(), kIpcqOk);
  ASSERT_EQ(InitDLL(), kIpcqOk);
  ASSERT_EQ(CreateMsgQ("q", "Global\\61", 8, OwnPid()), kIpcqOk);
  EXPECT_EQ(UninitDLL(), kIpcqOk);
  // Two InitDLL calls and one UninitDLL leave one use open, so the segment must remain.
  EXPECT_TRUE(SegmentExists()) << "one use is left";
  EXPECT_EQ(UninitDLL(), kIpcqOk);
  EXPECT_FALSE(SegmentExists());
  // A third UninitDLL has nothing left to close.
  EXPECT_EQ(UninitDLL(), kIpcqNotInitialised);

  ASSERT_EQ(InitDLL(), kIpcqOk);
  // The queue "q" was lost with the removed segment, so the re-created segment has none.
  EXPECT_EQ(Send("q", "x"), kIpcqNoQueue) << "a new segment starts empty";
  EXPECT_EQ(UninitDLL(), kIpcqOk);
}

// A segment left half-made by a process that died while making it (no size
// yet, or some bytes but not the rest) is made again by the next process.
TEST(IpcqLifetime, AHalfMadeSegmentIsMadeAgain) {
  ::setenv(kBaseNameVariable, TestBaseName().c_str(), 1);
  const std::string name = "/" + TestBaseName();
  // Size 0 stands for a segment created but never sized, 4096 for one holding only garbage bytes;
  // both must be rebuilt.
  for (const off_t size : {off_t{0}, off_t{4096}}) {
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> garbage(static_cast<std::size_t>(size), '\xff');
    ASSERT_EQ(::write(fd, garbage.data(), garbage.size()), size);
    ::close(fd);
    ASSERT_EQ(InitDLL(), kIpcqOk) << size;
    std::array<std::uint8_t, kShareRecordSize> record{};
    EXPECT_EQ(GetFirstShare(record.data()), kIpcqNoMoreShares) << size;
    EXPECT_EQ(CreateMsgQ("q", "Global\\71", 8, OwnPid()), kIpcqOk) << size;
    EXPECT_EQ(Send("q", "x"), kIpcqOk) << size;
    EXPECT_EQ(UninitDLL(), kIpcqOk) << size;
    // After the rebuild this process is the only user, so its UninitDLL removes the segment again,
    // ready for the next size.
    EXPECT_FALSE(SegmentExists()) << size;
  }
}

}  // namespace
