// The navigation records: for each keypad-navigated dialog, its controls in
// the order the keypad visits them, with the focus style of each position.
// Start-up fills them from the table below; dialogs read them by index.

#include <initializer_list>
#include <memory>
#include <new>

#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "resources/ResourceIds.h"

namespace calvex {

namespace {

// ---- The navigation table ----

struct Position {
  // Identifier of a control in its dialog; shared resource ids such as IDOK and IDCANCEL appear in
  // many lists.
  std::int32_t id;
  // Focus style of the position, copied unchanged into the record; the table uses only the values
  // 0 to 5.
  std::uint8_t style;
};
using Order = std::initializer_list<Position>;

// Each dialog's controls in the order the keypad visits them, with the
// focus style of each position.
const Order& TableEntry(int index) {
  // There is one list per record index, in index order. A label naming two dialogs, such as
  // OPENFILE and OPENFILE1, means both use that index and so share one list. The first position in
  // a list is the keypad's first stop: entry 5 gives STEP (style 2), CYCLES (2), IDOK (1) and
  // IDCANCEL (1). A missing trailing entry would be an empty list and give a record with count 0.
  // The lists are built on the first call and last for the whole run.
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
  // Nothing is checked here: callers must pass 0 to kNavigationRecords - 1, as the loop in
  // SetUpNavigationRecords does.
  return kTable[index];
}

// One owned record per table entry. A slot is null until SetUpNavigationRecords fills it and null
// again after FreeNavigationRecords; only these two functions change the slots.
std::unique_ptr<NavigationRecord> g_records[kNavigationRecords];
// A negative value means no limit. A value N lets only records 0 to N - 1 be allocated, so setup
// fails at index N. Only AllocateRecord reads this, so a change takes effect at the next setup.
int g_allocation_limit = -1;

// already_allocated is the index about to be filled, which equals the number of records allocated
// so far in this setup. With a limit of 3, indexes 0, 1 and 2 get records and index 3 gets null.
// The nothrow form turns a failed allocation into null as well, so the caller handles both cases
// the same way.
NavigationRecord* AllocateRecord(int already_allocated) {
  if (g_allocation_limit >= 0 && already_allocated >= g_allocation_limit) {
    return nullptr;
  }
  return new (std::nothrow) NavigationRecord{};
}

}  // namespace

// ---- Records ----

int SetUpNavigationRecords() {
  // Freeing first means a setup that fails partway leaves no record from an earlier setup behind:
  // slots before the failing index hold new records and the rest stay null.
  FreeNavigationRecords();
  for (int index = 0; index < kNavigationRecords; ++index) {
    NavigationRecord* record = AllocateRecord(index);
    if (record == nullptr) {
      // The failure is reported with code 8 and the same code is returned. The records already
      // filled are kept, so NavigationRecordAt still returns them.
      MemoryErrorMessage(8);
      return 8;
    }
    // The slot takes ownership before the record is filled, so the record is freed along with the
    // others.
    g_records[index].reset(record);
    const Order& order = TableEntry(index);
    std::uint32_t position = 0;
    for (const Position& entry : order) {
      // A list longer than kMaxNavigationControls keeps only its first kMaxNavigationControls
      // positions, and no error is raised.
      if (position == kMaxNavigationControls) {
        break;
      }
      // The table's signed ids are stored as unsigned 32-bit values. ids and styles stay aligned
      // by index, so position i pairs ids[i] with styles[i].
      record->ids[position] = static_cast<std::uint32_t>(entry.id);
      record->styles[position] = entry.style;
      ++position;
    }
    // position is the number of positions copied: the smaller of the list's length and
    // kMaxNavigationControls.
    record->count = position;
  }
  // 0 means every record was allocated and filled.
  return 0;
}

// Resetting an empty slot does nothing, so this may run before any setup or twice in a row.
// Afterwards, NavigationRecordAt returns null for every index.
void FreeNavigationRecords() {
  for (std::unique_ptr<NavigationRecord>& record : g_records) {
    record.reset();
  }
}

// Returns null for an index outside 0 to kNavigationRecords - 1, and also for a slot that holds no
// record, so callers must check the result even for a valid index. The record stays owned here and
// the pointer stops being valid at the next setup or free.
NavigationRecord* NavigationRecordAt(int navigation_index) {
  if (navigation_index < 0 || navigation_index >= kNavigationRecords) {
    return nullptr;
  }
  return g_records[navigation_index].get();
}

// Lets a caller make setup fail at a chosen index: 0 fails at the first record, and a negative
// value removes the limit.
void SetNavigationAllocationLimit(int records) {
  g_allocation_limit = records;
}

}  // namespace calvex
