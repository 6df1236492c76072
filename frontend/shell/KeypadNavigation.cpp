#include "frontend/shell/KeypadNavigation.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>

#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/clock/Clock.h"
#include "platform/ui/Messages.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The dialogs run on the GUI thread, but the communications window's own
// dialogs record themselves from the communications thread, and tests look
// from theirs: each value is read and written whole.
std::atomic<int> g_keypad_mode{0};
std::atomic<std::uint64_t> g_active_dialog{0};
std::atomic<std::uint64_t> g_main_status_window{0};
std::atomic<bool> g_mouse_click{false};
std::atomic<bool> g_filter_reentry{false};

// ---- The navigation table ----

struct Position {
  std::int32_t id;
  std::uint8_t style;
};
using Order = std::initializer_list<Position>;

// Each dialog's controls in the order the keypad visits them, with the
// focus style of each position.
const Order& TableEntry(int index) {
  static const Order kTable[kNavigationRecords] = {
      // 0: EDITTEMP
      {{IDC_EDITTEMP_TEMP, 2},
       {IDC_EDITTEMP_SIGN, 1},
       {IDC_EDITTEMP_BEEP, 3},
       {IDC_EDITTEMP_HOURS, 2},
       {IDC_EDITTEMP_MINUTES, 2},
       {IDC_EDITTEMP_SECONDS, 2},
       {IDC_EDITTEMP_FOREVER, 3},
       {IDC_EDITTEMP_INCREMENT, 3},
       {IDC_EDITTEMP_INCREMENT_SET, 2},
       {IDC_EDITTEMP_EXTEND, 3},
       {IDC_EDITTEMP_EXTEND_SET, 2},
       {IDC_EDITTEMP_SLOW_RAMP, 3},
       {IDC_EDITTEMP_SLOW_RAMP_SET, 2},
       {IDOK, 1},
       {IDCANCEL, 1}},
      // 1: OPENFILE, OPENFILE1
      {{IDOK, 1},
       {IDCANCEL, 1},
       {IDC_OPENFILE_UP_FOLDER, 0},
       {IDC_OPENFILE_FOLDER_OK, 0},
       {IDC_OPENFILE_FOLDER_LIST, 5},
       {IDC_OPENFILE_FILE_OK, 0},
       {IDC_OPENFILE_FILE_LIST, 5},
       {IDC_OPENFILE_LISTING, 5},
       {IDC_OPENFILE_UNUSED, 0}},
      // 2: MAINWIN, MAINWIN1
      {{IDC_MAINWIN_BLOCK, 4},
       {IDC_MAINWIN_RUN, 1},
       {IDC_MAINWIN_INSTANT, 1},
       {IDC_MAINWIN_STOP, 1},
       {IDC_MAINWIN_PAUSE, 1},
       {IDC_MAINWIN_SKIP, 1},
       {IDC_MAINWIN_GRAPHS, 1},
       {IDC_MAINWIN_UNUSED, 0}},
      // 3: GRAPH, GRAPH1
      {{IDC_GRAPH_STATUS, 1},
       {IDC_GRAPH_BLOCK_COMBO, 4},
       {IDC_GRAPH_SHOW_BLOCK, 3},
       {IDC_GRAPH_SHOW_SAMPLE, 3},
       {IDC_GRAPH_SHOW_LID, 3},
       {IDC_GRAPH_RUN, 1},
       {IDC_GRAPH_INSTANT, 1},
       {IDC_GRAPH_STOP, 1},
       {IDC_GRAPH_PAUSE, 1},
       {IDC_GRAPH_SKIP, 1}},
      // 4: EDITGRADIENT
      {{IDC_EDITGRADIENT_LOWER, 2},
       {IDC_EDITGRADIENT_UPPER, 2},
       {IDC_EDITGRADIENT_HOURS, 2},
       {IDC_EDITGRADIENT_MINUTES, 2},
       {IDC_EDITGRADIENT_SECONDS, 2},
       {IDC_EDITGRADIENT_FOREVER, 3},
       {IDC_EDITGRADIENT_EXTEND, 3},
       {IDC_EDITGRADIENT_EXTEND_SET, 2},
       {IDC_EDITGRADIENT_PREVIEW, 1},
       {IDOK, 2},
       {IDCANCEL, 2}},
      // 5: EDITGOTO
      {{IDC_EDITGOTO_STEP, 2}, {IDC_EDITGOTO_CYCLES, 2}, {IDOK, 1}, {IDCANCEL, 1}},
      // 6: PROGRAM, PROGRAM1
      {{IDCANCEL, 1},
       {IDC_PROGRAM_LINE_OK, 1},
       {IDC_PROGRAM_DISPLAY, 5},
       {IDC_PROGRAM_TEMP, 1},
       {IDC_PROGRAM_GRADIENT, 1},
       {IDC_PROGRAM_GOTO, 1},
       {IDC_PROGRAM_LID, 1},
       {IDC_PROGRAM_DELETE_STEP, 1},
       {IDC_PROGRAM_EDIT, 1},
       {IDC_PROGRAM_SAVE_RUN, 1},
       {IDC_PROGRAM_SAVE, 1},
       {IDC_PROGRAM_SAVE_AS, 1},
       {IDC_PROGRAM_PREVIEW_GRAPH, 1}},
      // 7: EDIT_GRADIENT_EXTEND
      {{IDC_EDIT_GRADIENT_EXTEND_SECONDS, 2},
       {IDOK, 1},
       {IDCANCEL, 1},
       {IDC_EDIT_GRADIENT_EXTEND_INCREASE, 3},
       {IDC_EDIT_GRADIENT_EXTEND_DECREASE, 3}},
      // 8: EDIT_LID_CONTROL
      {{IDC_EDIT_LID_CONTROL_OPEN_LID, 3},
       {IDC_EDIT_LID_CONTROL_CLOSE_LID, 3},
       {IDOK, 1},
       {IDCANCEL, 1}},
      // 9: EDIT_TEMP_INC
      {{IDC_EDIT_TEMP_INC_INCREASE, 3},
       {IDC_EDIT_TEMP_INC_DECREASE, 3},
       {IDC_EDIT_TEMP_INC_DEGREES, 2},
       {IDOK, 1},
       {IDCANCEL, 1}},
      // 10: EDIT_TEMP_RATE
      {{IDC_EDIT_TEMP_RATE_RATE, 2}, {IDOK, 1}, {IDCANCEL, 1}},
      // 11: EDIT_TEMP_EXTEND
      {{IDC_EDIT_TEMP_EXTEND_INCREASE, 3},
       {IDC_EDIT_TEMP_EXTEND_DECREASE, 3},
       {IDC_EDIT_TEMP_EXTEND_SECONDS, 2},
       {IDOK, 1},
       {IDCANCEL, 1}},
      // 12: RUN_MULTIPLE
      {{IDC_RUN_MULTIPLE_BLOCK1, 3},
       {IDC_RUN_MULTIPLE_BLOCK2, 3},
       {IDC_RUN_MULTIPLE_BLOCK3, 3},
       {IDC_RUN_MULTIPLE_BLOCK4, 3},
       {IDC_RUN_MULTIPLE_BLOCK5, 3},
       {IDC_RUN_MULTIPLE_BLOCK6, 3},
       {IDC_RUN_MULTIPLE_BLOCK7, 3},
       {IDC_RUN_MULTIPLE_BLOCK8, 3},
       {IDC_RUN_MULTIPLE_SELECT_ALL, 1},
       {IDC_RUN_MULTIPLE_CLEAR, 1},
       {IDOK, 1},
       {IDCANCEL, 1},
       {IDC_RUN_MULTIPLE_USER, 1}},
      // 13: RUN_MULTIPLE_INCUBATE
      {{IDC_RUN_MULTIPLE_INCUBATE_TEMP, 2},
       {IDC_RUN_MULTIPLE_INCUBATE_HEATED_LID, 3},
       {IDC_RUN_MULTIPLE_INCUBATE_BLOCK1, 3},
       {IDC_RUN_MULTIPLE_INCUBATE_BLOCK2, 3},
       {IDC_RUN_MULTIPLE_INCUBATE_BLOCK3, 3},
       {IDC_RUN_MULTIPLE_INCUBATE_BLOCK4, 3},
       {IDC_RUN_MULTIPLE_INCUBATE_BLOCK5, 3},
       {IDC_RUN_MULTIPLE_INCUBATE_BLOCK6, 3},
       {IDC_RUN_MULTIPLE_INCUBATE_BLOCK7, 3},
       {IDC_RUN_MULTIPLE_INCUBATE_BLOCK8, 3},
       {IDC_RUN_MULTIPLE_INCUBATE_SELECT_ALL, 1},
       {IDC_RUN_MULTIPLE_INCUBATE_CLEAR, 1},
       {IDOK, 1},
       {IDCANCEL, 1},
       {IDC_RUN_MULTIPLE_INCUBATE_USER, 4}},
      // 14: SELECTFOLDER
      {{IDC_SELECTFOLDER_FOLDER_LIST, 0},
       {IDC_SELECTFOLDER_EDIT_PASSWORD, 1},
       {IDC_SELECTFOLDER_NEW_FOLDER, 1},
       {IDOK, 1},
       {IDCANCEL, 1},
       {IDC_SELECTFOLDER_UP_FOLDER, 0},
       {IDC_SELECTFOLDER_FOLDER_OK, 0}},
      // 15: CALC_MODE_PARAM
      {{IDC_CALC_MODE_PARAM_VOLUME, 2},
       {IDC_CALC_MODE_PARAM_PLATES, 3},
       {IDC_CALC_MODE_PARAM_TUBES, 3},
       {IDC_CALC_MODE_PARAM_MASS, 3},
       {IDOK, 1},
       {IDCANCEL, 1}},
      // 16: FILECOPY, FILECOPY1
      {{IDC_FILECOPY_COPY, 1},
       {IDC_FILECOPY_EXIT, 1},
       {IDC_FILECOPY_FROM_UP_FOLDER, 1},
       {IDC_FILECOPY_FROM_FOLDER_LIST, 5},
       {IDC_FILECOPY_FROM_FILE_LIST, 5},
       {IDC_FILECOPY_FROM_FOLDER_OK, 0},
       {IDC_FILECOPY_TO_UP_FOLDER, 1},
       {IDC_FILECOPY_TO_FOLDER_LIST, 5},
       {IDC_FILECOPY_TO_FOLDER_OK, 0}},
      // 17: FILESAVEAS
      {{IDC_FILESAVEAS_FOLDER_LIST, 5},
       {IDC_FILESAVEAS_EDIT_NAME, 1},
       {IDOK, 1},
       {IDCANCEL, 1},
       {IDC_FILESAVEAS_UP_FOLDER, 0},
       {IDC_FILESAVEAS_NEW_FOLDER, 1},
       {IDC_FILESAVEAS_FOLDER_OK, 0}},
      // 18: LID_CONSTANT
      {{IDC_LID_CONSTANT_TEMP, 2}, {IDC_LID_CONSTANT_MIN_TEMP, 2}, {IDOK, 1}, {IDCANCEL, 1}},
      // 19: MODE_SELECT
      {{IDC_MODE_SELECT_CALCULATED, 3},
       {IDC_MODE_SELECT_BLOCK, 3},
       {IDC_MODE_SELECT_PROBE, 3},
       {IDC_MODE_SELECT_CONSTANT, 3},
       {IDC_MODE_SELECT_TRACKING, 3},
       {IDC_MODE_SELECT_OFF, 3},
       {IDC_MODE_SELECT_CONTROL_PARAMETERS, 1},
       {IDC_MODE_SELECT_LID_PARAMETERS, 1},
       {IDOK, 1},
       {IDCANCEL, 1}},
      // 20: LID_TRACKING
      {{IDC_LID_TRACKING_OFFSET, 2}, {IDC_LID_TRACKING_MIN_TEMP, 2}, {IDOK, 1}, {IDCANCEL, 1}},
      // 21: NEWFOLDER
      {{IDCANCEL, 1}, {IDC_NEWFOLDER_NAME, 2}, {IDOK, 1}},
      // 22: ERROR_LOG, ERROR_LOG32
      {{IDC_ERROR_LOG_EXIT, 1}, {IDC_ERROR_LOG_CLEAR, 1}, {IDC_ERROR_LOG_LIST, 5}},
      // 23: CYCLER_LOG, CYCLER_LOG32
      {{IDC_CYCLER_LOG_EXIT, 1}, {IDC_CYCLER_LOG_CLEAR, 1}, {IDC_CYCLER_LOG_LIST, 5}},
      // 24: GRADCALC
      {{IDC_GRADCALC_LOWER, 2},
       {IDC_GRADCALC_UPPER, 2},
       {IDC_GRADCALC_CALCULATE, 1},
       {IDC_GRADCALC_EXIT, 1},
       {IDC_GRADCALC_BLOCK, 4}},
      // 25: DATE_TIME
      {{IDC_DATE_TIME_MONTH, 4},
       {IDC_DATE_TIME_DAY, 4},
       {IDC_DATE_TIME_YEAR, 4},
       {IDC_DATE_TIME_HOURS, 2},
       {IDC_DATE_TIME_MINUTES, 2},
       {IDC_DATE_TIME_SECONDS, 2},
       {IDOK, 1},
       {IDCANCEL, 1}},
      // 26: SERVICE_PASSWORD
      {{IDC_SERVICE_PASSWORD_PASSWORD, 2},
       {IDC_SERVICE_PASSWORD_EDIT, 1},
       {IDOK, 1},
       {IDCANCEL, 1}},
      // 27: COMMAND
      {{IDC_COMMAND_SEND, 1}, {IDC_COMMAND_COMMAND, 1}, {IDC_COMMAND_CLOSE, 1}},
      // 28: USERNAME
      {{IDOK, 1},
       {IDCANCEL, 1},
       {IDC_USERNAME_LIST, 5},
       {IDC_USERNAME_DELETE, 1},
       {IDC_USERNAME_ADD, 1}},
      // 29: ERRORMESSAGE
      {{IDC_ERRORMESSAGE_CORRECTIVE_ACTION, 1}, {IDOK, 1}},
      // 30: ERROR_ALLERT, ERROR_ALLERT32
      {{IDC_ERROR_ALLERT_EXIT, 1}, {IDC_ERROR_ALLERT_LIST, 5}},
      // 31: NETWORK_CONFIG
      {{IDC_NETWORK_CONFIG_STATIC, 3},
       {IDC_NETWORK_CONFIG_DHCP, 3},
       {IDC_NETWORK_CONFIG_ADDRESS, 2},
       {IDC_NETWORK_CONFIG_MASK, 2},
       {IDC_NETWORK_CONFIG_GATEWAY, 2},
       {IDC_NETWORK_CONFIG_DNS, 2},
       {IDOK, 1},
       {IDCANCEL, 1}},
      // 32: MSGBOX
      {{IDYES, 1}, {IDNO, 1}, {IDOK, 1}, {IDCANCEL, 1}},
      // 33: HTTP_GETFILE
      {{IDC_HTTP_GETFILE_DISPLAY_VERSIONS, 5},
       {IDC_HTTP_GETFILE_VERSION_LIST, 2},
       {IDC_HTTP_GETFILE_ADDRESS, 1},
       {IDC_HTTP_GETFILE_UPDATE, 1},
       {IDC_HTTP_GETFILE_INTERNAL, 3},
       {IDC_HTTP_GETFILE_LOG, 1},
       {IDC_HTTP_GETFILE_NETWORK_CONFIG, 1},
       {IDCANCEL, 1}},
      // 34: PING
      {{IDC_PING_PING, 1}, {IDC_PING_EXIT, 1}, {IDC_PING_SETUP, 1}, {IDC_PING_HOST_NAMES, 1}},
      // 35: ENGINE_LOG
      {{IDC_ENGINE_LOG_BLOCK, 4},
       {IDC_ENGINE_LOG_ERRORS, 3},
       {IDC_ENGINE_LOG_TALLY, 3},
       {IDC_ENGINE_LOG_EXIT, 1},
       {IDC_ENGINE_LOG_LIST, 5}},
      // 36: REMOTE
      {{IDC_REMOTE_EXIT, 1},
       {IDC_REMOTE_SYNTAX_CHECKING, 3},
       {IDC_REMOTE_AUTO_REMOTE, 3},
       {IDC_REMOTE_CLEAR, 1}},
      // 37: BLOCK_CONFIG
      {{IDC_BLOCK_CONFIG_BAY1, 3},
       {IDC_BLOCK_CONFIG_BAY2, 3},
       {IDC_BLOCK_CONFIG_BAY3, 3},
       {IDC_BLOCK_CONFIG_BAY4, 3},
       {IDC_BLOCK_CONFIG_BAY5, 3},
       {IDC_BLOCK_CONFIG_BAY6, 3},
       {IDC_BLOCK_CONFIG_BAY7, 3},
       {IDC_BLOCK_CONFIG_BAY8, 3},
       {IDC_BLOCK_CONFIG_SELECT_ALL, 1},
       {IDC_BLOCK_CONFIG_CLEAR, 1},
       {IDOK, 1},
       {IDCANCEL, 1}},
      // 38: FOLDER_PASSWORD
      {{IDC_FOLDER_PASSWORD_EDIT, 1}, {IDOK, 1}, {IDCANCEL, 1}},
      // 39: FOLDER_CHANGE_PASSWORD
      {{IDC_FOLDER_CHANGE_PASSWORD_EDIT_OLD, 1},
       {IDC_FOLDER_CHANGE_PASSWORD_EDIT_NEW, 1},
       {IDC_FOLDER_CHANGE_PASSWORD_EDIT_CONFIRM, 1},
       {IDOK, 1},
       {IDCANCEL, 1}},
      // 40: SET_FORCE
      {{IDOK, 1},
       {IDCANCEL, 1},
       {IDC_SET_FORCE_FORCE1, 3},
       {IDC_SET_FORCE_FORCE2, 3},
       {IDC_SET_FORCE_FORCE3, 3},
       {IDC_SET_FORCE_FORCE4, 3},
       {IDC_SET_FORCE_FORCE5, 3},
       {IDC_SET_FORCE_FORCE6, 3},
       {IDC_SET_FORCE_FORCE7, 3},
       {IDC_SET_FORCE_FORCE8, 3}},
      // 41: COMM_CONFIG
      {{IDOK, 1},
       {IDCANCEL, 1},
       {IDC_COMM_CONFIG_RS232, 3},
       {IDC_COMM_CONFIG_USB, 3},
       {IDC_COMM_CONFIG_ETHERNET, 3},
       {IDC_COMM_CONFIG_COM1, 3},
       {IDC_COMM_CONFIG_COM2, 3},
       {IDC_COMM_CONFIG_COM3, 3},
       {IDC_COMM_CONFIG_COM4, 3},
       {IDC_COMM_CONFIG_MULTIPLE_PORTS, 3}},
      // 42: BAY_ID: plain focus throughout.
      {{IDC_BAY_ID_BAY_NUMBER, 0},
       {IDC_BAY_ID_FLASH_LED, 0},
       {IDC_BAY_ID_EXIT, 0},
       {IDC_BAY_ID_BAY1, 0},
       {IDC_BAY_ID_BAY2, 0},
       {IDC_BAY_ID_BAY3, 0},
       {IDC_BAY_ID_BAY4, 0},
       {IDC_BAY_ID_BAY5, 0},
       {IDC_BAY_ID_BAY6, 0},
       {IDC_BAY_ID_BAY7, 0},
       {IDC_BAY_ID_BAY8, 0}},
  };
  return kTable[index];
}

std::unique_ptr<NavigationRecord> g_records[kNavigationRecords];
int g_allocation_limit = -1;

NavigationRecord* AllocateRecord(int already_allocated) {
  if (g_allocation_limit >= 0 && already_allocated >= g_allocation_limit) {
    return nullptr;
  }
  return new (std::nothrow) NavigationRecord{};
}

// ---- The key grid of the on-screen keypad ----

constexpr int kGridRows = 6;
constexpr int kGridColumns = 12;

// The keys row by row as the keypad shows them; 0 past a row's end.
constexpr std::int32_t kGridLayout[kGridRows][kGridColumns] = {
    {IDC_KEY_EXCLAIM, IDC_KEY_AT, IDC_KEY_HASH, IDC_KEY_DOLLAR, IDC_KEY_PERCENT, IDC_KEY_CARET,
     IDC_KEY_TILDE, IDC_KEY_LPAREN, IDC_KEY_RPAREN, IDC_KEY_UNDERSCORE, IDC_KEY_EQUALS,
     IDC_KEY_PLUS},
    {IDC_KEY_1, IDC_KEY_2, IDC_KEY_3, IDC_KEY_4, IDC_KEY_5, IDC_KEY_6, IDC_KEY_7, IDC_KEY_8,
     IDC_KEY_9, IDC_KEY_0, IDC_KEY_MINUS, IDC_KEY_BACKSPACE},
    {IDC_KEY_STAR, IDC_KEY_Q, IDC_KEY_W, IDC_KEY_E, IDC_KEY_R, IDC_KEY_T, IDC_KEY_Y, IDC_KEY_U,
     IDC_KEY_I, IDC_KEY_O, IDC_KEY_P, IDC_KEY_DELETE},
    {IDC_KEY_QUOTE, IDC_KEY_A, IDC_KEY_S, IDC_KEY_D, IDC_KEY_F, IDC_KEY_G, IDC_KEY_H, IDC_KEY_J,
     IDC_KEY_K, IDC_KEY_L, IDC_KEY_COLON, IDC_KEY_ENTER},
    {IDC_KEY_APOSTROPHE, IDC_KEY_Z, IDC_KEY_X, IDC_KEY_C, IDC_KEY_V, IDC_KEY_B, IDC_KEY_N,
     IDC_KEY_M, IDC_KEY_COMMA, IDC_KEY_PERIOD, IDC_KEY_QUESTION, IDC_KEY_BACKSLASH},
    {IDC_KEY_SPACE, IDOK, IDCANCEL, IDC_KEY_CLEAR},
};

// The wide keys of the bottom row lead up to the key of the row above that
// stands over their left edge.
constexpr std::int32_t kBottomRowUp[4] = {IDC_KEY_APOSTROPHE, IDC_KEY_V, IDC_KEY_N, IDC_KEY_PERIOD};

struct Grid {
  GridKey keys[kGridKeys];
  int g_entry = 0;
};

Grid BuildGrid() {
  Grid grid{};
  int n = 0;
  for (int row = 0; row < kGridRows; ++row) {
    const int columns = row == kGridRows - 1 ? 4 : kGridColumns;
    for (int column = 0; column < columns; ++column) {
      GridKey& key = grid.keys[n];
      key.id = kGridLayout[row][column];
      key.left = column > 0 ? kGridLayout[row][column - 1] : 0;
      key.right = column + 1 < columns ? kGridLayout[row][column + 1] : 0;
      if (row == 0) {
        key.up = IDC_KEY_CLEAR;
      } else if (row == kGridRows - 1) {
        key.up = kBottomRowUp[column];
      } else {
        key.up = kGridLayout[row - 1][column];
      }
      if (row + 1 < kGridRows - 1) {
        key.down = kGridLayout[row + 1][column];
      } else if (row == kGridRows - 2) {
        key.down = IDC_KEY_SPACE;
      }
      if (key.id == IDC_KEY_G) {
        grid.g_entry = n;
      }
      ++n;
    }
  }
  // The bottom row's own links: the space bar goes down to OK and right
  // past it to Cancel; Clear goes down and left back to the top row's
  // last key.
  GridKey& space = grid.keys[n - 4];
  space.down = IDOK;
  space.right = IDCANCEL;
  GridKey& clear = grid.keys[n - 1];
  clear.down = IDC_KEY_PLUS;
  clear.left = IDC_KEY_PLUS;
  return grid;
}

const Grid& TheGrid() {
  static const Grid grid = BuildGrid();
  return grid;
}

std::int32_t Neighbour(const GridKey& key, std::uint32_t direction) {
  switch (direction) {
    case ui::key::kUp:
      return key.up;
    case ui::key::kDown:
      return key.down;
    case ui::key::kRight:
      return key.right;
    case ui::key::kLeft:
      return key.left;
    default:
      return 0;
  }
}

// ---- Focus styles ----

// Hides the control, lets the dialog redraw, waits, and shows it again, so
// that the eye finds where the focus went.
void Flash(ui::WindowHandle dialog, ui::WindowHandle control, std::uint32_t delay_ms) {
  ui::WindowSystem& ws = ui::System();
  ws.Show(control, false);
  ws.Invalidate(dialog);
  ws.Update(dialog);
  platform::CurrentClock().SleepMs(delay_ms);
  ws.Show(control, true);
  ws.Invalidate(dialog);
  ws.Update(dialog);
}

void FocusByStyle(ui::WindowHandle dialog, ui::WindowHandle control, std::uint8_t style) {
  ui::WindowSystem& ws = ui::System();
  switch (style) {
    case kFocusFlashCurrent:
      Flash(dialog, control, FlashDelay(3));
      ws.SetDialogCurrentControl(dialog, control);
      return;
    case kFocusFlash:
    case kFocusFlashCheck:
      Flash(dialog, control, FlashDelay(1));
      ws.SetFocus(control);
      return;
    case kFocusDoubleFlashList:
      Flash(dialog, control, FlashDelay(2));
      Flash(dialog, control, FlashDelay(2));
      ws.SetFocus(control);
      if (ws.Kind(control) == ui::ControlKind::kListBox && ws.ItemCount(control) > 0 &&
          ws.SelectedIndex(control) < 0) {
        ws.SetSelectedIndex(control, 0);
        ws.Send(dialog, ui::msg::kCommand,
                ui::MakeCommand(ws.ControlId(control), ui::notify::kSelectionChange),
                ui::HandleParam(control));
      }
      return;
    default:
      ws.SetFocus(control);
      return;
  }
}

}  // namespace

// ---- Records ----

int SetUpNavigationRecords() {
  FreeNavigationRecords();
  for (int index = 0; index < kNavigationRecords; ++index) {
    NavigationRecord* record = AllocateRecord(index);
    if (record == nullptr) {
      MemoryErrorMessage(8);
      return 8;
    }
    g_records[index].reset(record);
    const Order& order = TableEntry(index);
    std::uint32_t position = 0;
    for (const Position& entry : order) {
      if (position == kMaxNavigationControls) {
        break;
      }
      record->ids[position] = static_cast<std::uint32_t>(entry.id);
      record->styles[position] = entry.style;
      ++position;
    }
    record->count = position;
  }
  return 0;
}

void FreeNavigationRecords() {
  for (std::unique_ptr<NavigationRecord>& record : g_records) {
    record.reset();
  }
}

NavigationRecord* NavigationRecordAt(int navigation_index) {
  if (navigation_index < 0 || navigation_index >= kNavigationRecords) {
    return nullptr;
  }
  return g_records[navigation_index].get();
}

void SetNavigationAllocationLimit(int records) {
  g_allocation_limit = records;
}

// ---- Process-wide state ----

void SetKeypadMode(int mode) {
  g_keypad_mode = mode;
}
int KeypadMode() {
  return g_keypad_mode;
}
void SetActiveDialog(ui::WindowHandle dialog) {
  g_active_dialog = dialog.value;
}
ui::WindowHandle ActiveDialog() {
  return ui::WindowHandle{g_active_dialog.load()};
}
void ActivateDialog(ui::WindowHandle dialog, int keypad_mode) {
  SetActiveDialog(dialog);
  SetKeypadMode(keypad_mode);
}
bool MouseClickFlag() {
  return g_mouse_click;
}
void ClearMouseClickFlag() {
  g_mouse_click = false;
}
void SetMainStatusWindow(ui::WindowHandle window) {
  g_main_status_window = window.value;
}
ui::WindowHandle MainStatusWindow() {
  return ui::WindowHandle{g_main_status_window.load()};
}
void SetFilterReentry() {
  g_filter_reentry = true;
}

std::uint32_t FlashDelay(int which) {
  const std::array<int, 3>& delays = TheSettings().FlashDelay;
  const int index = std::clamp(which, 1, 3) - 1;
  return static_cast<std::uint32_t>(std::max(0, delays[static_cast<std::size_t>(index)]));
}

// ---- The message filter ----

bool KeypadMessageFilter(ui::FilterContext context, ui::Message& message) {
  if (g_keypad_mode == 5) {
    return false;
  }
  if (message.id == ui::msg::kLeftButtonDown) {
    g_mouse_click = true;
  }
  const bool key_message = message.id == ui::msg::kKeyDown || message.id == ui::msg::kKeyUp;
  if (key_message && message.wparam == ui::key::kTab) {
    return true;
  }
  ui::WindowSystem& ws = ui::System();
  if (message.id == ui::msg::kMenuSelect) {
    const std::int32_t item = ui::CommandId(message.wparam);
    if (item == kMenuBarLeftSentinel || item == kMenuBarRightSentinel) {
      // The blank entries at the ends of the menu bar take the keypad out of
      // the menu: Enter closes it, and the main status window gets the
      // command as if the entry had been chosen.
      ws.Post(message.window, ui::msg::kKeyDown, ui::key::kEnter, '\r');
      ws.Post(message.window, ui::msg::kKeyUp, ui::key::kEnter, 0);
      ws.Post(MainStatusWindow(), ui::msg::kCommand, ui::MakeCommand(item), 0);
    }
    return false;
  }
  if (context != ui::FilterContext::kDialog) {
    return false;
  }
  if (g_filter_reentry) {
    g_filter_reentry = false;
    return false;
  }
  if (message.id != ui::msg::kKeyDown) {
    return false;
  }
  const std::uint64_t key = message.wparam;
  ws.Post(ActiveDialog(), kKeypadMessage, key, ui::HandleParam(message.window));
  return g_keypad_mode == 3 || key == ui::key::kLeft || key == ui::key::kRight ||
         key == ui::key::kEnter;
}

void InstallMessageFilter() {
  ui::System().SetMessageFilter(KeypadMessageFilter);
}

// ---- Navigation ----

std::int32_t Navigate(ui::WindowHandle dialog, ui::WindowHandle key_window, std::uint32_t key,
                      int navigation_index) {
  int direction = 0;
  switch (key) {
    case ui::key::kLeft:
      direction = -1;
      break;
    case ui::key::kRight:
      direction = 1;
      break;
    case ui::key::kEnter:
      direction = 0;
      break;
    default:
      PlainMessage("Invalid NextDlgItem 1");
      return 0;
  }
  const NavigationRecord* record = NavigationRecordAt(navigation_index);
  if (record == nullptr || record->count == 0) {
    return 0;
  }
  const int count =
      static_cast<int>(std::min<std::uint32_t>(record->count, kMaxNavigationControls));
  ui::WindowSystem& ws = ui::System();

  // An edit field inside a combo box stands for its combo box.
  ui::WindowHandle current = key_window;
  const ui::WindowHandle parent = ws.Parent(key_window);
  if (parent && parent != dialog && ws.IsDescendantOf(parent, dialog)) {
    current = parent;
  }
  int position = 0;
  if (current && ws.IsDescendantOf(current, dialog)) {
    const auto id = static_cast<std::uint32_t>(ws.ControlId(current));
    for (int p = 1; p <= count; ++p) {
      if (record->ids[static_cast<std::size_t>(p - 1)] == id) {
        position = p;
        break;
      }
    }
  }
  if (position == 0) {
    position = direction > 0 ? count : 2;
  }

  auto step = [&](int from) {
    int to = from + direction;
    if (to <= 0) {
      to = count;
    } else if (to > count) {
      to = 1;
    }
    return to;
  };
  position = step(position);
  ui::WindowHandle control;
  for (int extra = 0;;) {
    const std::uint32_t id = record->ids[static_cast<std::size_t>(position - 1)];
    if (id == 0) {
      PlainMessage("Can't get here");
      return 0;
    }
    control = ws.DialogItem(dialog, static_cast<std::int32_t>(id));
    if (control && ws.IsVisible(control) && ws.IsEnabled(control)) {
      break;
    }
    if (++extra > kMaxNavigationControls) {
      PlainMessage("Hit Max Dlg Items");
      return 0;
    }
    position = step(position);
  }
  FocusByStyle(dialog, control, record->styles[static_cast<std::size_t>(position - 1)]);
  return ws.ControlId(control);
}

const GridKey& GridEntry(std::int32_t key_id) {
  const Grid& grid = TheGrid();
  for (const GridKey& key : grid.keys) {
    if (key.id == key_id) {
      return key;
    }
  }
  return grid.keys[grid.g_entry];
}

void GridNavigate(ui::WindowHandle key_window, std::uint32_t key) {
  if (key != ui::key::kUp && key != ui::key::kDown && key != ui::key::kLeft &&
      key != ui::key::kRight) {
    return;
  }
  ui::WindowSystem& ws = ui::System();
  const ui::WindowHandle dialog = ws.IsDialog(key_window) ? key_window : ws.Parent(key_window);
  std::int32_t next = Neighbour(GridEntry(ws.ControlId(key_window)), key);
  if (next == 0) {
    ws.Beep();
    return;
  }
  // Hidden keys are passed over in the same direction. The walk is bounded:
  // with enough keys hidden, a direction can lead round in a circle.
  for (int steps = 0; steps < kGridKeys && next != 0; ++steps) {
    const ui::WindowHandle control = ws.DialogItem(dialog, next);
    if (control && ws.IsVisible(control)) {
      ws.SetDialogCurrentControl(dialog, control);
      return;
    }
    next = Neighbour(GridEntry(next), key);
  }
  ws.Beep();
  if (key_window != dialog) {
    ws.SetDialogCurrentControl(dialog, key_window);
  }
}

}  // namespace calvex
