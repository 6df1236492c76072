/*
 * Tests of the program's message box and of the message functions built on it. Capture-based tests
 * check what each message function passes on without a window. The rest use BoxHarness, which runs
 * one show() call on the driver's GUI thread under a main window; the test thread meanwhile waits
 * for the box in snapshots, checks its layout, presses keys or clicks through
 * AnswerProgramMessageBox, and then reads show()'s result.
 */
#include "frontend/shell/MessageBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageBoxTesting.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/ShellReset.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

// The box takes this width and is centred vertically on it, so a box 100 high sits at top (480 -
// 100) / 2 = 190.
constexpr ui::Rect kMainRect{0, 0, 640, 480};

// The shell's state fresh, with the navigation records filled afresh too.
class MessageBoxTest : public testing::FreshStateTest<ResetShellFloor> {
 protected:
  void SetUp() override { SetUpNavigationRecords(); }
  void TearDown() override { SetUpNavigationRecords(); }
};

// A GUI thread with a main window, which runs show() once and keeps its
// result for the test.
class BoxHarness {
 public:
  // All of this runs on the driver's GUI thread. The main window must be created and recorded
  // before show() runs, because the box lays itself out on it. After show() returns, the message
  // loop keeps the thread serving the driver.
  void Start(std::function<int()> show) {
    driver_.Start([this, show] {
      ui::WindowSystem& ws = ui::System();
      ws.RegisterClass("MAINTEST", [&ws](const ui::Message& m) { return ws.DefaultProc(m); });
      ui::WindowParams params;
      params.class_name = "MAINTEST";
      params.caption = "Main";
      params.rect = kMainRect;
      const ui::WindowHandle main = ws.CreateWindow(params);
      SetMainWindow(main);
      ws.SetFocus(main);
      // result_ is stored before done_, and both are sequentially consistent atomics, so once
      // Result sees done_ it reads show()'s return rather than the initial -1.
      result_ = show();
      done_ = true;
      ws.SetCaption(main, "Done");  // a change for the test's wait to see
      ws.RunMessageLoop();
    });
  }
  // The box once it is shown.
  ui::Snapshot WaitForBox() {
    const std::optional<ui::Snapshot> snapshot =
        driver_.WaitFor([](const ui::Snapshot& s) { return FindProgramMessageBox(s) != nullptr; });
    EXPECT_TRUE(snapshot.has_value());
    // The snapshot that first shows the box may be taken before the box has handled its start-up
    // messages, so a fresh one is taken once the thread is idle; on a timeout an empty snapshot
    // makes the caller's check for the box fail.
    EXPECT_TRUE(driver_.WaitIdle());
    return snapshot ? driver_.Observe().Take() : ui::Snapshot{};
  }
  std::optional<int> Result() {
    // Empty when show() has not returned within the driver's wait, as when a box is still up.
    if (!driver_.WaitFor([this](const ui::Snapshot&) { return done_.load(); })) {
      return std::nullopt;
    }
    return result_.load();
  }
  ui::TestDriver& Driver() { return driver_; }

 private:
  std::atomic<int> result_{-1};
  std::atomic<bool> done_{false};
  ui::TestDriver driver_;
};

const ui::WindowSnapshot* BoxControl(const ui::Snapshot& s, std::int32_t id) {
  const ui::WindowSnapshot* box = FindProgramMessageBox(s);
  return box != nullptr ? s.FindControl(box->handle, id) : nullptr;
}

// A missing control gives an empty rect, so comparisons with it fail instead of reading through
// null.
ui::Rect RectOf(const ui::Snapshot& s, std::int32_t id) {
  const ui::WindowSnapshot* control = BoxControl(s, id);
  return control != nullptr ? control->rect : ui::Rect{};
}

// ---- The message functions ----

TEST_F(MessageBoxTest, EachMessageFunctionShowsItsCaptionAndButtons) {
  struct Case {
    const char* what;
    std::function<int()> show;
    std::string text;
    std::string caption;
    std::uint32_t flags;
  };
  // 0x40 is none of the three icon values, so these show the information icon; 68 is 0x44, Yes and
  // No in its low four bits, and 67 is 0x43, Yes, No and Cancel.
  const Case cases[] = {
      {"plain",
       [] {
         PlainMessage("Done");
         return 0;
       },
       "Done", " ", 0x40},
      {"memory error",
       [] {
         MemoryErrorMessage(8);
         return 0;
       },
       "No Memory Error# 8", " ", 0x40},
      {"file error",
       [] {
         FileErrorMessage("C:\\MAIN\\A.PRG");
         return 0;
       },
       "C:\\MAIN\\A.PRG", "File Open Error", 0x40},
      {"with a caption",
       [] {
         CaptionMessage("Run", "Block 1 busy");
         return 0;
       },
       "Block 1 busy", "Run", 0x40},
      {"question", [] { return QuestionMessage("Delete?"); }, "Delete?", "  ", 68},
      {"three-way question", [] { return ThreeWayQuestion("Save?"); }, "Save?", "  ", 67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedMessageCapture capture;
    // Mode 1 before the call lets the check below show that the message function itself switched
    // to mode 5.
    SetKeypadMode(1);
    c.show();
    ASSERT_EQ(capture.Messages().size(), 1u);
    const ShownMessage shown = capture.Messages()[0];
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.caption, c.caption);
    EXPECT_EQ(shown.flags, c.flags);
    EXPECT_EQ(KeypadMode(), 5) << "keys pass untouched while a box is up";
  }
}

TEST_F(MessageBoxTest, AnItemIsAddedOnlyWhileTheWholeFitsAndALongTextIsCut) {
  struct Case {
    std::size_t text_length;
    std::string item;
    std::string expected;  // X stands for the text
  };
  // An item joins as two spaces and the quoted item only while text plus item is under 146
  // characters: 140 + 5 = 145 joins, 141 + 5 = 146 does not. From 151 characters the text is cut
  // to its first 149, whatever the item.
  const Case cases[] = {
      {10, "A.PRG", "X  \"A.PRG\""},
      {140, "ABCDE", "X  \"ABCDE\""},
      {141, "ABCDE", "X"},  // 146 together is not shorter than 146
      {150, "", "X"},
      {151, "A.PRG", "cut"},
      {400, "A.PRG", "cut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text_length);
    std::string text(c.text_length, 'x');
    // The cut drops this last character, so a cut text can never equal the whole one.
    text.back() = 'z';  // the cut shows
    ScopedMessageCapture capture;
    ItemMessage(text, c.item);
    std::string expected = c.expected;
    if (expected == "cut") {
      expected = text.substr(0, 149);
    } else {
      expected.replace(0, 1, text);
    }
    EXPECT_EQ(capture.LastText(), expected);
  }
}

TEST_F(MessageBoxTest, AQuestionThatCannotBeAskedIsDeclined) {
  struct Case {
    std::function<int()> ask;
    int answer;
    int expected;
  };
  // An answer of 0 stands for a box that could not be shown: a yes-no question reads it as No, a
  // three-way one as Cancel; any real answer passes through.
  const Case cases[] = {
      {[] { return QuestionMessage("Delete?"); }, 0, ui::id::kNo},
      {[] { return QuestionMessage("Delete?"); }, ui::id::kYes, ui::id::kYes},
      {[] { return ThreeWayQuestion("Save?"); }, 0, ui::id::kCancel},
      {[] { return ThreeWayQuestion("Save?"); }, ui::id::kNo, ui::id::kNo},
  };
  for (const Case& c : cases) {
    ScopedMessageCapture capture;
    capture.Answer(c.answer);
    EXPECT_EQ(c.ask(), c.expected);
  }
}

// Unattended, no box is shown: each message is written out with its caption
// and answered with the first button of its set, so the program goes on.
TEST_F(MessageBoxTest, UnattendedMessagesAreWrittenOutAndAnswered) {
  BoxHarness harness;
  std::FILE* report = std::tmpfile();
  ASSERT_NE(report, nullptr);
  // Set before the GUI thread starts, so no message in show() waits for a click; the harness's
  // result arriving at all shows that. It is cleared right afterwards so that later tests show
  // boxes again.
  AnswerMessagesUnattended(report);
  std::vector<int> answers;
  harness.Start([&answers] {
    answers.push_back(QuestionMessage("There are still Active Blocks! Do you still want to exit?"));
    answers.push_back(ThreeWayQuestion("Save?"));
    PlainMessage("Did not find Bay #2");
    CaptionMessage("File Open Error", "Line one\r\nLine two");
    return 0;
  });
  const std::optional<int> result = harness.Result();
  AnswerMessagesUnattended(nullptr);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(answers, (std::vector<int>{ui::id::kYes, ui::id::kYes}));
  // The stream from tmpfile is open for update; rewinding between writing and reading makes the
  // read start at the beginning.
  std::rewind(report);
  std::string written;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, report) != nullptr) {
    written += buffer;
  }
  std::fclose(report);
  // Questions are answered with the first button of their set, Yes, and plain messages with OK. A
  // caption goes in parentheses, and each \r\n in the text becomes a newline plus four spaces.
  EXPECT_EQ(written,
            "calvex message: There are still Active Blocks! Do you still want to exit? "
            "[answered Yes]\n"
            "calvex message: Save? [answered Yes]\n"
            "calvex message: Did not find Bay #2 [answered OK]\n"
            "calvex message (File Open Error): Line one\n    Line two [answered OK]\n");
}

// ---- The box ----

TEST_F(MessageBoxTest, EachButtonSetShowsItsButtonsAndReturnsThePressedOne) {
  struct Case {
    std::uint32_t flags;
    std::vector<std::int32_t> shown;
    std::int32_t first;  // where the pointer goes
  };
  // 0x2 lies in the button bits but is none of the offered sets, so the box falls back to OK
  // alone.
  const Case cases[] = {
      {ui::box::kOk, {IDOK}, IDOK},
      {ui::box::kOkCancel, {IDOK, IDCANCEL}, IDOK},
      {ui::box::kYesNoCancel, {IDYES, IDNO, IDCANCEL}, IDYES},
      {ui::box::kYesNo, {IDYES, IDNO}, IDYES},
      {0x2, {IDOK}, IDOK},  // a set the box does not have: OK
  };
  for (const Case& c : cases) {
    for (const std::int32_t press : c.shown) {
      SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " press " << press);
      // Each answer ends the box, so every pressed button needs its own harness, GUI thread and
      // main window.
      BoxHarness h;
      h.Start([&c] { return RunMessageBox(MainWindow(), "Text", "Caption", c.flags); });
      const ui::Snapshot s = h.WaitForBox();
      const ui::WindowSnapshot* box = FindProgramMessageBox(s);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->caption, "Caption");
      for (const std::int32_t id : {IDYES, IDNO, IDOK, IDCANCEL}) {
        const ui::WindowSnapshot* button = BoxControl(s, id);
        ASSERT_NE(button, nullptr);
        const bool in_set = std::count(c.shown.begin(), c.shown.end(), id) == 1;
        EXPECT_EQ(button->shown, in_set) << id;
      }
      const ui::WindowSnapshot* first = BoxControl(s, c.first);
      ASSERT_NE(first, nullptr);
      // Expected at the first button's horizontal centre and a sixth of its height down: a button
      // at 80, 100 that is 60 by 24 puts the pointer at 110, 104.
      EXPECT_EQ(s.pointer, (ui::Point{first->screen_rect.left + first->screen_rect.Width() / 2,
                                      first->screen_rect.top + first->screen_rect.Height() / 6}));
      EXPECT_TRUE(first->focused);
      EXPECT_EQ(AnswerProgramMessageBox(h.Driver(), press), "Text");
      EXPECT_EQ(h.Result(), press);
    }
  }
}

TEST_F(MessageBoxTest, EscapeAnswersOnlyABoxThatOffersNoChoice) {
  struct Case {
    std::uint32_t flags;
    std::optional<int> after_escape;
  };
  // Escape reaches the box as Cancel: an OK-only box turns it into OK, an OK-Cancel box returns
  // Cancel, and a yes-no box ignores it and stays up until answered.
  for (const Case c : {Case{ui::box::kOk, ui::id::kOk}, Case{ui::box::kOkCancel, ui::id::kCancel},
                       Case{ui::box::kYesNo, std::nullopt}}) {
    SCOPED_TRACE(c.flags);
    BoxHarness h;
    h.Start([&c] { return RunMessageBox(MainWindow(), "Sure?", " ", c.flags); });
    const ui::Snapshot s = h.WaitForBox();
    const ui::WindowSnapshot* box = FindProgramMessageBox(s);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(h.Driver().Input().PressKey(box->handle, ui::key::kEscape));
    ASSERT_TRUE(h.Driver().WaitIdle());
    if (c.after_escape) {
      EXPECT_EQ(h.Result(), c.after_escape);
    } else {
      EXPECT_NE(FindProgramMessageBox(h.Driver().Observe().Take()), nullptr) << "still asking";
      EXPECT_EQ(AnswerProgramMessageBox(h.Driver(), IDNO), "Sure?");
      EXPECT_EQ(h.Result(), ui::id::kNo);
    }
  }
}

TEST_F(MessageBoxTest, TheBoxFitsItsTextAndButtonsAndSitsOnTheMainWindow) {
  // The text area of the template is 85 pixels high: 6 lines of 14.
  struct Case {
    std::size_t length;
    ui::Rect text;
  };
  // Rows are length / 42 + 1, and a resized area is 85 + (rows - 6) * 14 high from top 10: 0 or 41
  // characters give 1 row and 15 pixels, 149 give 4 rows and bottom 67, 300 give 8 rows and bottom
  // 123. At 230 the 6 rows match the template, so the area keeps its own top of 9.
  const Case cases[] = {
      {0, {7, 10, 442, 25}},     // 1 line
      {41, {7, 10, 442, 25}},    // still 1
      {42, {7, 10, 442, 39}},    // 2
      {149, {7, 10, 442, 67}},   // 4
      {230, {7, 9, 442, 94}},    // 6: the area as it is
      {300, {7, 10, 442, 123}},  // 8: more than the area, which grows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    BoxHarness h;
    h.Start([&c] {
      return RunMessageBox(MainWindow(), std::string(c.length, 'a'), " ", ui::box::kYesNoCancel);
    });
    const ui::Snapshot s = h.WaitForBox();
    const ui::WindowSnapshot* box = FindProgramMessageBox(s);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(RectOf(s, IDC_MSGBOX_TEXT), c.text);
    const std::int32_t top = c.text.bottom + 10;
    const ui::Rect yes = RectOf(s, IDYES);
    const ui::Rect ok = RectOf(s, IDOK);
    const ui::Rect no = RectOf(s, IDNO);
    const ui::Rect cancel = RectOf(s, IDCANCEL);
    // No takes OK's column because no button set shows both; Cancel follows OK after the 6-pixel
    // gap.
    EXPECT_EQ(yes.left, 80);
    EXPECT_EQ(ok.left, yes.right + 6);
    EXPECT_EQ(no.left, ok.left);
    EXPECT_EQ(cancel.left, ok.right + 6);
    for (const ui::Rect& button : {yes, ok, no, cancel}) {
      EXPECT_EQ(button.top, top);
    }
    // As wide as the main window, the buttons plus 30 high, centred on it.
    const std::int32_t height = yes.bottom + 30;
    EXPECT_EQ(box->screen_rect,
              (ui::Rect{0, (480 - height) / 2, 640, (480 - height) / 2 + height}));
    EXPECT_EQ(AnswerProgramMessageBox(h.Driver(), IDCANCEL), std::string(c.length, 'a'));
  }
}

// A text of several lines gets a row for each of its lines (and more for a
// long line), so none is cut; a text longer than the screen holds keeps the
// box on the screen.
TEST_F(MessageBoxTest, EveryLineOfTheTextHasItsRowAndTheBoxStaysOnTheScreen) {
  // Sixty newline-ended lines count 61 rows, the empty last one included: 854 pixels of text
  // before any cap against the screen's height.
  std::string many_lines;
  for (int i = 0; i < 60; ++i) {
    many_lines += "Line\n";
  }
  struct Case {
    const char* label;
    std::string text;
    std::int32_t rows;
  };
  // Each \r before a newline is dropped before counting; a 50-character line needs 50 / 42 + 1 = 2
  // rows; a trailing newline leaves an empty line with a row of its own.
  const Case cases[] = {
      {"seven short lines", "Debug\nPoll 1\nPoll 2\nLink 0\nRestarts 0\nErrors 0\nEnd", 7},
      {"line ends with returns", "one\r\ntwo\r\nthree", 3},
      {"two long lines", std::string(50, 'a') + "\n" + std::string(50, 'b'), 4},
      {"an empty last line", "one\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BoxHarness h;
    h.Start([&c] { return RunMessageBox(MainWindow(), c.text, " ", ui::box::kOk); });
    const ui::Snapshot s = h.WaitForBox();
    ASSERT_NE(FindProgramMessageBox(s), nullptr);
    const ui::Rect text = RectOf(s, IDC_MSGBOX_TEXT);
    // A resized area is 85 + (rows - 6) * 14, one pixel over rows * 14: seven rows give 99,
    // between 98 and 112.
    EXPECT_GE(text.Height(), c.rows * 14);
    EXPECT_LT(text.Height(), (c.rows + 1) * 14);
    EXPECT_EQ(RectOf(s, IDOK).top, text.bottom + 10);
    EXPECT_EQ(AnswerProgramMessageBox(h.Driver(), IDOK), c.text);
  }

  BoxHarness h;
  h.Start([&many_lines] { return RunMessageBox(MainWindow(), many_lines, " ", ui::box::kOk); });
  const ui::Snapshot s = h.WaitForBox();
  const ui::WindowSnapshot* box = FindProgramMessageBox(s);
  ASSERT_NE(box, nullptr);
  const ui::Rect screen = h.Driver().System().Screen();
  // The rows that fit depend on the screen's height, so only the box's place on the screen and an
  // area grown past the template's six rows are checked.
  EXPECT_GE(box->screen_rect.top, screen.top);
  EXPECT_LE(box->screen_rect.bottom, screen.bottom);
  EXPECT_GT(RectOf(s, IDC_MSGBOX_TEXT).Height(), 6 * 14);
  EXPECT_EQ(AnswerProgramMessageBox(h.Driver(), IDOK), many_lines);
}

TEST_F(MessageBoxTest, TheIconIsDrawnBesideTheButtonsExceptOnADesktop) {
  struct Case {
    std::uint32_t flags;
    int desktop;
    const char* icon;  // null: none drawn
  };
  // Only bits 4 to 7 choose the icon: 0x70 is none of the three named values and draws the
  // information icon. With UsingDeskTopPC set to 1 nothing is drawn.
  const Case cases[] = {
      {ui::box::kOk | ui::box::kIconStop, 0, "IconStop"},
      {ui::box::kOk | ui::box::kIconQuestion, 0, "IconQuestion"},
      {ui::box::kOk | ui::box::kIconExclamation, 0, "IconExclamation"},
      {ui::box::kOk | ui::box::kIconInformation, 0, "IconInformation"},
      {ui::box::kOk, 0, "IconInformation"},
      {ui::box::kOk | 0x70, 0, "IconInformation"},
      {ui::box::kOk | ui::box::kIconStop, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    TheSettings().UsingDeskTopPC = c.desktop;
    BoxHarness h;
    h.Start([&c] { return RunMessageBox(MainWindow(), "Text", " ", c.flags); });
    const ui::Snapshot s = h.WaitForBox();
    const ui::WindowSnapshot* box = FindProgramMessageBox(s);
    ASSERT_NE(box, nullptr);
    std::vector<ui::DrawCommand> bitmaps;
    if (box->display) {
      std::copy_if(box->display->begin(), box->display->end(), std::back_inserter(bitmaps),
                   [](const ui::DrawCommand& d) { return d.kind == ui::DrawKind::kBitmap; });
    }
    if (c.icon == nullptr) {
      EXPECT_TRUE(bitmaps.empty());
    } else {
      ASSERT_EQ(bitmaps.size(), 1u);
      EXPECT_EQ(bitmaps[0].text, c.icon);
      const ui::Rect ok = RectOf(s, IDOK);
      // The icon ends 20 pixels left of the first button column, at 60, and is centred vertically
      // on the button row.
      EXPECT_LT(bitmaps[0].rect.right, 80) << "left of the buttons";
      EXPECT_LT(bitmaps[0].rect.top, ok.bottom);
      EXPECT_GT(bitmaps[0].rect.bottom, ok.top) << "on the button row";
    }
    EXPECT_TRUE(AnswerProgramMessageBox(h.Driver(), IDOK).has_value());
  }
}

TEST_F(MessageBoxTest, TheKeypadMovesBetweenTheButtonsAndEnterPressesTheFocusedOne) {
  TheSettings().FlashDelay = {100, 200, 300};
  BoxHarness h;
  h.Start([] {
    InstallMessageFilter();
    SetKeypadMode(1);  // a box shown without the message functions' mode 5
    return RunMessageBox(MainWindow(), "Keep the run?", " ", ui::box::kYesNoCancel);
  });
  const ui::Snapshot s = h.WaitForBox();
  const ui::WindowSnapshot* yes_state = BoxControl(s, IDYES);
  ASSERT_NE(yes_state, nullptr);
  const ui::WindowHandle yes = yes_state->handle;
  ASSERT_TRUE(h.Driver().Input().PressKey(yes, ui::key::kRight));
  ASSERT_TRUE(h.Driver().WaitSettled());
  ASSERT_TRUE(h.Driver().Advance(300));  // the flash of focus style 1
  ASSERT_TRUE(h.Driver().WaitIdle());
  const ui::Snapshot after = h.Driver().Observe().Take();
  const ui::WindowSnapshot* no = BoxControl(after, IDNO);
  ASSERT_NE(no, nullptr);
  EXPECT_TRUE(no->focused) << "OK is hidden: from Yes to No";
  // Enter with its '\r' character presses whichever button has focus, here No, which ends the box
  // with that id.
  ASSERT_TRUE(h.Driver().Input().PressKey(no->handle, ui::key::kEnter, '\r'));
  EXPECT_EQ(h.Result(), ui::id::kNo);
}

TEST_F(MessageBoxTest, ABoxOpensInsideNestedModalDialogsAndGivesThemBackTheirKeys) {
  ui::DialogTemplate outer;
  outer.caption = "Outer";
  outer.rect = {10, 10, 200, 100};
  ui::ControlTemplate open;
  open.kind = ui::ControlKind::kPushButton;
  open.text = "Open";
  open.id = 100;
  open.rect = {10, 10, 60, 24};
  open.style = ui::style::kTabStop;
  outer.controls.push_back(open);
  ui::DialogTemplate inner = outer;
  inner.caption = "Inner";
  inner.controls[0].text = "Ask";

  // Written on the GUI thread and read on the test thread, hence atomic, like outer_handle.
  std::atomic<int> answer{0};
  // On activation the procedure records its dialog as the active one with this keypad mode and
  // lets the default handling go on; button 100 asks the question only when asks is set; Cancel
  // ends the dialog with 0.
  auto dialog_proc = [&answer](int mode, bool asks) {
    return [&answer, mode, asks](const ui::Message& m) {
      ui::WindowSystem& ws = ui::System();
      if (m.id == ui::msg::kActivate && m.wparam != ui::kInactive) {
        ActivateDialog(m.window, mode);
        return false;
      }
      if (m.id == ui::msg::kCommand && ui::CommandId(m.wparam) == 100) {
        answer = asks ? QuestionMessage("Stop block 1?") : 0;
        return true;
      }
      if (m.id == ui::msg::kCommand && ui::CommandId(m.wparam) == ui::id::kCancel) {
        ws.EndDialog(m.window, 0);
        return true;
      }
      return false;
    };
  };
  BoxHarness h;
  std::atomic<std::uint64_t> outer_handle{0};
  h.Start([&] {
    ui::WindowSystem& ws = ui::System();
    return static_cast<int>(ws.DialogBox(
        MainWindow(), outer, [&, outer_proc = dialog_proc(1, false)](const ui::Message& m) {
          if (m.id == ui::msg::kInitDialog) {
            outer_handle = m.window.value;
          }
          if (m.id == ui::msg::kCommand && ui::CommandId(m.wparam) == 100) {
            ws.DialogBox(m.window, inner, dialog_proc(4, true));
            return true;
          }
          return outer_proc(m);
        }));
  });
  ui::TestDriver& d = h.Driver();
  const ui::WindowHandle outer_window = d.WaitForWindow("Outer");
  ASSERT_TRUE(d.Input().Click(d.ControlOf(outer_window, 100)));
  const ui::WindowHandle inner_window = d.WaitForWindow("Inner");
  ASSERT_TRUE(inner_window);
  ASSERT_TRUE(d.WaitIdle());
  EXPECT_EQ(KeypadMode(), 4);
  ASSERT_TRUE(d.Input().Click(d.ControlOf(inner_window, 100)));
  const ui::Snapshot s = h.WaitForBox();
  EXPECT_FALSE(s.Find(inner_window)->enabled) << "the box's owner waits under it";
  EXPECT_FALSE(s.Find(outer_window)->enabled);
  EXPECT_EQ(KeypadMode(), 5);
  EXPECT_EQ(AnswerProgramMessageBox(d, IDYES), "Stop block 1?");
  ASSERT_TRUE(d.WaitIdle());
  EXPECT_EQ(answer.load(), ui::id::kYes);
  const ui::Snapshot after = d.Observe().Take();
  // Once the box is gone, Inner gets back both input and the keys, with its own keypad mode 4.
  EXPECT_TRUE(after.Find(inner_window)->enabled);
  EXPECT_EQ(ActiveDialog(), inner_window) << "the inner dialog took the keys back";
  EXPECT_EQ(KeypadMode(), 4);
  // Escape in Inner arrives at its procedure as Cancel, ending it with 0; Outer then becomes the
  // active dialog again with its mode 1.
  ASSERT_TRUE(d.Input().PressKey(d.ControlOf(inner_window, 100), ui::key::kEscape));
  ASSERT_TRUE(d.WaitIdle());
  EXPECT_EQ(ActiveDialog(), outer_window);
  EXPECT_EQ(KeypadMode(), 1);
  // Outer's Cancel ends it with 0 as well, and that 0 is what show() returns.
  ASSERT_TRUE(d.Input().PressKey(d.ControlOf(outer_window, 100), ui::key::kEscape));
  EXPECT_EQ(h.Result(), 0);
  EXPECT_EQ(outer_handle.load(), outer_window.value);
}

TEST_F(MessageBoxTest, ABoxEndedByTheProgramsQuitAnswersZero) {
  BoxHarness h;
  h.Start([] { return RunMessageBox(MainWindow(), "Text", " ", ui::box::kYesNo); });
  h.WaitForBox();
  // The quit ends the box's modal loop without any button being pressed; the box is expected to
  // answer 0.
  ASSERT_TRUE(h.Driver().System().PostThreadQuit(h.Driver().GuiThreadId(), 0));
  EXPECT_EQ(h.Result(), 0);
}

}  // namespace
}  // namespace calvex
