// calvex-ui-demo: a dialog with a few controls and a painted window, run by
// the window system on its GUI thread and shown by the Qt presenter, so a
// newcomer can see the two at work.
//
//   calvex-ui-demo [--instrument] [--bitmaps DIR] [--screenshot FILE]
//
// --instrument shows the instrument's full-screen layout instead of
// ordinary windows. --screenshot saves a picture of the dialog as PNG and
// ends (with QT_QPA_PLATFORM=offscreen it needs no display).

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/qt/Presenter.h"
#include "platform/qt/PresenterApp.h"
#include "platform/ui/InputFace.h"
#include "platform/ui/WindowSystem.h"

namespace {

namespace ui = platform::ui;

// Used as the dialog's caption and the message box's caption, and TakeScreenshot finds the dialog
// by it.
constexpr const char* kCaption = "Calvex UI Demo";
// Must match in RegisterClass and in the plot control's class_name.
constexpr const char* kPlotClass = "DEMOPLOT";

// Ids for DialogItem and DialogItemText; the static texts use -1 and are never looked up.
enum : std::int32_t {
  IDC_NAME = 101,
  IDC_CYCLES = 102,
  IDC_BAYS = 103,
  IDC_VESSEL = 104,
  IDC_PLOT = 105,
  IDC_LID = 106,
  IDC_BLOCK_A = 107,
  IDC_BLOCK_B = 108,
};

// A thermal profile: denature, anneal, extend, drawn as a block's program
// would be on the dashboard.
std::int64_t PlotProc(const ui::Message& m) {
  // Every message but paint goes to DefaultProc.
  ui::WindowSystem& ws = ui::System();
  if (m.id != ui::msg::kPaint) {
    return ws.DefaultProc(m);
  }
  // Drawing is in the window's own coordinates, from 0,0 to the rectangle's width and height.
  const ui::Rect area = ws.WindowRect(m.window);
  const std::int32_t w = area.Width();
  const std::int32_t h = area.Height();
  ui::Canvas canvas = ws.BeginPaint(m.window);
  canvas.Fill({0, 0, w, h}, {255, 255, 240});
  canvas.SetPen({128, 128, 128}, 1, ui::PenStyle::kDotted);
  // Dotted guide lines every 20 pixels above the baseline; with h = 100 they fall at y 20, 40, 60
  // and 80.
  for (std::int32_t y = 20; y < h - 15; y += 20) {
    canvas.Line({30, y}, {w - 5, y});
  }
  canvas.SetPen({0, 0, 0});
  // The axes: vertical at x = 30, horizontal at y = h - 15.
  canvas.Line({30, 5}, {30, h - 15});
  canvas.Line({30, h - 15}, {w - 5, h - 15});
  // Top, middle and low levels of the curve; with h = 100 they are 12, 50 and 70.
  const std::int32_t top = 12;
  const std::int32_t mid = h / 2;
  const std::int32_t low = h - 30;
  // Divides the width right of the axis into seven steps; with w = 140, step is 100 / 7 = 14, and
  // the last point at w - 6 takes up the remainder.
  const std::int32_t step = (w - 40) / 7;
  canvas.SetPen({200, 0, 0}, 2);
  // Rises from low to top, holds, falls to low, holds, rises to the middle, holds, and ends low at
  // the right edge.
  canvas.Polyline({{32, low},
                   {32 + step, top},
                   {32 + 2 * step, top},
                   {32 + 3 * step, low},
                   {32 + 4 * step, low},
                   {32 + 5 * step, mid},
                   {32 + 6 * step, mid},
                   {w - 6, low}});
  canvas.SetFont({"Arial", 7, 400});
  canvas.SetTextColour({0, 0, 128});
  canvas.SetTextAlign(ui::HorizontalAlign::kRight, ui::VerticalAlign::kTop);
  // Right-aligned so the labels end 3 pixels left of the axis, 4 pixels above the lines they name.
  canvas.Text({27, top - 4}, "95");
  canvas.Text({27, low - 4}, "55");
  canvas.SetTextAlign(ui::HorizontalAlign::kCentre, ui::VerticalAlign::kBottom);
  canvas.SetFont({"Arial", 7, 700});
  canvas.Text({w / 2, h - 1}, "Block A  x35");
  // Drawn by name into a 44 by 26 rectangle in the top-right corner.
  canvas.Bitmap("KQLogoB", {w - 50, 4, w - 6, 30});
  return 0;
}

ui::DialogTemplate DemoTemplate() {
  ui::DialogTemplate dialog;
  dialog.name = "UIDEMO";
  dialog.caption = kCaption;
  dialog.rect = {40, 30, 290, 200};
  dialog.style = ui::style::kVisible | ui::style::kCaption;
  // words defaults to no style bits; every control added this way has no class name.
  auto add = [&dialog](ui::ControlKind kind, const char* text, std::int32_t id, ui::Rect rect,
                       std::uint32_t words = 0) {
    ui::ControlTemplate control;
    control.kind = kind;
    control.text = text;
    control.id = id;
    control.rect = rect;
    control.style = words;
    dialog.controls.push_back(control);
  };
  const std::uint32_t tab = ui::style::kTabStop;
  add(ui::ControlKind::kStaticText, "&Name:", -1, {7, 9, 60, 18});
  add(ui::ControlKind::kEdit, "PCR-35", IDC_NAME, {62, 7, 140, 19}, tab | ui::style::kBorder);
  add(ui::ControlKind::kStaticText, "Cycles:", -1, {7, 25, 60, 34});
  add(ui::ControlKind::kEdit, "35", IDC_CYCLES, {62, 23, 100, 35},
      tab | ui::style::kBorder | ui::style::kNumber);
  add(ui::ControlKind::kGroupBox, "Block", -1, {148, 4, 243, 48});
  // Only Block A carries kGroup and kTabStop of the two radio buttons.
  add(ui::ControlKind::kRadioButton, "Block A", IDC_BLOCK_A, {155, 15, 200, 25},
      tab | ui::style::kGroup | ui::style::kAuto);
  add(ui::ControlKind::kRadioButton, "Block B", IDC_BLOCK_B, {155, 28, 200, 38}, ui::style::kAuto);
  add(ui::ControlKind::kCheckBox, "Heated lid", IDC_LID, {86, 70, 143, 80}, tab | ui::style::kAuto);
  add(ui::ControlKind::kStaticText, "Bay:", -1, {7, 42, 60, 51});
  add(ui::ControlKind::kListBox, "", IDC_BAYS, {7, 52, 80, 112},
      tab | ui::style::kNotify | ui::style::kBorder);
  add(ui::ControlKind::kStaticText, "Vessel:", -1, {86, 42, 140, 51});
  add(ui::ControlKind::kComboBox, "", IDC_VESSEL, {86, 52, 143, 64},
      tab | ui::style::kDropDownList);
  // Built by hand because add sets no class name: kind kNone with kPlotClass makes this a window
  // of the class PlotProc paints.
  ui::ControlTemplate plot;
  plot.kind = ui::ControlKind::kNone;
  plot.class_name = kPlotClass;
  plot.id = IDC_PLOT;
  plot.rect = {148, 54, 243, 136};
  dialog.controls.push_back(plot);
  // Uses ui::id::kOk and ui::id::kCancel so that DemoProc's command cases receive them.
  add(ui::ControlKind::kDefaultButton, "OK", ui::id::kOk, {40, 146, 90, 160}, tab);
  add(ui::ControlKind::kPushButton, "Cancel", ui::id::kCancel, {100, 146, 150, 160}, tab);
  return dialog;
}

bool DemoProc(const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  switch (m.id) {
    case ui::msg::kInitDialog: {
      const ui::WindowHandle bays = ws.DialogItem(m.window, IDC_BAYS);
      // Bays 1 to 8, each with its number as item data; index 0 selects "Bay 1".
      for (int bay = 1; bay <= 8; ++bay) {
        ws.AddItem(bays, "Bay " + std::to_string(bay), bay);
      }
      ws.SetSelectedIndex(bays, 0);
      const ui::WindowHandle vessel = ws.DialogItem(m.window, IDC_VESSEL);
      for (const char* name : {"0.2 ml tube", "Strip", "96-well plate", "384-well plate"}) {
        ws.AddItem(vessel, name);
      }
      // Index 2 selects "96-well plate".
      ws.SetSelectedIndex(vessel, 2);
      ws.SetCheck(ws.DialogItem(m.window, IDC_BLOCK_A), ui::kChecked);
      ws.SetCheck(ws.DialogItem(m.window, IDC_LID), ui::kChecked);
      // true reports the message as handled; the default cases return false.
      return true;
    }
    case ui::msg::kCommand:
      switch (ui::CommandId(m.wparam)) {
        case ui::id::kOk: {
          const ui::WindowHandle bays = ws.DialogItem(m.window, IDC_BAYS);
          // With the initial values this reads: Program "PCR-35" with 35 cycles on Bay 1.
          const std::string text = "Program \"" + ws.DialogItemText(m.window, IDC_NAME) +
                                   "\" with " + ws.DialogItemText(m.window, IDC_CYCLES) +
                                   " cycles on " + ws.ItemText(bays, ws.SelectedIndex(bays)) + ".";
          // The message box comes before EndDialog, which ends the dialog with 1; Cancel ends it
          // with 0.
          ws.MessageBox(m.window, text, kCaption, ui::box::kOk | ui::box::kIconInformation);
          ws.EndDialog(m.window, 1);
          return true;
        }
        case ui::id::kCancel:
          ws.EndDialog(m.window, 0);
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

int DemoMain() {
  ui::WindowSystem& ws = ui::System();
  // Registered before DialogBox, since the template's plot control names this class.
  ws.RegisterClass(kPlotClass, PlotProc);
  // Has no owner; DemoMain returns 0 whatever the dialog ends with.
  ws.DialogBox({}, DemoTemplate(), DemoProc);
  return 0;
}

// Waits for the dialog to be on screen, saves its picture and closes it,
// which ends the GUI thread and so the program.
void TakeScreenshot(platform::qt::Presenter& presenter, const std::string& path, bool whole_screen,
                    int* status) {
  // The timer belongs to qApp. The counter lives on the heap because the lambda's captured copies
  // cannot change, and every tick must see the same count.
  auto* timer = new QTimer(qApp);
  auto* tries = new int(0);
  QObject::connect(timer, &QTimer::timeout, [&presenter, path, whole_screen, status, timer, tries] {
    const ui::WindowSnapshot* dialog = presenter.Shown().FindTopLevel(kCaption);
    QWidget* frame = dialog != nullptr ? presenter.FrameOf(dialog->handle) : nullptr;
    const ui::WindowSnapshot* plot =
        dialog != nullptr ? presenter.Shown().FindControl(dialog->handle, IDC_PLOT) : nullptr;
    // Waits until the frame is visible and the plot has a display list, so the picture shows it
    // painted.
    if (frame == nullptr || !frame->isVisible() || plot == nullptr || !plot->display) {
      // 500 tries at 20 milliseconds give up after about ten seconds.
      if (++*tries > 500) {
        std::fprintf(stderr, "calvex-ui-demo: the dialog did not appear\n");
        *status = 1;
        timer->stop();
        delete tries;
        QCoreApplication::exit(1);
      }
      return;
    }
    timer->stop();
    delete tries;
    // Makes the file's directory first, so a path into a new directory can be written.
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    // In the instrument layout an empty handle asks for the whole screen.
    if (presenter.SaveScreenshot(whole_screen ? ui::WindowHandle() : dialog->handle, path)) {
      std::printf("%s\n", path.c_str());
    } else {
      std::fprintf(stderr, "calvex-ui-demo: cannot write %s\n", path.c_str());
      *status = 1;
    }
    // Closes the dialog through the input face.
    ui::InputFace(ui::System()).Close(dialog->handle);
  });
  timer->start(20);
}

}  // namespace

int main(int argc, char** argv) {
  platform::qt::PresenterOptions options;
  std::string screenshot;
  // Unknown arguments are ignored, as is --bitmaps or --screenshot with nothing after it.
  // --bitmaps may be given more than once.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--instrument") == 0) {
      options.layout = platform::qt::Layout::kInstrument;
    } else if (std::strcmp(argv[i], "--bitmaps") == 0 && i + 1 < argc) {
      options.bitmap_dirs.emplace_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      screenshot = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("usage: calvex-ui-demo [--instrument] [--bitmaps DIR] [--screenshot FILE]\n");
      return 0;
    }
  }
  int status = 0;
  const bool whole_screen = options.layout == platform::qt::Layout::kInstrument;
  // The callback receives the presenter and starts the screenshot only when --screenshot was
  // given.
  const int result = platform::qt::RunPresenter(
      argc, argv, ui::System(), options, DemoMain, [&](platform::qt::Presenter& presenter) {
        if (!screenshot.empty()) {
          TakeScreenshot(presenter, screenshot, whole_screen, &status);
        }
      });
  // A screenshot failure overrides the presenter's result.
  return status != 0 ? status : result;
}
