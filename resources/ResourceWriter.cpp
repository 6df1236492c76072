/*
 * Turns dialog templates, menus and bitmap sources into text blocks, each opened by a keyword and
 * name and closed by an "end" line. Dialogs write a header, then one line per control through
 * ControlLine. Menus recurse through WriteItems, one indent level per popup. Bitmaps write one
 * line per shape. Strings pass through Quoted, and style bits become words through AddWords, which
 * writes only the bits named in the list it is given, in that list's order.
 */
#include "resources/ResourceWriter.h"

#include <cstdio>
#include <string_view>

namespace resources {

namespace {

namespace ui = platform::ui;

// Wraps text in double quotes and escapes quote, backslash, newline and tab with a backslash.
// Every other byte is copied as it is, other control bytes included. Example: a"b becomes "a\"b".
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

// Gives the keyword for a control kind. kNone, and any value outside the listed kinds, gives
// "custom"; ControlLine then also writes the quoted class name.
const char* KindWord(ui::ControlKind kind) {
  switch (kind) {
    case ui::ControlKind::kPushButton:
      return "button";
    case ui::ControlKind::kDefaultButton:
      return "defbutton";
    case ui::ControlKind::kCheckBox:
      return "checkbox";
    case ui::ControlKind::kRadioButton:
      return "radio";
    case ui::ControlKind::kOwnerDrawnButton:
      return "ownerdraw";
    case ui::ControlKind::kGroupBox:
      return "groupbox";
    case ui::ControlKind::kEdit:
      return "edit";
    case ui::ControlKind::kStaticText:
      return "text";
    case ui::ControlKind::kPicture:
      return "picture";
    case ui::ControlKind::kListBox:
      return "listbox";
    case ui::ControlKind::kComboBox:
      return "combobox";
    case ui::ControlKind::kNone:
      break;
  }
  return "custom";
}

// A style mask and the word written when any of its bits is set in a style.
struct Word {
  std::uint32_t bits;
  const char* word;
};

// Appends a space and the word for each entry whose bits overlap style, in list order. Example: a
// style with the tab-stop and border bits gives " tabstop border". Bits not named in the list
// write nothing.
void AddWords(std::string& out, std::uint32_t style, std::initializer_list<Word> words) {
  for (const Word& word : words) {
    if ((style & word.bits) != 0) {
      out += " ";
      out += word.word;
    }
  }
}

// Writes one indented control line: keyword, optional class name, quoted text, id, position, and
// then the size as the rect's width and height rather than its far corner. hidden and disabled
// come from their own fields. After the four general style words, each kind adds only the words
// that apply to it.
std::string ControlLine(const ui::ControlTemplate& control) {
  std::string line = "  ";
  line += KindWord(control.kind);
  if (control.kind == ui::ControlKind::kNone) {
    line += " " + Quoted(control.class_name);
  }
  line += " " + Quoted(control.text) + " " + std::to_string(control.id);
  line += " at " + std::to_string(control.rect.left) + ", " + std::to_string(control.rect.top);
  line += " size " + std::to_string(control.rect.Width()) + ", " +
          std::to_string(control.rect.Height());
  if (control.hidden) {
    line += " hidden";
  }
  if (control.disabled) {
    line += " disabled";
  }
  AddWords(line, control.style,
           {{ui::style::kTabStop, "tabstop"},
            {ui::style::kGroup, "group"},
            {ui::style::kBorder, "border"},
            {ui::style::kVerticalScroll, "vscroll"}});
  switch (control.kind) {
    case ui::ControlKind::kCheckBox:
    case ui::ControlKind::kRadioButton:
      AddWords(line, control.style, {{ui::style::kAuto, "auto"}});
      break;
    case ui::ControlKind::kEdit:
      AddWords(line, control.style,
               {{ui::style::kMultiLine, "multiline"},
                {ui::style::kMasked, "masked"},
                {ui::style::kReadOnly, "readonly"},
                {ui::style::kUpperCase, "uppercase"},
                {ui::style::kNumber, "number"}});
      break;
    case ui::ControlKind::kStaticText:
      AddWords(line, control.style, {{ui::style::kCentre, "centre"}, {ui::style::kRight, "right"}});
      break;
    case ui::ControlKind::kListBox:
      AddWords(line, control.style,
               {{ui::style::kNotify, "notify"}, {ui::style::kSorted, "sorted"}});
      break;
    case ui::ControlKind::kComboBox:
      AddWords(line, control.style,
               {{ui::style::kSorted, "sorted"},
                {ui::style::kDropDown, "dropdown"},
                {ui::style::kDropDownList, "dropdownlist"}});
      break;
    default:
      break;
  }
  return line + "\n";
}

// Writes each item indented two spaces per depth. A popup writes its own line, then its items one
// level deeper through recursion, then an "end" at its own depth.
void WriteItems(std::string& out, const std::vector<ui::MenuItem>& items, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  for (const ui::MenuItem& item : items) {
    if (item.IsPopup()) {
      out += indent + "popup " + Quoted(item.text) + "\n";
      WriteItems(out, item.popup, depth + 1);
      out += indent + "end\n";
    } else if (item.id == 0 && item.text.empty()) {
      out += indent + "separator\n";
    } else {
      out += indent + "item " + Quoted(item.text) + " " + std::to_string(item.id);
      // checked and grayed are added only when they differ from a plain item, that is, when
      // checked is set or enabled is clear.
      if (item.checked) {
        out += " checked";
      }
      if (!item.enabled) {
        out += " grayed";
      }
      out += "\n";
    }
  }
}

// Formats a colour as a quoted hex string: six digits when opaque, otherwise eight with alpha
// last. Example: red 255, green 128, blue 0, alpha 128 gives "#FF800080". The longest result, with
// quotes and terminator, is 12 bytes and fits the buffer.
std::string ColourText(Rgba colour) {
  char buffer[16];
  if (colour.alpha == 255) {
    std::snprintf(buffer, sizeof buffer, "\"#%02X%02X%02X\"", colour.red, colour.green,
                  colour.blue);
  } else {
    std::snprintf(buffer, sizeof buffer, "\"#%02X%02X%02X%02X\"", colour.red, colour.green,
                  colour.blue, colour.alpha);
  }
  return buffer;
}

}  // namespace

// The name is written unquoted. Only the four listed style bits become words, and the style line
// is left out when none of them is set.
std::string WriteDialogTemplate(const ui::DialogTemplate& dialog) {
  std::string out = "dialog " + dialog.name + "\n";
  out += "  caption " + Quoted(dialog.caption) + "\n";
  out += "  at " + std::to_string(dialog.rect.left) + ", " + std::to_string(dialog.rect.top) +
         " size " + std::to_string(dialog.rect.Width()) + ", " +
         std::to_string(dialog.rect.Height()) + "\n";
  out += "  font " + Quoted(dialog.font_face) + ", " + std::to_string(dialog.font_size_pt) + "\n";
  std::string words;
  AddWords(words, dialog.style,
           {{ui::style::kVisible, "visible"},
            {ui::style::kCaption, "caption"},
            {ui::style::kBorder, "border"},
            {ui::style::kSystemModal, "sysmodal"}});
  if (!words.empty()) {
    out += "  style" + words + "\n";
  }
  for (const ui::ControlTemplate& control : dialog.controls) {
    out += ControlLine(control);
  }
  out += "end\n";
  return out;
}

std::string WriteMenu(const ui::Menu& menu) {
  std::string out = "menu " + menu.name + "\n";
  WriteItems(out, menu.items, 1);
  out += "end\n";
  return out;
}

std::string WriteBitmap(const BitmapSource& bitmap) {
  std::string out = "bitmap " + bitmap.name + " " + std::to_string(bitmap.width) + ", " +
                    std::to_string(bitmap.height) + "\n";
  for (const Shape& shape : bitmap.shapes) {
    // Indexed by ShapeKind, so this list must keep the enum's order.
    static constexpr const char* kWords[] = {"fill", "rect", "ellipse", "ring", "line", "polygon"};
    out += "  ";
    out += kWords[static_cast<int>(shape.kind)];
    // A polygon writes its colour before its numbers; every other shape writes it after them.
    // Example: a rect with numbers 1, 2, 3, 4 in opaque red gives: rect 1, 2, 3, 4 "#FF0000".
    if (shape.kind == ShapeKind::kPolygon) {
      out += " " + ColourText(shape.colour);
    }
    for (std::size_t i = 0; i < shape.numbers.size(); ++i) {
      out += (i == 0 ? " " : ", ") + std::to_string(shape.numbers[i]);
    }
    if (shape.kind != ShapeKind::kPolygon) {
      out += " " + ColourText(shape.colour);
    }
    out += "\n";
  }
  out += "end\n";
  return out;
}

}  // namespace resources
