// The About box ("ABOUTBOX"): the front end's version, the software version
// of every fitted engine and the instrument's serial number. It asks the
// engines over the link when it opens, so it lives apart from the frame's
// menu, which only opens it.

#include <string>

#include "frontend/app/FrameWindow.h"
#include "frontend/link/BlockSelection.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "frontend/state/BlockTable.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The first present block on the unit, or 0.
int FirstBlockOfUnit(int unit) {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    const BlockInfo& info = Block(block);
    if (info.Present != 0 && info.Unit == unit) {
      return block;
    }
  }
  return 0;
}

int FirstPresentBlock() {
  for (int block = 1; block <= kMaxBlocks; ++block) {
    if (Block(block).Present != 0) {
      return block;
    }
  }
  return 0;
}

// The reply of a block to a query, "" when the exchange fails.
std::string AskBlock(int block, const std::string& query, int max_length) {
  LinkHold hold;
  if (hold.Failed()) {
    return {};
  }
  SelectBlock(block);
  std::string reply;
  if (Exchange(query, reply, max_length) != 0) {
    return {};
  }
  return reply;
}

std::string SoftwareVersion(int block) {
  const std::string reply = AskBlock(block, "SOFTWARE?\n", kSoftwareReplyLength);
  return reply.substr(0, reply.find(',')).substr(0, kSoftwareReplyLength);
}

void InitAbout(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  ws.SetCaption(dialog, kVersionText);
  CentreOverMainStatusWindow(dialog);
  ws.SetDialogItemText(dialog, IDC_ABOUTBOX_TEXT, AboutText());
  PaintPictureControl(dialog, IDC_ABOUTBOX_LOGO, "KQLogoB");
  ws.SetDialogItemText(dialog, IDC_ABOUTBOX_SERIAL, AboutSerialNumberText());
}

bool About(const ui::Message& message) {
  switch (message.id) {
    case ui::msg::kInitDialog:
      InitAbout(message.window);
      return true;
    case ui::msg::kCommand:
      switch (ui::CommandId(message.wparam)) {
        case IDOK:
        case IDCANCEL:
          ui::System().EndDialog(message.window, 1);
          return true;
      }
      return false;
  }
  return false;
}

}  // namespace

std::string AboutText() {
  std::string text = "Front End Software:\n";
  text += kVersionText;
  text += "\nEngine Software Versions:\n";
  const Settings& settings = TheSettings();
  int entries = 0;
  for (int bay = 1; bay <= kMaxBlocks; ++bay) {
    if (settings.BlockFitted[static_cast<std::size_t>(bay)] == 0) {
      continue;
    }
    text += "Bay #" + std::to_string(bay);
    const int block = FirstBlockOfUnit(bay);
    text += block == 0 ? " Not Found " : " " + SoftwareVersion(block);
    ++entries;
    text += entries % 2 == 1 ? "     " : "\n";
  }
  return text;
}

std::string AboutSerialNumberText() {
  std::string serial;
  if (const int block = FirstPresentBlock()) {
    const std::string reply = AskBlock(block, "SERNUM?\n", kSerialNumberReplyLength);
    if (!reply.empty()) {
      serial = reply.substr(1);
    }
  }
  return "Serial Number: " + serial;
}

void ShowAboutBox(ui::WindowHandle owner) {
  RunNamedDialog(owner, "ABOUTBOX", {1, kNoNavigation}, About);
}

}  // namespace calvex
