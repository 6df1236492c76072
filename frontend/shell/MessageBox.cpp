#include "frontend/shell/MessageBox.h"

#include <algorithm>
#include <string_view>

#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The text area starts here once it has been fitted to its text.
constexpr ui::Point kTextOrigin{7, 10};
// Space between the text and the buttons.
constexpr std::int32_t kButtonsBelowText = 10;
constexpr std::int32_t kIconSize = 32;
constexpr ui::Colour kFaceColour{212, 208, 200};

// What one box shows; each box (they may nest) has its own.
struct BoxState {
  std::string text;
  std::string caption;
  std::uint32_t flags = 0;
  ui::WindowHandle dialog;
  ui::Rect icon;
};

std::uint32_t ButtonSet(std::uint32_t flags) {
  const std::uint32_t set = flags & ui::box::kButtonMask;
  switch (set) {
    case ui::box::kOkCancel:
    case ui::box::kYesNoCancel:
    case ui::box::kYesNo:
      return set;
    default:
      return ui::box::kOk;
  }
}

bool InSet(std::uint32_t set, std::int32_t button) {
  switch (set) {
    case ui::box::kOkCancel:
      return button == IDOK || button == IDCANCEL;
    case ui::box::kYesNoCancel:
      return button == IDYES || button == IDNO || button == IDCANCEL;
    case ui::box::kYesNo:
      return button == IDYES || button == IDNO;
    default:
      return button == IDOK;
  }
}

ui::Rect MovedTo(const ui::Rect& rect, std::int32_t left, std::int32_t top) {
  return {left, top, left + rect.Width(), top + rect.Height()};
}

// The rows the text takes: each of its lines takes the rows its length
// needs, so a text of several short lines gets a row for every line.
std::int32_t LinesNeeded(std::string_view text) {
  std::int32_t rows = 0;
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    rows += static_cast<std::int32_t>(line.size() / kMessageBoxCharsPerLine + 1);
    if (end == std::string_view::npos) {
      return rows;
    }
    text.remove_prefix(end + 1);
  }
}

// Moves the window back onto the screen where centring put part of it off.
void KeepOnScreen(ui::WindowHandle window) {
  ui::WindowSystem& ws = ui::System();
  const ui::Rect screen = ws.Screen();
  const ui::Rect rect = ws.ScreenRect(window);
  const std::int32_t left = std::max(screen.left, std::min(rect.left, screen.right - rect.Width()));
  const std::int32_t top = std::max(screen.top, std::min(rect.top, screen.bottom - rect.Height()));
  if (left != rect.left || top != rect.top) {
    ws.MoveWindow(window, MovedTo(rect, left, top));
  }
}

// Fits the box to its text and its buttons and centres it on the main
// window.
void LayOut(BoxState& box) {
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle dialog = box.dialog;
  const ui::Rect main = MainWindowRect();
  ui::Rect rect = ws.ScreenRect(dialog);
  ws.MoveWindow(dialog, {main.left, main.top, main.right, main.top + rect.Height()});

  const ui::WindowHandle text = ws.DialogItem(dialog, IDC_MSGBOX_TEXT);
  ui::Rect text_rect = ws.WindowRect(text);
  const ui::WindowHandle yes = ws.DialogItem(dialog, IDYES);
  // The box stays within the screen: a text longer than the screen holds
  // gets as many rows as fit.
  const std::int32_t room = ws.Screen().Height() - kTextOrigin.y - kButtonsBelowText -
                            ws.WindowRect(yes).Height() - kMessageBoxBottomMargin;
  const std::int32_t needed =
      std::max(1, std::min(LinesNeeded(box.text), room / kMessageBoxLineHeight));
  const std::int32_t available = text_rect.Height() / kMessageBoxLineHeight;
  if (needed != available) {
    // Spare lines are taken away; a text longer than the area gets the
    // lines it needs, so that none of it is cut off.
    const std::int32_t height = text_rect.Height() + (needed - available) * kMessageBoxLineHeight;
    text_rect = {kTextOrigin.x, kTextOrigin.y, kTextOrigin.x + text_rect.Width(),
                 kTextOrigin.y + height};
    ws.MoveWindow(text, text_rect);
  }

  const std::int32_t top = text_rect.bottom + kButtonsBelowText;
  const ui::WindowHandle ok = ws.DialogItem(dialog, IDOK);
  const ui::WindowHandle no = ws.DialogItem(dialog, IDNO);
  const ui::WindowHandle cancel = ws.DialogItem(dialog, IDCANCEL);
  const ui::Rect yes_rect = MovedTo(ws.WindowRect(yes), kMessageBoxFirstButtonX, top);
  const ui::Rect ok_rect = MovedTo(ws.WindowRect(ok), yes_rect.right + kMessageBoxButtonGap, top);
  const ui::Rect no_rect = MovedTo(ws.WindowRect(no), ok_rect.left, top);
  const ui::Rect cancel_rect =
      MovedTo(ws.WindowRect(cancel), ok_rect.right + kMessageBoxButtonGap, top);
  ws.MoveWindow(yes, yes_rect);
  ws.MoveWindow(ok, ok_rect);
  ws.MoveWindow(no, no_rect);
  ws.MoveWindow(cancel, cancel_rect);
  const std::int32_t bottom =
      std::max({yes_rect.bottom, ok_rect.bottom, no_rect.bottom, cancel_rect.bottom});
  box.icon = {kMessageBoxFirstButtonX - kIconSize - 20, top + (yes_rect.Height() - kIconSize) / 2,
              kMessageBoxFirstButtonX - 20, top + (yes_rect.Height() - kIconSize) / 2 + kIconSize};

  rect = ws.ScreenRect(dialog);
  ws.MoveWindow(dialog,
                {rect.left, rect.top, rect.right, rect.top + bottom + kMessageBoxBottomMargin});
  CentreOnMainWindow(dialog);
  KeepOnScreen(dialog);
}

void InitBox(BoxState& box) {
  ui::WindowSystem& ws = ui::System();
  LayOut(box);
  ws.SetCaption(box.dialog, box.caption);
  ws.SetDialogItemText(box.dialog, IDC_MSGBOX_TEXT, box.text);
  const std::uint32_t set = ButtonSet(box.flags);
  for (const std::int32_t button : {IDYES, IDNO, IDOK, IDCANCEL}) {
    ws.Show(ws.DialogItem(box.dialog, button), InSet(set, button));
  }
  const bool yes_first = set == ui::box::kYesNo || set == ui::box::kYesNoCancel;
  PutPointerOnControl(ws.DialogItem(box.dialog, yes_first ? IDYES : IDOK));
}

void PaintBox(const BoxState& box) {
  ui::WindowSystem& ws = ui::System();
  ui::Canvas canvas = ws.BeginPaint(box.dialog);
  // The box paints its whole face, so that it looks the same on every
  // screen whatever is behind it.
  const ui::Rect area = ws.WindowRect(box.dialog);
  canvas.Fill({0, 0, area.Width(), area.Height()}, kFaceColour);
  if (TheSettings().UsingDeskTopPC == 0) {
    canvas.Bitmap(MessageBoxIconName(box.flags), box.icon);
  }
}

void PressButton(const BoxState& box, std::int32_t button) {
  ui::WindowSystem& ws = ui::System();
  if (button != IDOK && button != IDCANCEL && button != IDYES && button != IDNO) {
    return;
  }
  const std::uint32_t set = ButtonSet(box.flags);
  if (InSet(set, button)) {
    ws.EndDialog(box.dialog, button);
  } else if (button == IDCANCEL && set == ui::box::kOk) {
    // Escape or the close box answers a box that only says OK; a question
    // without Cancel must be answered.
    ws.EndDialog(box.dialog, IDOK);
  }
}

bool BoxProc(BoxState& box, const ui::Message& m) {
  switch (m.id) {
    case ui::msg::kInitDialog:
      box.dialog = m.window;
      InitBox(box);
      return true;
    case ui::msg::kPaint:
      PaintBox(box);
      return true;
    case ui::msg::kCommand:
      PressButton(box, ui::CommandId(m.wparam));
      return true;
    default:
      return false;
  }
}

// Keys reach the box and move between its buttons; the keypad mode stays
// as the caller set it (5 from the message functions: everything passes
// untouched).
constexpr DialogKeys kBoxKeys{kKeepKeypadMode, kNavMsgBox};

}  // namespace

const char* MessageBoxIconName(std::uint32_t flags) {
  switch (flags & ui::box::kIconMask) {
    case ui::box::kIconStop:
      return "IconStop";
    case ui::box::kIconQuestion:
      return "IconQuestion";
    case ui::box::kIconExclamation:
      return "IconExclamation";
    default:
      return "IconInformation";
  }
}

int RunMessageBox(ui::WindowHandle owner, const std::string& text, const std::string& caption,
                  std::uint32_t flags) {
  const ui::DialogTemplate* dialog = resources::FindDialogTemplate("MSGBOX");
  if (dialog == nullptr) {
    return 0;
  }
  const ui::WindowHandle previous_active = ActiveDialog();
  BoxState box{text, caption, flags, {}, {}};
  const std::int64_t result = ui::System().DialogBox(
      owner, *dialog,
      WithDialogConventions(kBoxKeys, [&box](const ui::Message& m) { return BoxProc(box, m); }));
  if (box.dialog && ActiveDialog() == box.dialog) {
    // The owner was no dialog that records itself again on activation.
    SetActiveDialog(previous_active);
  }
  return result > 0 ? static_cast<int>(result) : 0;
}

}  // namespace calvex
