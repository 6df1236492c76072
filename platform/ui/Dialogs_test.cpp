/*
 * Exercises modal and modeless dialogs, the GUI thread's message filter, the dialog manager's
 * keyboard handling and message boxes of WindowSystem. Each test hands driver.Start a lambda that
 * builds a frame and its dialogs and then blocks in a dialog or message loop, while the test
 * thread waits for windows by caption, injects input and checks snapshots. Values written by the
 * GUI-side callbacks and read by the test are atomics or are guarded by a mutex. The helpers above
 * the tests build fixed-size control and dialog templates, a plain frame, and a proc that ends a
 * dialog on OK.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ui/TestDriver.h"
#include "platform/ui/WindowSystem.h"

namespace platform::ui {
namespace {

constexpr std::int32_t kInnerButton = 100;
constexpr std::int32_t kEditId = 200;
// A private message id at an offset from the first user message; the filter test posts it to the
// dialog once for each key press it lets through.
constexpr MessageId kKeypad = msg::kFirstUserMessage + 620;

// Every control is 50 by 14 at its origin, so Control(kind, text, id, 5, 5) gets Rect{5, 5, 55,
// 19}. Style defaults to a tab stop; pass 0 for a control that Tab must skip, as the keys test
// does for its label.
ControlTemplate Control(ControlKind kind, const char* text, std::int32_t control_id, std::int32_t x,
                        std::int32_t y, std::uint32_t words = style::kTabStop) {
  ControlTemplate control;
  control.kind = kind;
  control.text = text;
  control.id = control_id;
  control.rect = Rect{x, y, x + 50, y + 14};
  control.style = words;
  return control;
}

// The caption doubles as the name, and the tests find each dialog through WaitForWindow with that
// caption. The style is left at its default, so the modeless tests set style::kVisible themselves.
DialogTemplate Template(const char* caption, std::vector<ControlTemplate> controls) {
  DialogTemplate dialog;
  dialog.name = caption;
  dialog.caption = caption;
  dialog.rect = Rect{10, 10, 200, 120};
  dialog.controls = std::move(controls);
  return dialog;
}

// The class proc forwards every message to DefaultProc and captures the system by reference. The
// caption "Frame" is what the tests later pass to WaitForWindow.
WindowHandle MakeFrame(WindowSystem& system) {
  system.RegisterClass("Frame", [&system](const Message& m) { return system.DefaultProc(m); });
  WindowParams params;
  params.class_name = "Frame";
  params.caption = "Frame";
  params.rect = Rect{0, 0, 640, 480};
  return system.CreateWindow(params);
}

// A dialog procedure that ends its dialog with result when OK is chosen.
DialogProc EndsOnOk(WindowSystem& system, std::int64_t result) {
  // Any other message, and any command other than OK, returns false so this proc leaves it
  // unhandled.
  return [&system, result](const Message& m) {
    if (m.id == msg::kCommand && CommandId(m.wparam) == id::kOk) {
      system.EndDialog(m.window, result);
      return true;
    }
    return false;
  };
}

// A modal dialog opens a second modal dialog over itself. Each disables its
// owner while it runs and gives it back enabled and active when it ends,
// and the results come back through both nested loops.
TEST(ModalDialogs, AModalInsideAModalDisablesAndRestoresEachOwner) {
  TestDriver driver;
  std::atomic<std::int64_t> outer_result{0};
  std::atomic<std::int64_t> inner_result{0};
  driver.Start([&] {
    WindowSystem& system = driver.System();
    const WindowHandle frame = MakeFrame(system);
    const DialogProc inner = EndsOnOk(system, 42);
    // Returns true for every command. Choosing the inner button runs a second DialogBox from
    // inside this proc, so the inner modal loop nests within the outer one and inner_result is set
    // only after the inner dialog ends.
    auto outer = [&](const Message& m) {
      if (m.id != msg::kCommand) {
        return false;
      }
      if (CommandId(m.wparam) == kInnerButton) {
        inner_result = system.DialogBox(
            m.window,
            Template("Inner", {Control(ControlKind::kDefaultButton, "OK", id::kOk, 5, 5)}), inner);
      } else if (CommandId(m.wparam) == id::kOk) {
        // Ends the outer dialog with one more than the inner result, so the 42 from the inner OK
        // becomes the 43 checked at the end.
        system.EndDialog(m.window, inner_result + 1);
      }
      return true;
    };
    // DialogBox blocks until the outer dialog ends. The loop after it keeps the GUI thread
    // running, so the frame can still be observed once it is enabled again.
    outer_result = system.DialogBox(
        frame,
        Template("Outer", {Control(ControlKind::kPushButton, "Inner", kInnerButton, 5, 5),
                           Control(ControlKind::kDefaultButton, "OK", id::kOk, 60, 5)}),
        outer);
    system.RunMessageLoop();
  });
  const WindowHandle frame = driver.WaitForWindow("Frame");
  const WindowHandle outer = driver.WaitForWindow("Outer");
  ASSERT_TRUE(outer);
  ASSERT_TRUE(driver.WaitIdle());
  // Takes a fresh snapshot on each call and gives (enabled, active). A window that no longer
  // exists reads as (false, false).
  auto state = [&](WindowHandle w) {
    const Snapshot s = driver.Observe().Take();
    const WindowSnapshot* window = s.Find(w);
    return window == nullptr ? std::make_pair(false, false)
                             : std::make_pair(window->enabled, window->active);
  };
  EXPECT_EQ(state(frame), std::make_pair(false, false));
  EXPECT_EQ(state(outer), std::make_pair(true, true));

  // The click opens the nested inner dialog from within the outer dialog's proc.
  ASSERT_TRUE(driver.Input().Click(driver.ControlOf(outer, kInnerButton)));
  const WindowHandle inner = driver.WaitForWindow("Inner");
  ASSERT_TRUE(inner);
  ASSERT_TRUE(driver.WaitIdle());
  EXPECT_EQ(state(outer), std::make_pair(false, false));
  EXPECT_EQ(state(inner), std::make_pair(true, true));
  // The disabled dialog under the inner one takes no input.
  EXPECT_FALSE(driver.Input().Click(driver.ControlOf(outer, id::kOk)));

  // The key has no target window, so it goes to the active inner dialog, whose default OK button
  // ends it with 42.
  ASSERT_TRUE(driver.Input().PressKey({}, key::kEnter, '\r'));  // the inner default button
  ASSERT_TRUE(driver.WaitFor([&](const Snapshot& s) { return s.Find(inner) == nullptr; }));
  ASSERT_TRUE(driver.WaitIdle());
  EXPECT_EQ(inner_result, 42);
  EXPECT_EQ(state(outer), std::make_pair(true, true));
  // The frame stays disabled because the outer dialog is still modal over it.
  EXPECT_EQ(state(frame), std::make_pair(false, false));

  ASSERT_TRUE(driver.Input().Click(driver.ControlOf(outer, id::kOk)));
  ASSERT_TRUE(driver.WaitFor([&](const Snapshot& s) { return s.Find(outer) == nullptr; }));
  ASSERT_TRUE(driver.WaitIdle());
  EXPECT_EQ(outer_result, 43);
  // Only once the last modal dialog over it has ended does the frame come back enabled and active.
  EXPECT_EQ(state(frame), std::make_pair(true, true));
}

// A dialog whose init opens a modal window of its own (a dashboard that
// shows its About box as it opens): the frame under both takes no input,
// its menu included, until both have ended.
TEST(ModalDialogs, TheOwnerTakesNoInputWhileTheDialogsInitRunsAModal) {
  TestDriver driver;
  constexpr std::int32_t kMenuEntry = 1041;
  driver.Start([&] {
    WindowSystem& system = driver.System();
    const WindowHandle frame = MakeFrame(system);
    MenuItem entry;
    entry.id = kMenuEntry;
    entry.text = "Debug Log";
    system.SetMenu(frame, Menu{"FrameMenu", {entry}});
    system.Show(frame, true);
    const DialogProc ok_ends = EndsOnOk(system, 1);
    auto outer = [&](const Message& m) {
      // The About box runs as a nested modal dialog inside the Dashboard's init, so it appears and
      // must end before the Dashboard's init returns.
      if (m.id == msg::kInitDialog) {
        system.DialogBox(
            m.window,
            Template("About", {Control(ControlKind::kDefaultButton, "OK", id::kOk, 5, 5)}),
            ok_ends);
        return true;
      }
      // All other messages go to the shared OK handler, so the Dashboard ends with 1 when its own
      // OK is chosen.
      return ok_ends(m);
    };
    system.DialogBox(
        frame, Template("Dashboard", {Control(ControlKind::kDefaultButton, "OK", id::kOk, 5, 5)}),
        outer);
    system.RunMessageLoop();
  });
  const WindowHandle frame = driver.WaitForWindow("Frame");
  // The About box is waited for first; the Dashboard is looked up only after the About box has
  // gone.
  const WindowHandle about = driver.WaitForWindow("About");
  ASSERT_TRUE(about);
  ASSERT_TRUE(driver.WaitIdle());
  // While the About box runs, input to the frame is refused: both its menu entry and its close.
  EXPECT_FALSE(driver.Input().ChooseMenuItem(frame, kMenuEntry));
  EXPECT_FALSE(driver.Input().Close(frame));

  ASSERT_TRUE(driver.Input().Click(driver.ControlOf(about, id::kOk)));
  ASSERT_TRUE(driver.WaitFor([&](const Snapshot& s) { return s.Find(about) == nullptr; }));
  const WindowHandle dashboard = driver.WaitForWindow("Dashboard");
  ASSERT_TRUE(driver.WaitIdle());
  // With the About box gone and the Dashboard still modal, the frame's menu is still refused.
  EXPECT_FALSE(driver.Input().ChooseMenuItem(frame, kMenuEntry));

  ASSERT_TRUE(driver.Input().Click(driver.ControlOf(dashboard, id::kOk)));
  ASSERT_TRUE(driver.WaitFor([&](const Snapshot& s) { return s.Find(dashboard) == nullptr; }));
  ASSERT_TRUE(driver.WaitIdle());
  // Both dialogs have ended, so the frame takes its menu input again.
  EXPECT_TRUE(driver.Input().ChooseMenuItem(frame, kMenuEntry));
}

// A quit posted from inside a modal dialog's proc ends the modal loop and the main loop after it,
// and the main loop returns the quit's exit code.
TEST(ModalDialogs, AQuitInsideADialogEndsEveryLoop) {
  TestDriver driver;
  std::atomic<std::int64_t> result{0};
  std::atomic<std::int64_t> exit_code{0};
  driver.Start([&] {
    WindowSystem& system = driver.System();
    const WindowHandle frame = MakeFrame(system);
    // This dialog has no controls, and its proc never calls EndDialog; on Cancel it only posts a
    // quit with code 5.
    result = system.DialogBox(frame, Template("Quitter", {}), [&](const Message& m) {
      if (m.id == msg::kCommand && CommandId(m.wparam) == id::kCancel) {
        system.PostQuit(5);
        return true;
      }
      return false;
    });
    exit_code = system.RunMessageLoop();
  });
  const WindowHandle dialog = driver.WaitForWindow("Quitter");
  ASSERT_TRUE(driver.Input().Close(dialog));  // close means Cancel in a dialog
  // The GUI lambda has returned, so DialogBox and RunMessageLoop have both exited on the single
  // quit.
  ASSERT_TRUE(driver.WaitFinished());
  // DialogBox gives -1 because the quit, not EndDialog, ended it. The exit code of 5 shows that
  // the main loop still received the quit after the modal loop left.
  EXPECT_EQ(result, -1);
  EXPECT_EQ(exit_code, 5);
}

// The main loop offers each message to the registered modeless dialogs
// first: the dialog manager turns Enter and Escape in the dialog's edit
// field into its commands. Without the offer the keys reach the field.
TEST(ModelessDialogs, TheMainLoopOffersThemEachMessageFirst) {
  // Runs the same scenario once with the dialog registered and once without, each time with a
  // fresh driver.
  for (bool registered : {true, false}) {
    SCOPED_TRACE(registered ? "registered" : "not registered");
    TestDriver driver;
    std::mutex mutex;
    std::vector<std::int32_t> commands;
    driver.Start([&] {
      WindowSystem& system = driver.System();
      const WindowHandle frame = MakeFrame(system);
      DialogTemplate dialog =
          Template("Log", {Control(ControlKind::kEdit, "", kEditId, 5, 5),
                           Control(ControlKind::kDefaultButton, "Exit", id::kOk, 60, 5)});
      // The dialog is made visible at creation so input can reach it.
      dialog.style = style::kVisible;
      // Records only clicked notifications, so the list holds exactly the commands the dialog
      // manager produced from keys.
      const WindowHandle modeless = system.CreateDialog(frame, dialog, [&](const Message& m) {
        if (m.id == msg::kCommand && CommandCode(m.wparam) == notify::kClicked) {
          std::lock_guard<std::mutex> guard(mutex);
          commands.push_back(CommandId(m.wparam));
          return true;
        }
        return false;
      });
      if (registered) {
        system.AddModeless(modeless);
      }
      system.RunMessageLoop();
    });
    const WindowHandle dialog = driver.WaitForWindow("Log");
    ASSERT_TRUE(dialog);
    const WindowHandle edit = driver.ControlOf(dialog, kEditId);
    ASSERT_TRUE(driver.Input().TypeText(edit, "7"));
    ASSERT_TRUE(driver.Input().PressKey(edit, key::kEnter, '\r'));
    ASSERT_TRUE(driver.Input().PressKey(edit, key::kEscape));
    ASSERT_TRUE(driver.WaitIdle());
    std::lock_guard<std::mutex> guard(mutex);
    if (registered) {
      // With the offer, Enter presses the default button (OK) and Escape gives Cancel, in that
      // order.
      EXPECT_EQ(commands, (std::vector<std::int32_t>{id::kOk, id::kCancel}));
    } else {
      EXPECT_TRUE(commands.empty());
    }
    // In both runs the field still reads "7", so neither Enter nor Escape changed its text.
    EXPECT_EQ(driver.System().Caption(edit), "7");
  }
}

// While a modal dialog runs (the main window), a modeless dialog beside it
// (a log window) still has the dialog manager's keys: Escape cancels it and
// Enter presses its default button; the modal dialog goes on.
TEST(ModelessDialogs, KeepTheirKeysWhileAModalDialogRuns) {
  TestDriver driver;
  std::mutex mutex;
  std::vector<std::int32_t> commands;
  std::atomic<bool> modal_ended{false};
  driver.Start([&] {
    WindowSystem& system = driver.System();
    const WindowHandle frame = MakeFrame(system);
    DialogTemplate log = Template("Log", {Control(ControlKind::kListBox, "", kEditId, 5, 5),
                                          Control(ControlKind::kDefaultButton, "Exit", id::kOk,
                                                  60, 5)});
    log.style = style::kVisible;
    // This dialog is never passed to AddModeless, yet its keys are still handled while the modal
    // loop below runs.
    system.CreateDialog(frame, log, [&](const Message& m) {
      if (m.id == msg::kCommand && CommandCode(m.wparam) == notify::kClicked) {
        std::lock_guard<std::mutex> guard(mutex);
        commands.push_back(CommandId(m.wparam));
        return true;
      }
      return false;
    });
    // No main loop follows: the GUI thread blocks in this DialogBox, and modal_ended turns true
    // only if Main ends.
    system.DialogBox(frame,
                     Template("Main", {Control(ControlKind::kPushButton, "Run", kInnerButton, 5,
                                               5)}),
                     [&](const Message& m) {
                       if (m.id == msg::kCommand && CommandId(m.wparam) == id::kCancel) {
                         system.EndDialog(m.window, 0);
                         return true;
                       }
                       return false;
                     });
    modal_ended = true;
  });
  const WindowHandle main = driver.WaitForWindow("Main");
  const WindowHandle log = driver.WaitForWindow("Log");
  ASSERT_TRUE(main && log);
  const WindowHandle list = driver.ControlOf(log, kEditId);
  // The click puts the focus in the log's list box before the keys are sent.
  ASSERT_TRUE(driver.Input().Click(list));
  ASSERT_TRUE(driver.Input().PressKey(list, key::kEscape));
  ASSERT_TRUE(driver.Input().PressKey(list, key::kEnter, '\r'));
  ASSERT_TRUE(driver.WaitIdle());
  {
    std::lock_guard<std::mutex> guard(mutex);
    // Escape yields Cancel and Enter yields OK, and both go to the log's proc in the order
    // pressed.
    EXPECT_EQ(commands, (std::vector<std::int32_t>{id::kCancel, id::kOk}));
  }
  // The Escape went to the log, not to Main, whose proc would have ended it on Cancel.
  EXPECT_FALSE(modal_ended);
}

// A dialog in a font of its own shows its controls in it (the logs are
// fixed-pitch so that their columns line up); a dialog in the ordinary
// dialog font leaves the presenter's default.
TEST(ModelessDialogs, ControlsTakeTheDialogsOwnFont) {
  TestDriver driver;
  driver.Start([&] {
    WindowSystem& system = driver.System();
    const WindowHandle frame = MakeFrame(system);
    DialogTemplate plain = Template("Plain", {Control(ControlKind::kEdit, "", kEditId, 5, 5)});
    plain.style = style::kVisible;
    DialogTemplate fixed = Template("Fixed", {Control(ControlKind::kEdit, "", kEditId, 5, 5)});
    fixed.style = style::kVisible;
    fixed.font_face = "Courier New";
    fixed.font_size_pt = 8;
    // Both dialogs are created from copies that differ only in their font fields, and neither proc
    // handles anything.
    for (const DialogTemplate& dialog : {plain, fixed}) {
      system.CreateDialog(frame, dialog, [](const Message&) { return false; });
    }
    system.RunMessageLoop();
  });
  const WindowHandle plain = driver.WaitForWindow("Plain");
  const WindowHandle fixed = driver.WaitForWindow("Fixed");
  ASSERT_TRUE(plain && fixed);
  // The always-true predicate simply takes a snapshot once both windows exist.
  const std::optional<Snapshot> shown = driver.WaitFor([](const Snapshot&) { return true; });
  ASSERT_TRUE(shown);
  // The control in the plain dialog has no font set, so the presenter's default applies.
  EXPECT_FALSE(shown->Find(driver.ControlOf(plain, kEditId))->font);
  EXPECT_EQ(shown->Find(driver.ControlOf(fixed, kEditId))->font, (Font{"Courier New", 8, 400}));
}

// The filter of the GUI thread sees what is bound for a dialog, a message
// box and a menu, each with its context, and can swallow or add messages:
// here it swallows Tab and turns every key press into a keypad message to
// the dialog, while the key still reaches the field.
TEST(MessageFilter, SeesDialogMessageBoxAndMenuMessagesAndCanSwallowThem) {
  TestDriver driver;
  std::mutex mutex;
  std::vector<FilterContext> contexts;
  std::vector<std::uint64_t> keypad_keys;
  std::vector<std::int32_t> menu_selects;
  std::atomic<std::int32_t> box_answer{0};
  constexpr std::int32_t kMenuEntry = 1656;
  constexpr std::int32_t kAskButton = 300;
  driver.Start([&] {
    WindowSystem& system = driver.System();
    // The filter sees a context and a mutable message. Returning true swallows the message;
    // returning false lets it go on.
    system.SetMessageFilter([&](FilterContext context, Message& m) {
      {
        std::lock_guard<std::mutex> guard(mutex);
        // A context is recorded only when it differs from the last one recorded, so the list holds
        // the changes of context rather than one entry per message.
        if (contexts.empty() || contexts.back() != context) {
          contexts.push_back(context);
        }
        if (context == FilterContext::kMenu) {
          menu_selects.push_back(static_cast<std::int32_t>(m.wparam));
        }
      }
      // Only key-downs in the dialog context are changed; every other message passes through
      // untouched.
      if (context != FilterContext::kDialog || m.id != msg::kKeyDown) {
        return false;
      }
      // Swallowing Tab keeps the focus in the edit field, which the later focus check relies on.
      if (m.wparam == key::kTab) {
        return true;
      }
      // The keypad message goes to the top-level window of the key's target, which is the dialog,
      // and carries the key and the source window. Returning false still delivers the key, so the
      // typed "5" lands in the field.
      system.Post(system.TopLevel(m.window), kKeypad, m.wparam, HandleParam(m.window));
      return false;
    });
    const WindowHandle frame = MakeFrame(system);
    system.DialogBox(frame,
                     Template("Entry", {Control(ControlKind::kEdit, "", kEditId, 5, 5),
                                        Control(ControlKind::kPushButton, "Ask", kAskButton, 60, 5),
                                        Control(ControlKind::kPushButton, "OK", id::kOk, 120, 5)}),
                     [&](const Message& m) {
                       if (m.id == kKeypad) {
                         std::lock_guard<std::mutex> guard(mutex);
                         keypad_keys.push_back(m.wparam);
                         return true;
                       }
                       // The dialog gets a one-entry menu during init, so the test can highlight
                       // that entry and produce menu-context messages.
                       if (m.id == msg::kInitDialog) {
                         Menu menu;
                         menu.items.push_back(MenuItem{kMenuEntry, " ", false, true, {}});
                         system.SetMenu(m.window, menu);
                         return true;
                       }
                       // The message box runs its own loop here, which is where the filter sees
                       // the message-box context.
                       if (m.id == msg::kCommand && CommandId(m.wparam) == kAskButton) {
                         box_answer = system.MessageBox(m.window, "Continue?", "  ",
                                                        box::kYesNo | box::kIconInformation);
                         return true;
                       }
                       return false;
                     });
  });
  const WindowHandle dialog = driver.WaitForWindow("Entry");
  const WindowHandle edit = driver.ControlOf(dialog, kEditId);
  ASSERT_TRUE(driver.WaitIdle());
  ASSERT_EQ(driver.System().FocusOfThreadOf(dialog), edit);
  ASSERT_TRUE(driver.Input().TypeText(edit, "5"));
  ASSERT_TRUE(driver.Input().PressKey(edit, key::kTab));
  ASSERT_TRUE(driver.Input().HighlightMenuItem(dialog, kMenuEntry));
  ASSERT_TRUE(driver.WaitIdle());
  EXPECT_EQ(driver.System().Caption(edit), "5");
  EXPECT_EQ(driver.System().FocusOfThreadOf(dialog), edit);  // Tab swallowed

  ASSERT_TRUE(driver.Input().Click(driver.ControlOf(dialog, kAskButton)));
  // AnswerMessageBox presses No and gives back the box's text.
  EXPECT_EQ(driver.AnswerMessageBox(id::kNo), "Continue?");
  ASSERT_TRUE(driver.WaitIdle());
  EXPECT_EQ(box_answer, id::kNo);

  std::lock_guard<std::mutex> guard(mutex);
  // Only "5" appears: Tab returned before the post, and the clicks and the menu highlight are not
  // dialog key-downs.
  EXPECT_EQ(keypad_keys, (std::vector<std::uint64_t>{'5'}));
  EXPECT_EQ(menu_selects, std::vector<std::int32_t>{kMenuEntry});
  EXPECT_NE(std::find(contexts.begin(), contexts.end(), FilterContext::kMessageBox),
            contexts.end());
  EXPECT_EQ(contexts.front(), FilterContext::kDialog);
}

// A menu runs the filter on its own messages in any loop, not only in a
// dialog's: the frame's menu in the plain main loop reaches it too, and a
// swallowed highlight never reaches the window.
TEST(MessageFilter, SeesMenuMessagesOfAFrameInThePlainLoop) {
  TestDriver driver;
  std::mutex mutex;
  std::vector<std::int32_t> filtered;
  std::vector<std::int32_t> reached;
  constexpr std::int32_t kKept = 1656;
  constexpr std::int32_t kSwallowed = 1862;
  driver.Start([&] {
    WindowSystem& system = driver.System();
    // Only menu-context messages are recorded. Returning true for kSwallowed stops that highlight
    // before it reaches the window.
    system.SetMessageFilter([&](FilterContext context, Message& m) {
      if (context != FilterContext::kMenu) {
        return false;
      }
      std::lock_guard<std::mutex> guard(mutex);
      filtered.push_back(static_cast<std::int32_t>(m.wparam));
      return m.wparam == static_cast<std::uint64_t>(kSwallowed);
    });
    // The frame's class proc records every menu selection that actually arrives.
    system.RegisterClass("MENUFRAME", [&](const Message& m) -> std::int64_t {
      if (m.id == msg::kMenuSelect) {
        std::lock_guard<std::mutex> guard(mutex);
        reached.push_back(static_cast<std::int32_t>(m.wparam));
      }
      return driver.System().DefaultProc(m);
    });
    WindowParams params;
    params.class_name = "MENUFRAME";
    params.caption = "Menu frame";
    params.rect = {0, 0, 300, 200};
    const WindowHandle frame = system.CreateWindow(params);
    Menu menu;
    menu.items.push_back(MenuItem{kKept, " ", false, true, {}});
    menu.items.push_back(MenuItem{kSwallowed, " ", false, true, {}});
    system.SetMenu(frame, menu);
    system.RunMessageLoop();
  });
  // Waits until the frame exists and has its menu, so the highlights that follow have something to
  // act on.
  const std::optional<Snapshot> ready = driver.WaitFor([](const Snapshot& s) {
    const WindowSnapshot* window = s.FindTopLevel("Menu frame");
    return window != nullptr && window->menu != nullptr;
  });
  ASSERT_TRUE(ready.has_value());
  const WindowHandle frame = ready->FindTopLevel("Menu frame")->handle;
  ASSERT_TRUE(driver.Input().HighlightMenuItem(frame, kKept));
  ASSERT_TRUE(driver.Input().HighlightMenuItem(frame, kSwallowed));
  ASSERT_TRUE(driver.WaitIdle());
  std::lock_guard<std::mutex> guard(mutex);
  EXPECT_EQ(filtered, (std::vector<std::int32_t>{kKept, kSwallowed}));
  // The filter saw both highlights, but only the kept one reached the frame's proc.
  EXPECT_EQ(reached, std::vector<std::int32_t>{kKept});
}

// Tab and the arrow keys between buttons move the focus in template order,
// skipping hidden and disabled controls and wrapping at both ends; a push
// button that gets the focus becomes the default button, so Enter presses it.
TEST(DialogManager, KeysMoveTheFocusOverShownEnabledControls) {
  TestDriver driver;
  std::mutex mutex;
  std::vector<std::int32_t> commands;
  driver.Start([&] {
    WindowSystem& system = driver.System();
    const WindowHandle frame = MakeFrame(system);
    // The hidden and disabled buttons share a position; between them and the zero-style label,
    // three controls lie in the tab order that the focus must skip.
    ControlTemplate hidden = Control(ControlKind::kPushButton, "Hidden", 12, 60, 5);
    hidden.hidden = true;
    ControlTemplate disabled = Control(ControlKind::kPushButton, "Disabled", 13, 60, 5);
    disabled.disabled = true;
    system.DialogBox(frame,
                     Template("Keys", {Control(ControlKind::kDefaultButton, "OK", id::kOk, 5, 5),
                                       Control(ControlKind::kStaticText, "Label", 10, 5, 5, 0),
                                       Control(ControlKind::kPushButton, "One", 11, 5, 5), hidden,
                                       disabled, Control(ControlKind::kCheckBox, "Two", 14, 5, 5)}),
                     [&](const Message& m) {
                       if (m.id == msg::kCommand) {
                         std::lock_guard<std::mutex> guard(mutex);
                         commands.push_back(CommandId(m.wparam));
                         return true;
                       }
                       return false;
                     });
  });
  const WindowHandle dialog = driver.WaitForWindow("Keys");
  ASSERT_TRUE(driver.WaitIdle());
  struct Step {
    std::uint32_t key;
    std::int32_t focused_id;
  };
  // Tab from OK skips label 10, hidden 12 and disabled 13 to reach 11, goes on to 14, then wraps
  // to OK. Left from OK wraps back to 14, Up goes to 11, Right to 14, and Down wraps to OK.
  const std::vector<Step> steps = {
      {key::kTab, 11}, {key::kTab, 14},   {key::kTab, id::kOk},  {key::kLeft, 14},
      {key::kUp, 11},  {key::kRight, 14}, {key::kDown, id::kOk},
  };
  // The focus starts on OK, the first control in the template.
  EXPECT_EQ(driver.System().ControlId(driver.System().FocusOfThreadOf(dialog)), id::kOk);
  for (const Step& step : steps) {
    ASSERT_TRUE(driver.Input().PressKey({}, step.key));
    ASSERT_TRUE(driver.WaitIdle());
    EXPECT_EQ(driver.System().ControlId(driver.System().FocusOfThreadOf(dialog)), step.focused_id)
        << "after key " << step.key;
  }
  // Tab moves from OK to "One"; since a focused push button becomes the default, the Enter that
  // follows presses it.
  ASSERT_TRUE(driver.Input().PressKey({}, key::kTab));  // to "One"
  ASSERT_TRUE(driver.Input().PressKey({}, key::kEnter, '\r'));
  ASSERT_TRUE(driver.WaitIdle());
  const Snapshot snapshot = driver.Observe().Take();
  // The default-button kind has moved from OK to "One", and OK is a plain push button again.
  EXPECT_EQ(snapshot.FindControl(dialog, 11)->kind, ControlKind::kDefaultButton);
  EXPECT_EQ(snapshot.FindControl(dialog, id::kOk)->kind, ControlKind::kPushButton);
  std::lock_guard<std::mutex> guard(mutex);
  // Focus moves sent no commands, so the only one recorded is Enter's press of "One".
  EXPECT_EQ(commands, std::vector<std::int32_t>{11});
}

TEST(MessageBoxes, ButtonSetsAndAnswers) {
  struct Case {
    std::uint32_t flags;
    std::vector<std::int32_t> buttons;
    std::int32_t press;
  };
  // Each case lists the box flags, the push and default button ids expected among the box's
  // children in snapshot order, and the button to press. An icon flag adds no buttons.
  const std::vector<Case> cases = {
      {box::kOk, {id::kOk}, id::kOk},
      {box::kOkCancel | box::kIconStop, {id::kOk, id::kCancel}, id::kCancel},
      {box::kYesNoCancel, {id::kYes, id::kNo, id::kCancel}, id::kYes},
      {box::kYesNo | box::kIconQuestion, {id::kYes, id::kNo}, id::kNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    TestDriver driver;
    std::atomic<std::int32_t> answer{-1};
    // The box has no owner, and the GUI lambda ends as soon as MessageBox returns, so WaitFinished
    // marks the answer.
    driver.Start([&] { answer = driver.System().MessageBox({}, "Text", "Caption", c.flags); });
    std::optional<Snapshot> shown =
        driver.WaitFor([](const Snapshot& s) { return s.MessageBox() != nullptr; });
    ASSERT_TRUE(shown);
    std::vector<std::int32_t> buttons;
    // Only push and default buttons are collected, so any other children the box has do not enter
    // the comparison.
    for (const WindowSnapshot* child : shown->ChildrenOf(shown->MessageBox()->handle)) {
      if (child->kind == ControlKind::kPushButton || child->kind == ControlKind::kDefaultButton) {
        buttons.push_back(child->control_id);
      }
    }
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(driver.AnswerMessageBox(c.press), "Text");
    ASSERT_TRUE(driver.WaitFinished());
    // MessageBox returns the id of the button pressed.
    EXPECT_EQ(answer, c.press);
  }
}

}  // namespace
}  // namespace platform::ui
