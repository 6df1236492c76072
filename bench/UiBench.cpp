// Times the window system in the two places where its speed shows:
// - a synchronous send to a window of another thread and back, the way every
//   request reaches the communications window, against the same round trip
//   done with a plain mutex and condition variable between two threads;
// - a snapshot of a dialog with 40 controls and the diff against the one
//   before, which the presenter does after every change (goal: under 50
//   microseconds for both together).
// Prints one JSON object.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ui/WindowSystem.h"

namespace {

namespace ui = platform::ui;

constexpr int kRoundTrips = 20000;
constexpr int kSnapshots = 20000;
constexpr int kRepeats = 5;
constexpr ui::MessageId kPing = ui::msg::kFirstUserMessage + 1;

using Clock = std::chrono::steady_clock;

double Ns(Clock::duration elapsed) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

// The best of several runs, which is the least disturbed by other work.
template <class Body>
double BestNsPer(int rounds, Body body) {
  double best = 0;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    const auto start = Clock::now();
    body();
    const double ns = Ns(Clock::now() - start) / rounds;
    best = repeat == 0 ? ns : std::min(best, ns);
  }
  return best;
}

double SendRoundTripNs(bool& correct) {
  ui::WindowSystem system;
  system.RegisterClass("Echo", [&](const ui::Message& m) {
    return m.id == kPing ? static_cast<std::int64_t>(m.wparam) + 1 : system.DefaultProc(m);
  });
  std::promise<ui::WindowHandle> made;
  std::thread server([&] {
    ui::WindowParams params;
    params.class_name = "Echo";
    params.style = 0;
    made.set_value(system.CreateWindow(params));
    system.RunMessageLoop();
  });
  const ui::WindowHandle echo = made.get_future().get();
  correct = true;
  const double ns = BestNsPer(kRoundTrips, [&] {
    for (int i = 0; i < kRoundTrips; ++i) {
      if (system.Send(echo, kPing, static_cast<std::uint64_t>(i)) != i + 1) {
        correct = false;
      }
    }
  });
  std::thread::id server_id = server.get_id();
  system.PostThreadQuit(server_id, 0);
  server.join();
  return ns;
}

double PingPongNs() {
  std::mutex mutex;
  std::condition_variable to_server;
  std::condition_variable to_client;
  std::uint64_t request = 0;
  std::uint64_t answer = 0;
  bool pending = false;
  bool stop = false;
  std::thread server([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      to_server.wait(lock, [&] { return pending || stop; });
      if (stop) {
        return;
      }
      answer = request + 1;
      pending = false;
      to_client.notify_one();
    }
  });
  const double ns = BestNsPer(kRoundTrips, [&] {
    for (int i = 0; i < kRoundTrips; ++i) {
      std::unique_lock<std::mutex> lock(mutex);
      request = static_cast<std::uint64_t>(i);
      pending = true;
      to_server.notify_one();
      to_client.wait(lock, [&] { return !pending; });
    }
  });
  {
    std::lock_guard<std::mutex> guard(mutex);
    stop = true;
  }
  to_server.notify_one();
  server.join();
  return ns;
}

double SnapshotAndDiffNs(std::size_t& windows) {
  ui::WindowSystem system;
  ui::DialogTemplate dialog;
  dialog.caption = "RUN_MULTIPLE_INCUBATE";
  dialog.rect = ui::Rect{0, 0, 300, 200};
  for (int i = 0; i < 40; ++i) {
    ui::ControlTemplate control;
    control.kind = i % 4 == 0   ? ui::ControlKind::kEdit
                   : i % 4 == 1 ? ui::ControlKind::kCheckBox
                   : i % 4 == 2 ? ui::ControlKind::kPushButton
                                : ui::ControlKind::kStaticText;
    control.text = "Block " + std::to_string(i);
    control.id = 1000 + i;
    control.rect = ui::Rect{5, 5 + i * 4, 80, 8 + i * 4};
    control.style = ui::style::kTabStop;
    dialog.controls.push_back(control);
  }
  dialog.style = ui::style::kVisible;
  const ui::WindowHandle handle = system.CreateDialog({}, dialog, nullptr);
  const ui::WindowHandle edit = system.DialogItem(handle, 1000);
  ui::Snapshot before = system.TakeSnapshot();
  windows = before.windows.size();
  std::size_t changes = 0;
  const double ns = BestNsPer(kSnapshots, [&] {
    for (int i = 0; i < kSnapshots; ++i) {
      system.SetCaption(edit, std::to_string(i));  // one change, as after a key
      ui::Snapshot after = system.TakeSnapshot();
      changes += ui::Diff(before, after).changed.size();
      before = std::move(after);
    }
  });
  if (changes == 0) {
    windows = 0;
  }
  return ns;
}

}  // namespace

int main() {
  bool correct = false;
  const double send_ns = SendRoundTripNs(correct);
  const double ping_pong_ns = PingPongNs();
  std::size_t windows = 0;
  const double snapshot_ns = SnapshotAndDiffNs(windows);
  if (!correct || windows == 0) {
    std::fprintf(stderr, "the send or the diff gave a wrong result\n");
    return 1;
  }
  std::printf(
      "{\"benchmark\": \"ui\", \"round_trips\": %d, \"send_round_trip_ns\": %.0f, "
      "\"condition_variable_ping_pong_ns\": %.0f, \"send_ratio\": %.2f, \"send_ratio_goal\": 3, "
      "\"snapshot_windows\": %zu, \"snapshot_and_diff_us\": %.2f, "
      "\"snapshot_and_diff_goal_us\": 50}\n",
      kRoundTrips, send_ns, ping_pong_ns, send_ns / ping_pong_ns, windows, snapshot_ns / 1000.0);
  return 0;
}
