#pragma once
// Driving every dialog from the front-panel keypad: the active dialog and
// its keypad mode, the navigation records of the dialogs, the key grid of
// the on-screen keypad, and the message filter that turns keys into keypad
// messages.

#include <cstdint>

#include "platform/ui/Types.h"

namespace calvex {

// The keypad message, posted to the active dialog: wparam the virtual key,
// lparam the handle of the window that received it.
inline constexpr std::uint32_t kKeypadMessage = 1644;

// The blank entries at the two ends of the main menu bar.
inline constexpr std::int32_t kMenuBarLeftSentinel = 1656;
inline constexpr std::int32_t kMenuBarRightSentinel = 1862;

inline constexpr int kNavigationRecords = 43;
inline constexpr int kMaxNavigationControls = 20;

// Navigation index of each dialog that has a record.
enum NavigationIndex : int {
  kNavEditTemp = 0,
  kNavOpenFile = 1,
  kNavMainWin = 2,
  kNavGraph = 3,
  kNavEditGradient = 4,
  kNavEditGoto = 5,
  kNavProgram = 6,
  kNavEditGradientExtend = 7,
  kNavEditLidControl = 8,
  kNavEditTempInc = 9,
  kNavEditTempRate = 10,
  kNavEditTempExtend = 11,
  kNavRunMultiple = 12,
  kNavRunMultipleIncubate = 13,
  kNavSelectFolder = 14,
  kNavCalcModeParam = 15,
  kNavFileCopy = 16,
  kNavFileSaveAs = 17,
  kNavLidConstant = 18,
  kNavModeSelect = 19,
  kNavLidTracking = 20,
  kNavNewFolder = 21,
  kNavErrorLog = 22,
  kNavCyclerLog = 23,
  kNavGradCalc = 24,
  kNavDateTime = 25,
  kNavServicePassword = 26,
  kNavCommand = 27,
  kNavUserName = 28,
  kNavErrorMessage = 29,
  kNavErrorAllert = 30,
  kNavNetworkConfig = 31,
  kNavMsgBox = 32,
  kNavHttpGetFile = 33,
  kNavPing = 34,
  kNavEngineLog = 35,
  kNavRemote = 36,
  kNavBlockConfig = 37,
  kNavFolderPassword = 38,
  kNavFolderChangePassword = 39,
  kNavSetForce = 40,
  kNavCommConfig = 41,
  kNavBayId = 42,
};

// Records the keypad mode (0 to 7) chosen by the active dialog.
void SetKeypadMode(int mode);
int KeypadMode();

// The dialog that last became active; the filter posts keypad messages to it.
void SetActiveDialog(platform::ui::WindowHandle dialog);
platform::ui::WindowHandle ActiveDialog();

// What every dialog procedure does on activation: record itself as the
// active dialog and set its keypad mode.
void ActivateDialog(platform::ui::WindowHandle dialog, int keypad_mode);

// Set by every left-button press that passes the filter; the graphical
// program editor reads and clears it.
bool MouseClickFlag();
void ClearMouseClickFlag();

// Moves the focus of the dialog by its navigation record for Left, Right or
// Enter; returns the id of the control that now has the focus, or 0.
std::int32_t Navigate(platform::ui::WindowHandle dialog, platform::ui::WindowHandle key_window,
                      std::uint32_t key, int navigation_index);

// Moves the focus on the on-screen keypad for Left, Right, Up or Down.
void GridNavigate(platform::ui::WindowHandle key_window, std::uint32_t key);

}  // namespace calvex
