#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "platform/clock/TestClock.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/WindowSystem.h"

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

constexpr MessageId kPing = msg::kFirstUserMessage + 1;
constexpr MessageId kFinished = msg::kFirstUserMessage + 2;

// Waits for a thread's work with a watchdog: a fault fails the test and
// ends the process instead of hanging it.
template <class T>
T AwaitOrAbort(std::future<T>& future, const char* what) {
  if (future.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << what << " did not finish";
    std::fprintf(stderr, "%s did not finish: deadlock\n", what);
    std::abort();
  }
  return future.get();
}

WindowHandle MakeWindow(WindowSystem& system, const char* class_name) {
  WindowParams params;
  params.class_name = class_name;
  params.style = 0;  // hidden: no paint requests in the way
  return system.CreateWindow(params);
}

TEST(MessageQueue, PostedMessagesComeInOrderThenTheQuit) {
  WindowSystem system;
  system.RegisterClass("Sink", [&](const Message& m) { return system.DefaultProc(m); });
  const WindowHandle window = MakeWindow(system, "Sink");
  for (std::uint64_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(system.Post(window, kPing, i, -static_cast<std::int64_t>(i)));
  }
  system.PostQuit(7);
  ASSERT_TRUE(system.Post(window, kPing, 3, 0));  // posted after the quit, still before it

  Message peeked;
  ASSERT_TRUE(system.Peek(peeked, Remove::kNo));
  EXPECT_EQ(peeked.wparam, 0u);
  for (std::uint64_t i = 0; i < 4; ++i) {
    Message message;
    ASSERT_TRUE(system.Get(message));
    EXPECT_EQ(message.window, window);
    EXPECT_EQ(message.id, kPing);
    EXPECT_EQ(message.wparam, i);
  }
  Message quit;
  EXPECT_FALSE(system.Get(quit));
  EXPECT_EQ(quit.id, msg::kQuit);
  EXPECT_EQ(quit.wparam, 7u);
  EXPECT_FALSE(system.Peek(quit));
}

TEST(MessageQueue, SendOnTheOwnThreadIsADirectCall) {
  WindowSystem system;
  system.RegisterClass("Echo", [&](const Message& m) {
    return m.id == kPing ? static_cast<std::int64_t>(m.wparam) * 2 : system.DefaultProc(m);
  });
  const WindowHandle window = MakeWindow(system, "Echo");
  EXPECT_EQ(system.Send(window, kPing, 21), 42);
  Message none;
  EXPECT_FALSE(system.Peek(none));
}

// Two threads each send to the other's window many times at once, and the
// procedures themselves send back while they are being sent to. A thread
// waiting in a send serves the sends made to it, so neither blocks for ever.
TEST(MessageQueue, ThreadsSendingToEachOtherNeverDeadlock) {
  WindowSystem system;
  constexpr int kRounds = 500;
  std::atomic<std::uint64_t> windows[2] = {0, 0};
  std::atomic<int> ready{0};
  auto side = [&](int me) {
    const int other = 1 - me;
    std::atomic<bool> other_finished{false};
    const std::string class_name = me == 0 ? "Left" : "Right";
    system.RegisterClass(class_name, [&, me](const Message& m) -> std::int64_t {
      if (m.id == kPing) {
        // A send back into the sender while it waits on us.
        if (m.lparam == 1) {
          return system.Send(WindowHandle{windows[1 - me]}, kPing, m.wparam + 100, 0) + 1;
        }
        return static_cast<std::int64_t>(m.wparam) + 1;
      }
      if (m.id == kFinished) {
        other_finished = true;
      }
      return system.DefaultProc(m);
    });
    windows[me] = MakeWindow(system, class_name.c_str()).value;
    ++ready;
    while (ready < 2) {
      std::this_thread::yield();
    }
    const WindowHandle target{windows[other]};
    int failures = 0;
    for (int i = 0; i < kRounds; ++i) {
      const bool nested = i % 10 == 0;
      const std::int64_t expected = nested ? i + 100 + 2 : i + 1;
      if (system.Send(target, kPing, static_cast<std::uint64_t>(i), nested ? 1 : 0) != expected) {
        ++failures;
      }
    }
    system.Post(target, kFinished);
    Message message;
    while (!other_finished && system.Get(message)) {
      system.Dispatch(message);
    }
    return failures;
  };
  auto left = std::async(std::launch::async, side, 0);
  auto right = std::async(std::launch::async, side, 1);
  EXPECT_EQ(AwaitOrAbort(left, "left thread"), 0);
  EXPECT_EQ(AwaitOrAbort(right, "right thread"), 0);
}

// A window whose thread does not serve its queue: a send with a time-out
// gives up at the clock's deadline and the message is withdrawn; a thread
// that ends releases whoever still waits on it.
TEST(MessageQueue, SendsToABusyOrEndedThreadDoNotHang) {
  platform::TestClock clock;
  platform::ScopedClock clock_scope(clock);
  WindowSystem system;
  std::atomic<int> handled{0};
  system.RegisterClass("Busy", [&](const Message& m) {
    if (m.id == kPing) {
      ++handled;
    }
    return system.DefaultProc(m);
  });
  std::promise<WindowHandle> made;
  std::promise<void> release;
  auto owner = std::async(std::launch::async, [&] {
    made.set_value(MakeWindow(system, "Busy"));
    release.get_future().wait();  // busy: never takes its messages
  });
  const WindowHandle window = made.get_future().get();

  auto timed = std::async(std::launch::async,
                          [&] { return system.SendWithTimeout(window, kPing, 0, 0, 500); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(499);
  EXPECT_EQ(timed.wait_for(0ms), std::future_status::timeout);
  clock.Advance(1);
  EXPECT_FALSE(AwaitOrAbort(timed, "timed send").has_value());

  auto blocking = std::async(std::launch::async, [&] { return system.Send(window, kPing, 0, 0); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  release.set_value();
  AwaitOrAbort(owner, "owner thread");
  EXPECT_EQ(AwaitOrAbort(blocking, "blocking send"), 0);
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(system.IsWindow(window));
  EXPECT_FALSE(system.Post(window, kPing));
}

// Timer ticks under the test clock. The handler takes 500 ms of clock time
// on its first three ticks; killing the timer first and setting it again
// at the end keeps a full period between ticks, while a plain timer fires
// once, late, right after a long handler (missed ticks are not made up).
TEST(Timers, TicksFollowTheClockAndKillAndSetNeverOverlaps) {
  struct Case {
    const char* name;
    bool kill_and_set;
    std::vector<std::uint64_t> ticks;
  };
  const std::vector<Case> cases = {
      {"kill and set", true, {300, 1100, 1900, 2700, 3000}},
      {"plain", false, {300, 800, 1300, 1800, 2100, 2400, 2700, 3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDriver driver;
    std::vector<std::uint64_t> ticks;
    bool overlapped = false;
    bool in_handler = false;
    driver.Start([&] {
      WindowSystem& system = driver.System();
      system.RegisterClass("Poller", [&](const Message& m) {
        if (m.id != msg::kTimer) {
          return system.DefaultProc(m);
        }
        overlapped = overlapped || in_handler;
        in_handler = true;
        ticks.push_back(driver.Clock().NowMs());
        if (c.kill_and_set) {
          system.KillTimer(m.window, 1);
        }
        if (ticks.size() <= 3) {
          driver.Clock().Advance(500);  // the work of the tick
        }
        if (c.kill_and_set) {
          system.SetTimer(m.window, 1, 300);
        }
        in_handler = false;
        return std::int64_t{0};
      });
      const WindowHandle window = MakeWindow(system, "Poller");
      system.SetTimer(window, 1, 300);
      system.RunMessageLoop();
    });
    ASSERT_TRUE(driver.Advance(3000));
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_FALSE(overlapped);
  }
}

TEST(Timers, KilledTimersAndTimersOfDestroyedWindowsStop) {
  TestDriver driver;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ticks;  // timer id, time
  std::atomic<std::uint64_t> window_value{0};
  driver.Start([&] {
    WindowSystem& system = driver.System();
    system.RegisterClass("Timed", [&](const Message& m) {
      if (m.id == msg::kTimer) {
        ticks.emplace_back(m.wparam, driver.Clock().NowMs());
        if (m.wparam == 2) {
          system.KillTimer(m.window, 2);  // a one-shot
        }
        if (m.wparam == 1 && driver.Clock().NowMs() >= 200) {
          system.DestroyWindow(m.window);
        }
      }
      return system.DefaultProc(m);
    });
    const WindowHandle window = MakeWindow(system, "Timed");
    system.SetTimer(window, 1, 100);
    system.SetTimer(window, 2, 50);
    EXPECT_FALSE(system.KillTimer(window, 3));
    window_value = window.value;
    system.RunMessageLoop();
  });
  ASSERT_TRUE(driver.Advance(1000));
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
      {2, 50}, {1, 100}, {1, 200}};
  EXPECT_EQ(ticks, expected);
  EXPECT_FALSE(driver.System().IsWindow(WindowHandle{window_value}));
}

// A tick that sleeps (a flash delay) and then asks another thread, which
// sleeps too (a protocol pause): the driver moves the clock through both
// sleeps, each ending at its own time, before the next tick.
TEST(Timers, TheDriverMovesTheClockThroughSleepsOnEveryThread) {
  TestDriver driver;
  WindowSystem& system = driver.System();
  system.RegisterClass("Worker", [&](const Message& m) {
    if (m.id == kPing) {
      driver.Clock().NowMs();
      CurrentClock().SleepMs(100);
      return std::int64_t{1};
    }
    return system.DefaultProc(m);
  });
  std::promise<WindowHandle> worker_made;
  std::promise<void> worker_done;
  std::thread worker([&] {
    worker_made.set_value(MakeWindow(system, "Worker"));
    system.RunMessageLoop();
    worker_done.set_value();
  });
  const WindowHandle worker_window = worker_made.get_future().get();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ticks;  // start, end
  driver.Start([&] {
    system.RegisterClass("Flasher", [&](const Message& m) {
      if (m.id != msg::kTimer) {
        return system.DefaultProc(m);
      }
      system.KillTimer(m.window, 1);
      const std::uint64_t start = CurrentClock().NowMs();
      CurrentClock().SleepMs(200);
      system.Send(worker_window, kPing);
      ticks.emplace_back(start, CurrentClock().NowMs());
      system.SetTimer(m.window, 1, 300);
      return std::int64_t{0};
    });
    system.SetTimer(MakeWindow(system, "Flasher"), 1, 300);
    system.RunMessageLoop();
  });
  ASSERT_TRUE(driver.Advance(1300));
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {{300, 600}, {900, 1200}};
  EXPECT_EQ(ticks, expected);
  EXPECT_EQ(driver.Clock().NowMs(), 1300u);
  system.PostThreadQuit(worker.get_id(), 0);
  auto done = worker_done.get_future();
  AwaitOrAbort(done, "worker thread");
  worker.join();
}

}  // namespace
}  // namespace platform::ui
