#include "platform/qt/Presenter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/TestDriver.h"

namespace platform::qt {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t IDC_LABEL = 100;
constexpr std::int32_t IDC_EDIT = 101;
constexpr std::int32_t IDC_LIST = 102;
constexpr std::int32_t IDC_PLOT = 103;
constexpr std::int32_t IDC_WORK = 104;
constexpr std::int32_t IDC_TABLE = 105;
constexpr const char* kCaption = "Presenter Test";
constexpr const char* kPlotClass = "TESTPLOT";
constexpr const char* kFrameClass = "TESTFRAME";
constexpr std::int32_t IDM_OPEN = 201;
constexpr std::int32_t IDM_EXIT = 202;
constexpr std::int32_t IDM_LID = 203;

const QColor kPlotRed(200, 0, 0);
const QColor kTableGreen(0, 160, 0);

// What the GUI thread saw, read by the test between pumps.
struct Outcome {
  std::mutex mutex;
  std::optional<std::int64_t> result;
  std::string text;
  std::int32_t selected = -1;
  std::vector<ui::Point> presses;
  std::vector<std::int32_t> commands;
};

ui::DialogTemplate TestTemplate() {
  ui::DialogTemplate dialog;
  dialog.name = "PRESENTERTEST";
  dialog.caption = kCaption;
  dialog.rect = {10, 10, 210, 140};
  auto add = [&dialog](ui::ControlKind kind, const char* text, std::int32_t id, ui::Rect rect,
                       std::uint32_t words, const char* class_name = "") {
    ui::ControlTemplate control;
    control.kind = kind;
    control.text = text;
    control.id = id;
    control.rect = rect;
    control.style = words;
    control.class_name = class_name;
    dialog.controls.push_back(control);
  };
  const std::uint32_t tab = ui::style::kTabStop;
  add(ui::ControlKind::kStaticText, "Cycles:", IDC_LABEL, {7, 7, 60, 17}, 0);
  add(ui::ControlKind::kEdit, "", IDC_EDIT, {62, 5, 140, 17},
      tab | ui::style::kBorder | ui::style::kNumber);
  add(ui::ControlKind::kPushButton, "Work", IDC_WORK, {150, 5, 190, 17}, tab);
  add(ui::ControlKind::kListBox, "", IDC_LIST, {7, 22, 80, 80},
      tab | ui::style::kNotify | ui::style::kBorder);
  add(ui::ControlKind::kNone, "", IDC_PLOT, {90, 22, 190, 80}, 0, kPlotClass);
  add(ui::ControlKind::kStaticText, "", IDC_TABLE, {7, 84, 80, 96}, ui::style::kBorder);
  add(ui::ControlKind::kDefaultButton, "OK", ui::id::kOk, {40, 100, 90, 114}, tab);
  add(ui::ControlKind::kPushButton, "Cancel", ui::id::kCancel, {100, 100, 150, 114}, tab);
  return dialog;
}

bool NotBlank(const QImage& image) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) {
    return false;
  }
  const QRgb background = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != background) {
        return true;
      }
    }
  }
  return false;
}

bool HasColour(const QImage& image, const QColor& colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y).rgb() == colour.rgb()) {
        return true;
      }
    }
  }
  return false;
}

// A GUI thread under the test driver running the test dialog (or a main
// window with a menu), the presenter on this thread showing it, and a pump
// that runs Qt until a condition holds, bounded by a watchdog.
class Harness {
 public:
  explicit Harness(Layout layout = Layout::kDesktop) : layout_(layout) {}
  ~Harness() {
    Release();  // a test that stopped early must not leave the GUI thread busy
    presenter_.reset();
  }

  void StartDialog() {
    driver_.Start([this] {
      ui::WindowSystem& ws = ui::System();
      ws.RegisterClass(kPlotClass, [this](const ui::Message& m) { return PlotProc(m); });
      const std::int64_t result =
          ws.DialogBox({}, TestTemplate(), [this](const ui::Message& m) { return DialogProc(m); });
      std::lock_guard<std::mutex> guard(outcome_.mutex);
      outcome_.result = result;
    });
    presenter_ =
        std::make_unique<Presenter>(driver_.System(), PresenterOptions{layout_, 15, {}, {}});
    dialog_ = driver_.WaitForWindow(kCaption);
    ASSERT_TRUE(dialog_);
    // Up when the presenter shows the list's items and the plot's drawing.
    ASSERT_TRUE(PumpUntil([this] {
      const ui::WindowSnapshot* list = presenter_->Shown().FindControl(dialog_, IDC_LIST);
      const ui::WindowSnapshot* plot = presenter_->Shown().FindControl(dialog_, IDC_PLOT);
      return Frame() != nullptr && Frame()->isVisible() && list != nullptr &&
             list->Items().size() == 4 && plot != nullptr && plot->display != nullptr &&
             !plot->display->empty();
    }));
  }

  void StartMainWindow() {
    driver_.Start([this] {
      ui::WindowSystem& ws = ui::System();
      ws.RegisterClass(kFrameClass, [this](const ui::Message& m) { return FrameProc(m); });
      ui::WindowParams params;
      params.class_name = kFrameClass;
      params.caption = "Main";
      params.style = ui::style::kCaption;  // shown once it has its menu
      params.rect = {20, 20, 420, 320};
      const ui::WindowHandle frame = ws.CreateWindow(params);
      ui::Menu menu;
      menu.name = "MAINMENU";
      menu.items = {
          {0,
           "&File",
           false,
           true,
           {{IDM_OPEN, "&Open", false, true, {}}, {}, {IDM_EXIT, "E&xit", false, false, {}}}},
          {0, "&Options", false, true, {{IDM_LID, "Heated &lid", true, true, {}}}},
      };
      ws.SetMenu(frame, menu);
      ws.Show(frame, true);
      ws.RunMessageLoop();
    });
    presenter_ =
        std::make_unique<Presenter>(driver_.System(), PresenterOptions{layout_, 15, {}, {}});
    dialog_ = driver_.WaitForWindow("Main");
    ASSERT_TRUE(dialog_);
    ASSERT_TRUE(PumpUntil([this] {
      return Frame() != nullptr && Frame()->isVisible() &&
             Frame()->findChild<QMenuBar*>() != nullptr;
    }));
  }

  bool PumpUntil(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < give_up) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      presenter_->Sync();
      if (done()) {
        return true;
      }
      QTest::qWait(2);
    }
    return false;
  }

  QWidget* Frame() const { return presenter_->FrameOf(dialog_); }
  ui::WindowHandle Handle(std::int32_t id) const { return driver_.ControlOf(dialog_, id); }
  template <class W>
  W* Control(std::int32_t id) const {
    return qobject_cast<W*>(presenter_->WidgetOf(Handle(id)));
  }
  // The window system's own state of a control, now.
  ui::WindowSnapshot Shown(std::int32_t id) const {
    const ui::Snapshot snapshot = driver_.Observe().Take();
    const ui::WindowSnapshot* control = snapshot.FindControl(dialog_, id);
    return control != nullptr ? *control : ui::WindowSnapshot{};
  }
  std::optional<std::int64_t> Result() {
    std::lock_guard<std::mutex> guard(outcome_.mutex);
    return outcome_.result;
  }
  template <class T>
  T Read(T Outcome::*field) {
    std::lock_guard<std::mutex> guard(outcome_.mutex);
    return outcome_.*field;
  }

  // Saves a picture under the build tree and checks that it shows something.
  void Screenshot(const QImage& image, const char* name) {
    QDir().mkpath(QString::fromLatin1(CALVEX_GUI_SCREENSHOTS));
    const QString path = QString::fromLatin1(CALVEX_GUI_SCREENSHOTS) + "/" + name;
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    EXPECT_TRUE(NotBlank(image)) << name;
  }

  Presenter& View() { return *presenter_; }
  ui::TestDriver& Driver() { return driver_; }
  ui::WindowHandle Window() const { return dialog_; }
  std::atomic<bool>& Blocking() { return blocking_; }
  // Ends the GUI thread's long piece of work.
  void Release() {
    if (!released_once_.exchange(true)) {
      release_.set_value();
    }
  }

 private:
  std::int64_t PlotProc(const ui::Message& m) {
    ui::WindowSystem& ws = ui::System();
    switch (m.id) {
      case ui::msg::kPaint: {
        ui::Canvas canvas = ws.BeginPaint(m.window);
        canvas.Fill({0, 0, 150, 95}, {255, 255, 240});
        canvas.SetPen({0, 0, 0}, 1, ui::PenStyle::kDotted);
        canvas.Line({5, 80}, {145, 80});
        canvas.SetPen({200, 0, 0}, 2);
        canvas.Polyline({{5, 75}, {30, 10}, {60, 10}, {90, 70}, {140, 40}});
        canvas.SetTextColour({0, 0, 128});
        canvas.Text({5, 82}, "95 C");
        canvas.Bitmap("NoSuchBitmap", {100, 5, 145, 35});
        return 0;
      }
      case ui::msg::kLeftButtonDown: {
        std::lock_guard<std::mutex> guard(outcome_.mutex);
        outcome_.presses.push_back(ui::UnpackPoint(m.lparam));
        return 0;
      }
      default:
        return ws.DefaultProc(m);
    }
  }

  bool DialogProc(const ui::Message& m) {
    ui::WindowSystem& ws = ui::System();
    switch (m.id) {
      case ui::msg::kInitDialog:
        for (const char* bay : {"Bay 1", "Bay 2", "Bay 3", "Bay 4"}) {
          ws.AddItem(ws.DialogItem(m.window, IDC_LIST), bay);
        }
        {
          // A table drawn into a static control, as "Status All Blocks" is.
          ui::Canvas canvas = ws.BeginPaint(ws.DialogItem(m.window, IDC_TABLE));
          canvas.Fill({0, 0, 60, 8}, ui::Colour{0, 160, 0});
        }
        return true;
      case ui::msg::kCommand:
        switch (ui::CommandId(m.wparam)) {
          case ui::id::kOk: {
            std::lock_guard<std::mutex> guard(outcome_.mutex);
            outcome_.text = ws.DialogItemText(m.window, IDC_EDIT);
            outcome_.selected = ws.SelectedIndex(ws.DialogItem(m.window, IDC_LIST));
            ws.EndDialog(m.window, 1);
            return true;
          }
          case ui::id::kCancel:
            ws.EndDialog(m.window, 0);
            return true;
          case IDC_WORK:
            // A long piece of work on the GUI thread, as a slow link
            // exchange would be: the screen must stay live meanwhile.
            ws.SetDialogItemText(m.window, IDC_LABEL, "Working");
            ws.SetWaitCursor(true);
            blocking_ = true;
            // Busy until the test lets go: the test, not a timer, decides
            // how long the screen must stay live without this thread. The
            // bound only keeps a broken test from hanging.
            released_.wait_for(30s);
            blocking_ = false;
            ws.SetWaitCursor(false);
            ws.SetDialogItemText(m.window, IDC_LABEL, "Done");
            return true;
          default:
            return false;
        }
      default:
        return false;
    }
  }

  std::int64_t FrameProc(const ui::Message& m) {
    ui::WindowSystem& ws = ui::System();
    switch (m.id) {
      case ui::msg::kCommand: {
        std::lock_guard<std::mutex> guard(outcome_.mutex);
        outcome_.commands.push_back(ui::CommandId(m.wparam));
        return 0;
      }
      case ui::msg::kDestroy:
        ws.PostQuit(0);
        return 0;
      default:
        return ws.DefaultProc(m);
    }
  }

  Layout layout_;
  // The GUI thread writes these until the driver has ended it, and the
  // presenter looks at the driver's window system: so they are made
  // before the driver and the presenter after it.
  Outcome outcome_;
  std::atomic<bool> blocking_{false};
  std::promise<void> release_;
  std::atomic<bool> released_once_{false};
  std::shared_future<void> released_ = release_.get_future().share();
  ui::TestDriver driver_;
  std::unique_ptr<Presenter> presenter_;
  ui::WindowHandle dialog_;
};

TEST(PresenterTest, ClicksAndTypingThroughQtReachTheWindowSystem) {
  Harness h;
  ASSERT_NO_FATAL_FAILURE(h.StartDialog());
  auto* label = h.Control<QLabel>(IDC_LABEL);
  auto* edit = h.Control<QLineEdit>(IDC_EDIT);
  auto* list = h.Control<QListWidget>(IDC_LIST);
  auto* ok = h.Control<QPushButton>(ui::id::kOk);
  ASSERT_TRUE(label != nullptr && edit != nullptr && list != nullptr && ok != nullptr);
  EXPECT_EQ(label->text(), "Cycles:");
  EXPECT_EQ(list->count(), 4);
  EXPECT_TRUE(ok->isDefault());

  // A click focuses the field in the window system; typed keys edit it
  // there, and the letter is refused with a beep by the number field.
  QTest::mouseClick(edit, Qt::LeftButton);
  ASSERT_TRUE(h.PumpUntil([&] { return h.Shown(IDC_EDIT).focused; }));
  QTest::keyClicks(edit, "2x5");
  ASSERT_TRUE(
      h.PumpUntil([&] { return h.Shown(IDC_EDIT).caption == "25" && edit->text() == "25"; }));
  EXPECT_TRUE(h.PumpUntil([&] { return h.View().BeepsPlayed() >= 1; }));

  const QPoint third_row = list->visualItemRect(list->item(2)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third_row);
  ASSERT_TRUE(
      h.PumpUntil([&] { return h.Shown(IDC_LIST).selected == 2 && list->currentRow() == 2; }));

  h.Screenshot(h.View().Grab(h.Window()), "presenter_dialog.png");

  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(h.PumpUntil([&] { return h.Result().has_value(); }));
  EXPECT_EQ(h.Result(), 1);
  EXPECT_EQ(h.Read(&Outcome::text), "25");
  EXPECT_EQ(h.Read(&Outcome::selected), 2);
  EXPECT_TRUE(h.PumpUntil([&] { return h.View().FrameOf(h.Window()) == nullptr; }));
}

TEST(PresenterTest, KeysReachTheDialogManager) {
  struct Case {
    const char* what;
    Qt::Key last_key;
    std::int64_t result;
  };
  for (const Case& c : {Case{"Enter presses the default button", Qt::Key_Return, 1},
                        Case{"Escape cancels", Qt::Key_Escape, 0}}) {
    SCOPED_TRACE(c.what);
    Harness h;
    ASSERT_NO_FATAL_FAILURE(h.StartDialog());
    auto* list = h.Control<QListWidget>(IDC_LIST);
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(
        h.PumpUntil([&] { return h.Shown(IDC_LIST).focused && h.Shown(IDC_LIST).selected == 0; }));
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(
        h.PumpUntil([&] { return h.Shown(IDC_LIST).selected == 1 && list->currentRow() == 1; }));
    QTest::keyClick(list, c.last_key);
    ASSERT_TRUE(h.PumpUntil([&] { return h.Result().has_value(); }));
    EXPECT_EQ(h.Result(), c.result);
    if (c.result == 1) {
      EXPECT_EQ(h.Read(&Outcome::selected), 1);
    }
  }
}

// The keyboard user sees which button the window system's focus is on: a
// button draws differently once Tab has moved the focus onto it, though
// the keys reach the window system and never Qt's own focus handling.
TEST(PresenterTest, TheFocusedButtonShowsItsFocus) {
  Harness h;
  ASSERT_NO_FATAL_FAILURE(h.StartDialog());
  auto* work = h.Control<QPushButton>(IDC_WORK);
  auto* edit = h.Control<QLineEdit>(IDC_EDIT);
  ASSERT_TRUE(work != nullptr && edit != nullptr);
  QTest::mouseClick(edit, Qt::LeftButton);
  ASSERT_TRUE(h.PumpUntil([&] { return h.Shown(IDC_EDIT).focused; }));
  const QImage unfocused = work->grab().toImage();
  QTest::keyClick(edit, Qt::Key_Tab);
  ASSERT_TRUE(h.PumpUntil([&] { return h.Shown(IDC_WORK).focused && work->hasFocus(); }));
  const QImage focused = work->grab().toImage();
  EXPECT_NE(focused, unfocused);
  h.Screenshot(h.View().Grab(h.Window()), "presenter_button_focus.png");
}

TEST(PresenterTest, PaintedWindowsAreDrawnAndTakeMousePresses) {
  Harness h;
  ASSERT_NO_FATAL_FAILURE(h.StartDialog());
  QWidget* plot = h.Control<QWidget>(IDC_PLOT);
  ASSERT_NE(plot, nullptr);
  const QImage picture = plot->grab().toImage();
  h.Screenshot(picture, "presenter_plot.png");
  EXPECT_TRUE(HasColour(picture, kPlotRed)) << "the polyline";
  EXPECT_TRUE(HasColour(picture, QColor(224, 224, 224))) << "the missing bitmap's placeholder";

  QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, QPoint(17, 23));
  ASSERT_TRUE(h.PumpUntil([&] { return !h.Read(&Outcome::presses).empty(); }));
  EXPECT_EQ(h.Read(&Outcome::presses).front(), (ui::Point{17, 23}));
}

// A window procedure that draws into a static control sees its drawing on
// the screen, not an empty label.
TEST(PresenterTest, StaticControlsShowWhatIsDrawnIntoThem) {
  Harness h;
  ASSERT_NO_FATAL_FAILURE(h.StartDialog());
  QWidget* table = h.Control<QWidget>(IDC_TABLE);
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(h.PumpUntil([&] { return HasColour(table->grab().toImage(), kTableGreen); }));
}

TEST(PresenterTest, RepaintsAndTakesInputWhileTheGuiThreadIsBlocked) {
  Harness h;
  ASSERT_NO_FATAL_FAILURE(h.StartDialog());
  auto* label = h.Control<QLabel>(IDC_LABEL);
  auto* work = h.Control<QPushButton>(IDC_WORK);
  auto* cancel = h.Control<QPushButton>(ui::id::kCancel);
  ASSERT_TRUE(label != nullptr && work != nullptr && cancel != nullptr);

  QTest::mouseClick(work, Qt::LeftButton);
  // While the GUI thread sleeps, the change it made before shows, and the
  // dialog can be drawn.
  ASSERT_TRUE(h.PumpUntil(
      [&] { return h.Blocking() && label->text() == "Working" && h.View().WaitCursorShown(); }));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  const QImage during = h.View().Grab(h.Window());
  h.Screenshot(during, "presenter_blocked.png");
  // A click made now waits in the window system's queue for the thread.
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_FALSE(h.Result().has_value());
  // Half a second later the thread is still busy and the screen still
  // draws what it showed.
  const auto half_second = std::chrono::steady_clock::now() + 500ms;
  ASSERT_TRUE(h.PumpUntil([&] { return std::chrono::steady_clock::now() >= half_second; }));
  EXPECT_FALSE(h.Result().has_value());
  EXPECT_TRUE(h.Blocking());
  EXPECT_EQ(h.View().Grab(h.Window()), during);
  h.Release();

  ASSERT_TRUE(h.PumpUntil([&] { return h.Result().has_value(); }));
  EXPECT_FALSE(h.Blocking());
  EXPECT_EQ(h.Result(), 0);
  EXPECT_TRUE(h.PumpUntil([&] { return QApplication::overrideCursor() == nullptr; }));
}

TEST(PresenterTest, InstrumentLayoutShowsOneFullScreenWindow) {
  Harness h(Layout::kInstrument);
  ASSERT_NO_FATAL_FAILURE(h.StartDialog());
  QWidget* screen = h.View().Screen();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->isWindow());
  EXPECT_TRUE(screen->windowState().testFlag(Qt::WindowFullScreen));
  QWidget* frame = h.View().FrameOf(h.Window());
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->isWindow());
  EXPECT_EQ(frame->parentWidget(), screen);
  const ui::Rect rect = h.Driver().System().ScreenRect(h.Window());
  EXPECT_EQ(frame->pos(), QPoint(rect.left, rect.top));
  h.Screenshot(h.View().Grab(), "presenter_instrument.png");
  // A dialog keeps the desktop's face on the black screen.
  const QImage face = frame->grab().toImage();
  EXPECT_NE(face.pixelColor(face.width() - 2, face.height() - 2), QColor(0, 0, 0));

  // A captioned window has its caption bar above its client area; one
  // without a caption (the instrument's full-screen windows) has none, so
  // that nothing pushes its controls down off the screen.
  EXPECT_EQ(frame->height(), rect.Height() + 20);
  ASSERT_TRUE(h.Driver().System().SetCaption(h.Window(), ""));
  ASSERT_TRUE(h.PumpUntil([&] { return frame->height() == rect.Height(); }));

  // Input reaches the window system the same way.
  QTest::mouseClick(h.Control<QPushButton>(ui::id::kCancel), Qt::LeftButton);
  ASSERT_TRUE(h.PumpUntil([&] { return h.Result().has_value(); }));
  EXPECT_EQ(h.Result(), 0);
}

TEST(PresenterTest, MenusAreMenuBarsAndClosingAsksTheWindowSystem) {
  Harness h;
  ASSERT_NO_FATAL_FAILURE(h.StartMainWindow());
  auto* bar = h.View().FrameOf(h.Window())->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 2);
  QMenu* file = bar->actions()[0]->menu();
  QMenu* options = bar->actions()[1]->menu();
  ASSERT_TRUE(file != nullptr && options != nullptr);
  ASSERT_EQ(file->actions().size(), 3);
  EXPECT_TRUE(file->actions()[1]->isSeparator());
  EXPECT_FALSE(file->actions()[2]->isEnabled()) << "Exit is disabled";
  ASSERT_EQ(options->actions().size(), 1);
  EXPECT_TRUE(options->actions()[0]->isChecked()) << "Heated lid is checked";

  file->actions()[0]->trigger();
  ASSERT_TRUE(h.PumpUntil([&] { return !h.Read(&Outcome::commands).empty(); }));
  EXPECT_EQ(h.Read(&Outcome::commands), std::vector<std::int32_t>{IDM_OPEN});

  // A change of the menu in the window system shows in the bar.
  h.Driver().System().CheckMenuItem(h.Window(), IDM_LID, false);
  ASSERT_TRUE(h.PumpUntil([&] {
    auto* now = h.View().FrameOf(h.Window())->findChild<QMenuBar*>();
    return now != nullptr && now->actions().size() == 2 && now->actions()[1]->menu() != nullptr &&
           !now->actions()[1]->menu()->actions()[0]->isChecked();
  }));

  h.Screenshot(h.View().Grab(h.Window()), "presenter_main.png");
  h.View().FrameOf(h.Window())->close();
  ASSERT_TRUE(h.PumpUntil([&] { return h.Driver().Finished(); }));
  EXPECT_TRUE(h.PumpUntil([&] { return h.View().FrameOf(h.Window()) == nullptr; }));
}

}  // namespace
}  // namespace platform::qt
