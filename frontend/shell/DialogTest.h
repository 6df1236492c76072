#pragma once
// Test support: a fixture that runs one dialog as the program would and
// works it as a user does.
//
// The dialog's function runs on a fresh GUI thread under the test clock,
// over a plain main window with the keypad filter installed (see
// OpenTestMainWindow); the test clicks and types through the input face
// and reads the controls back. Every message the dialog shows is recorded
// and answered with OK at once, so a refusal leaves the dialog open on its
// field and the test reads the text it gave.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/WindowSystem.h"

namespace calvex::testing {

// Moves the test driver's clock from deadline to deadline (the GUI thread's
// timers, sleeps and timed waits) until done() holds; false when it still
// does not after 20 s of real time.
inline bool RunClockUntil(platform::ui::TestDriver& driver, const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) {
      return false;
    }
    if (!driver.Clock().AdvanceToNextDeadline()) {
      std::this_thread::yield();
    }
  }
  return true;
}

// Base is the test's base fixture: ::testing::Test, or a FreshStateTest
// with the reset of the dialog's floor.
template <typename Base>
class DialogTestOn : public Base {
 protected:
  using WindowHandle = platform::ui::WindowHandle;
  // What the test runs: the dialog's function over the owner, returning
  // what the dialog gave back as text (a program line, "" when cancelled).
  using DialogRun = std::function<std::string(WindowHandle owner)>;

  void SetUp() override {
    ResetSettings();
    // The flash of a refused field would otherwise hold the GUI thread.
    TheSettings().FlashDelay = {0, 0, 0};
  }
  void TearDown() override {
    // The driver goes first: its GUI thread may still use the settings.
    driver_.reset();
    ResetSettings();
  }

  // Runs the dialog on a fresh GUI thread over a main window captioned
  // owner_caption, and waits until the window captioned caption shows.
  void Open(DialogRun run, std::string_view caption, const std::string& owner_caption = "Main") {
    // The old driver goes first: each installs its clock and window system
    // as the process's while it lives.
    driver_.reset();
    driver_ = std::make_unique<platform::ui::TestDriver>();
    {
      std::lock_guard lock(mutex_);
      finished_ = false;
      result_.clear();
    }
    capture_.Clear();
    driver_->Start([this, run = std::move(run), owner_caption] {
      const WindowHandle owner = OpenTestMainWindow(owner_caption);
      std::string result = run(owner);
      std::lock_guard lock(mutex_);
      result_ = std::move(result);
      finished_ = true;
    });
    dialog_ = WaitForWindow(caption);
    ASSERT_TRUE(dialog_) << caption;
  }

  // A shown window with this caption once the GUI thread has settled (the
  // clock moved on through the dialog's own waits), or null.
  WindowHandle WaitForWindow(std::string_view caption) {
    WindowHandle found;
    const bool shown = Pump([this, caption, &found] {
      found = System().FindWindow("", std::string(caption));
      return found && System().IsVisible(found);
    });
    if (!shown || !driver_->WaitIdle()) {
      return {};
    }
    return found;
  }

  // Moves the clock from deadline to deadline until done() holds; false
  // when it still does not after the watchdog.
  bool Pump(const std::function<bool()>& done) { return RunClockUntil(*driver_, done); }

  // What the dialog's function gave back, once it has returned.
  std::string Result() {
    EXPECT_TRUE(Pump([this] { return Finished(); }));
    EXPECT_TRUE(driver_->WaitFinished());
    std::lock_guard lock(mutex_);
    return result_;
  }
  bool Finished() {
    std::lock_guard lock(mutex_);
    return finished_;
  }

  // ---- Input, on the dialog under test or on another window ----

  WindowHandle Control(std::int32_t id, WindowHandle window = {}) const {
    return driver_->ControlOf(window ? window : dialog_, id);
  }
  // A click after which the dialog stays and settles.
  void Click(std::int32_t id, WindowHandle window = {}) {
    ASSERT_TRUE(driver_->Input().Click(Control(id, window))) << id;
    ASSERT_TRUE(driver_->WaitIdle());
  }
  // A click that ends the dialog or opens a nested one: there is no idle
  // to wait for, the test waits for what comes next (Result, WaitForWindow).
  void Press(std::int32_t id, WindowHandle window = {}) {
    ASSERT_TRUE(driver_->Input().Click(Control(id, window))) << id;
  }
  // Replaces a field's text, as a user who selects it and types.
  void Type(std::int32_t id, const std::string& text, WindowHandle window = {}) {
    ASSERT_TRUE(System().SetDialogItemText(window ? window : dialog_, id, text)) << id;
  }

  // ---- What the user sees ----

  std::string Text(std::int32_t id, WindowHandle window = {}) {
    return System().DialogItemText(window ? window : dialog_, id);
  }
  bool Checked(std::int32_t id, WindowHandle window = {}) {
    return System().Check(Control(id, window)) == platform::ui::kChecked;
  }
  bool Enabled(std::int32_t id, WindowHandle window = {}) {
    return System().IsEnabled(Control(id, window));
  }
  bool Shown(std::int32_t id, WindowHandle window = {}) {
    return System().IsVisible(Control(id, window));
  }
  // The dialog under test is still up (it refused, or waits for more).
  bool DialogOpen() {
    return !Finished() && System().IsWindow(dialog_) && System().IsVisible(dialog_);
  }
  // The control that has the focus, by its id (0 for none).
  std::int32_t FocusedId() { return System().ControlId(System().FocusOfThreadOf(dialog_)); }
  // Whether an edit field has its whole text selected, as after a refusal.
  bool WholeTextSelected(std::int32_t id) {
    const auto [start, end] = System().Selection(Control(id));
    return start == 0 && end == static_cast<std::int32_t>(Text(id).size());
  }
  // The texts of the messages shown so far, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const ShownMessage& shown : capture_.Messages()) {
      texts.push_back(shown.text);
    }
    return texts;
  }

  // The recorder of the messages: cleared between steps of a test, or told
  // to look at the dialog while a message is up.
  ScopedMessageCapture& Capture() { return capture_; }
  platform::ui::WindowSystem& System() { return driver_->System(); }
  platform::ui::TestDriver& Driver() { return *driver_; }
  WindowHandle Dialog() const { return dialog_; }

 private:
  std::unique_ptr<platform::ui::TestDriver> driver_;
  ScopedMessageCapture capture_;
  WindowHandle dialog_;
  std::mutex mutex_;
  std::string result_;
  bool finished_ = false;
};

using DialogTest = DialogTestOn<::testing::Test>;

}  // namespace calvex::testing
