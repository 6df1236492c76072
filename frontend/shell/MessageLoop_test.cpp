/*
 * Runs RunMainMessageLoop on a TestDriver's window thread with a frame window and a modeless "Log"
 * dialog, then checks from the test thread which procedure saw which message. Each test, and each
 * case inside a looping test, starts from ResetShellFloor, so registry slots and the quit flag of
 * one case never reach the next. Results cross threads through a mutex-guarded vector or atomics
 * and are read only after WaitIdle or WaitFinished.
 */
#include "frontend/shell/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/ShellReset.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

constexpr std::int32_t kEditId = 200;
// Two user messages: the first sets the quit flag, the second is posted behind it to show whether
// the loop handled anything afterwards.
constexpr ui::MessageId kSetQuit = ui::msg::kFirstUserMessage + 11;
constexpr ui::MessageId kAfter = ui::msg::kFirstUserMessage + 12;

// The quit flag and the modeless windows, with the rest of the shell's
// state, fresh for every test and for every case of a test.
using MessageLoopTest = testing::FreshStateTest<ResetShellFloor>;

// Registers "Frame" with the given procedure and makes a 640 by 480 window that serves as the
// dialog's owner.
ui::WindowHandle MakeFrame(ui::WindowSystem& system, ui::WindowProc proc) {
  system.RegisterClass("Frame", std::move(proc));
  ui::WindowParams params;
  params.class_name = "Frame";
  params.caption = "Frame";
  params.rect = ui::Rect{0, 0, 640, 480};
  return system.CreateWindow(params);
}

// A visible modeless dialog "Log" with an edit field and a default button.
ui::WindowHandle MakeLog(ui::WindowSystem& system, ui::WindowHandle owner, ui::DialogProc proc) {
  ui::DialogTemplate dialog;
  dialog.name = "Log";
  dialog.caption = "Log";
  dialog.rect = ui::Rect{10, 10, 200, 120};
  dialog.style = ui::style::kVisible;
  ui::ControlTemplate edit;
  edit.kind = ui::ControlKind::kEdit;
  edit.id = kEditId;
  edit.rect = ui::Rect{5, 5, 55, 19};
  edit.style = ui::style::kTabStop;
  // The button starts as a copy of the edit template, keeping its tab-stop style, and then takes
  // its own kind, text, id and position.
  ui::ControlTemplate exit = edit;
  exit.kind = ui::ControlKind::kDefaultButton;
  exit.text = "Exit";
  // Id kOk makes it the target of Enter, which the dialog manager turns into a click on the
  // default button.
  exit.id = ui::id::kOk;
  exit.rect = ui::Rect{60, 5, 110, 19};
  dialog.controls = {edit, exit};
  return system.CreateDialog(owner, dialog, std::move(proc));
}

// An open modeless window gets its dialog messages first: the dialog
// manager turns Enter and Escape in its field into the dialog's commands.
// Once its entry is cleared, the keys reach the field instead.
TEST_F(MessageLoopTest, OpenModelessWindowsGetTheirDialogMessagesFirst) {
  enum class Entry { kSet, kCleared, kForgotten };
  for (const ModelessWindow which :
       {ModelessWindow::kCommand, ModelessWindow::kErrorLog, ModelessWindow::kBlockStatus}) {
    // Set keeps the entry; Cleared and Forgotten empty it through the two different calls, so both
    // must stop the routing.
    for (const Entry entry : {Entry::kSet, Entry::kCleared, Entry::kForgotten}) {
      SCOPED_TRACE(::testing::Message() << "window " << static_cast<int>(which) << ", entry "
                                        << static_cast<int>(entry));
      // Reset inside the loops because the fixture resets only once per test.
      ResetShellFloor();
      ui::TestDriver driver;
      std::mutex mutex;
      std::vector<std::int32_t> commands;
      driver.Start([&] {
        ui::WindowSystem& system = driver.System();
        const ui::WindowHandle frame =
            MakeFrame(system, [&system](const ui::Message& m) { return system.DefaultProc(m); });
        const ui::WindowHandle log = MakeLog(system, frame, [&](const ui::Message& m) {
          // Only button clicks are recorded: Enter arrives as a click of kOk, Escape as one of
          // kCancel.
          if (m.id == ui::msg::kCommand && ui::CommandCode(m.wparam) == ui::notify::kClicked) {
            std::lock_guard<std::mutex> guard(mutex);
            commands.push_back(ui::CommandId(m.wparam));
            return true;
          }
          return false;
        });
        // The entry reaches its final state before the loop starts, so the loop sees only that
        // state.
        SetModelessWindow(which, log);
        if (entry == Entry::kCleared) {
          ClearModelessWindow(which);
        } else if (entry == Entry::kForgotten) {
          ForgetModelessWindow(log);
        }
        RunMainMessageLoop();
      });
      const ui::WindowHandle dialog = driver.WaitForWindow("Log");
      ASSERT_TRUE(dialog);
      const ui::WindowHandle edit = driver.ControlOf(dialog, kEditId);
      ASSERT_TRUE(driver.Input().TypeText(edit, "7"));
      ASSERT_TRUE(driver.Input().PressKey(edit, ui::key::kEnter, '\r'));
      ASSERT_TRUE(driver.Input().PressKey(edit, ui::key::kEscape));
      // Waits until the window thread has handled every key, so the checks below read final
      // results.
      ASSERT_TRUE(driver.WaitIdle());
      std::lock_guard<std::mutex> guard(mutex);
      if (entry == Entry::kSet) {
        // Enter then Escape, in the order pressed.
        EXPECT_EQ(commands, (std::vector<std::int32_t>{ui::id::kOk, ui::id::kCancel}));
      } else {
        EXPECT_TRUE(commands.empty());
      }
      // In all three cases the typed 7 reaches the field, and neither Enter nor Escape changes its
      // text.
      EXPECT_EQ(driver.System().Caption(edit), "7");
    }
  }
}

// The loop ends after the message during which the quit flag became set,
// whether a window procedure or a modeless window's dialog procedure set
// it; the message queued behind it is not handled.
TEST_F(MessageLoopTest, EndsAfterTheMessageThatSetTheQuitFlag) {
  // The flag is set once through the frame's window procedure and once through the dialog
  // procedure reached by the dialog manager.
  for (const bool in_dialog : {false, true}) {
    SCOPED_TRACE(in_dialog ? "set by the modeless window" : "set by the frame");
    ResetShellFloor();
    ui::TestDriver driver;
    std::atomic<int> handled_after{0};
    std::atomic<int> quit_messages{0};
    std::atomic<std::int64_t> exit_code{-1};
    auto handle = [&](const ui::Message& m) {
      if (m.id == kSetQuit) {
        ++quit_messages;
        SetQuitFlag();
        return true;
      }
      if (m.id == kAfter) {
        ++handled_after;
        return true;
      }
      return false;
    };
    driver.Start([&] {
      ui::WindowSystem& system = driver.System();
      const ui::WindowHandle frame = MakeFrame(
          system, [&](const ui::Message& m) { return handle(m) ? 0 : system.DefaultProc(m); });
      const ui::WindowHandle log = MakeLog(system, frame, handle);
      // Registered so that messages posted to the log go through the loop's dialog-message path.
      SetModelessWindow(ModelessWindow::kCyclerLog, log);
      const ui::WindowHandle target = in_dialog ? log : frame;
      system.Post(target, kSetQuit);
      // Both are queued before the loop runs, so kAfter waits directly behind kSetQuit.
      system.Post(target, kAfter);
      exit_code = RunMainMessageLoop();
    });
    ASSERT_TRUE(driver.WaitFinished());
    EXPECT_EQ(quit_messages, 1);
    EXPECT_EQ(handled_after, 0);
    EXPECT_EQ(exit_code, 0);
    // The loop returns without clearing the flag.
    EXPECT_TRUE(QuitFlag());
  }
}

TEST_F(MessageLoopTest, ReturnsTheExitCodeOfTheQuitMessage) {
  ui::TestDriver driver;
  std::atomic<int> handled{0};
  std::atomic<std::int64_t> exit_code{-1};
  driver.Start([&] {
    ui::WindowSystem& system = driver.System();
    const ui::WindowHandle frame = MakeFrame(system, [&](const ui::Message& m) {
      if (m.id == kAfter) {
        ++handled;
        // The quit message is queued from inside a handler; the next Get returns false and the
        // loop returns its code.
        system.PostQuit(7);
        return std::int64_t{0};
      }
      return system.DefaultProc(m);
    });
    system.Post(frame, kAfter);
    exit_code = RunMainMessageLoop();
  });
  ASSERT_TRUE(driver.WaitFinished());
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(exit_code, 7);
  // Ending through the quit message never touches the flag.
  EXPECT_FALSE(QuitFlag());
}

// No window system is needed: the handles 5 and 6 are only values stored in slots.
TEST_F(MessageLoopTest, EachWindowHasItsOwnEntry) {
  SetModelessWindow(ModelessWindow::kCommand, ui::WindowHandle{5});
  SetModelessWindow(ModelessWindow::kDebugLog, ui::WindowHandle{6});
  SetModelessWindow(ModelessWindow::kAlertLog, ui::WindowHandle{6});
  // Clears both slots holding 6 and leaves the slot holding 5.
  ForgetModelessWindow(ui::WindowHandle{6});
  EXPECT_EQ(ModelessWindowHandle(ModelessWindow::kCommand), ui::WindowHandle{5});
  EXPECT_FALSE(ModelessWindowHandle(ModelessWindow::kDebugLog));
  EXPECT_FALSE(ModelessWindowHandle(ModelessWindow::kAlertLog));
  // Setting an empty handle stores 0, the same as clearing the slot.
  SetModelessWindow(ModelessWindow::kCommand, ui::WindowHandle{});
  EXPECT_FALSE(ModelessWindowHandle(ModelessWindow::kCommand));
}

}  // namespace
}  // namespace calvex
