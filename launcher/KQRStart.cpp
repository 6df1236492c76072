#include "launcher/KQRStart.h"

#include <unistd.h>

#include <string>

#include "launcher/LauncherResources.h"
#include "launcher/ProgramStart.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"

namespace kqrstart {

namespace {

// The process-wide values that the procedures share. Everything here is used
// on the launcher's one GUI thread only.
struct LauncherWindows {
  ui::WindowHandle frame;
  ui::WindowHandle edit;
  ui::WindowHandle logo_dialog;
  ui::WindowHandle logo_picture;
  // Whether the picture control is held for painting, as a device context
  // would be; released when the dialog closes.
  bool picture_held = false;
  const resources::Bitmap* logo = nullptr;
  int exit_code = kExitNormal;
};

LauncherWindows& Launcher() {
  static LauncherWindows windows;
  return windows;
}

// ---- The logo dialog ----

// Centres a window on the desktop, the halves rounded toward zero.
void CentreOnDesktop(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::Rect desktop = ws.Screen();
  const ui::Rect rect = ws.WindowRect(window);
  const std::int32_t left = desktop.left + (desktop.Width() - rect.Width()) / 2;
  const std::int32_t top = desktop.top + (desktop.Height() - rect.Height()) / 2;
  ws.MoveWindow(window, ui::Rect{left, top, left + rect.Width(), top + rect.Height()});
}

void InitLogoDialog(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  LauncherWindows& launcher = Launcher();
  launcher.logo_dialog = dialog;
  const ui::Rect frame = ws.WindowRect(launcher.frame);
  ws.MoveWindow(dialog, ui::Rect{0, 0, frame.Width(), frame.Height()});
  launcher.logo = LauncherResources().FindBitmap(kLogoBitmap);
  launcher.logo_picture = ws.DialogItem(dialog, kLogoPictureId);
  launcher.picture_held = static_cast<bool>(launcher.logo_picture);
  ws.Invalidate(launcher.logo_picture);
  ws.BringToTop(dialog);
  CentreOnDesktop(dialog);
  ws.SetTimer(dialog, kLaunchTimerId, kLaunchDelayMs);
}

void PaintLogo() {
  const LauncherWindows& launcher = Launcher();
  if (!launcher.picture_held || launcher.logo == nullptr) {
    return;
  }
  ui::Canvas canvas = ui::System().BeginPaint(launcher.logo_picture);
  DrawBitmap(canvas, *launcher.logo, 0, 0, Framed::kNo);
  canvas.End();
}

void CloseLogoDialog(ui::WindowHandle dialog) {
  LauncherWindows& launcher = Launcher();
  launcher.picture_held = false;
  launcher.logo = nullptr;
  launcher.logo_picture = {};
  ui::System().EndDialog(dialog, kLogoClosed);
}

void ShowHostAppNotPresent() {
  ui::WindowSystem& ws = ui::System();
  ws.MessageBox(ws.Focus(), kHostAppNotPresent, kMessageCaption,
                ui::box::kOk | ui::box::kIconInformation);
}

// Makes the program directory current, for the launcher and so for the
// program it starts, which finds its configuration there. A directory that
// is not there is passed over: the start is tried all the same.
void EnterProgramDirectory() {
  if (!platform::paths::SetCurrentDirectory(kProgramDirectory)) {
    return;
  }
  const std::string host = platform::paths::HostPath(kProgramDirectory);
  if (::chdir(host.c_str()) != 0) {
    return;  // as good as the directory not being there
  }
}

// The one-shot launch. A start that fails is said, and ends the launcher:
// a logo that stayed up in front of a program that never came would leave
// the bench waiting for nothing.
void LaunchMainProgram(ui::WindowHandle dialog) {
  ui::System().KillTimer(dialog, kLaunchTimerId);
  EnterProgramDirectory();
  if (RunProgramStarter(kLaunchCommandLine) == 0) {
    return;  // the logo stays until it is dismissed
  }
  Launcher().exit_code = kExitLaunchFailed;
  ShowHostAppNotPresent();
  CloseLogoDialog(dialog);
}

}  // namespace

bool LogoDialogProc(const ui::Message& message) {
  switch (message.id) {
    case ui::msg::kInitDialog:
      InitLogoDialog(message.window);
      return true;
    case ui::msg::kPaint:
      PaintLogo();
      return true;
    case ui::msg::kTimer:
      if (message.wparam != kLaunchTimerId) {
        return false;
      }
      LaunchMainProgram(message.window);
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(message.wparam)) {
        case kHostAppCommand:
          // Whoever dismisses the logo does not want the program started
          // while the message is still up.
          ui::System().KillTimer(message.window, kLaunchTimerId);
          ShowHostAppNotPresent();
          CloseLogoDialog(message.window);
          return true;
        case kEscapeCommand:
        case kCloseLogoCommand:
          CloseLogoDialog(message.window);
          return true;
      }
      return false;
  }
  return false;
}

void DrawBitmap(ui::Canvas& canvas, const resources::Bitmap& bitmap, std::int32_t x, std::int32_t y,
                Framed framed) {
  if (framed == Framed::kYes) {
    canvas.Rectangle(ui::Rect{x - 1, y - 1, x + bitmap.width, y + bitmap.height});
  }
  canvas.Bitmap(bitmap.name, ui::Rect{x, y, x + bitmap.width, y + bitmap.height});
}

// ---- The frame window ----

std::int64_t FrameWindowProc(const ui::Message& message) {
  ui::WindowSystem& ws = ui::System();
  switch (message.id) {
    case ui::msg::kCreate:
      ws.Post(message.window, ui::msg::kCommand, ui::MakeCommand(kOpenLogoCommand));
      return 0;
    case ui::msg::kCommand:
      if (ui::CommandId(message.wparam) != kOpenLogoCommand) {
        break;
      }
      if (const ui::DialogTemplate* logo = LauncherResources().FindDialogTemplate(kLogoTemplate)) {
        ws.DialogBox(message.window, *logo, LogoDialogProc);
      }
      // Closing the frame destroys it, and its end ends the program.
      ws.Post(message.window, ui::msg::kClose);
      return 0;
    case ui::msg::kDestroy:
      ws.PostQuit(Launcher().exit_code);
      return 0;
    case ui::msg::kSize: {
      const ui::Point size = ui::UnpackPoint(message.lparam);
      ws.MoveWindow(Launcher().edit, ui::Rect{0, 0, size.x, size.y});
      return 0;
    }
    case ui::msg::kSetFocus:
      ws.SetFocus(Launcher().edit);
      return 0;
  }
  return ws.DefaultProc(message);
}

int KQRStartMain() {
  ui::WindowSystem& ws = ui::System();
  Launcher() = LauncherWindows{};
  if (!ws.RegisterClass(kFrameClass, FrameWindowProc)) {
    return 0;
  }
  ui::WindowParams params;
  params.class_name = kFrameClass;
  params.caption = kFrameCaption;
  params.style = ui::style::kCaption | ui::style::kBorder;  // never made visible
  params.rect = kFrameRect;
  const ui::WindowHandle frame = ws.CreateWindow(params);
  if (!frame) {
    return 0;
  }
  Launcher().frame = frame;
  const ui::Rect client = ws.WindowRect(frame);
  const ui::WindowHandle edit = ws.CreateControl(frame, ui::ControlKind::kEdit, "", kEditChildId,
                                                 ui::Rect{0, 0, client.Width(), client.Height()},
                                                 ui::style::kVisible | ui::style::kMultiLine);
  if (!edit) {
    ws.DestroyWindow(frame);
    return 0;
  }
  Launcher().edit = edit;
  ws.Enable(edit, true);
  return static_cast<int>(ws.RunMessageLoop());
}

}  // namespace kqrstart
