#pragma once
// Driving every dialog from the front-panel keypad: the active dialog and
// its keypad mode, the navigation records of the dialogs, the key grid of
// the on-screen keypad, and the message filter that turns keys into keypad
// messages.

#include <array>
#include <cstdint>

#include "platform/ui/Types.h"
#include "platform/ui/WindowSystem.h"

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

// One dialog's keypad order: count controls, positions 1 to count held in
// ids[0] to ids[count - 1] with their focus styles. An id of 0 marks a
// position the keypad can never reach.
struct NavigationRecord {
  std::uint32_t count = 0;
  std::array<std::uint32_t, kMaxNavigationControls> ids{};
  std::array<std::uint8_t, kMaxNavigationControls> styles{};
};

// Focus styles of a navigation position.
enum FocusStyle : std::uint8_t {
  kFocusPlain = 0,
  kFocusFlashCurrent = 1,  // flash, then the dialog's current control (default button)
  kFocusFlash = 2,
  kFocusFlashCheck = 3,
  kFocusPlainCombo = 4,
  kFocusDoubleFlashList = 5,  // and select a list's first entry when none is
};

// Allocates and fills the navigation records at start-up. When a record
// cannot be allocated, shows memory error 8, leaves that record and the
// rest unallocated (their dialogs navigate nowhere) and returns 8; else 0.
// Records already allocated are freed first.
int SetUpNavigationRecords();
// Frees every record (when the main window goes).
void FreeNavigationRecords();
// The record of a navigation index, or null when it is not allocated or
// the index is out of range. Records are process-wide, as the table is.
NavigationRecord* NavigationRecordAt(int navigation_index);
// How many records SetUpNavigationRecords may allocate before an
// allocation fails (a negative number: no limit). Lets start-up's
// out-of-memory path be exercised.
void SetNavigationAllocationLimit(int records);

// Records the keypad mode (0 to 7) chosen by the active dialog. There is
// no key substitution to cancel: keys always reach the filter as typed.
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

// Flash delay 1, 2 or 3 in milliseconds, as the configuration sets it now
// (FlashDelay); never negative.
std::uint32_t FlashDelay(int which);

// The window that takes the commands of the blank menu-bar entries (the
// main status window).
void SetMainStatusWindow(platform::ui::WindowHandle window);
platform::ui::WindowHandle MainStatusWindow();

// Installs the keypad message filter on the calling thread (the GUI
// thread, once, when the main window first ticks).
void InstallMessageFilter();
// The filter itself: returns true when it swallows the message.
bool KeypadMessageFilter(platform::ui::FilterContext context, platform::ui::Message& message);
// Lets the next message that reaches the filter's dialog checks through
// untouched (for a key re-posted on purpose).
void SetFilterReentry();

// Moves the focus of the dialog by its navigation record for Left, Right or
// Enter; returns the id of the control that now has the focus, or 0.
std::int32_t Navigate(platform::ui::WindowHandle dialog, platform::ui::WindowHandle key_window,
                      std::uint32_t key, int navigation_index);

// One key of the on-screen keypad with its neighbours (0: none).
struct GridKey {
  std::int32_t id = 0;
  std::int32_t up = 0;
  std::int32_t down = 0;
  std::int32_t right = 0;
  std::int32_t left = 0;
};
inline constexpr int kGridKeys = 64;
// The grid entry of a key id; a key not on the keypad is taken as "G".
const GridKey& GridEntry(std::int32_t key_id);

// Moves the focus on the on-screen keypad for Left, Right, Up or Down.
void GridNavigate(platform::ui::WindowHandle key_window, std::uint32_t key);

}  // namespace calvex
