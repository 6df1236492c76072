/*
 * Reads the text of one resource file line by line and adds its id definitions, dialog templates,
 * menus and bitmap shape lists to the set the parser already holds. Each line is cut into tokens,
 * and a Cursor walks those tokens while FileReader, a state machine over the block that is open,
 * builds the resources. Any fault throws a Refusal, which Parse catches and turns into "name:line:
 * message". Parse works on a copy of the id map and on a separate ResourceSet of additions, so a
 * refused file leaves the parser's ids and resources unchanged. Only a file that reads to the end
 * with no block left open is merged in.
 */
#include "resources/ResourceParser.h"

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace resources {

namespace {

namespace ui = platform::ui;

// Every token of a line is one of these kinds; a word may be a keyword, a name or a style word,
// and the parsing code decides which.
enum class TokenKind : std::uint8_t { kWord, kNumber, kString, kComma, kEquals };

struct Token {
  TokenKind kind = TokenKind::kWord;
  std::string text;  // the word, the string's contents, or the number as written
  // Set only for kNumber tokens, with the sign already applied.
  std::int64_t number = 0;
};

// A refusal inside the parser; Parse turns it into the error text.
struct Refusal {
  // The line number of the fault; Parse copies it into error_line_.
  int line = 0;
  std::string what;
};

// Unwinds out of any depth of parsing straight to the catch in Parse. Callers can therefore treat
// it like a return, as the switch in FileReader::Finish does.
[[noreturn]] void Refuse(int line, std::string what) {
  throw Refusal{line, std::move(what)};
}

bool IsWordStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsWordChar(char c) {
  return IsWordStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Names a character for an error message: printable non-space ASCII is quoted, and anything else
// is shown as a byte in hexadecimal. The mask keeps a signed negative char from printing as a long
// sign-extended value.
std::string Describe(char c) {
  char buffer[16];
  if (c >= 0x21 && c <= 0x7E) {
    std::snprintf(buffer, sizeof buffer, "'%c'", c);
  } else {
    std::snprintf(buffer, sizeof buffer, "byte 0x%02X", static_cast<unsigned>(c) & 0xFFu);
  }
  return buffer;
}

// Numbers are kept far inside 64 bits while they are read; a longer number
// is refused rather than wrapped.
constexpr std::int64_t kNumberCeiling = std::int64_t{1} << 40;

// Splits one line into tokens and refuses on the first character it cannot place. Spaces, tabs and
// carriage returns only separate tokens, so a file with CRLF line ends reads the same as one with
// LF.
std::vector<Token> Tokenize(std::string_view line, int line_number) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // This check is reached only between tokens, so a '#' inside a string stays part of the
    // string.
    if (c == '#') {
      break;  // a comment runs to the end of the line
    }
    if (c == ',' || c == '=') {
      tokens.push_back(
          Token{c == ',' ? TokenKind::kComma : TokenKind::kEquals, std::string(1, c), 0});
      ++i;
      continue;
    }
    if (c == '"') {
      Token token{TokenKind::kString, {}, 0};
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char s = line[i++];
        if (s == '"') {
          closed = true;
          break;
        }
        if (s != '\\') {
          token.text.push_back(s);
          continue;
        }
        // A backslash as the last character of the line ends the loop with closed still false, so
        // it is refused below as an unclosed string.
        if (i >= line.size()) {
          break;
        }
        const char e = line[i++];
        switch (e) {
          case '"':
          case '\\':
            token.text.push_back(e);
            break;
          case 'n':
            token.text.push_back('\n');
            break;
          case 't':
            token.text.push_back('\t');
            break;
          default:
            Refuse(line_number, "unknown escape \\" + std::string(1, e) +
                                    " in a string (use \\\", \\\\, \\n or \\t)");
        }
      }
      if (!closed) {
        Refuse(line_number, "string not closed before the end of the line");
      }
      tokens.push_back(std::move(token));
      continue;
    }
    // A '-' starts a number only when a digit follows it directly; "- 5" or "-x" reaches the final
    // Refuse as an unexpected '-'.
    if (IsDigit(c) || (c == '-' && i + 1 < line.size() && IsDigit(line[i + 1]))) {
      const std::size_t start = i;
      const bool negative = c == '-';
      if (negative) {
        ++i;
      }
      std::int64_t value = 0;
      // Hexadecimal can also be negative: "-0x10" gives -16, and its text stays "-0x10".
      if (line[i] == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
        i += 2;
        std::size_t digits = 0;
        while (i < line.size() && HexValue(line[i]) >= 0) {
          value = value * 16 + HexValue(line[i]);
          ++i;
          // Stops at nine hex digits. Eight digits top out at 0xFFFFFFFF, which still fits easily
          // in 64 bits; later range checks decide whether that value is allowed.
          if (++digits > 8) {
            Refuse(line_number, "number too large");
          }
        }
        if (digits == 0) {
          Refuse(line_number, "hexadecimal number without digits");
        }
      } else {
        while (i < line.size() && IsDigit(line[i])) {
          value = value * 10 + (line[i] - '0');
          ++i;
          // This test runs after every digit, so value never goes past 10 times the ceiling plus 9
          // and cannot overflow.
          if (value > kNumberCeiling) {
            Refuse(line_number, "number too large");
          }
        }
      }
      // A number glued to letters, such as "12ab" or "0x1G", is refused here instead of being read
      // as a number followed by a word.
      if (i < line.size() && IsWordChar(line[i])) {
        Refuse(line_number, "unexpected " + Describe(line[i]) + " after a number");
      }
      tokens.push_back(Token{TokenKind::kNumber, std::string(line.substr(start, i - start)),
                             negative ? -value : value});
      continue;
    }
    if (IsWordStart(c)) {
      const std::size_t start = i;
      while (i < line.size() && IsWordChar(line[i])) {
        ++i;
      }
      tokens.push_back(Token{TokenKind::kWord, std::string(line.substr(start, i - start)), 0});
      continue;
    }
    Refuse(line_number, "unexpected " + Describe(c));
  }
  return tokens;
}

std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

// Describes a token the way error messages show it; a string's contents are left out.
std::string DescribeToken(const Token& token) {
  switch (token.kind) {
    case TokenKind::kWord:
      return "\"" + token.text + "\"";
    case TokenKind::kNumber:
      return "the number " + token.text;
    case TokenKind::kString:
      return "a string";
    case TokenKind::kComma:
      return "','";
    case TokenKind::kEquals:
      return "'='";
  }
  return "?";
}

// Walks the tokens of one line.
class Cursor {
 public:
  // Each Cursor holds the tokens of exactly one line, together with that line's number for its
  // refusals.
  Cursor(std::vector<Token> tokens, int line) : tokens_(std::move(tokens)), line_(line) {}

  int Line() const { return line_; }
  bool AtEnd() const { return next_ >= tokens_.size(); }
  bool PeekWord(std::string_view word) const {
    return !AtEnd() && tokens_[next_].kind == TokenKind::kWord && tokens_[next_].text == word;
  }

  // Returns a reference into tokens_. It stays valid for the cursor's lifetime because tokens_ is
  // never changed after construction.
  const Token& Take(TokenKind kind, const char* what) {
    if (AtEnd()) {
      Refuse(line_, std::string("expected ") + what + " at the end of the line");
    }
    const Token& token = tokens_[next_];
    if (token.kind != kind) {
      Refuse(line_, std::string("expected ") + what + ", found " + DescribeToken(token));
    }
    ++next_;
    return token;
  }
  std::string Word(const char* what) { return Take(TokenKind::kWord, what).text; }
  std::string String(const char* what) { return Take(TokenKind::kString, what).text; }
  // Refuses a value outside [low, high] and then narrows it to 32 bits. Every caller passes bounds
  // within the int32 range, so the cast never loses bits.
  std::int32_t Number(const char* what, std::int64_t low, std::int64_t high) {
    const Token& token = Take(TokenKind::kNumber, what);
    if (token.number < low || token.number > high) {
      Refuse(line_, std::string(what) + " " + token.text + " is outside " + std::to_string(low) +
                        " to " + std::to_string(high));
    }
    return static_cast<std::int32_t>(token.number);
  }
  void Comma() { Take(TokenKind::kComma, "','"); }
  void Equals() { Take(TokenKind::kEquals, "'='"); }
  // The quoted keyword doubles as the description, so a missing keyword reads as: expected "at" at
  // the end of the line.
  void Keyword(std::string_view word) {
    const std::string text = "\"" + std::string(word) + "\"";
    const std::string found = Word(text.c_str());
    if (found != word) {
      Refuse(line_, "expected " + text + ", found \"" + found + "\"");
    }
  }
  // Each statement parser calls this last, so any token left over is refused instead of silently
  // ignored.
  void Finish() {
    if (!AtEnd()) {
      Refuse(line_, "unexpected " + DescribeToken(tokens_[next_]) + " at the end of the line");
    }
  }
  bool NextIs(TokenKind kind) const { return !AtEnd() && tokens_[next_].kind == kind; }

 private:
  std::vector<Token> tokens_;
  std::size_t next_ = 0;
  int line_;
};

struct KindWord {
  const char* word;
  ui::ControlKind kind;
};

// The control kinds a dialog line may start with. KindName searches the same table in reverse to
// name a kind in messages.
constexpr KindWord kKinds[] = {
    {"button", ui::ControlKind::kPushButton},
    {"defbutton", ui::ControlKind::kDefaultButton},
    {"checkbox", ui::ControlKind::kCheckBox},
    {"radio", ui::ControlKind::kRadioButton},
    {"ownerdraw", ui::ControlKind::kOwnerDrawnButton},
    {"groupbox", ui::ControlKind::kGroupBox},
    {"edit", ui::ControlKind::kEdit},
    {"text", ui::ControlKind::kStaticText},
    {"picture", ui::ControlKind::kPicture},
    {"listbox", ui::ControlKind::kListBox},
    {"combobox", ui::ControlKind::kComboBox},
};

// Style words of one control kind (the high half of the style means
// different things per kind).
struct StyleWord {
  const char* word;
  std::uint32_t bits;
};

// Words that any control takes, custom controls included.
constexpr StyleWord kCommonWords[] = {
    {"tabstop", ui::style::kTabStop},
    {"group", ui::style::kGroup},
    {"border", ui::style::kBorder},
    {"vscroll", ui::style::kVerticalScroll},
};
constexpr StyleWord kButtonWords[] = {{"auto", ui::style::kAuto}};
constexpr StyleWord kEditWords[] = {
    {"multiline", ui::style::kMultiLine}, {"masked", ui::style::kMasked},
    {"readonly", ui::style::kReadOnly},   {"uppercase", ui::style::kUpperCase},
    {"number", ui::style::kNumber},
};
constexpr StyleWord kTextWords[] = {{"centre", ui::style::kCentre}, {"right", ui::style::kRight}};
constexpr StyleWord kListWords[] = {{"notify", ui::style::kNotify}, {"sorted", ui::style::kSorted}};
constexpr StyleWord kComboWords[] = {{"sorted", ui::style::kSorted},
                                     {"dropdown", ui::style::kDropDown},
                                     {"dropdownlist", ui::style::kDropDownList}};
constexpr StyleWord kDialogWords[] = {
    {"visible", ui::style::kVisible},
    {"caption", ui::style::kCaption},
    {"border", ui::style::kBorder},
    {"sysmodal", ui::style::kSystemModal},
};

// A linear scan that stops at the first match. It writes *bits only when the word is found.
template <std::size_t N>
bool FindWord(const StyleWord (&words)[N], std::string_view word, std::uint32_t* bits) {
  for (const StyleWord& entry : words) {
    if (word == entry.word) {
      *bits = entry.bits;
      return true;
    }
  }
  return false;
}

// Push buttons, default buttons, owner-drawn buttons, group boxes and pictures fall to default and
// take no kind-specific words.
bool KindStyleWord(ui::ControlKind kind, std::string_view word, std::uint32_t* bits) {
  switch (kind) {
    case ui::ControlKind::kCheckBox:
    case ui::ControlKind::kRadioButton:
      return FindWord(kButtonWords, word, bits);
    case ui::ControlKind::kEdit:
      return FindWord(kEditWords, word, bits);
    case ui::ControlKind::kStaticText:
      return FindWord(kTextWords, word, bits);
    case ui::ControlKind::kListBox:
      return FindWord(kListWords, word, bits);
    case ui::ControlKind::kComboBox:
      return FindWord(kComboWords, word, bits);
    default:
      return false;
  }
}

// Tells a style word that belongs to some other control kind apart from a word that is no style
// word at all, so ControlRest can give the clearer message. Dialog-only words such as "sysmodal"
// are not on this list.
bool IsAnyStyleWord(std::string_view word) {
  std::uint32_t bits = 0;
  return FindWord(kButtonWords, word, &bits) || FindWord(kEditWords, word, &bits) ||
         FindWord(kTextWords, word, &bits) || FindWord(kListWords, word, &bits) ||
         FindWord(kComboWords, word, &bits) || word == "hidden" || word == "disabled";
}

// One file being read: the open block, and what the file adds.
class FileReader {
 public:
  // The names already in the parser's set are copied in so that a dialog, menu or bitmap name
  // reused from an earlier file is refused as a duplicate. ids is Parse's working copy of the id
  // map, and a define adds to it directly.
  FileReader(const ResourceSet& existing, std::map<std::string, std::int32_t, std::less<>>& ids)
      : ids_(ids) {
    for (const ui::DialogTemplate& dialog : existing.dialogs) {
      dialog_names_.insert(dialog.name);
    }
    for (const ui::Menu& menu : existing.menus) {
      menu_names_.insert(menu.name);
    }
    for (const BitmapSource& bitmap : existing.bitmaps) {
      bitmap_names_.insert(bitmap.name);
    }
  }

  // Blank and comment-only lines produce no tokens and are skipped whatever block is open.
  void ReadLine(std::string_view text, int line) {
    Cursor cursor(Tokenize(text, line), line);
    if (cursor.AtEnd()) {
      return;
    }
    switch (block_) {
      case Block::kNone:
        TopLevel(cursor);
        break;
      case Block::kDialog:
        DialogLine(cursor);
        break;
      case Block::kMenu:
        MenuLine(cursor);
        break;
      case Block::kBitmap:
        BitmapLine(cursor);
        break;
    }
  }

  // Called after the last line. The message uses the newest resource of the open kind, which is
  // always the one that opened the block, because each Open follows its push_back.
  void Finish(int last_line) {
    switch (block_) {
      case Block::kNone:
        return;
      case Block::kDialog:
        Refuse(last_line, "dialog " + Quote(added.dialogs.back().name) + " begun on line " +
                              std::to_string(block_line_) + " has no \"end\"");
      case Block::kMenu:
        Refuse(last_line, "menu " + Quote(added.menus.back().name) + " begun on line " +
                              std::to_string(block_line_) + " has no \"end\"");
      case Block::kBitmap:
        Refuse(last_line, "bitmap " + Quote(added.bitmaps.back().name) + " begun on line " +
                              std::to_string(block_line_) + " has no \"end\"");
    }
  }

  // Only what this file adds; Parse moves these items into the parser's set once the whole file
  // has been accepted.
  ResourceSet added;

 private:
  enum class Block : std::uint8_t { kNone, kDialog, kMenu, kBitmap };

  // The header line is checked with Finish before the name is claimed, so "dialog A B" is reported
  // as a stray token rather than as a duplicate.
  void TopLevel(Cursor& cursor) {
    const std::string word = cursor.Word("\"define\", \"dialog\", \"menu\" or \"bitmap\"");
    if (word == "define") {
      Define(cursor);
    } else if (word == "dialog") {
      ui::DialogTemplate dialog;
      dialog.name = cursor.Word("the dialog's name");
      cursor.Finish();
      Claim(dialog_names_, "dialog", dialog.name, cursor.Line());
      added.dialogs.push_back(std::move(dialog));
      Open(Block::kDialog, cursor.Line());
      // Reset for each new dialog, so a size given in an earlier dialog does not count for this
      // one.
      has_size_ = false;
    } else if (word == "menu") {
      ui::Menu menu;
      menu.name = cursor.Word("the menu's name");
      cursor.Finish();
      Claim(menu_names_, "menu", menu.name, cursor.Line());
      added.menus.push_back(std::move(menu));
      Open(Block::kMenu, cursor.Line());
      // Cleared as a precaution; a menu can only close when this list is already empty.
      popup_lines_.clear();
    } else if (word == "bitmap") {
      BitmapSource bitmap;
      bitmap.name = cursor.Word("the bitmap's name");
      bitmap.width = cursor.Number("width", 1, ResourceParser::kMaxBitmapSide);
      cursor.Comma();
      bitmap.height = cursor.Number("height", 1, ResourceParser::kMaxBitmapSide);
      cursor.Finish();
      Claim(bitmap_names_, "bitmap", bitmap.name, cursor.Line());
      added.bitmaps.push_back(std::move(bitmap));
      Open(Block::kBitmap, cursor.Line());
    } else if (word == "end") {
      Refuse(cursor.Line(), "\"end\" without a dialog, menu or bitmap to end");
    } else {
      Refuse(cursor.Line(), "unknown statement " + Quote(word) +
                                " (expected \"define\", \"dialog\", \"menu\" or \"bitmap\")");
    }
  }

  void Open(Block block, int line) {
    block_ = block;
    block_line_ = line;
  }

  // set::insert reports through .second whether the name was new; a repeated name in the same file
  // or from an earlier file is refused.
  void Claim(std::set<std::string>& names, const char* what, const std::string& name, int line) {
    if (!names.insert(name).second) {
      Refuse(line, std::string(what) + " " + Quote(name) + " is defined twice");
    }
  }

  // Syntax: define NAME = id, where id is a number or an earlier name, as in "define IDC_B =
  // IDC_A". The value is copied when the define is read, so later definitions do not change it.
  void Define(Cursor& cursor) {
    Definition definition;
    definition.name = cursor.Word("the name to define");
    definition.line = cursor.Line();
    cursor.Equals();
    definition.value = Id(cursor);
    cursor.Finish();
    // The map also holds the ids of every earlier accepted file, so a redefinition across files is
    // refused too.
    if (!ids_.emplace(definition.name, definition.value).second) {
      Refuse(cursor.Line(), "id " + Quote(definition.name) + " is defined twice");
    }
    added.definitions.push_back(std::move(definition));
  }

  // An id: a number or a defined name.
  std::int32_t Id(Cursor& cursor) {
    // Numbers may use the whole int32 range, negative values included. A name must already be
    // defined above this line or in an earlier file, because there is no forward lookup.
    if (cursor.NextIs(TokenKind::kNumber)) {
      return cursor.Number("id", INT32_MIN, INT32_MAX);
    }
    const std::string name = cursor.Word("an id (a number or a defined name)");
    const auto found = ids_.find(name);
    if (found == ids_.end()) {
      Refuse(cursor.Line(), "unknown id " + Quote(name) + " (define it first)");
    }
    return found->second;
  }

  // Sets only left and top. Size builds right and bottom from them, so Position has to come first.
  void Position(Cursor& cursor, ui::Rect* rect) {
    rect->left =
        cursor.Number("x", -ResourceParser::kMaxCoordinate, ResourceParser::kMaxCoordinate);
    cursor.Comma();
    rect->top = cursor.Number("y", -ResourceParser::kMaxCoordinate, ResourceParser::kMaxCoordinate);
  }

  // A zero width or height is allowed. For example, at 10,20 size 30,40 gives left 10, top 20,
  // right 40, bottom 60.
  void Size(Cursor& cursor, ui::Rect* rect) {
    const std::int32_t width = cursor.Number("width", 0, ResourceParser::kMaxCoordinate);
    cursor.Comma();
    const std::int32_t height = cursor.Number("height", 0, ResourceParser::kMaxCoordinate);
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
  }

  void DialogLine(Cursor& cursor) {
    ui::DialogTemplate& dialog = added.dialogs.back();
    const std::string word = cursor.Word("a dialog property, a control or \"end\"");
    if (word == "end") {
      cursor.Finish();
      if (!has_size_) {
        Refuse(cursor.Line(), "dialog " + Quote(dialog.name) + " has no size");
      }
      block_ = Block::kNone;
      return;
    }
    if (word == "caption") {
      dialog.caption = cursor.String("the caption in quotes");
    } else if (word == "at") {
      // "at" moves the dialog and keeps the size it already has. For example, a rect of 0,0,100,50
      // followed by "at 10,20" becomes 10,20,110,70; an optional "size" on the same line then
      // replaces the size.
      const ui::Rect old = dialog.rect;
      Position(cursor, &dialog.rect);
      dialog.rect.right = dialog.rect.left + old.Width();
      dialog.rect.bottom = dialog.rect.top + old.Height();
      if (cursor.PeekWord("size")) {
        cursor.Keyword("size");
        Size(cursor, &dialog.rect);
        has_size_ = true;
      }
    } else if (word == "size") {
      // "size" on its own keeps the current position; without an earlier "at" the rect starts from
      // its default left and top.
      Size(cursor, &dialog.rect);
      has_size_ = true;
    } else if (word == "font") {
      dialog.font_face = cursor.String("the font's name in quotes");
      cursor.Comma();
      dialog.font_size_pt = cursor.Number("font size", 1, 144);
    } else if (word == "style") {
      // At least one word is required. Words are OR'd into the style, so repeating a word or a
      // style line is harmless, and no line clears a bit.
      if (cursor.AtEnd()) {
        Refuse(cursor.Line(), "expected style words after \"style\"");
      }
      while (!cursor.AtEnd()) {
        const std::string style = cursor.Word("a style word");
        std::uint32_t bits = 0;
        if (!FindWord(kDialogWords, style, &bits)) {
          Refuse(cursor.Line(), "unknown dialog style word " + Quote(style) +
                                    " (a dialog takes visible, caption, border, sysmodal)");
        }
        dialog.style |= bits;
      }
    } else if (word == "custom") {
      ui::ControlTemplate control;
      // A custom control has no built-in kind, so ControlRest accepts only the common words,
      // "hidden" and "disabled" for it.
      control.kind = ui::ControlKind::kNone;
      control.class_name = cursor.String("the window class name in quotes");
      if (control.class_name.empty()) {
        Refuse(cursor.Line(), "the window class name of a custom control is empty");
      }
      ControlRest(cursor, &control);
      dialog.controls.push_back(std::move(control));
    } else {
      ui::ControlTemplate control;
      bool known = false;
      // There is no break here; the kind words are all different, so at most one entry matches.
      for (const KindWord& kind : kKinds) {
        if (word == kind.word) {
          control.kind = kind.kind;
          known = true;
        }
      }
      if (!known) {
        Refuse(cursor.Line(), "unknown dialog line " + Quote(word) +
                                  " (expected caption, at, size, font, style, a control kind "
                                  "or \"end\")");
      }
      ControlRest(cursor, &control);
      dialog.controls.push_back(std::move(control));
    }
    // Reached for every line except "end"; caption, size and font lines must have nothing after
    // their values.
    cursor.Finish();
  }

  // The part of a control line after its kind: text, id, place, words.
  void ControlRest(Cursor& cursor, ui::ControlTemplate* control) {
    // The fixed order is text, id, "at" x,y, "size" w,h, then any style words, as in: button "OK"
    // IDOK at 10,10 size 50,14 tabstop.
    control->text = cursor.String("the control's text in quotes");
    control->id = Id(cursor);
    cursor.Keyword("at");
    Position(cursor, &control->rect);
    cursor.Keyword("size");
    Size(cursor, &control->rect);
    while (!cursor.AtEnd()) {
      const std::string word = cursor.Word("a style word");
      std::uint32_t bits = 0;
      if (word == "hidden") {
        control->hidden = true;
      } else if (word == "disabled") {
        control->disabled = true;
      } else if (FindWord(kCommonWords, word, &bits)) {
        control->style |= bits;
      } else if (control->kind != ui::ControlKind::kNone &&
                 KindStyleWord(control->kind, word, &bits)) {
        control->style |= bits;
      } else if (IsAnyStyleWord(word)) {
        Refuse(cursor.Line(), "style word " + Quote(word) + " does not apply to " +
                                  (control->kind == ui::ControlKind::kNone
                                       ? std::string("a custom control")
                                       : "a " + std::string(KindName(control->kind))));
      } else {
        Refuse(cursor.Line(), "unknown style word " + Quote(word));
      }
    }
  }

  // Falls back to "control" for a kind that is not in kKinds, which covers kNone.
  static const char* KindName(ui::ControlKind kind) {
    for (const KindWord& entry : kKinds) {
      if (entry.kind == kind) {
        return entry.word;
      }
    }
    return "control";
  }

  // The list that new menu entries go into: the innermost open popup.
  std::vector<ui::MenuItem>& MenuTarget() {
    // Walks down one level per open popup, each time into the last item's popup list. This works
    // because a popup is pushed as the last item of its parent, and later items go only into the
    // innermost open list. For example, with two popups open, it goes from the menu's items into
    // the last item's popup, and then into that popup's last item's popup.
    std::vector<ui::MenuItem>* items = &added.menus.back().items;
    for (std::size_t depth = 0; depth < popup_lines_.size(); ++depth) {
      items = &items->back().popup;
    }
    return *items;
  }

  void MenuLine(Cursor& cursor) {
    const std::string word = cursor.Word("\"item\", \"separator\", \"popup\" or \"end\"");
    // With no popup open, "end" closes the menu itself; a menu with no entries at all is accepted.
    if (word == "end") {
      cursor.Finish();
      if (popup_lines_.empty()) {
        block_ = Block::kNone;
        return;
      }
      // An empty popup cannot be told from a command entry, so it is refused.
      if (MenuTarget().empty()) {
        Refuse(cursor.Line(),
               "popup begun on line " + std::to_string(popup_lines_.back()) + " has no entries");
      }
      popup_lines_.pop_back();
      return;
    }
    if (word == "item") {
      ui::MenuItem item;
      item.text = cursor.String("the entry's text in quotes");
      // A named id must also resolve to a value other than 0.
      item.id = Id(cursor);
      if (item.id == 0) {
        Refuse(cursor.Line(), "a menu entry needs an id other than 0 (0 marks a separator)");
      }
      while (!cursor.AtEnd()) {
        const std::string flag = cursor.Word("\"checked\" or \"grayed\"");
        if (flag == "checked") {
          item.checked = true;
        } else if (flag == "grayed") {
          item.enabled = false;
        } else {
          Refuse(cursor.Line(), "unknown menu entry word " + Quote(flag) +
                                    " (expected \"checked\" or \"grayed\")");
        }
      }
      MenuTarget().push_back(std::move(item));
    } else if (word == "separator") {
      cursor.Finish();
      MenuTarget().push_back(ui::MenuItem{});
    } else if (word == "popup") {
      ui::MenuItem item;
      item.text = cursor.String("the popup's text in quotes");
      cursor.Finish();
      // Checked before the push, so no more than kMaxPopupDepth popups are ever open at once.
      if (static_cast<int>(popup_lines_.size()) >= ResourceParser::kMaxPopupDepth) {
        Refuse(cursor.Line(),
               "popups nested deeper than " + std::to_string(ResourceParser::kMaxPopupDepth));
      }
      MenuTarget().push_back(std::move(item));
      // The line is kept for the "has no entries" message when this popup's "end" comes.
      popup_lines_.push_back(cursor.Line());
    } else {
      Refuse(cursor.Line(), "unknown menu line " + Quote(word) +
                                " (expected \"item\", \"separator\", \"popup\" or \"end\")");
    }
  }

  // Accepts "#RRGGBB" with alpha 255, or "#RRGGBBAA". For example, "#1F4E79" gives 0x1F, 0x4E,
  // 0x79, 255.
  Rgba Colour(Cursor& cursor) {
    const std::string text = cursor.String("a colour such as \"#1F4E79\"");
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') {
      Refuse(cursor.Line(), "colour " + Quote(text) + " is not \"#RRGGBB\" or \"#RRGGBBAA\"");
    }
    std::uint8_t parts[4] = {0, 0, 0, 255};
    // The length is 7 or 9, so i takes the values 1, 3, 5 (and 7), and text[i + 1] is always
    // inside the string.
    for (std::size_t i = 1; i < text.size(); i += 2) {
      const int high = HexValue(text[i]);
      const int low = HexValue(text[i + 1]);
      if (high < 0 || low < 0) {
        Refuse(cursor.Line(), "colour " + Quote(text) + " has a character that is not hexadecimal");
      }
      parts[(i - 1) / 2] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Rgba{parts[0], parts[1], parts[2], parts[3]};
  }

  // count numbers separated by commas, each within the coordinate range.
  void Numbers(Cursor& cursor, Shape* shape, int count, const char* what) {
    for (int i = 0; i < count; ++i) {
      if (i > 0) {
        cursor.Comma();
      }
      shape->numbers.push_back(
          cursor.Number(what, -ResourceParser::kMaxCoordinate, ResourceParser::kMaxCoordinate));
    }
  }

  // Each shape line becomes one Shape whose numbers vector holds the values in the order written;
  // the colour comes last, except for polygons.
  void BitmapLine(Cursor& cursor) {
    BitmapSource& bitmap = added.bitmaps.back();
    const std::string word = cursor.Word("a shape or \"end\"");
    if (word == "end") {
      cursor.Finish();
      block_ = Block::kNone;
      return;
    }
    Shape shape;
    if (word == "fill") {
      shape.kind = ShapeKind::kFill;
      shape.colour = Colour(cursor);
    } else if (word == "rect") {
      shape.kind = ShapeKind::kRect;
      Numbers(cursor, &shape, 4, "rect number");
      shape.colour = Colour(cursor);
    } else if (word == "ellipse") {
      shape.kind = ShapeKind::kEllipse;
      Numbers(cursor, &shape, 4, "ellipse number");
      shape.colour = Colour(cursor);
    } else if (word == "ring") {
      shape.kind = ShapeKind::kRing;
      Numbers(cursor, &shape, 5, "ring number");
      shape.colour = Colour(cursor);
    } else if (word == "line") {
      shape.kind = ShapeKind::kLine;
      Numbers(cursor, &shape, 5, "line number");
      shape.colour = Colour(cursor);
    } else if (word == "polygon") {
      shape.kind = ShapeKind::kPolygon;
      // A polygon gives its colour first and then x,y pairs, all separated by commas, as in:
      // polygon "#000000" 0,0, 10,0, 5,8.
      shape.colour = Colour(cursor);
      while (!cursor.AtEnd()) {
        if (!shape.numbers.empty()) {
          cursor.Comma();
        }
        Numbers(cursor, &shape, 1, "polygon x");
        cursor.Comma();
        Numbers(cursor, &shape, 1, "polygon y");
        // Checked after each pair, so the refusal comes on the first pair past the limit.
        if (shape.numbers.size() / 2 > ResourceParser::kMaxPolygonPoints) {
          Refuse(cursor.Line(), "a polygon has more than " +
                                    std::to_string(ResourceParser::kMaxPolygonPoints) + " points");
        }
      }
      // Six numbers make three points, the fewest that enclose an area.
      if (shape.numbers.size() < 6) {
        Refuse(cursor.Line(), "a polygon needs at least 3 points");
      }
    } else {
      Refuse(cursor.Line(), "unknown shape " + Quote(word) +
                                " (expected fill, rect, ellipse, ring, line, polygon or \"end\")");
    }
    cursor.Finish();
    bitmap.shapes.push_back(std::move(shape));
  }

  // Parse's working copy of the ids; it is committed only when the file is accepted.
  std::map<std::string, std::int32_t, std::less<>>& ids_;
  std::set<std::string> dialog_names_;
  std::set<std::string> menu_names_;
  std::set<std::string> bitmap_names_;
  // The block that the next line belongs to; kNone means the next line is a top-level statement.
  Block block_ = Block::kNone;
  // The line of the open block's header, used by Finish's "has no end" message.
  int block_line_ = 0;
  // Set by any "size", whether on its own or after "at"; a dialog's "end" requires it.
  bool has_size_ = false;
  // Its size is the current popup nesting depth, and MenuTarget walks down that many levels.
  std::vector<int> popup_lines_;  // where each open popup began
};

// Moves each element, which leaves the elements in from in a moved-from state; Parse does not use
// the reader's vectors afterwards.
template <typename T>
void Append(std::vector<T>& to, std::vector<T>& from) {
  for (T& value : from) {
    to.push_back(std::move(value));
  }
}

}  // namespace

// The whole file is read first and merged only afterwards. On refusal, set_ and ids_ keep their
// earlier contents, and only the error fields change.
bool ResourceParser::Parse(std::string_view text, std::string_view source_name) {
  error_text_.clear();
  error_line_ = 0;
  std::map<std::string, std::int32_t, std::less<>> ids = ids_;
  FileReader reader(set_, ids);
  int line = 0;
  try {
    std::size_t start = 0;
    // A line end closes its line; nothing after the last one is no line.
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) {
        end = text.size();
      }
      ++line;
      reader.ReadLine(text.substr(start, end - start), line);
      start = end + 1;
    }
    // Run with the number of the last line, so an unclosed block is reported at the end of the
    // file.
    reader.Finish(line);
  } catch (const Refusal& refusal) {
    error_line_ = refusal.line;
    error_text_ =
        std::string(source_name) + ":" + std::to_string(refusal.line) + ": " + refusal.what;
    return false;
  }
  // Reached only when no Refusal was thrown; the working ids and this file's additions become part
  // of the parser's state.
  ids_ = std::move(ids);
  Append(set_.definitions, reader.added.definitions);
  Append(set_.dialogs, reader.added.dialogs);
  Append(set_.menus, reader.added.menus);
  Append(set_.bitmaps, reader.added.bitmaps);
  return true;
}

// Hands over the resources and leaves the set empty while ids_ stays as it is. A later Parse can
// still use earlier defines, but it no longer checks names against the resources taken here.
ResourceSet ResourceParser::TakeResources() {
  ResourceSet taken = std::move(set_);
  set_ = ResourceSet{};
  return taken;
}

// The map's std::less<> comparator lets find take a string_view without building a string. *value
// is left untouched when the name is not found.
bool ResourceParser::Lookup(std::string_view name, std::int32_t* value) const {
  const auto found = ids_.find(name);
  if (found == ids_.end()) {
    return false;
  }
  *value = found->second;
  return true;
}

}  // namespace resources
