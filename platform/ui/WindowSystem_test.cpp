/*
 * Exercises WindowSystem through one registered class, "Plain". Its procedure records every
 * message id in log_, keeps whole focus, kill-focus and activation messages in focus_log_, refuses
 * creation when the kCreate lparam is -1, and hands everything else to DefaultProc. Make builds
 * each window with the same rectangle plus an optional parent, owner and create parameter, so the
 * tests differ only in how their windows relate. The tests cover creation and its refusal,
 * destruction spreading to children and owned windows, refusal of destroyed handles, inherited
 * visibility and enabling, top-level lookup, and the order of focus and activation messages.
 */
#include "platform/ui/WindowSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

// Windows made and used on the test's own thread: sends are direct calls.
class WindowsTest : public ::testing::Test {
 protected:
  WindowsTest() {
    // Registered in the constructor so the class exists before any test body calls Make;
    // registering the same name again is refused, as the first test checks.
    system_.RegisterClass("Plain", [this](const Message& m) {
      log_.push_back(m.id);
      if (m.id == msg::kSetFocus || m.id == msg::kKillFocus || m.id == msg::kActivate) {
        focus_log_.push_back(m);
      }
      // Returning -1 from kCreate is what refuses a window: Make passes create_param -1, the test
      // expects a null handle, and the caption never becomes findable.
      if (m.id == msg::kCreate && m.lparam == -1) {
        return std::int64_t{-1};
      }
      return system_.DefaultProc(m);
    });
  }

  WindowHandle Make(const std::string& caption, WindowHandle parent = {}, WindowHandle owner = {},
                    std::int64_t create_param = 0) {
    WindowParams params;
    params.class_name = "Plain";
    params.caption = caption;
    // Every window gets the rectangle 10,20 to 110,220; for a child it is relative to the parent,
    // which the screen-rectangle test works from.
    params.rect = Rect{10, 20, 110, 220};
    params.parent = parent;
    params.owner = owner;
    params.create_param = create_param;
    return system_.CreateWindow(params);
  }

  WindowSystem system_;
  std::vector<MessageId> log_;
  std::vector<Message> focus_log_;
};

TEST_F(WindowsTest, CreateSendsCreateAndMinusOneRefusesTheWindow) {
  const WindowHandle window = Make("Main");
  ASSERT_TRUE(window);
  // Creation delivers exactly one message to the class procedure: kCreate.
  EXPECT_EQ(log_, std::vector<MessageId>{msg::kCreate});
  EXPECT_TRUE(system_.IsWindow(window));
  EXPECT_EQ(system_.Caption(window), "Main");
  EXPECT_EQ(system_.ClassName(window), "Plain");

  const WindowHandle refused = Make("Refused", {}, {}, -1);
  EXPECT_FALSE(refused);
  // An empty class name matches any class, so this shows that nothing of the refused window
  // remains.
  EXPECT_FALSE(system_.FindWindow("", "Refused"));

  WindowParams unknown;
  unknown.class_name = "NoSuchClass";
  EXPECT_FALSE(system_.CreateWindow(unknown));
  // A second registration under an existing name fails and leaves the first procedure in place.
  EXPECT_FALSE(system_.RegisterClass("Plain", [](const Message&) { return std::int64_t{0}; }));
}

TEST_F(WindowsTest, DestroyTakesChildrenAndOwnedWindowsAlong) {
  const WindowHandle main = Make("Main");
  const WindowHandle child = Make("Child", main);
  const WindowHandle grandchild = Make("Grandchild", child);
  const WindowHandle owned = Make("Owned", {}, main);
  const WindowHandle other = Make("Other");
  // Children lists direct children only; the grandchild and the owned window are not in it.
  EXPECT_EQ(system_.Children(main), std::vector<WindowHandle>{child});
  EXPECT_EQ(system_.Owner(owned), main);
  // TopLevel climbs parents, grandchild to child to main.
  EXPECT_EQ(system_.TopLevel(grandchild), main);

  log_.clear();
  // Destroying main reaches the child, the grandchild through the child, and the owned window;
  // other is unrelated and must survive.
  EXPECT_TRUE(system_.DestroyWindow(main));
  for (WindowHandle gone : {main, child, grandchild, owned}) {
    EXPECT_FALSE(system_.IsWindow(gone));
  }
  EXPECT_TRUE(system_.IsWindow(other));
  // One kDestroy per destroyed window: main, child, grandchild and owned make four.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), msg::kDestroy), 4);
  // A second destroy of the same handle fails, because the handle is already gone.
  EXPECT_FALSE(system_.DestroyWindow(main));
}

TEST_F(WindowsTest, AStaleHandleIsRefusedEverywhereAndNeverReused) {
  const WindowHandle stale = Make("Gone");
  ASSERT_TRUE(system_.DestroyWindow(stale));
  const WindowHandle fresh = Make("Fresh");
  // The window made right after the destroy must get a different handle, so the stale one can
  // never address it.
  EXPECT_NE(fresh, stale);

  struct Case {
    const char* name;
    std::function<bool()> refused;
  };
  // Each case calls one entry point with the stale handle and reports whether it was turned away,
  // including the getters' neutral results (empty caption, zero user data, not visible, not
  // enabled); a failure is labelled with the case name.
  const std::vector<Case> cases = {
      {"post", [&] { return !system_.Post(stale, msg::kFirstUserMessage); }},
      {"send", [&] { return system_.Send(stale, msg::kFirstUserMessage) == 0; }},
      {"send with time-out",
       [&] { return !system_.SendWithTimeout(stale, msg::kFirstUserMessage, 0, 0, 10); }},
      {"caption",
       [&] { return !system_.SetCaption(stale, "x") && system_.Caption(stale).empty(); }},
      {"move",
       [&] {
         return !system_.MoveWindow(stale, Rect{0, 0, 1, 1});
       }},
      {"show", [&] { return !system_.Show(stale, true) && !system_.IsVisible(stale); }},
      {"enable", [&] { return !system_.Enable(stale, true) && !system_.IsEnabled(stale); }},
      {"timer", [&] { return !system_.SetTimer(stale, 1, 100) && !system_.KillTimer(stale, 1); }},
      {"focus", [&] { return !system_.SetFocus(stale); }},
      {"user data", [&] { return !system_.SetUserData(stale, 5) && system_.UserData(stale) == 0; }},
      {"child", [&] { return !Make("Orphan", stale); }},
      {"owner", [&] { return !Make("Orphan", {}, stale); }},
      {"menu", [&] { return !system_.SetMenu(stale, Menu{}); }},
      {"paint", [&] { return !system_.BeginPaint(stale).Valid() && !system_.Invalidate(stale); }},
      {"items", [&] { return system_.AddItem(stale, "x") == -1; }},
      {"dispatch",
       [&] {
         return system_.Dispatch(Message{stale, msg::kClose, 0, 0}) == 0;
       }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.refused()) << c.name;
  }
  // The refusals must not have disturbed the live window.
  EXPECT_TRUE(system_.IsWindow(fresh));
}

TEST_F(WindowsTest, AttributesAndInheritedVisibilityAndEnabling) {
  const WindowHandle main = Make("Main");
  const WindowHandle child = Make("Child", main);
  system_.SetUserData(child, 77);
  EXPECT_EQ(system_.UserData(child), 77);
  // The child's rectangle is offset by the parent's top-left corner: 10+10=20, 20+20=40,
  // 110+10=120, 220+20=240.
  EXPECT_EQ(system_.ScreenRect(child), (Rect{20, 40, 120, 240}));

  EXPECT_TRUE(system_.IsVisible(child));
  system_.Show(main, false);
  // IsVisible follows the parent chain, while the child's own kVisible style bit stays set;
  // showing main again restores it.
  EXPECT_FALSE(system_.IsVisible(child));
  EXPECT_TRUE((system_.Style(child) & style::kVisible) != 0);
  system_.Show(main, true);
  system_.Enable(main, false);
  // Enabling is inherited the same way: disabling main disables the child until main is enabled
  // again.
  EXPECT_FALSE(system_.IsEnabled(child));
  system_.Enable(main, true);
  EXPECT_TRUE(system_.IsEnabled(child));
}

TEST_F(WindowsTest, FindWindowLooksAtTopLevelCaptionsAndClasses) {
  const WindowHandle main = Make("Communications Initializaton");
  Make("Inner", main);
  EXPECT_EQ(system_.FindWindow("", "Communications Initializaton"), main);
  EXPECT_EQ(system_.FindWindow("Plain", "Communications Initializaton"), main);
  EXPECT_FALSE(system_.FindWindow("Dialog", "Communications Initializaton"));
  // Only top-level windows are searched, so the child "Inner" is not found; a class name that
  // differs ("Dialog") rules out a match even when the caption fits.
  EXPECT_FALSE(system_.FindWindow("", "Inner"));
}

// Focus and activation messages arrive in order, with the other window as
// parameter, and the focus follows the windows that go.
TEST_F(WindowsTest, FocusMovesSendKillBeforeSetAndActivateTheTopLevelWindow) {
  const WindowHandle first = Make("First");
  const WindowHandle a = Make("A", first);
  const WindowHandle b = Make("B", first);
  const WindowHandle second = Make("Second");

  // Activating First focuses it; then the focus moves on to A.
  EXPECT_EQ(system_.SetFocus(a), first);
  // SetFocus returns the window that had the focus; focusing a child of an inactive top-level
  // window first activates and focuses that window, so First is returned.
  EXPECT_EQ(system_.Focus(), a);
  EXPECT_EQ(system_.ActiveWindow(), first);
  EXPECT_EQ(system_.ForegroundWindow(), first);
  focus_log_.clear();
  EXPECT_EQ(system_.SetFocus(b), a);
  EXPECT_EQ(system_.Focus(), b);
  ASSERT_EQ(focus_log_.size(), 2u);
  EXPECT_EQ(focus_log_[0].window, a);
  EXPECT_EQ(focus_log_[0].id, msg::kKillFocus);
  // Kill-focus comes first and carries the window gaining the focus in lparam; set-focus carries
  // the window losing it.
  EXPECT_EQ(HandleFromParam(focus_log_[0].lparam), b);
  EXPECT_EQ(focus_log_[1].window, b);
  EXPECT_EQ(focus_log_[1].id, msg::kSetFocus);
  EXPECT_EQ(HandleFromParam(focus_log_[1].lparam), a);

  system_.Enable(a, false);
  // A disabled window cannot take the focus: a null handle comes back and B keeps it.
  EXPECT_FALSE(system_.SetFocus(a));
  EXPECT_EQ(system_.Focus(), b);

  focus_log_.clear();
  EXPECT_TRUE(system_.SetForegroundWindow(second));
  EXPECT_EQ(system_.ActiveWindow(), second);
  // Only the first two messages are checked: First's deactivation (kInactive) comes before
  // Second's activation (kActive), and focus messages may follow them.
  ASSERT_GE(focus_log_.size(), 2u);
  EXPECT_EQ(focus_log_[0].window, first);
  EXPECT_EQ(focus_log_[0].wparam, kInactive);
  EXPECT_EQ(focus_log_[1].window, second);
  EXPECT_EQ(focus_log_[1].wparam, kActive);
  // Activating Second also gives it the focus.
  EXPECT_EQ(system_.Focus(), second);

  system_.SetFocus(b);
  system_.DestroyWindow(b);
  // Destroying the focused window leaves no focus at all, rather than handing it to another
  // window.
  EXPECT_FALSE(system_.Focus());
}

}  // namespace
}  // namespace platform::ui
