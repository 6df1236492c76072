/*
 * Tests the observation side of the window system. Canvas calls are recorded into a display list
 * that is committed when the canvas ends. Paint requests store that list on the window. Snapshots
 * are versioned copies that can be diffed and matched to an event sequence. Snapshots also carry z
 * order, control fonts, colours and list scrolling. Input actions reach windows on the threads
 * that created them. Tests that own a GUI thread go through TestDriver, whose WaitForWindow and
 * WaitIdle hold the test back until that thread has done its work.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Canvas.h"
#include "platform/ui/ObservationFace.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/WindowSystem.h"

namespace platform::ui {
namespace {

// Seven commands are expected from this trace. MoveTo and the two LineTo calls give two lines, the
// second starting at the current point (10,0). Then come the polyline, the rectangle (filled
// green), the fill with its own colour, the text and the bitmap. The pen, font, colour and
// alignment setters record nothing themselves.
TEST(Canvas, RecordsEachCallWithThePenFontAndAlignmentInForce) {
  DisplayList committed;
  {
    // The commit function runs once, when the canvas is destroyed at the end of this block. It
    // moves the finished list into committed.
    Canvas canvas([&](DisplayList&& list) { committed = std::move(list); });
    canvas.SetPen(Colour{255, 0, 0}, 2, PenStyle::kDotted);
    canvas.MoveTo(Point{0, 0});
    canvas.LineTo(Point{10, 0});
    canvas.LineTo(Point{10, 10});
    canvas.Polyline({{1, 1}, {2, 4}, {3, 9}});
    canvas.SetFill(Colour{0, 160, 0});
    canvas.Rectangle(Rect{0, 0, 5, 5});
    canvas.NoFill();
    canvas.Fill(Rect{1, 1, 2, 2}, Colour{0, 0, 255});
    canvas.SetFont(Font{"Courier", 14, 700});
    canvas.SetTextColour(Colour{0, 0, 255});
    canvas.SetTextAlign(HorizontalAlign::kCentre, VerticalAlign::kBaseline);
    canvas.Text(Point{50, 20}, "Program Completed- No Errors");
    canvas.Bitmap("KQLogoB", Rect{0, 0, 64, 32});
    EXPECT_TRUE(committed.empty());  // handed over when the canvas ends
  }
  ASSERT_EQ(committed.size(), 7u);
  EXPECT_EQ(committed[0].kind, DrawKind::kLine);
  EXPECT_EQ(committed[1].points, (std::vector<Point>{{10, 0}, {10, 10}}));
  EXPECT_EQ(committed[1].pen, (Pen{Colour{255, 0, 0}, 2, PenStyle::kDotted}));
  EXPECT_EQ(committed[2].kind, DrawKind::kPolyline);
  EXPECT_EQ(committed[2].points.size(), 3u);
  EXPECT_TRUE(committed[3].filled);
  EXPECT_EQ(committed[3].fill, (Colour{0, 160, 0}));
  EXPECT_EQ(committed[4].kind, DrawKind::kFill);
  EXPECT_EQ(committed[4].fill, (Colour{0, 0, 255}));
  const DrawCommand& text = committed[5];
  EXPECT_EQ(text.kind, DrawKind::kText);
  EXPECT_EQ(text.font, (Font{"Courier", 14, 700}));
  EXPECT_EQ(text.text_colour, (Colour{0, 0, 255}));
  EXPECT_EQ(text.horizontal, HorizontalAlign::kCentre);
  EXPECT_EQ(text.vertical, VerticalAlign::kBaseline);
  EXPECT_FALSE(committed[5].filled);  // NoFill held for what followed
  EXPECT_EQ(committed[6].kind, DrawKind::kBitmap);
  EXPECT_EQ(committed[6].text, "KQLogoB");
}

// A window painted on its paint request keeps the list; an invalidation
// asks for a new paint, which replaces it; drawing outside a paint adds to
// it; and snapshots taken before keep what they saw.
TEST(Painting, PaintRequestsRecordDisplayListsOnTheWindow) {
  // The window is created without the hidden style 0, so a first paint request arrives without any
  // Invalidate.
  TestDriver driver;
  std::atomic<int> paints{0};
  driver.Start([&] {
    WindowSystem& system = driver.System();
    system.RegisterClass("Graph", [&](const Message& m) {
      if (m.id == msg::kPaint) {
        ++paints;
        Canvas canvas = system.BeginPaint(m.window);
        canvas.Text(Point{0, 0}, "paint " + std::to_string(paints.load()));
        return std::int64_t{0};
      }
      return system.DefaultProc(m);
    });
    WindowParams params;
    params.class_name = "Graph";
    params.caption = "Graph";
    params.rect = Rect{0, 0, 100, 100};
    system.CreateWindow(params);
    system.RunMessageLoop();
  });
  const WindowHandle graph = driver.WaitForWindow("Graph");
  // Lets the GUI thread serve that first paint before the snapshot is taken, so the list holds
  // "paint 1".
  ASSERT_TRUE(driver.WaitIdle());
  WindowSystem& system = driver.System();
  const Snapshot first = driver.Observe().Take();
  ASSERT_TRUE(first.Find(graph)->display);
  EXPECT_EQ(first.Find(graph)->display->at(0).text, "paint 1");

  // The invalidation produces paint 2. Because it is a BeginPaint, its list replaces "paint 1"
  // instead of adding to it.
  system.Invalidate(graph);
  ASSERT_TRUE(driver.WaitIdle());
  EXPECT_EQ(paints, 2);
  {
    // BeginDraw appends, and the line is committed when extra leaves the block. The list becomes
    // paint 2's text followed by the line.
    Canvas extra = system.BeginDraw(graph);
    extra.Line(Point{0, 0}, Point{5, 5});
  }
  const SharedDisplayList now = system.DisplayListOf(graph);
  ASSERT_EQ(now->size(), 2u);
  EXPECT_EQ(now->at(0).text, "paint 2");
  EXPECT_EQ(now->at(1).kind, DrawKind::kLine);
  // The first snapshot still holds the old list object, because the window received new lists
  // rather than edits.
  EXPECT_EQ(first.Find(graph)->display->size(), 1u);
  EXPECT_EQ(first.Find(graph)->display->at(0).text, "paint 1");

  // A hidden window is not painted until it is shown again, and then once
  // however often it was asked.
  system.Show(graph, false);
  // Both requests collapse into one pending paint, and a hidden window gets no paint while hidden.
  system.Invalidate(graph);
  system.Invalidate(graph);
  ASSERT_TRUE(driver.WaitIdle());
  EXPECT_EQ(paints, 2);
  // Showing the window serves the single pending request, raising paints from 2 to exactly 3.
  system.Show(graph, true);
  ASSERT_TRUE(driver.WaitIdle());
  EXPECT_EQ(paints, 3);
}

// Every change a snapshot shows raises the version; a snapshot is a copy
// that later changes leave alone.
TEST(Snapshots, EveryChangeRaisesTheVersion) {
  WindowSystem system;
  ObservationFace observe(system);
  system.RegisterClass("Plain", [&](const Message& m) { return system.DefaultProc(m); });
  WindowParams params;
  params.class_name = "Plain";
  params.caption = "Main";
  const WindowHandle main = system.CreateWindow(params);
  const WindowHandle list = system.CreateControl(main, ControlKind::kListBox, "", 1, Rect{});
  const WindowHandle check = system.CreateControl(main, ControlKind::kCheckBox, "x", 2, Rect{});
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  // Each case makes exactly one kind of change. The loop below checks that the version rises after
  // every one.
  const std::vector<Case> cases = {
      {"focus", [&] { system.SetFocus(check); }},
      {"caption", [&] { system.SetCaption(main, "Main 2"); }},
      {"move",
       [&] {
         system.MoveWindow(main, Rect{1, 2, 3, 4});
       }},
      {"hide", [&] { system.Show(main, false); }},
      {"disable", [&] { system.Enable(main, false); }},
      {"check", [&] { system.SetCheck(check, kChecked); }},
      {"add item", [&] { system.AddItem(list, "item", 9); }},
      {"select", [&] { system.SetSelectedIndex(list, 0); }},
      {"menu",
       [&] {
         system.SetMenu(main, Menu{"M", {MenuItem{5, "E", false, true, {}}}});
       }},
      {"menu entry", [&] { system.CheckMenuItem(main, 5, true); }},
      {"paint",
       [&] {
         // The temporary canvas is destroyed at the end of this statement, which commits the fill
         // and raises the version.
         system.BeginPaint(main).Fill(Rect{0, 0, 1, 1}, Colour{});
       }},
      {"beep", [&] { system.Beep(); }},
      {"wait cursor", [&] { system.SetWaitCursor(true); }},
      {"pointer",
       [&] {
         system.SetPointer(Point{3, 4});
       }},
      {"child", [&] { system.CreateControl(main, ControlKind::kEdit, "", 3, Rect{}); }},
      {"destroy", [&] { system.DestroyWindow(list); }},
  };
  const Snapshot before = observe.Take();
  std::uint64_t version = observe.Version();
  for (const Case& c : cases) {
    c.change();
    EXPECT_GT(observe.Version(), version) << c.name;
    version = observe.Version();
  }
  // With a zero timeout these only test the version: it is above the version of before, and
  // nothing has changed since the last case.
  EXPECT_TRUE(observe.WaitForChange(before.version, std::chrono::milliseconds(0)));
  EXPECT_FALSE(observe.WaitForChange(version, std::chrono::milliseconds(0)));

  const Snapshot after = observe.Take();
  EXPECT_EQ(before.Find(main)->caption, "Main");
  EXPECT_TRUE(before.Find(list)->Items().empty());
  EXPECT_EQ(after.Find(list), nullptr);
  EXPECT_EQ(after.Find(main)->caption, "Main 2");
  EXPECT_FALSE(after.Find(main)->shown);
  EXPECT_EQ(after.FindControl(main, 2)->check, kChecked);
  EXPECT_TRUE(after.FindControl(main, 2)->focused);
  EXPECT_TRUE(after.Find(main)->menu->Find(5)->checked);
  EXPECT_TRUE(after.wait_cursor);
  EXPECT_EQ(after.beeps, 1u);
  EXPECT_EQ(after.pointer, (Point{3, 4}));

  // The list box was destroyed and the edit field added. Main changed through its caption,
  // position, visibility, enabling, menu and paint; the check box changed through focus and check
  // state. The list box's item and selection changes vanish with it.
  const SnapshotDiff diff = Diff(before, after);
  EXPECT_EQ(diff.removed, std::vector<WindowHandle>{list});
  EXPECT_EQ(diff.added.size(), 1u);  // the edit field
  EXPECT_EQ(diff.changed, (std::vector<WindowHandle>{main, check}));
  EXPECT_TRUE(Diff(after, observe.Take()).Empty());

  const std::vector<UiEvent> events = observe.EventsSince(before.last_event);
  // Only the beep, wait-cursor and pointer cases record events. The other cases raise the version
  // without adding one.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, EventKind::kBeep);
  EXPECT_EQ(events[1].kind, EventKind::kWaitCursor);
  EXPECT_EQ(events[1].value, 1);
  EXPECT_EQ(events[2].kind, EventKind::kPointer);
  EXPECT_TRUE(observe.EventsSince(events[2].sequence).empty());
}

// What a presenter needs beyond the tree: the order of top-level windows,
// control fonts and colours (the status line), the list's scroll position.
TEST(Snapshots, ShowZOrderFontsColoursAndListScrolling) {
  WindowSystem system;
  system.RegisterClass("Plain", [&](const Message& m) { return system.DefaultProc(m); });
  WindowParams params;
  params.class_name = "Plain";
  params.caption = "Main";
  const WindowHandle main = system.CreateWindow(params);
  params.caption = "Communications Initializaton";
  const WindowHandle comm = system.CreateWindow(params);
  auto z = [&](WindowHandle w) { return system.TakeSnapshot().Find(w)->z; };
  // The second top-level window starts above the first. SendToBottom, SetActiveWindow and
  // BringToTop each move one window past the other.
  EXPECT_GT(z(comm), z(main));  // the newer one on top
  system.SendToBottom(comm);
  EXPECT_LT(z(comm), z(main));
  system.SetActiveWindow(comm);  // activation brings it up again
  EXPECT_GT(z(comm), z(main));
  system.BringToTop(main);
  EXPECT_GT(z(main), z(comm));

  const WindowHandle status =
      system.CreateControl(main, ControlKind::kStaticText, " Program Aborted", 5, Rect{});
  system.SetFont(status, Font{"Courier", 14, 700});
  system.SetColours(status, Colour{255, 0, 0}, std::nullopt);
  const WindowHandle list = system.CreateControl(main, ControlKind::kListBox, "", 6, Rect{});
  for (int i = 0; i < 10; ++i) {
    system.AddItem(list, "line " + std::to_string(i));
  }
  // Ten items means valid indices 0 to 9, so 9 is accepted as the top index and 10 is refused.
  EXPECT_TRUE(system.SetTopIndex(list, 9));
  EXPECT_FALSE(system.SetTopIndex(list, 10));
  const Snapshot snapshot = system.TakeSnapshot();
  EXPECT_EQ(snapshot.Find(status)->font, (Font{"Courier", 14, 700}));
  EXPECT_EQ(snapshot.Find(status)->text_colour, (Colour{255, 0, 0}));
  // The background was passed as nullopt, so the snapshot carries none.
  EXPECT_FALSE(snapshot.Find(status)->background);
  EXPECT_EQ(snapshot.Find(list)->top_index, 9);
}

// Two GUI threads, one window each: what the input face does to a window
// is handled by that window's procedure on the thread that created it.
TEST(InputFace, ActionsReachTheRightWindowOnItsOwnThread) {
  TestDriver driver;
  WindowSystem& system = driver.System();
  std::mutex mutex;
  std::vector<std::pair<std::string, std::thread::id>> handled;
  // One class serves windows on both threads. handled is guarded by a mutex because both threads'
  // procedures append to it.
  system.RegisterClass("Target", [&](const Message& m) {
    if (m.id == msg::kLeftButtonUp || m.id == msg::kChar || m.id == msg::kClose ||
        m.id == msg::kDestroy) {
      std::lock_guard<std::mutex> guard(mutex);
      handled.emplace_back(system.Caption(m.window), std::this_thread::get_id());
    }
    // kClose is answered with 0 instead of going to DefaultProc, so Close(gui) records one entry
    // and the window stays. Other's second entry is the kDestroy caused by DestroyWindow below.
    return m.id == msg::kClose ? 0 : system.DefaultProc(m);
  });
  auto make = [&](const char* caption) {
    WindowParams params;
    params.class_name = "Target";
    params.caption = caption;
    params.rect = Rect{0, 0, 50, 50};
    return system.CreateWindow(params);
  };
  std::promise<std::thread::id> other_id;
  std::promise<void> other_done;
  // This thread creates its window and serves its own queue with Get, Translate and Dispatch. Get
  // returns false once a quit arrives.
  std::thread other([&] {
    make("Other");
    other_id.set_value(std::this_thread::get_id());
    Message message;
    while (system.Get(message)) {
      system.Translate(message);
      system.Dispatch(message);
    }
    other_done.set_value();
  });
  // Waits until the Other window exists before the driver's GUI thread starts.
  const std::thread::id other_thread = other_id.get_future().get();
  driver.Start([&] {
    make("Gui");
    system.RunMessageLoop();
  });
  const WindowHandle gui = driver.WaitForWindow("Gui");
  const WindowHandle other_window = driver.WaitForWindow("Other");
  ASSERT_TRUE(driver.Input().MouseClick(gui, Point{5, 5}));
  ASSERT_TRUE(driver.Input().TypeText(other_window, "k"));
  ASSERT_TRUE(driver.Input().Close(gui));
  ASSERT_TRUE(driver.WaitIdle());
  // Both threads must have finished their input messages before the test changes Other's focus
  // from this thread.
  ASSERT_TRUE(system.WaitUntilThreadIdle(other_thread, std::chrono::seconds(20)));
  // Calls from the test's thread that must run on the owner's are carried
  // there.
  system.SetFocus(other_window);
  EXPECT_EQ(system.FocusOfThreadOf(other_window), other_window);
  EXPECT_TRUE(system.DestroyWindow(other_window));
  EXPECT_FALSE(system.IsWindow(other_window));
  // Ends the other thread's Get loop, after which it signals other_done.
  system.PostThreadQuit(other_thread, 0);
  if (other_done.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the other GUI thread did not end";
    std::abort();
  }
  other.join();
  std::lock_guard<std::mutex> guard(mutex);
  // The two threads run side by side: only the order per thread is fixed.
  std::vector<std::pair<std::string, std::thread::id>> expected = {{"Gui", driver.GuiThreadId()},
                                                                   {"Gui", driver.GuiThreadId()},
                                                                   {"Other", other_thread},
                                                                   {"Other", other_thread}};
  // Sorting by caption alone, with a stable sort, puts "Gui" entries before "Other" ones and keeps
  // each thread's own order.
  std::stable_sort(handled.begin(), handled.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  EXPECT_EQ(handled, expected);
}

}  // namespace
}  // namespace platform::ui
