/*
 * Tests ResourceParser against its text format: a dialog and a menu read field by field, a round
 * trip through the ResourceWriter functions, a table of refused inputs checked for line and
 * message, the all-or-nothing rule across files, and one rasterised picture. Tests that need named
 * ids start from ParserWithIds, whose definitions stay known to every later Parse on the same
 * object. Each parse passes a source name, so a failure can be checked for its "<source>:<line>: "
 * prefix.
 */
#include "resources/ResourceParser.h"

#include <gtest/gtest.h>

#include <string>

#include "resources/Bitmap.h"
#include "resources/ResourceWriter.h"

namespace resources {
namespace {

namespace ui = platform::ui;

// Three definitions: a decimal number, a hexadecimal one (0x3F2 is 1010) and an alias that takes
// the value of a name defined above it, so IDC_ALIAS is 1001.
constexpr const char* kIds = R"(
define IDC_NAME = 1001
define IDC_LIST = 0x3F2
define IDC_ALIAS = IDC_NAME
)";

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return from the function and cannot
// be used in one that returns a value; a failed parse still fails the calling test.
ResourceParser ParserWithIds() {
  ResourceParser parser;
  EXPECT_TRUE(parser.Parse(kIds, "ids.rc")) << parser.ErrorText();
  return parser;
}

TEST(ResourceParserTest, ReadsEveryPartOfADialog) {
  ResourceParser parser = ParserWithIds();
  // The text mixes a whole-line comment, a trailing comment, escaped quotes and a backslash in the
  // caption, a negative id and style words after each control's rectangle.
  ASSERT_TRUE(parser.Parse(R"(# a comment line
dialog EDIT_NAME   # a trailing comment
  caption "Say \"hi\"\\ now"
  at 10, 20 size 200, 90
  font "Courier", 10
  style visible sysmodal
  edit "" IDC_NAME at 8, 6 size 100, 14 tabstop masked uppercase
  listbox "" IDC_LIST at 8, 24 size 100, 40 notify vscroll hidden disabled
  defbutton "OK" 1 at 120, 70 size 40, 14
  custom "GRAPHWIN" "graph" -5 at 0, 0 size 20, 20 border
end
)",
                           "edit.rc"))
      << parser.ErrorText();
  ASSERT_EQ(parser.Resources().dialogs.size(), 1u);
  const ui::DialogTemplate& dialog = parser.Resources().dialogs[0];
  EXPECT_EQ(dialog.name, "EDIT_NAME");
  EXPECT_EQ(dialog.caption, "Say \"hi\"\\ now");
  // The rectangle is stored as edges, not as a size: at 10, 20 size 200, 90 gives right 10 + 200 =
  // 210 and bottom 20 + 90 = 110.
  EXPECT_EQ(dialog.rect, (ui::Rect{10, 20, 210, 110}));
  EXPECT_EQ(dialog.font_face, "Courier");
  EXPECT_EQ(dialog.font_size_pt, 10);
  EXPECT_EQ(dialog.style, ui::style::kVisible | ui::style::kSystemModal);
  ASSERT_EQ(dialog.controls.size(), 4u);

  const ui::ControlTemplate& edit = dialog.controls[0];
  EXPECT_EQ(edit.kind, ui::ControlKind::kEdit);
  EXPECT_EQ(edit.id, 1001);
  EXPECT_EQ(edit.rect, (ui::Rect{8, 6, 108, 20}));
  EXPECT_EQ(edit.style, ui::style::kTabStop | ui::style::kMasked | ui::style::kUpperCase);
  // hidden and disabled are read into their own fields, not into style, as the listbox below
  // shows: its style holds only notify and vscroll.
  EXPECT_FALSE(edit.hidden);

  const ui::ControlTemplate& list = dialog.controls[1];
  EXPECT_EQ(list.kind, ui::ControlKind::kListBox);
  EXPECT_EQ(list.id, 0x3F2);
  EXPECT_EQ(list.style, ui::style::kNotify | ui::style::kVerticalScroll);
  EXPECT_TRUE(list.hidden);
  EXPECT_TRUE(list.disabled);

  EXPECT_EQ(dialog.controls[2].kind, ui::ControlKind::kDefaultButton);
  EXPECT_EQ(dialog.controls[2].text, "OK");

  const ui::ControlTemplate& custom = dialog.controls[3];
  // A custom control has no built-in kind; its first string becomes class_name and the second its
  // text, and its id may be negative.
  EXPECT_EQ(custom.kind, ui::ControlKind::kNone);
  EXPECT_EQ(custom.class_name, "GRAPHWIN");
  EXPECT_EQ(custom.id, -5);
  EXPECT_EQ(custom.style, ui::style::kBorder);
}

TEST(ResourceParserTest, ReadsMenusWithPopupsAndSeparators) {
  ResourceParser parser = ParserWithIds();
  // Popups nest two deep here, the top level mixes plain items with a popup, and names defined in
  // kIds serve as menu ids.
  ASSERT_TRUE(parser.Parse(R"(
menu MAINMENU
  item " " 1656
  popup "File"
    item "Open" IDC_NAME checked
    separator
    popup "Recent"
      item "One" 20 grayed
    end
  end
  item " " 1862 checked grayed
end
)",
                           "menu.rc"))
      << parser.ErrorText();
  ASSERT_EQ(parser.Resources().menus.size(), 1u);
  const ui::Menu& menu = parser.Resources().menus[0];
  ASSERT_EQ(menu.items.size(), 3u);
  // The third MenuItem field is set by checked and the fourth is cleared by grayed, so a plain
  // item reads as {id, text, false, true, {}}.
  EXPECT_EQ(menu.items[0], (ui::MenuItem{1656, " ", false, true, {}}));
  const ui::MenuItem& file = menu.items[1];
  ASSERT_TRUE(file.IsPopup());
  ASSERT_EQ(file.popup.size(), 3u);
  EXPECT_EQ(file.popup[0], (ui::MenuItem{1001, "Open", true, true, {}}));
  // A separator is read as a default MenuItem, with no id, text or popup.
  EXPECT_EQ(file.popup[1], ui::MenuItem{});
  EXPECT_EQ(file.popup[2].popup.at(0), (ui::MenuItem{20, "One", false, false, {}}));
  EXPECT_EQ(menu.items[2], (ui::MenuItem{1862, " ", true, false, {}}));
  // Find reaches id 20 although it lies in a popup inside a popup.
  ASSERT_NE(menu.Find(20), nullptr);
}

// Writing what was read and reading it again gives the same values; the
// snippets between them use every kind, style word, menu form and shape.
TEST(ResourceParserTest, WrittenTextReadsBackTheSame) {
  // The snippets use only numeric ids, so both parsers read them without any definitions; they
  // also try edges that are allowed: a negative position, a zero size, escapes in strings and an
  // empty menu.
  const char* const kSnippets[] = {
      "dialog A\n size 10, 10\nend\n",
      "dialog B\n caption \"tab\\there\\nnext\"\n at -5, 3 size 0, 0\n font \"X\", 144\n"
      " style visible caption border sysmodal\nend\n",
      "dialog C\n size 300, 200\n"
      " button \"b\" 1 at 1, 2 size 3, 4 tabstop group border vscroll\n"
      " defbutton \"d\" 2 at 0, 0 size 1, 1\n"
      " checkbox \"c\" 3 at 0, 0 size 1, 1 auto hidden\n"
      " radio \"r\" 4 at 0, 0 size 1, 1 auto group disabled\n"
      " ownerdraw \"o\" 5 at 0, 0 size 1, 1\n"
      " groupbox \"g\" 6 at 0, 0 size 1, 1\n"
      " edit \"e\" 7 at 0, 0 size 1, 1 multiline masked readonly uppercase number\n"
      " text \"t\" 8 at 0, 0 size 1, 1 centre right\n"
      " picture \"KQLogoB\" 9 at 0, 0 size 1, 1\n"
      " listbox \"\" 10 at 0, 0 size 1, 1 notify sorted\n"
      " combobox \"\" 11 at 0, 0 size 1, 1 sorted dropdown dropdownlist\n"
      " custom \"CLS\" \"x\" 12 at 0, 0 size 1, 1 tabstop\n"
      "end\n",
      "menu M\n item \"a\" 1\nend\n",
      "menu N\n popup \"p\"\n  separator\n  item \"\\\"q\\\"\" 2 checked grayed\n"
      "  popup \"deeper\"\n   item \"z\" -3\n  end\n end\nend\n",
      "menu EMPTY\nend\n",
      "bitmap P 10, 12\n fill \"#102030\"\n rect 1, 2, 3, 4 \"#FFFFFF80\"\n"
      " ellipse 5, 5, 4, 3 \"#000000\"\n ring 5, 5, 4, 4, 1 \"#ABCDEF\"\n"
      " line 0, 0, 9, 11, 2 \"#FF0000\"\n polygon \"#00FF00\" 0, 0, 9, 0, 9, 9, 0, 9\nend\n",
  };
  // Each snippet gets fresh parsers, so a name in one snippet cannot clash with another.
  for (const char* snippet : kSnippets) {
    SCOPED_TRACE(snippet);
    ResourceParser first;
    ASSERT_TRUE(first.Parse(snippet, "first.rc")) << first.ErrorText();
    std::string written;
    for (const ui::DialogTemplate& dialog : first.Resources().dialogs) {
      written += WriteDialogTemplate(dialog);
    }
    for (const ui::Menu& menu : first.Resources().menus) {
      written += WriteMenu(menu);
    }
    for (const BitmapSource& bitmap : first.Resources().bitmaps) {
      written += WriteBitmap(bitmap);
    }
    ResourceParser second;
    // The written text is printed on failure, since the fault then lies in what the writer
    // produced rather than in the snippet.
    ASSERT_TRUE(second.Parse(written, "second.rc")) << second.ErrorText() << "\n" << written;
    const ResourceSet& a = first.Resources();
    const ResourceSet& b = second.Resources();
    ASSERT_EQ(a.dialogs.size(), b.dialogs.size());
    for (std::size_t i = 0; i < a.dialogs.size(); ++i) {
      // Dialogs are compared through their written text and then field by field for each control;
      // menus and bitmaps are compared with their own ==.
      EXPECT_EQ(WriteDialogTemplate(a.dialogs[i]), WriteDialogTemplate(b.dialogs[i]));
      ASSERT_EQ(a.dialogs[i].controls.size(), b.dialogs[i].controls.size());
      for (std::size_t c = 0; c < a.dialogs[i].controls.size(); ++c) {
        const ui::ControlTemplate& x = a.dialogs[i].controls[c];
        const ui::ControlTemplate& y = b.dialogs[i].controls[c];
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.text, y.text);
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.rect, y.rect);
        EXPECT_EQ(x.style, y.style);
        EXPECT_EQ(x.hidden, y.hidden);
        EXPECT_EQ(x.disabled, y.disabled);
        EXPECT_EQ(x.class_name, y.class_name);
      }
    }
    EXPECT_EQ(a.menus, b.menus);
    EXPECT_EQ(a.bitmaps, b.bitmaps);
  }
}

// One refused input: the line the error must name and a piece of text its message must contain.
struct BadInput {
  const char* text;
  int line;
  const char* message;
};

TEST(ResourceParserTest, RefusesBadInputNamingTheLine) {
  const BadInput kCases[] = {
      {"\n\nwidget X\n", 3, "unknown statement \"widget\""},
      {"dialog A\n caption \"open\nend\n", 2, "string not closed"},
      {"dialog A\n caption \"a\\qb\"\nend\n", 2, "unknown escape \\q"},
      {"dialog A\n size 10, 10\n edit \"\" 1 at 0, 0 size 5, 5 @\nend\n", 3, "unexpected '@'"},
      {"dialog A\n size 10, 10\n edit \"\" IDC_NOPE at 0, 0 size 5, 5\nend\n", 3,
       "unknown id \"IDC_NOPE\""},
      {"dialog A\n size 10, 10\n button \"\" 1 at 0, 0 size 5, 5 multiline\nend\n", 3,
       "style word \"multiline\" does not apply to a button"},
      {"dialog A\n size 10, 10\n button \"\" 1 at 0, 0 size 5, 5 shiny\nend\n", 3,
       "unknown style word \"shiny\""},
      {"dialog A\n size 10, 10\n button \"\" 1 at 0, 0 size -5, 5\nend\n", 3,
       "width -5 is outside 0 to 32767"},
      {"dialog A\n size 10, 10\n button \"\" 1 at 0, 0\nend\n", 3,
       "expected \"size\" at the end of the line"},
      {"dialog A\n size 10, 10\n button \"\" 1 0, 0 size 1, 1\nend\n", 3,
       "expected \"at\", found the number 0"},
      {"dialog A\n size 10 10\nend\n", 2, "expected ',', found the number 10"},
      {"dialog A\n size 10, 10\n slider \"\" 1 at 0, 0 size 1, 1\nend\n", 3,
       "unknown dialog line \"slider\""},
      {"dialog A\n size 10, 10\n style shiny\nend\n", 3, "unknown dialog style word \"shiny\""},
      {"dialog A\n caption \"x\"\nend\n", 3, "dialog \"A\" has no size"},
      {"dialog A\n size 10, 10\n", 2, "dialog \"A\" begun on line 1 has no \"end\""},
      {"dialog A\n size 10, 10\nend\ndialog A\n size 1, 1\nend\n", 4,
       "dialog \"A\" is defined twice"},
      {"define X = 1\ndefine X = 2\n", 2, "id \"X\" is defined twice"},
      {"define X = 99999999999\n", 1, "id 99999999999 is outside"},
      {"define X = 12ab\n", 1, "unexpected 'a' after a number"},
      {"end\n", 1, "\"end\" without a dialog"},
      {"menu M\n item \"a\" 0\nend\n", 2, "needs an id other than 0"},
      {"menu M\n popup \"p\"\n end\nend\n", 3, "popup begun on line 2 has no entries"},
      {"menu M\n item \"a\" 1 bold\nend\n", 2, "unknown menu entry word \"bold\""},
      {"menu M\n popup \"1\"\n popup \"2\"\n popup \"3\"\n popup \"4\"\n popup \"5\"\n"
       " popup \"6\"\n popup \"7\"\n popup \"8\"\n popup \"9\"\n",
       10, "popups nested deeper than 8"},
      {"menu M\n item \"a\" 1\n", 2, "menu \"M\" begun on line 1 has no \"end\""},
      {"bitmap B 0, 10\nend\n", 1, "width 0 is outside 1 to 1024"},
      {"bitmap B 10, 10\n fill \"red\"\nend\n", 2, "colour \"red\" is not \"#RRGGBB\""},
      {"bitmap B 10, 10\n fill \"#12345G\"\nend\n", 2, "not hexadecimal"},
      {"bitmap B 10, 10\n polygon \"#000000\" 1, 1, 2, 2\nend\n", 2, "at least 3 points"},
      {"bitmap B 10, 10\n blob 1\nend\n", 2, "unknown shape \"blob\""},
      {"bitmap B 10, 10\n rect 1, 2, 3 \"#000000\"\nend\n", 2, "expected ',', found a string"},
      {"dialog A\r\n size 10, 10\r\n\x01\r\nend\r\n", 3, "unexpected byte 0x01"},
  };
  for (const BadInput& bad : kCases) {
    SCOPED_TRACE(bad.text);
    ResourceParser parser;
    EXPECT_FALSE(parser.Parse(bad.text, "bad.rc"));
    EXPECT_EQ(parser.ErrorLine(), bad.line);
    // rfind with a start position of 0 can only match at the start, so this checks that the text
    // begins with "bad.rc:<line>: ".
    EXPECT_EQ(parser.ErrorText().rfind("bad.rc:" + std::to_string(bad.line) + ": ", 0), 0u)
        << parser.ErrorText();
    // Only a substring is required, so a message may carry more detail, as "id 99999999999 is
    // outside" does.
    EXPECT_NE(parser.ErrorText().find(bad.message), std::string::npos) << parser.ErrorText();
  }
}

// A file that fails adds nothing, not even the names it defined before the
// fault; the names of an earlier file stay known.
TEST(ResourceParserTest, AFailedFileLeavesEarlierFilesAsTheyWere) {
  ResourceParser parser = ParserWithIds();
  EXPECT_FALSE(parser.Parse("define IDC_NEW = 5\ndialog A\n size 1, 1\nend\nbroken\n", "b.rc"));
  std::int32_t value = 0;
  EXPECT_FALSE(parser.Lookup("IDC_NEW", &value));
  EXPECT_TRUE(parser.Resources().dialogs.empty());
  // Reusing the name IDC_NEW and the dialog name A is accepted, which shows the failed file left
  // no trace of them; IDC_ALIAS resolves through the earlier file to 1001.
  EXPECT_TRUE(parser.Parse("define IDC_NEW = IDC_ALIAS\ndialog A\n size 1, 1\nend\n", "c.rc"))
      << parser.ErrorText();
  ASSERT_TRUE(parser.Lookup("IDC_NEW", &value));
  EXPECT_EQ(value, 1001);
  // Four definitions: the three from kIds and IDC_NEW from c.rc.
  EXPECT_EQ(parser.Resources().definitions.size(), 4u);
}

TEST(BitmapTest, DrawsShapesInOrderWithSmoothedEdges) {
  ResourceParser parser;
  ASSERT_TRUE(parser.Parse(R"(
bitmap B 8, 4
  rect 0, 0, 4, 4 "#FF0000"
  rect 2, 0, 2, 4 "#0000FF80"
  line 6, 2, 8, 2, 1 "#00FF00"
end
)",
                           "b.rc"))
      << parser.ErrorText();
  // Shapes are drawn in file order: the red square covers columns 0 to 3, the half-transparent
  // blue rectangle covers columns 2 and 3 over it, and the line lies in columns 6 and 7.
  const Bitmap bitmap = Rasterize(parser.Resources().bitmaps.at(0));
  EXPECT_EQ(bitmap.width, 8);
  EXPECT_EQ(bitmap.height, 4);
  // Four bytes per pixel: 8 × 4 pixels × 4 = 128 bytes.
  ASSERT_EQ(bitmap.rgba.size(), 8u * 4u * 4u);
  // Blue at alpha 0x80 = 128 over opaque red gives red 255 × 127 / 255 = 127 and blue 128, and the
  // result stays opaque.
  EXPECT_EQ(bitmap.At(0, 0), (Rgba{255, 0, 0, 255}));
  // Half-transparent blue over red.
  EXPECT_EQ(bitmap.At(3, 3), (Rgba{127, 0, 128, 255}));
  // Nothing drawn there, and outside the picture.
  EXPECT_EQ(bitmap.At(5, 0), (Rgba{0, 0, 0, 0}));
  // At returns transparent black for coordinates beyond either side of the picture.
  EXPECT_EQ(bitmap.At(8, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(bitmap.At(-1, 0), (Rgba{0, 0, 0, 0}));
  // A one-pixel line along the border between two rows covers half of each.
  EXPECT_EQ(bitmap.At(7, 1).green, 255);
  // The line from (6, 2) to (8, 2) is centred on y = 2, so rows 1 and 2 each get alpha 128 of 255
  // while green stays 255: coverage goes into alpha, not into the colour.
  EXPECT_EQ(bitmap.At(7, 1).alpha, 128);
  EXPECT_EQ(bitmap.At(7, 2).alpha, 128);
}

}  // namespace
}  // namespace resources
