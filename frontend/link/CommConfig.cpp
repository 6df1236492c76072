/*
 * Runs the modal communications dialog. Init copies the device, host port and port mask from the
 * settings into the controls. The click handlers keep the device checks and port checks
 * consistent. Accept turns the checks back into a device, host port and mask. A set-up that
 * differs from the settings reaches the configuration file only after the user confirms the
 * restart, and then the main status window is told to exit; Cancel or a refused question leaves
 * file and settings as they were.
 */
#include "frontend/link/CommConfig.h"

#include <array>
#include <cstdio>

#include "frontend/shell/Configuration.h"
#include "frontend/shell/DialogConventions.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceRegistry.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Indexed by port number minus one, so COM1 is bit 0 of the port mask and COM4 is bit 3.
constexpr std::array<std::int32_t, 4> kPortIds = {IDC_COMM_CONFIG_COM1, IDC_COMM_CONFIG_COM2,
                                                  IDC_COMM_CONFIG_COM3, IDC_COMM_CONFIG_COM4};

bool Checked(ui::WindowHandle dialog, std::int32_t id) {
  ui::WindowSystem& ws = ui::System();
  return ws.Check(ws.DialogItem(dialog, id)) == ui::kChecked;
}

void SetChecked(ui::WindowHandle dialog, std::int32_t id, bool checked) {
  ui::WindowSystem& ws = ui::System();
  ws.SetCheck(ws.DialogItem(dialog, id), checked ? ui::kChecked : ui::kUnchecked);
}

// The port group is there for RS-232 only.
void ShowPorts(ui::WindowHandle dialog, bool shown) {
  ui::WindowSystem& ws = ui::System();
  ws.Show(ws.DialogItem(dialog, IDC_COMM_CONFIG_PORT_GROUP), shown);
  for (const std::int32_t id : kPortIds) {
    ws.Show(ws.DialogItem(dialog, id), shown);
  }
  ws.Show(ws.DialogItem(dialog, IDC_COMM_CONFIG_MULTIPLE_PORTS), shown);
}

void ChooseDevice(ui::WindowHandle dialog, int device) {
  SetChecked(dialog, IDC_COMM_CONFIG_RS232, device == 0);
  SetChecked(dialog, IDC_COMM_CONFIG_USB, device == 1);
  SetChecked(dialog, IDC_COMM_CONFIG_ETHERNET, device == 2);
  // The port controls follow the RS-232 choice: choosing USB hides them but keeps their checks,
  // which Accept still reads.
  ShowPorts(dialog, device == 0);
}

void Init(ui::WindowHandle dialog) {
  const Settings& settings = TheSettings();
  ChooseDevice(dialog, settings.CommDevice);
  const bool multiple = settings.MultiplePorts != 0;
  SetChecked(dialog, IDC_COMM_CONFIG_MULTIPLE_PORTS, multiple);
  for (int port = 1; port <= 4; ++port) {
    // With a mask, each set bit checks its port; mask 5 (bits 0 and 2) checks COM1 and COM3.
    // Without a mask only the host port is checked.
    const bool checked = multiple ? (settings.MultiplePorts & (1 << (port - 1))) != 0
                                  : HostComPort(settings) == port;
    SetChecked(dialog, kPortIds[static_cast<std::size_t>(port - 1)], checked);
  }
}

// Without "Multiple Ports" the ports are one choice; with it each toggles.
void ClickPort(ui::WindowHandle dialog, std::int32_t id) {
  if (Checked(dialog, IDC_COMM_CONFIG_MULTIPLE_PORTS)) {
    SetChecked(dialog, id, !Checked(dialog, id));
    return;
  }
  // Single choice: the clicked port is checked and every other port is cleared, as in a radio
  // group.
  for (const std::int32_t port : kPortIds) {
    SetChecked(dialog, port, port == id);
  }
}

// Leaving "Multiple Ports" keeps the first chosen port as the one choice.
void ClickMultiple(ui::WindowHandle dialog) {
  const bool multiple = !Checked(dialog, IDC_COMM_CONFIG_MULTIPLE_PORTS);
  SetChecked(dialog, IDC_COMM_CONFIG_MULTIPLE_PORTS, multiple);
  if (!multiple) {
    bool kept = false;
    // Only the lowest-numbered checked port keeps its check; with none checked, nothing changes.
    for (const std::int32_t port : kPortIds) {
      if (Checked(dialog, port)) {
        SetChecked(dialog, port, !kept);
        kept = true;
      }
    }
  }
}

std::string Line(const char* key, int value) {
  char line[64];
  std::snprintf(line, sizeof line, "%s %d", key, value);
  return line;
}

// OK: works out the new set-up; shows what is wrong or writes it back.
void Accept(ui::WindowHandle dialog) {
  ui::WindowSystem& ws = ui::System();
  const Settings& settings = TheSettings();
  // A set-up already on Ethernet (2) keeps its device, since no check for Ethernet is read here.
  int device = settings.CommDevice;
  if (Checked(dialog, IDC_COMM_CONFIG_RS232)) {
    device = 0;
  } else if (Checked(dialog, IDC_COMM_CONFIG_USB)) {
    device = 1;
  }
  const bool multiple = Checked(dialog, IDC_COMM_CONFIG_MULTIPLE_PORTS);
  int host_port = settings.HostPort;
  int mask = 0;
  int first = 0;
  // The mask gathers every checked port, and first records the lowest. For example, COM2 and COM4
  // give mask 10 and first 2.
  for (int port = 1; port <= 4; ++port) {
    if (Checked(dialog, kPortIds[static_cast<std::size_t>(port - 1)])) {
      mask |= 1 << (port - 1);
      if (first == 0) {
        first = port;
      }
    }
  }
  // RS-232 needs a port, so the dialog stays open for the user to pick one.
  if (first == 0 && device == 0) {
    PlainMessage("Error!! No Ports Selected!");
    return;
  }
  // With Multiple Ports, host_port stays as stored and the mask is saved. With a single choice,
  // the lowest checked port becomes the host port and the mask is 0, so mask 0 means one port.
  if (first == 0) {
    // USB with no port chosen: the serial set-up stays as it was.
    mask = settings.MultiplePorts;
  } else if (!multiple) {
    host_port = first;
    mask = 0;
  }
  // The comparison is with the settings, not the file: a set-up that matches them ends the dialog
  // with 0 and writes nothing.
  if (device == settings.CommDevice && host_port == settings.HostPort &&
      mask == settings.MultiplePorts) {
    PlainMessage("No Changes Made!");
    ws.EndDialog(dialog, 0);
    return;
  }
  if (QuestionMessage("You have made a change to the Communications Configuration! This requires "
                      "a restart of this Application! Do you wish to continue?") == IDNO) {
    // Answering no returns with the dialog still open and nothing written.
    return;
  }
  PlainMessage(
      "The Application is now going to shut down!! Once you have reconfigured your equipment, "
      "restart this Application.");
  const std::string& path = ConfigFilePath();
  SetUpConfigLine(path, "CommDevice", Line("CommDevice", device));
  SetUpConfigLine(path, "HostPort", Line("HostPort", host_port));
  SetUpConfigLine(path, "MultiplePorts", Line("MultiplePorts", mask));
  // Posting queues the exit command instead of running it inside this handler; with no main status
  // window, only the dialog ends, still with result 1.
  if (const ui::WindowHandle main_status = MainStatusWindow()) {
    ws.Post(main_status, ui::msg::kCommand, ui::MakeCommand(kMainStatusExitCommand), 0);
  }
  ws.EndDialog(dialog, 1);
}

bool CommConfigProc(const ui::Message& message) {
  ui::WindowSystem& ws = ui::System();
  // True tells the window system the message was handled; an Ethernet click and any unlisted
  // command fall through to false.
  switch (message.id) {
    case ui::msg::kInitDialog:
      Init(message.window);
      return true;
    case ui::msg::kCommand: {
      const std::int32_t id = ui::CommandId(message.wparam);
      switch (id) {
        case IDC_COMM_CONFIG_RS232:
          ChooseDevice(message.window, 0);
          return true;
        case IDC_COMM_CONFIG_USB:
          ChooseDevice(message.window, 1);
          return true;
        case IDC_COMM_CONFIG_COM1:
        case IDC_COMM_CONFIG_COM2:
        case IDC_COMM_CONFIG_COM3:
        case IDC_COMM_CONFIG_COM4:
          ClickPort(message.window, id);
          return true;
        case IDC_COMM_CONFIG_MULTIPLE_PORTS:
          ClickMultiple(message.window);
          return true;
        case IDOK:
          Accept(message.window);
          return true;
        case IDCANCEL:
          ws.EndDialog(message.window, 0);
          return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace

std::int64_t RunCommConfig(ui::WindowHandle owner) {
  return RunNamedDialog(owner, "COMM_CONFIG", {1, kNavCommConfig}, CommConfigProc);
}

}  // namespace calvex
