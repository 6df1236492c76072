// The key grid of the on-screen keypad: each key with its neighbours up,
// down, left and right, and the walk of the arrow keys over it that passes
// hidden keys.

#include <cstdint>

#include "frontend/shell/KeypadNavigation.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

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

}  // namespace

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
