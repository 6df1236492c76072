#pragma once
// What the step dialog tests share: the dialog under test runs on a GUI
// thread under the test clock over a plain main window, is worked through
// the input face as a user would, and its messages are captured and
// answered with OK.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/WindowSystem.h"

namespace calvex::testing {

namespace ui = platform::ui;

class StepDialogDriving : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    TheSettings().FlashDelay = {0, 0, 0};
  }
  void TearDown() override { ResetSettings(); }

  // Runs a step dialog on a fresh GUI thread and waits for the window
  // captioned so.
  void Open(std::function<std::string(ui::WindowHandle)> run, const std::string& caption) {
    driver_.reset();
    driver_ = std::make_unique<ui::TestDriver>();
    finished_ = false;
    capture_.Clear();
    driver_->Start([this, run] {
      const ui::WindowHandle owner = OpenTestMainWindow("Main");
      std::string line = run(owner);
      std::lock_guard lock(mutex_);
      line_ = std::move(line);
      finished_ = true;
    });
    dialog_ = driver_->WaitForWindow(caption);
    ASSERT_TRUE(dialog_) << caption;
    ASSERT_TRUE(driver_->WaitIdle());
  }

  // The line the dialog returned, once its function has ended.
  std::string Result() {
    EXPECT_TRUE(driver_->WaitFinished());
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(finished_);
    return line_;
  }

  ui::WindowHandle Control(std::int32_t id) const { return driver_->ControlOf(dialog_, id); }
  ui::WindowSystem& System() { return driver_->System(); }
  void Click(std::int32_t id) {
    ASSERT_TRUE(driver_->Input().Click(Control(id))) << id;
    ASSERT_TRUE(driver_->WaitIdle());
  }
  // The click that ends the dialog: its GUI thread then ends too.
  void ClickToClose(std::int32_t id) { ASSERT_TRUE(driver_->Input().Click(Control(id))) << id; }
  // Replaces a field's text, as a user who selects it and types.
  void Type(std::int32_t id, const std::string& text) {
    ASSERT_TRUE(System().SetDialogItemText(dialog_, id, text));
  }
  std::string Text(std::int32_t id) { return System().DialogItemText(dialog_, id); }
  bool Checked(std::int32_t id) { return System().Check(Control(id)) == ui::kChecked; }
  bool Enabled(std::int32_t id) { return System().IsEnabled(Control(id)); }
  bool Shown(std::int32_t id) { return System().IsVisible(Control(id)); }
  bool DialogOpen() { return System().IsWindow(dialog_) && System().IsVisible(dialog_); }
  // The control that has the focus, by its id (0 for none).
  std::int32_t FocusedId() { return System().ControlId(System().FocusOfThreadOf(dialog_)); }
  // Whether an edit field has its whole text selected.
  bool WholeTextSelected(std::int32_t id) {
    const auto [start, end] = System().Selection(Control(id));
    return start == 0 && end == static_cast<std::int32_t>(Text(id).size());
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const ShownMessage& shown : capture_.Messages()) {
      texts.push_back(shown.text);
    }
    return texts;
  }

  std::unique_ptr<ui::TestDriver> driver_;
  ScopedMessageCapture capture_;
  ui::WindowHandle dialog_;
  std::mutex mutex_;
  std::string line_;
  bool finished_ = false;
};

}  // namespace calvex::testing
