// The launcher on the test clock, driven as a user would: what it shows,
// when it starts the main program, and how it ends. Starting the program
// goes through a recorder here; ProgramStart_test.cpp starts a real one.

#include "launcher/KQRStart.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "launcher/LauncherResources.h"
#include "launcher/ProgramStart.h"
#include "platform/clock/Clock.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"

namespace kqrstart {
namespace {

namespace fs = std::filesystem;

// The logo dialog template's caption; WaitForLogo finds the dialog by it, and the resources test
// checks that the template really carries it.
constexpr char kLogoCaption[] = "Communications";

// One start of the main program as the launcher asked for it.
struct StartCall {
  std::string command_line;
  std::string current_directory;  // the drive's, at the time
  std::string host_directory;     // the process's, at the time
  // The test clock's reading at the call; the start test expects exactly kLaunchDelayMs, the time
  // the launch timer is due.
  std::uint64_t at_ms = 0;
};

// Stands in for starting the program: notes each call and answers with the
// result a case chooses.
class StartRecorder {
 public:
  // Installs the starter for the whole process. LaunchMainProgram takes a result of 0 as a started
  // program and anything else as a failed start, so a case passes a nonzero result (such as
  // -ENOENT) to take the failure path.
  explicit StartRecorder(int result = 0) : result_(result) {
    SetProgramStarter([this](std::string_view command_line) {
      StartCall call;
      call.command_line = std::string(command_line);
      call.current_directory = platform::paths::CurrentDirectory();
      call.host_directory = fs::current_path().string();
      call.at_ms = platform::CurrentClock().NowMs();
      // The call comes from the launcher's GUI thread while the test thread reads Calls, so both
      // sides lock the same mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(call);
      return result_;
    });
  }
  // Clears the starter so that a later case or run never calls into a recorder that is gone.
  ~StartRecorder() { SetProgramStarter({}); }
  // The starter lambda captures this, so a copy would record into the original and not into
  // itself.
  StartRecorder(const StartRecorder&) = delete;
  StartRecorder& operator=(const StartRecorder&) = delete;

  // Returns a copy taken under the lock, so the caller can look at it while the launcher keeps
  // running.
  std::vector<StartCall> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  const int result_;
  mutable std::mutex mutex_;
  std::vector<StartCall> calls_;
};

// A drive of its own with the program directory (unless a case removes it),
// and the process's directories put back afterwards.
class LauncherTest : public ::testing::Test {
 protected:
  // The process directory is saved because the launcher changes it with chdir when it enters the
  // program directory.
  void SetUp() override {
    saved_directory_ = fs::current_path();
    ASSERT_TRUE(temp_drive_.Valid());
    ::unsetenv(kProgramDirVariable);
  }

  // Puts back the process directory that EnterProgramDirectory may have changed, so later tests do
  // not run from inside the temporary drive.
  void TearDown() override { fs::current_path(saved_directory_); }

  // Declared before drive_ on purpose: members are built in declaration order, and drive_ reads
  // the root of this drive.
  platform::paths::ScopedTempDrive temp_drive_{"kqrstart", {"C:\\KQR\\BIN"}};
  const fs::path drive_{temp_drive_.Root()};
  fs::path saved_directory_;
};

// One run of the launcher on a GUI thread of its own.
class LauncherRun {
 public:
  // The screen is set before the launcher starts, so CentreOnDesktop reads this rectangle when the
  // dialog is initialised.
  explicit LauncherRun(ui::Rect screen = ui::Rect{0, 0, 800, 600}) {
    driver.System().SetScreen(screen);
    // KQRStartMain runs on the driver's thread, which is why exit_code is atomic.
    driver.Start([this] { exit_code = KQRStartMain(); });
  }

  // The logo dialog once it is up and painted.
  ui::WindowHandle WaitForLogo() {
    // Waits for a non-empty display list on the picture, that is for PaintLogo to have drawn, and
    // not just for the dialog to exist.
    const std::optional<ui::Snapshot> shown = driver.WaitFor([](const ui::Snapshot& s) {
      const ui::WindowSnapshot* dialog = s.FindTopLevel(kLogoCaption);
      const ui::WindowSnapshot* picture =
          dialog != nullptr ? s.FindControl(dialog->handle, kLogoPictureId) : nullptr;
      return picture != nullptr && picture->display && !picture->display->empty();
    });
    EXPECT_TRUE(shown.has_value()) << "the logo never came";
    if (!shown) {
      return {};
    }
    logo = shown->FindTopLevel(kLogoCaption)->handle;
    // Lets the messages already queued be handled before a case acts, so that the launch timer is
    // set when the case starts counting time.
    EXPECT_TRUE(driver.WaitIdle());
    return logo;
  }

  // The frame is found by its class, as its caption is only "Block 1 ". The pointer points into
  // the snapshot and lives only as long as it does.
  const ui::WindowSnapshot* Frame(const ui::Snapshot& snapshot) const {
    for (const ui::WindowSnapshot& window : snapshot.windows) {
      if (window.class_name == kFrameClass) {
        return &window;
      }
    }
    return nullptr;
  }

  // Ends the run and gives its exit code.
  int Finish() {
    // Returns -1 if the GUI thread never ended, since only KQRStartMain's return overwrites
    // exit_code.
    EXPECT_TRUE(driver.WaitFinished());
    return exit_code;
  }

  ui::TestDriver driver;
  std::atomic<int> exit_code{-1};
  ui::WindowHandle logo;
};

TEST_F(LauncherTest, TheFrameIsMadeButNeverShown) {
  StartRecorder recorder;
  LauncherRun run;
  ASSERT_TRUE(run.WaitForLogo());
  const ui::Snapshot now = run.driver.Observe().Take();
  const ui::WindowSnapshot* frame = run.Frame(now);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->caption, "Block 1 ");
  EXPECT_EQ(frame->rect, (ui::Rect{0, 0, 400, 300}));
  EXPECT_FALSE(frame->visible);
  const ui::WindowSnapshot* edit = now.FindControl(frame->handle, kEditChildId);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->kind, ui::ControlKind::kEdit);
  EXPECT_TRUE(edit->visible);
  EXPECT_NE(edit->style & ui::style::kMultiLine, 0u);
  // The same 400 by 300 as the frame, because KQRStartMain sizes the edit from the frame's window
  // rectangle.
  EXPECT_EQ(edit->rect, (ui::Rect{0, 0, 400, 300}));

  // Still hidden once the program is started, and the logo still up.
  run.driver.Advance(kLaunchDelayMs + 60000);
  const ui::Snapshot later = run.driver.Observe().Take();
  const ui::WindowSnapshot* later_frame = run.Frame(later);
  ASSERT_NE(later_frame, nullptr);
  EXPECT_FALSE(later_frame->shown);
  EXPECT_NE(later.FindTopLevel(kLogoCaption), nullptr);
}

TEST_F(LauncherTest, TheFrameKeepsItsEditChildOverTheClientArea) {
  StartRecorder recorder;
  LauncherRun run;
  ASSERT_TRUE(run.WaitForLogo());
  const ui::WindowHandle frame = run.Frame(run.driver.Observe().Take())->handle;
  const ui::WindowHandle edit = run.driver.ControlOf(frame, kEditChildId);
  // The second rectangle is 100 by 50 away from the origin; the edit still goes to 0, 0, 100, 50,
  // because the kSize handler uses only the size it is given.
  for (const ui::Rect& resized : {ui::Rect{0, 0, 640, 480}, ui::Rect{30, 40, 130, 90}}) {
    SCOPED_TRACE(resized.Width());
    ASSERT_TRUE(run.driver.System().MoveWindow(frame, resized));
    // The move's kSize message has to be handled before the edit's rectangle is read.
    ASSERT_TRUE(run.driver.WaitIdle());
    EXPECT_EQ(run.driver.System().WindowRect(edit),
              (ui::Rect{0, 0, resized.Width(), resized.Height()}));
  }
}

TEST_F(LauncherTest, TheLogoIsCentredOnTheDesktopWithOnlyThePictureVisible) {
  struct Case {
    ui::Rect screen;
    ui::Point expected;  // the dialog's top left
  };
  // The dialog is 400 by 300 (the frame's size, not the template's), so for example (1025 - 400) /
  // 2 = 312 and 100 + (1280 - 400) / 2 = 540; on the small screen (320 - 400) / 2 = -40.
  const Case cases[] = {
      {{0, 0, 800, 600}, {200, 150}},
      {{0, 0, 1025, 769}, {312, 234}},      // halves rounded down
      {{100, 50, 1380, 1074}, {540, 412}},  // a desktop that does not start at 0, 0
      {{0, 0, 320, 240}, {-40, -30}},       // smaller than the logo
  };
  StartRecorder recorder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen.Width());
    LauncherRun run(c.screen);
    const ui::WindowHandle logo = run.WaitForLogo();
    ASSERT_TRUE(logo);
    const ui::Snapshot now = run.driver.Observe().Take();
    const ui::WindowSnapshot* dialog = now.Find(logo);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->shown);
    EXPECT_EQ(dialog->rect,
              (ui::Rect{c.expected.x, c.expected.y, c.expected.x + 400, c.expected.y + 300}));

    const resources::Bitmap* bitmap = LauncherResources().FindBitmap(kLogoBitmap);
    ASSERT_NE(bitmap, nullptr);
    for (const ui::WindowSnapshot* control : now.ChildrenOf(logo)) {
      SCOPED_TRACE(control->control_id);
      if (control->control_id != kLogoPictureId) {
        EXPECT_FALSE(control->visible);
        continue;
      }
      EXPECT_TRUE(control->shown);
      ASSERT_TRUE(control->display);
      // One command only: the picture is drawn unframed, so no rectangle comes before the bitmap.
      ASSERT_EQ(control->display->size(), 1u);
      const ui::DrawCommand& drawn = control->display->front();
      EXPECT_EQ(drawn.kind, ui::DrawKind::kBitmap);
      EXPECT_EQ(drawn.text, kLogoBitmap);
      EXPECT_EQ(drawn.rect, (ui::Rect{0, 0, bitmap->width, bitmap->height}));
    }
    // Enter needs a default button to press, shown or not.
    const ui::WindowSnapshot* close = now.FindControl(logo, kHostAppCommand);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->kind, ui::ControlKind::kDefaultButton);
    EXPECT_EQ(close->caption, "Close");
  }
}

// Advancing to one millisecond short and then one more shows the start comes exactly at the delay
// and not before.
TEST_F(LauncherTest, TheProgramIsStartedOnceFourSecondsAfterTheLogoFromItsDirectory) {
  StartRecorder recorder;
  LauncherRun run;
  ASSERT_TRUE(run.WaitForLogo());
  ASSERT_TRUE(run.driver.Advance(kLaunchDelayMs - 1));
  EXPECT_TRUE(recorder.Calls().empty()) << "started early";

  ASSERT_TRUE(run.driver.Advance(1));
  std::vector<StartCall> calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].command_line, "C:\\KQR\\BIN\\calvex");
  EXPECT_EQ(calls[0].at_ms, kLaunchDelayMs);
  EXPECT_EQ(calls[0].current_directory, "C:\\KQR\\BIN");
  EXPECT_EQ(fs::path(calls[0].host_directory), fs::canonical(drive_ / "KQR" / "BIN"));

  // Nothing more happens however long the logo stays; no message either.
  ASSERT_TRUE(run.driver.Advance(10 * 60 * 1000));
  EXPECT_EQ(recorder.Calls().size(), 1u);
  const ui::Snapshot now = run.driver.Observe().Take();
  EXPECT_NE(now.FindTopLevel(kLogoCaption), nullptr);
  EXPECT_EQ(now.MessageBox(), nullptr);

  // Escape closes the dialog; the frame then closes itself and quits with the exit code, which a
  // successful start leaves at kExitNormal.
  ASSERT_TRUE(run.driver.Input().PressKey({}, ui::key::kEscape));
  EXPECT_EQ(run.Finish(), kExitNormal);
}

// The program directory is given in upper case but exists only in mixed case; the drive reports it
// as it is spelt on disk.
TEST_F(LauncherTest, TheProgramDirectoryIsFoundWithoutRegardToCase) {
  fs::remove_all(drive_ / "KQR");
  fs::create_directories(drive_ / "kqr" / "Bin");
  StartRecorder recorder;
  LauncherRun run;
  ASSERT_TRUE(run.WaitForLogo());
  ASSERT_TRUE(run.driver.Advance(kLaunchDelayMs));
  const std::vector<StartCall> calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].current_directory, "C:\\kqr\\Bin");
  EXPECT_EQ(fs::path(calls[0].host_directory), fs::canonical(drive_ / "kqr" / "Bin"));
}

// How the user ends the launcher, and whether the program was started by then.
TEST_F(LauncherTest, DismissingTheLogo) {
  enum class Action { kEnter, kEscape, kCloseCommand, kCloseBox };
  struct Case {
    const char* name;
    std::uint64_t after_ms;  // when the user acts
    Action action;
    bool message;             // "Host App Not Present" comes first
    std::uint64_t box_up_ms;  // how long the message is left up
    std::size_t starts;
  };
  // Enter kills the launch timer before it shows the message, so a message left up past four
  // seconds still means no start. The times count from when the logo is painted, so Enter at 5000
  // comes after the start at 4000.
  const Case cases[] = {
      {"Enter at once", 0, Action::kEnter, true, 0, 0},
      {"Enter, the message left up past the launch time", 1000, Action::kEnter, true, 10000, 0},
      {"Enter after the start", 5000, Action::kEnter, true, 0, 1},
      {"Escape just before the start", kLaunchDelayMs - 1, Action::kEscape, false, 0, 0},
      {"Escape after the start", 4500, Action::kEscape, false, 0, 1},
      {"the close command from outside", 2000, Action::kCloseCommand, false, 0, 0},
      {"the close box", 3000, Action::kCloseBox, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRecorder recorder;
    LauncherRun run;
    const ui::WindowHandle logo = run.WaitForLogo();
    ASSERT_TRUE(logo);
    ASSERT_TRUE(run.driver.Advance(c.after_ms));
    switch (c.action) {
      case Action::kEnter:
        ASSERT_TRUE(run.driver.Input().PressKey({}, ui::key::kEnter, '\r'));
        break;
      case Action::kEscape:
        ASSERT_TRUE(run.driver.Input().PressKey({}, ui::key::kEscape));
        break;
      case Action::kCloseCommand:
        ASSERT_TRUE(
            run.driver.System().Post(logo, ui::msg::kCommand, ui::MakeCommand(kCloseLogoCommand)));
        break;
      case Action::kCloseBox:
        ASSERT_TRUE(run.driver.Input().Close(logo));
        break;
    }
    if (c.message) {
      const std::optional<ui::Snapshot> box =
          run.driver.WaitFor([](const ui::Snapshot& s) { return s.MessageBox() != nullptr; });
      ASSERT_TRUE(box.has_value());
      EXPECT_EQ(box->MessageBox()->caption, "  ");
      EXPECT_NE(box->FindControlByText(box->MessageBox()->handle, "IconInformation"), nullptr);
      ASSERT_TRUE(run.driver.Advance(c.box_up_ms));
      // Answering the box gives back its text and lets the dialog close and the launcher finish.
      EXPECT_EQ(run.driver.AnswerMessageBox(ui::id::kOk), kHostAppNotPresent);
    }
    // Every way of dismissing the logo ends with kExitNormal, because only a failed start changes
    // the exit code.
    EXPECT_EQ(run.Finish(), kExitNormal);
    EXPECT_EQ(recorder.Calls().size(), c.starts);
    if (!c.message) {
      // Cases that show no message must make no beep at all.
      EXPECT_EQ(run.driver.Observe().Take().beeps, 0u);
    }
  }
}

// A start that fails is said, and ends the launcher with a code that says
// so, whether or not the program directory was there to enter.
TEST_F(LauncherTest, AFailedStartIsReported) {
  struct Case {
    const char* name;
    int failure;
    bool directory;
    const char* current_directory;  // at the attempt
  };
  // In the last case SetCurrentDirectory fails, EnterProgramDirectory gives up, and the drive
  // stays at the "C:\" set just below, yet the start is still tried.
  const Case cases[] = {
      {"no program", -ENOENT, true, "C:\\KQR\\BIN"},
      {"not allowed to run", -EACCES, true, "C:\\KQR\\BIN"},
      {"no program directory", -ENOENT, false, "C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the drive's and the process's directories go back to the root before each case, since
    // the previous launcher entered the program directory.
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\"));
    fs::current_path(drive_);
    if (!c.directory) {
      fs::remove_all(drive_ / "KQR");
    }
    StartRecorder recorder(c.failure);
    LauncherRun run;
    ASSERT_TRUE(run.WaitForLogo());
    ASSERT_TRUE(run.driver.Advance(kLaunchDelayMs));
    // A failed start shows the message from the timer handler; once it is answered, the dialog
    // closes and the frame quits with kExitLaunchFailed.
    ASSERT_EQ(run.driver.AnswerMessageBox(ui::id::kOk), kHostAppNotPresent);
    EXPECT_EQ(run.Finish(), kExitLaunchFailed);
    const std::vector<StartCall> calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command_line, "C:\\KQR\\BIN\\calvex");
    EXPECT_EQ(calls[0].current_directory, c.current_directory);
  }
}

TEST_F(LauncherTest, ATakenFrameClassEndsTheLauncherAtOnce) {
  StartRecorder recorder;
  ui::TestDriver driver;
  // Taking the class first makes KQRStartMain's RegisterClass fail, and it returns 0 before it
  // makes any window.
  ASSERT_TRUE(driver.System().RegisterClass(kFrameClass,
                                            [](const ui::Message&) { return std::int64_t{0}; }));
  std::atomic<int> exit_code{-1};
  driver.Start([&exit_code] { exit_code = KQRStartMain(); });
  ASSERT_TRUE(driver.WaitFinished());
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(driver.Observe().Take().windows.empty());
  EXPECT_TRUE(recorder.Calls().empty());
}

// What the launcher names is in its own resources, and the logo dialog is
// the launcher's and not the main program's dialog of the same name.
TEST(LauncherResourcesTest, HoldTheLogoDialogAndThePicturesTheLauncherNames) {
  for (const char* name : {kLogoBitmap, kClassIconPicture}) {
    SCOPED_TRACE(name);
    const resources::Bitmap* bitmap = LauncherResources().FindBitmap(name);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_GT(bitmap->width, 0);
    EXPECT_GT(bitmap->height, 0);
  }
  const ui::DialogTemplate* logo = LauncherResources().FindDialogTemplate(kLogoTemplate);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->caption, kLogoCaption);
  // The template's own size; InitLogoDialog resizes the dialog to the frame's 400 by 300, which is
  // what the centring test sees.
  EXPECT_EQ(logo->rect, (ui::Rect{0, 0, 325, 175}));
}

TEST(DrawBitmapTest, DrawsThePictureAtItsOwnSizeFramedOrNot) {
  resources::Bitmap bitmap;
  bitmap.name = "Logo";
  bitmap.width = 30;
  bitmap.height = 20;
  struct Case {
    ui::Point at;
    Framed framed;
    std::vector<std::pair<ui::DrawKind, ui::Rect>> expected;
  };
  // Framed at (5, 7) with a 30 by 20 picture, the rectangle runs from (4, 6) to (5 + 30, 7 + 20),
  // so it shares its right and bottom edges with the picture.
  const Case cases[] = {
      {{0, 0}, Framed::kNo, {{ui::DrawKind::kBitmap, {0, 0, 30, 20}}}},
      {{5, 7}, Framed::kNo, {{ui::DrawKind::kBitmap, {5, 7, 35, 27}}}},
      {{5, 7},
       Framed::kYes,
       {{ui::DrawKind::kRectangle, {4, 6, 35, 27}}, {ui::DrawKind::kBitmap, {5, 7, 35, 27}}}},
  };
  for (const Case& c : cases) {
    ui::DisplayList drawn;
    {
      ui::Canvas canvas([&drawn](ui::DisplayList&& list) { drawn = std::move(list); });
      DrawBitmap(canvas, bitmap, c.at.x, c.at.y, c.framed);
    }
    ASSERT_EQ(drawn.size(), c.expected.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i].kind, c.expected[i].first);
      EXPECT_EQ(drawn[i].rect, c.expected[i].second);
    }
    // The bitmap is always the last command, framed or not, and it carries the picture's name.
    EXPECT_EQ(drawn.back().text, "Logo");
  }
}

}  // namespace
}  // namespace kqrstart
