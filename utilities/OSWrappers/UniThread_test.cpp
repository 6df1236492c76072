#include "utilities/OSWrappers/UniThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "utilities/OSWrappers/TestWatchdog.h"

namespace {

using calvex_test::Eventually;
using calvex_test::Watchdog;

// What a routine saw and did, shared with the test.
struct Probe {
  std::atomic<void*> seen_argument{nullptr};
  std::atomic<UniThread*> seen_thread{nullptr};
  std::atomic<int> passes{0};
  std::atomic<bool> ended{false};
  std::atomic<bool> at_gate{false};
  std::atomic<bool> gate_open{true};
  std::atomic<std::uint32_t> self_stop_result{0};
};

// Suspends itself after every pass until asked to stop, as the transport
// layer's send thread does. With the gate closed it first waits for the test
// to open it.
void SuspendingLoop(const UniThread::StartRecord& start) {
  auto* probe = static_cast<Probe*>(start.argument);
  probe->seen_argument = start.argument;
  probe->seen_thread = start.thread;
  probe->at_gate = true;
  probe->gate_open.wait(false);
  while (start.thread->StopRequested() == 0) {
    ++probe->passes;
    start.thread->SuspendSelf();
  }
  probe->ended = true;
}

// Never suspends: keeps working until asked to stop.
void BusyLoop(const UniThread::StartRecord& start) {
  auto* probe = static_cast<Probe*>(start.argument);
  while (start.thread->StopRequested() == 0) {
    ++probe->passes;
    std::this_thread::yield();
  }
  probe->ended = true;
}

// Stops itself after one pass, as a routine that meets a fatal error may.
void SelfStoppingRoutine(const UniThread::StartRecord& start) {
  auto* probe = static_cast<Probe*>(start.argument);
  ++probe->passes;
  probe->self_stop_result = start.thread->Stop();
  probe->ended = true;
}

bool SuspendedAfter(const UniThread& thread, const Probe& probe, int passes) {
  return Eventually([&] { return thread.Suspended() == 1 && probe.passes == passes; });
}

TEST(UniThread, RoutineGetsTheStartRecordAtOnce) {
  Watchdog watchdog("start");
  Probe probe;
  UniThread thread(SuspendingLoop, &probe);
  EXPECT_EQ(thread.Running(), 1u);
  EXPECT_EQ(thread.StopRequested(), 0u);
  EXPECT_EQ(thread.ExitCode(), 0u);
  ASSERT_TRUE(SuspendedAfter(thread, probe, 1));
  EXPECT_EQ(probe.seen_argument.load(), &probe);
  EXPECT_EQ(probe.seen_thread.load(), &thread);
}

TEST(UniThread, ResumeRunsOneMorePass) {
  Watchdog watchdog("resume");
  Probe probe;
  UniThread thread(SuspendingLoop, &probe);
  for (int pass = 1; pass <= 3; ++pass) {
    ASSERT_TRUE(SuspendedAfter(thread, probe, pass));
    thread.Resume();
  }
  ASSERT_TRUE(SuspendedAfter(thread, probe, 4));
}

TEST(UniThread, ResumeBeforeTheThreadSuspendsIsLost) {
  Watchdog watchdog("lost resume");
  Probe probe;
  probe.gate_open = false;
  UniThread thread(SuspendingLoop, &probe);
  ASSERT_TRUE(Eventually([&] { return probe.at_gate.load(); }));
  thread.Resume();  // not suspended yet: nothing to resume
  probe.gate_open = true;
  probe.gate_open.notify_all();
  ASSERT_TRUE(SuspendedAfter(thread, probe, 1));
  EXPECT_EQ(thread.Stop(), 1u);
  // Had the early resume been kept, the first suspension would have passed
  // straight through into a second pass.
  EXPECT_EQ(probe.passes, 1);
}

TEST(UniThread, SuspendFromAnotherThreadDoesNotBlockIt) {
  Watchdog watchdog("foreign suspend");
  Probe probe;
  UniThread thread(SuspendingLoop, &probe);
  ASSERT_TRUE(SuspendedAfter(thread, probe, 1));
  thread.SuspendSelf();  // not the thread itself: returns at once
  thread.Resume();
  ASSERT_TRUE(SuspendedAfter(thread, probe, 2));
}

TEST(UniThread, StopAndDestroyEndTheRoutineWhateverItIsDoing) {
  enum class EndBy { kStop, kDestroy };
  struct Case {
    const char* name;
    UniThread::Routine routine;
    EndBy end_by;
  };
  const Case cases[] = {
      {"stop while suspended", SuspendingLoop, EndBy::kStop},
      {"stop while busy", BusyLoop, EndBy::kStop},
      {"destroy while suspended, never stopped", SuspendingLoop, EndBy::kDestroy},
      {"destroy while busy, never stopped", BusyLoop, EndBy::kDestroy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog watchdog(c.name);
    Probe probe;
    auto thread = std::make_unique<UniThread>(c.routine, &probe);
    ASSERT_TRUE(Eventually([&] { return probe.passes > 0; }));
    if (c.end_by == EndBy::kStop) {
      EXPECT_EQ(thread->Stop(), 1u);
      EXPECT_TRUE(probe.ended);
      EXPECT_EQ(thread->StopRequested(), 1u);
      EXPECT_EQ(thread->ExitCode(), UniThread::kStoppedExitCode);
      EXPECT_EQ(thread->ExitCode(), 666u);
      EXPECT_EQ(thread->Running(), 0u);
      EXPECT_EQ(thread->Suspended(), 0u);
      EXPECT_EQ(thread->Stop(), 1u);  // a second stop finds nothing to wait for
    }
    thread.reset();
    EXPECT_TRUE(probe.ended);
  }
}

TEST(UniThread, StopRightAfterStartNeverHangs) {
  // The stop may come before, during or after the routine's first
  // suspension; none of these orders may leave it suspended for ever.
  Watchdog watchdog("early stops");
  for (int round = 0; round < 200; ++round) {
    Probe probe;
    UniThread thread(SuspendingLoop, &probe);
    if (round % 2 == 0) {
      EXPECT_EQ(thread.Stop(), 1u);
      EXPECT_TRUE(probe.ended);
    }
  }
}

TEST(UniThread, RoutineMayStopItself) {
  Watchdog watchdog("self stop");
  Probe probe;
  {
    UniThread thread(SelfStoppingRoutine, &probe);
    ASSERT_TRUE(Eventually([&] { return probe.ended.load(); }));
    EXPECT_EQ(probe.self_stop_result, 1u);
    EXPECT_EQ(thread.StopRequested(), 1u);
    EXPECT_EQ(thread.ExitCode(), 666u);
  }
  EXPECT_EQ(probe.passes, 1);
}

}  // namespace
