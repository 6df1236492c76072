// calvex-keypad-demo: the program's message box and the on-screen keypad,
// run by the front end on its GUI thread and shown by the Qt presenter, so
// that a newcomer can try them with the mouse and the keyboard.
//
//   calvex-keypad-demo [--desktop] [--screenshot DIR]
//
// The box asks whether to open the keypad: answer with a click, or with the
// arrow keys and Enter. On the keypad, click the keys or type on the
// keyboard (digits, letters, Backspace); the arrow keys move between the
// keys and Enter presses the one with the focus. --desktop shows ordinary
// windows instead of the instrument's full screen. --screenshot works
// through the same steps by itself, saves message_box.png, keypad.png and
// result.png in DIR and ends (with QT_QPA_PLATFORM=offscreen it needs no
// display).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "frontend/shell/EditKeypad.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/ProgramPictures.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/qt/PresenterApp.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace {

namespace ui = platform::ui;
using namespace calvex;

constexpr const char* kCaption = "Calvex Keypad Demo";

std::int64_t MainProc(const ui::Message& m) {
  ui::WindowSystem& ws = ui::System();
  if (m.id == ui::msg::kPaint) {
    ui::Canvas canvas = ws.BeginPaint(m.window);
    canvas.Fill({0, 0, 640, 480}, {212, 208, 200});
    canvas.SetFont({"Arial", 12, 700});
    canvas.Text({20, 20}, "The message box and the on-screen keypad");
    return 0;
  }
  return ws.DefaultProc(m);
}

// What the front end does: a main window, the keypad's filter and records,
// then the box and the keypad until the user has had enough.
int DemoMain() {
  ui::WindowSystem& ws = ui::System();
  ws.RegisterClass("KEYPADDEMO", MainProc);
  ui::WindowParams params;
  params.class_name = "KEYPADDEMO";
  params.caption = kCaption;
  params.style = ui::style::kVisible | ui::style::kCaption;
  params.rect = {0, 0, 640, 480};
  const ui::WindowHandle main = ws.CreateWindow(params);
  SetMainWindow(main);
  SetUpNavigationRecords();
  InstallMessageFilter();
  ws.SetFocus(main);
  while (QuestionMessage("Open the on-screen keypad to type a program name?") == IDYES) {
    const std::string name = EditKeypad(main, "", 8, kKeypadStartEmpty);
    ws.SetFocus(main);
    ItemMessage("You typed", name);
  }
  ws.DestroyWindow(main);
  FreeNavigationRecords();
  return 0;
}

// The newest shown top-level window with this caption and a control id.
ui::WindowHandle Showing(const platform::qt::OffscreenHarness& screen, std::int32_t control_id,
                         const char* caption = nullptr) {
  const ui::Snapshot& shown = screen.Shown();
  for (auto it = shown.windows.rbegin(); it != shown.windows.rend(); ++it) {
    if (!it->parent && it->shown && it->is_dialog &&
        (caption == nullptr || it->caption == caption) &&
        shown.FindControl(it->handle, control_id) != nullptr) {
      return it->handle;
    }
  }
  return {};
}

bool Picture(platform::qt::OffscreenHarness& screen, ui::WindowHandle window,
             const std::string& path) {
  // Lets Qt lay out and paint what it was just given.
  screen.PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  const platform::qt::ScreenshotResult result = screen.Screenshot(window, path);
  if (!result.saved || result.blank) {
    std::fprintf(stderr, "calvex-keypad-demo: %s %s\n", path.c_str(),
                 result.saved ? "is blank" : "cannot be written");
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

// Works through the demo as a user would, taking pictures on the way.
int RunScripted(const std::string& dir, const platform::qt::PresenterOptions& options) {
  ui::WindowSystem& ws = ui::System();
  platform::qt::OffscreenHarness screen(ws, options);
  std::atomic<bool> finished{false};
  std::thread gui([&finished] {
    DemoMain();
    finished = true;
  });
  bool ok = true;
  auto step = [&ok](bool done, const char* what) {
    if (ok && !done) {
      std::fprintf(stderr, "calvex-keypad-demo: %s\n", what);
      ok = false;
    }
    return ok;
  };
  ui::WindowHandle box;
  step(screen.PumpUntil([&] {
    box = Showing(screen, IDC_MSGBOX_TEXT);
    return box && screen.IsShown(ws.DialogItem(box, IDYES));
  }),
       "the message box did not appear");
  ok = ok && Picture(screen, box, dir + "/message_box.png");
  step(ok && screen.PressKey({}, ui::key::kEnter, '\r'), "Enter did not reach the box");

  ui::WindowHandle keypad;
  step(ok && screen.PumpUntil([&] {
    keypad = Showing(screen, IDC_EDITKEYPAD_TEXT, "Edit KeyPad");
    return keypad && screen.IsShown(ws.DialogItem(keypad, IDC_KEY_P));
  }),
       "the keypad did not appear");
  for (const std::int32_t key : {IDC_KEY_P, IDC_KEY_C, IDC_KEY_R}) {
    step(ok && screen.Click(ws.DialogItem(keypad, key)), "a key could not be clicked");
  }
  step(ok && screen.TypeText({}, "35"), "typing did not reach the keypad");
  const ui::WindowHandle field = ws.DialogItem(keypad, IDC_EDITKEYPAD_TEXT);
  step(ok && screen.PumpUntil([&] { return ws.Caption(field) == "PCR35"; }),
       "the keypad's field did not show PCR35");
  ok = ok && Picture(screen, keypad, dir + "/keypad.png");
  step(ok && screen.Click(ws.DialogItem(keypad, IDOK)), "OK could not be clicked");

  ui::WindowHandle result;
  step(ok && screen.PumpUntil([&] {
    result = Showing(screen, IDC_MSGBOX_TEXT);
    return result && ws.DialogItemText(result, IDC_MSGBOX_TEXT) == "You typed  \"PCR35\"";
  }),
       "the result was not shown");
  ok = ok && Picture(screen, result, dir + "/result.png");
  if (ok) {
    screen.Click(ws.DialogItem(result, IDOK));
    ui::WindowHandle again;
    step(screen.PumpUntil([&] {
      again = Showing(screen, IDC_MSGBOX_TEXT);
      return again && again != result && screen.IsShown(ws.DialogItem(again, IDNO));
    }),
         "the box did not ask again");
    if (ok) {
      screen.Click(ws.DialogItem(again, IDNO));
    }
  }
  if (!ok) {
    // Whatever is open, the GUI thread must end.
    while (!finished) {
      ws.PostThreadQuit(gui.get_id(), 1);
      screen.PumpUntil([&finished] { return finished.load(); }, std::chrono::milliseconds(20));
    }
  }
  gui.join();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's own pictures (the message box icons among them).
  platform::qt::PresenterOptions options = WithProgramPictures();
  options.layout = platform::qt::Layout::kInstrument;
  std::string screenshots;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--desktop") == 0) {
      options.layout = platform::qt::Layout::kDesktop;
    } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      screenshots = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("usage: calvex-keypad-demo [--desktop] [--screenshot DIR]\n");
      return 0;
    }
  }
  TheSettings().UsingDeskTopPC = options.layout == platform::qt::Layout::kDesktop ? 1 : 0;
  if (!screenshots.empty()) {
    return RunScripted(screenshots, options);
  }
  return platform::qt::RunPresenter(argc, argv, ui::System(), options, DemoMain);
}
