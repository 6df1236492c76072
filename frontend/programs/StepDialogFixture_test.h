#pragma once
// What the step dialog tests share: a GUI thread under the test clock that
// runs one step dialog over a main window, every message recorded and
// answered at once (so a refusal leaves the dialog open), and the dialog
// worked through the input face as a user would.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/WindowSystem.h"

namespace calvex::testing {

namespace ui = platform::ui;

class StepDialogFixture : public ::testing::Test {
 protected:
  using StepDialog = std::function<std::string(ui::WindowHandle owner)>;

  void SetUp() override {
    ResetSettings();
    TheSettings().FlashDelay = {0, 0, 0};
  }

  // Runs dialog on a fresh GUI thread and waits for the window captioned
  // caption.
  void Open(StepDialog dialog, const char* caption) {
    driver_.reset();
    driver_ = std::make_unique<ui::TestDriver>();
    finished_ = false;
    capture_.Clear();
    driver_->Start([this, dialog] {
      const ui::WindowHandle owner = OpenTestMainWindow("Program");
      std::string line = dialog(owner);
      std::lock_guard lock(mutex_);
      result_ = std::move(line);
      finished_ = true;
    });
    dialog_ = WaitForDialog(caption);
    ASSERT_TRUE(dialog_) << caption;
  }

  // A shown dialog with this caption (after the GUI thread settled), or null.
  ui::WindowHandle WaitForDialog(const char* caption) {
    ui::WindowHandle found;
    const bool shown = Pump([this, caption, &found] {
      found = driver_->System().FindWindow("", caption);
      return found && driver_->System().IsVisible(found);
    });
    if (!shown || !driver_->WaitIdle()) {
      return {};
    }
    return found;
  }

  // Lets the GUI thread's clock waits run out until done() holds (false
  // after the watchdog).
  bool Pump(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) {
        return false;
      }
      if (!driver_->Clock().AdvanceToNextDeadline()) {
        std::this_thread::yield();
      }
    }
    return true;
  }

  // The line the dialog returned, once its function has returned.
  std::string Finish() {
    EXPECT_TRUE(Pump([this] {
      std::lock_guard lock(mutex_);
      return finished_;
    }));
    EXPECT_TRUE(driver_->WaitFinished());
    std::lock_guard lock(mutex_);
    return result_;
  }
  bool Finished() {
    std::lock_guard lock(mutex_);
    return finished_;
  }

  ui::WindowHandle Control(std::int32_t id, ui::WindowHandle dialog = {}) const {
    return driver_->ControlOf(dialog ? dialog : dialog_, id);
  }
  void Click(std::int32_t id, ui::WindowHandle dialog = {}) {
    ASSERT_TRUE(driver_->Input().Click(Control(id, dialog))) << id;
    ASSERT_TRUE(driver_->WaitIdle());
  }
  // A click that ends the step dialog: its function returns.
  void End(std::int32_t id) { ASSERT_TRUE(driver_->Input().Click(Control(id))) << id; }
  // A click that starts a nested dialog: the GUI thread stays busy in it.
  void ClickToOpen(std::int32_t id) { ASSERT_TRUE(driver_->Input().Click(Control(id))) << id; }
  void SetText(std::int32_t id, const std::string& text, ui::WindowHandle dialog = {}) {
    driver_->System().SetDialogItemText(dialog ? dialog : dialog_, id, text);
  }
  std::string Text(std::int32_t id, ui::WindowHandle dialog = {}) {
    return driver_->System().Caption(Control(id, dialog));
  }
  bool Checked(std::int32_t id, ui::WindowHandle dialog = {}) {
    return driver_->System().Check(Control(id, dialog)) == ui::kChecked;
  }
  bool Enabled(std::int32_t id) { return driver_->System().IsEnabled(Control(id)); }
  bool Focused(std::int32_t id) {
    return driver_->System().FocusOfThreadOf(dialog_) == Control(id);
  }
  bool StillOpen() { return !Finished() && driver_->System().IsVisible(dialog_); }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const ShownMessage& m : capture_.Messages()) {
      texts.push_back(m.text);
    }
    return texts;
  }

  std::unique_ptr<ui::TestDriver> driver_;
  ScopedMessageCapture capture_;
  ui::WindowHandle dialog_;
  std::mutex mutex_;
  std::string result_;
  bool finished_ = false;
};

}  // namespace calvex::testing
