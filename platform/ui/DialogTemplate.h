#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Types.h"

namespace platform::ui {

// One control of a dialog template. The rectangle is in dialog units
// (DialogUnitsToPixels) relative to the dialog's client area; the style holds
// style words (Control.h), of which kVisible is added unless the template
// says hidden.
struct ControlTemplate {
  ControlKind kind = ControlKind::kStaticText;
  std::string text;
  std::int32_t id = 0;
  Rect rect;
  std::uint32_t style = 0;
  bool hidden = false;
  bool disabled = false;
  // A control of a program's own registered class instead of a built-in
  // kind (kind is then kNone).
  std::string class_name;
};

// A dialog as data: what the resource compiler produces from the textual
// templates, and what a program may also build in code.
struct DialogTemplate {
  std::string name;
  std::string caption;
  Rect rect;  // dialog units; left and top relative to the owner's position
  std::string font_face = "MS Sans Serif";
  std::int32_t font_size_pt = 8;
  std::uint32_t style = 0;
  std::vector<ControlTemplate> controls;
};

// Dialog units to pixels: a horizontal unit is a quarter of the average
// character width and a vertical unit an eighth of the character height of
// the dialog font, taken as 6 by 13 pixels.
inline constexpr std::int32_t kDialogBaseUnitX = 6;
inline constexpr std::int32_t kDialogBaseUnitY = 13;

inline Rect DialogUnitsToPixels(const Rect& units) {
  return Rect{units.left * kDialogBaseUnitX / 4, units.top * kDialogBaseUnitY / 8,
              units.right * kDialogBaseUnitX / 4, units.bottom * kDialogBaseUnitY / 8};
}

}  // namespace platform::ui
