/*
 * Checks the number readers and the dialog field tests against tables of texts, each with the
 * code, value and message it must give. Reader cases call IsNumberText, ReadDecimal and ReadWhole
 * directly and start each output at -999, so a refusal can be seen to leave it untouched. Field
 * cases run on FieldTest's dialog. Type puts the text in the edit control and moves the focus
 * away, the captured messages are cleared, and the check then looks at the code, the single
 * message shown, the outputs, and whether the field got the focus back with its text selected.
 */
#include "frontend/shell/NumericFields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shell/MessageFunctions.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// One text and whether IsNumberText must accept it.
struct ShapeCase {
  const char* text;
  bool number;
};

TEST(IsNumberText, AcceptsOnlyTheShapeOfAPlainNumber) {
  // clang-format off
  const ShapeCase cases[] = {
    {"95", true}, {"95.5", true}, {".5", true}, {"5.", true}, {"  12", true}, {"12  ", true},
    {"-5", true}, {"  -5.25 ", true}, {"0", true},
    {"", false}, {" ", false}, {"-", false}, {".", false}, {"-.", false},
    {"1 2", false}, {"- 5", false}, {"1.2.3", false}, {"+5", false}, {"5-", false},
    {"1e5", false}, {"0x10", false}, {"5,0", false}, {"\t5", false}, {"--5", false},
    {"5\n", false},
  };
  // clang-format on
  for (const ShapeCase& c : cases) {
    // The text is printed in quotes so that a failure shows blanks and empty texts.
    EXPECT_EQ(IsNumberText(c.text), c.number) << '"' << c.text << '"';
  }
}

// value is checked only when code is kEditAccepted.
struct DecimalCase {
  const char* text;
  int places;
  int code;
  float value;
};

// Covers each code ReadDecimal gives. The "-0" forms, stray signs, commas and exponents are all
// refused as illegal, and places of 5 or -1 give a general error.
TEST(ReadDecimal, GivesTheCodeAndTheValue) {
  // clang-format off
  const DecimalCase cases[] = {
    {"95", 1, kEditAccepted, 95.0f},
    {"95.0", 1, kEditAccepted, 95.0f},
    {"95.", 0, kEditAccepted, 95.0f},
    {" 4.25", 2, kEditAccepted, 4.25f},
    {"-5.0", 1, kEditAccepted, -5.0f},
    {"-0.5", 1, kEditAccepted, -0.5f},
    {".5", 1, kEditAccepted, 0.5f},
    {"0", 0, kEditAccepted, 0.0f},
    {"0.0", 1, kEditAccepted, 0.0f},
    {"12.3456", 4, kEditAccepted, 12.3456f},
    {"95.05", 1, kEditTooManyPlaces, 0},
    {"95.0 ", 1, kEditTooManyPlaces, 0},  // trailing blanks count as places
    {"95.5", 0, kEditTooManyPlaces, 0},
    {"-0", 1, kEditIllegalCharacter, 0},
    {"-0.0", 1, kEditIllegalCharacter, 0},
    {" -0", 1, kEditIllegalCharacter, 0},
    {"-.0", 1, kEditIllegalCharacter, 0},
    {"+5", 1, kEditIllegalCharacter, 0},
    {"5-", 1, kEditIllegalCharacter, 0},
    {"1.2.3", 4, kEditIllegalCharacter, 0},
    {"9,5", 1, kEditIllegalCharacter, 0},
    {"abc", 1, kEditIllegalCharacter, 0},
    {"", 1, kEditIllegalCharacter, 0},
    {".", 1, kEditIllegalCharacter, 0},
    {"1e3", 1, kEditIllegalCharacter, 0},
    {"5", 5, kEditGeneralError, 0},
    {"5", -1, kEditGeneralError, 0},
  };
  // clang-format on
  for (const DecimalCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" places " + std::to_string(c.places));
    // The sentinel must survive every refusal, which proves the reader writes its output only on
    // acceptance.
    float value = -999.0f;
    EXPECT_EQ(ReadDecimal(c.text, c.places, &value), c.code);
    EXPECT_FLOAT_EQ(value, c.code == kEditAccepted ? c.value : -999.0f);
  }
}

// A number beyond any float is refused rather than read as infinity, which
// would pass a field without an upper limit.
TEST(ReadDecimal, RefusesANumberBeyondTheFloatRange) {
  // Sixty nines stay under the 100-character cap, so the refusal comes from the out-of-range
  // reading and not from the length.
  const std::string huge(60, '9');
  float value = 0;
  EXPECT_EQ(ReadDecimal(huge, 1, &value), kEditIllegalCharacter);
}

// A text longer than 100 characters is refused whole, whatever its start
// says: reading only the start would take a number the user never typed.
TEST(Readers, RefuseTextsLongerThan100Characters) {
  // 96 blanks and "12.5" make exactly 100 characters and are read. One more digit makes 101 and is
  // refused, as are the 104 characters of zeros followed by "37.0".
  const std::string at_limit = std::string(96, ' ') + "12.5";
  float value = 0;
  EXPECT_EQ(ReadDecimal(at_limit, 1, &value), kEditAccepted);
  EXPECT_FLOAT_EQ(value, 12.5f);
  EXPECT_EQ(ReadDecimal(at_limit + "5", 1, &value), kEditIllegalCharacter);
  EXPECT_EQ(ReadDecimal(std::string(100, '0') + "37.0", 1, &value), kEditIllegalCharacter);
  std::int64_t whole = 0;
  // 98 blanks and "42" make 100 characters; the 102-character text with the same ending is
  // refused.
  EXPECT_EQ(ReadWhole(std::string(98, ' ') + "42", Signedness::kSigned, &whole), kEditAccepted);
  EXPECT_EQ(whole, 42);
  EXPECT_EQ(ReadWhole(std::string(100, '0') + "42", Signedness::kSigned, &whole),
            kEditIllegalCharacter);
}

// The readers take a view: what lies after its end is not theirs to read.
TEST(Readers, NeverReadPastTheText) {
  // The view ends after 3 characters, "5.2", so the value is 5.2 although the buffer holds "5.25".
  // The later views cut "7x" to "7", "12345" to "12" and "3.5" to "3", and "3" has no point.
  float decimal = 0;
  EXPECT_EQ(ReadDecimal(std::string_view("5.25", 3), 1, &decimal), kEditAccepted);
  EXPECT_FLOAT_EQ(decimal, 5.2f);
  EXPECT_EQ(ReadDecimal(std::string_view("7x", 1), 0, &decimal), kEditAccepted);
  EXPECT_FLOAT_EQ(decimal, 7.0f);
  std::int64_t whole = 0;
  EXPECT_EQ(ReadWhole(std::string_view("12345", 2), Signedness::kSigned, &whole), kEditAccepted);
  EXPECT_EQ(whole, 12);
  EXPECT_EQ(ReadWhole(std::string_view("3.5", 1), Signedness::kSigned, &whole), kEditAccepted);
  EXPECT_EQ(whole, 3);
}

struct WholeCase {
  const char* text;
  Signedness sign;
  int code;
  std::int64_t value;
};

// Covers both 32-bit ranges at their ends, one past each end, and a "-" in an unsigned text.
TEST(ReadWhole, GivesTheCodeAndTheValue) {
  using enum Signedness;
  // clang-format off
  const WholeCase cases[] = {
    {"25", kSigned, kEditAccepted, 25},
    {"  25 ", kSigned, kEditAccepted, 25},
    {"-5", kSigned, kEditAccepted, -5},
    {"0", kSigned, kEditAccepted, 0},
    {"2147483647", kSigned, kEditAccepted, 2147483647},
    {"-2147483648", kSigned, kEditAccepted, -2147483648LL},
    {"4294967295", kUnsigned, kEditAccepted, 4294967295LL},
    {"", kSigned, kEditEmpty, 0},
    {"1.5", kSigned, kEditDecimalPoint, 0},
    {"5.", kSigned, kEditDecimalPoint, 0},
    {"-0", kSigned, kEditIllegalCharacter, 0},
    {"+5", kSigned, kEditIllegalCharacter, 0},
    {"5-", kSigned, kEditIllegalCharacter, 0},
    {" ", kSigned, kEditIllegalCharacter, 0},
    {"1 2", kSigned, kEditIllegalCharacter, 0},
    {"1.2.3", kSigned, kEditIllegalCharacter, 0},
    {"2147483648", kSigned, kEditIllegalCharacter, 0},
    {"4294967296", kUnsigned, kEditIllegalCharacter, 0},
    {"-5", kUnsigned, kEditIllegalCharacter, 0},
  };
  // clang-format on
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text +
                 (c.sign == Signedness::kSigned ? "\" signed" : "\" unsigned"));
    std::int64_t value = -999;
    EXPECT_EQ(ReadWhole(c.text, c.sign, &value), c.code);
    EXPECT_EQ(value, c.code == kEditAccepted ? c.value : -999);
  }
}

// Ids of the edit control under test and of a button used to take the focus away from it.
constexpr std::int32_t kFieldId = 101;
constexpr std::int32_t kOtherId = 102;

// A dialog with the field under test and a button that has the focus
// before each test, on a window system of the test's own.
class FieldTest : public ::testing::Test {
 protected:
  // scope_ takes system_, which is declared before it and so is already built. The field tests
  // reach this dialog through ui::System(), not through system_.
  FieldTest() : scope_(system_) {
    ui::DialogTemplate dialog;
    dialog.name = "FIELDS";
    dialog.caption = "Fields";
    dialog.rect = ui::Rect{0, 0, 200, 100};
    ui::ControlTemplate edit;
    edit.kind = ui::ControlKind::kEdit;
    edit.id = kFieldId;
    edit.rect = ui::Rect{5, 5, 80, 17};
    edit.style = ui::style::kTabStop;
    // The button starts as a copy of the edit's template, so it keeps the tab-stop style; only
    // kind, text, id and rect change.
    ui::ControlTemplate button = edit;
    button.kind = ui::ControlKind::kPushButton;
    button.text = "Other";
    button.id = kOtherId;
    button.rect = ui::Rect{5, 30, 80, 44};
    dialog.controls = {edit, button};
    dialog.style = ui::style::kVisible;
    dialog_ = system_.CreateDialog({}, dialog, [](const ui::Message&) { return false; });
  }

  // Moving the focus to the button and emptying the field's selection means a later FieldRefocused
  // can pass only if the field test itself refocused the field and selected its text.
  void Type(const std::string& text) {
    ASSERT_TRUE(system_.SetDialogItemText(dialog_, kFieldId, text));
    system_.SetFocus(system_.DialogItem(dialog_, kOtherId));
    system_.SetSelection(Field(), 0, 0);
  }
  ui::WindowHandle Field() const { return system_.DialogItem(dialog_, kFieldId); }
  // The field has the focus and all of its text is selected.
  bool FieldRefocused() const {
    // The selection must run from 0 to the caption's length, so a partial selection, or the one
    // left by Type, fails.
    const auto [start, end] = system_.Selection(Field());
    return system_.Focus() == Field() && start == 0 &&
           end == static_cast<std::int32_t>(system_.Caption(Field()).size());
  }
  // A refusal must show exactly one message. Any other number returns a marker such as "<0
  // messages>", so the failing comparison shows the count.
  std::string OnlyMessage() const {
    const std::vector<ShownMessage> shown = capture_.Messages();
    return shown.size() == 1 ? shown[0].text : "<" + std::to_string(shown.size()) + " messages>";
  }

  ui::WindowSystem system_;
  ui::ScopedWindowSystem scope_;
  // Collects the messages shown during a test. Each case clears it after Type, so only the field
  // test's messages are counted.
  ScopedMessageCapture capture_;
  ui::WindowHandle dialog_;
};

// One decimal field case. message holds the expected output text when the code is kEditAccepted,
// and the expected message ending otherwise.
struct DecimalFieldCase {
  const char* typed;
  float lower;
  float upper;
  int places;
  int code;
  const char* message;  // after "Edit Error in Temp Field. ", or the accepted text
};

// The limits show the padding: lower 4.0 with 1 place prints " 4.0", lower 0.0 with 2 places
// prints "0.00", and upper 99.5 with no places rounds to " 100". 99999 with 4 places is accepted
// as "99999.0000" because none turns off both limits.
TEST_F(FieldTest, DecimalFieldGivesEachCodeWithItsMessage) {
  const float none = kNoDecimalLimit;
  // clang-format off
  const DecimalFieldCase cases[] = {
    {"95", 0.0f, 105.0f, 1, kEditAccepted, "95.0"},
    {"105.0", 0.0f, 105.0f, 1, kEditAccepted, "105.0"},
    {"-5.0", -10.0f, 105.0f, 1, kEditAccepted, "-5.0"},
    {"  7.25", none, none, 2, kEditAccepted, "7.25"},
    {"4", none, none, 0, kEditAccepted, "4"},
    {"99999", none, none, 4, kEditAccepted, "99999.0000"},
    {"105.1", 0.0f, 105.0f, 1, kEditAboveMax, "Value Above Max Limit of 105.0 !!!"},
    {"3", 4.0f, 99.0f, 1, kEditBelowMin, "Value Below Min Limit of  4.0 !!!"},
    {"-1", 0.0f, none, 2, kEditBelowMin, "Value Below Min Limit of 0.00 !!!"},
    {"-5.0", 0.0f, 105.0f, 1, kEditBelowMin, "Value Below Min Limit of  0.0 !!!"},
    {"200", 0.0f, 99.5f, 0, kEditAboveMax, "Value Above Max Limit of  100 !!!"},
    {"95.05", 0.0f, 105.0f, 1, kEditTooManyPlaces,
     "Too Many Decimal Places!!!  1 is the Maximum Allowed."},
    {"95.0 ", 0.0f, 105.0f, 1, kEditTooManyPlaces,
     "Too Many Decimal Places!!!  1 is the Maximum Allowed."},
    {"-0", none, none, 1, kEditIllegalCharacter, "Illegal Character!!!"},
    {"-0.0", none, none, 1, kEditIllegalCharacter, "Illegal Character!!!"},
    {"9a", none, none, 1, kEditIllegalCharacter, "Illegal Character!!!"},
    {"", 0.0f, 105.0f, 1, kEditEmpty, "No Value Entered!!!"},
    {"5", none, none, 5, kEditGeneralError, "General Error!!!"},
  };
  // clang-format on
  for (const DecimalFieldCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.typed + "\"");
    Type(c.typed);
    capture_.Clear();
    float value = -999.0f;
    std::string text = "unset";
    EXPECT_EQ(
        DecimalFieldTest(dialog_, kFieldId, c.lower, c.upper, "Temp", &value, &text, c.places),
        c.code);
    if (c.code == kEditAccepted) {
      EXPECT_EQ(text, c.message);
      EXPECT_TRUE(capture_.Messages().empty());
      // Acceptance leaves the focus where Type put it, on the button.
      EXPECT_NE(system_.Focus(), Field());
    } else {
      EXPECT_EQ(OnlyMessage(), std::string("Edit Error in Temp Field. ") + c.message);
      // Messages are shown with a caption of one blank.
      EXPECT_EQ(capture_.Messages().at(0).caption, " ");
      EXPECT_EQ(text, "unset");
      EXPECT_FLOAT_EQ(value, -999.0f);
      EXPECT_TRUE(FieldRefocused());
    }
  }
}

// A field takes 29 characters: a longer text is refused whole, with the
// field's message, instead of being read from its first 29 (29 zeros and
// "37.0" would read as 0.0).
TEST_F(FieldTest, DecimalFieldRefusesTextLongerThan29Characters) {
  struct Case {
    std::string typed;
    int code;
  };
  // 25 blanks and "12.5" make 29 characters and pass. The 33 characters of zeros and "37.0", and
  // the 30 characters with a trailing blank, are refused before any reading.
  const Case cases[] = {
      {std::string(25, ' ') + "12.5", kEditAccepted},
      {std::string(29, '0') + "37.0", kEditIllegalCharacter},
      {std::string(25, ' ') + "12.5" + " ", kEditIllegalCharacter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.typed + "\"");
    Type(c.typed);
    capture_.Clear();
    float value = -999.0f;
    EXPECT_EQ(DecimalFieldTest(dialog_, kFieldId, 0.0f, 105.0f, "Temp", &value, nullptr, 1),
              c.code);
    if (c.code == kEditAccepted) {
      EXPECT_FLOAT_EQ(value, 12.5f);
      EXPECT_TRUE(capture_.Messages().empty());
    } else {
      EXPECT_EQ(OnlyMessage(), "Edit Error in Temp Field. Illegal Character!!!");
      EXPECT_FLOAT_EQ(value, -999.0f);
      EXPECT_TRUE(FieldRefocused());
    }
  }
}

// Without a field name the caller explains the refusal itself: no message,
// an empty field included, but the field is still focused and selected.
TEST_F(FieldTest, UnnamedFieldsRefuseSilently) {
  struct Case {
    bool decimal;
    const char* typed;
    int code;
  };
  // "12" is above the whole-number upper limit of 10, and "" gives kEditEmpty for both kinds of
  // field.
  const Case cases[] = {
      {true, "abc", kEditIllegalCharacter},
      {true, "", kEditEmpty},
      {false, "12", kEditAboveMax},
      {false, "", kEditEmpty},
  };
  // A null name and an empty name both count as no name.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.decimal ? "decimal \"" : "whole \"") + c.typed + "\", name " +
                   (name == nullptr ? "null" : "empty"));
      Type(c.typed);
      capture_.Clear();
      float decimal_value = -999.0f;
      int whole_value = -999;
      if (c.decimal) {
        EXPECT_EQ(
            DecimalFieldTest(dialog_, kFieldId, 0.0f, 10.0f, name, &decimal_value, nullptr, 1),
            c.code);
      } else {
        EXPECT_EQ(WholeFieldTest(dialog_, kFieldId, 0, 10, name, &whole_value, EmptyField::kRefuse),
                  c.code);
      }
      // Both outputs are checked every time, although only one is passed, so neither may change.
      EXPECT_FLOAT_EQ(decimal_value, -999.0f);
      EXPECT_EQ(whole_value, -999);
      EXPECT_TRUE(FieldRefocused());
      EXPECT_TRUE(capture_.Messages().empty());
    }
  }
}

struct WholeFieldCase {
  const char* typed;
  int lower;
  int upper;
  EmptyField empty;
  int code;
  int value;
  const char* message;  // after "Edit Error in Minutes Field.  "
};

// An empty field with kZero reads as 0 and must meet the limits, so lower 1 refuses it. 70000
// passes because the upper limit is none. "99999999999" fits in 19 characters but not in 32 bits.
TEST_F(FieldTest, WholeFieldGivesEachCodeWithItsMessage) {
  const int none = kNoWholeLimit;
  using enum EmptyField;
  // clang-format off
  const WholeFieldCase cases[] = {
    {"59", 0, 59, kRefuse, kEditAccepted, 59, ""},
    {"", 0, 59, kZero, kEditAccepted, 0, ""},
    {" 12 ", none, none, kRefuse, kEditAccepted, 12, ""},
    {"-3", -5, 5, kRefuse, kEditAccepted, -3, ""},
    {"70000", 0, none, kRefuse, kEditAccepted, 70000, ""},
    {"60", 0, 59, kRefuse, kEditAboveMax, 0, "No Values Above Max Limit of 59 !!!"},
    {"-1", 0, 59, kRefuse, kEditBelowMin, 0, "No Values Below Min Limit of 0 !!!"},
    {"", 1, 59, kRefuse, kEditEmpty, 0, "No Value Entered!!!"},
    {"", 1, 59, kZero, kEditBelowMin, 0, "No Values Below Min Limit of 1 !!!"},
    {"1.5", 0, 59, kRefuse, kEditDecimalPoint, 0, "No Decimal Point!!!"},
    {"+5", 0, 59, kRefuse, kEditIllegalCharacter, 0, "Illegal Character!!!"},
    {"-0", 0, 59, kRefuse, kEditIllegalCharacter, 0, "Illegal Character!!!"},
    {"x", 0, 59, kRefuse, kEditIllegalCharacter, 0, "Illegal Character!!!"},
    {"99999999999", none, none, kRefuse, kEditIllegalCharacter, 0, "Illegal Character!!!"},
  };
  // clang-format on
  for (const WholeFieldCase& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.typed + "\"");
    Type(c.typed);
    capture_.Clear();
    int value = -999;
    EXPECT_EQ(WholeFieldTest(dialog_, kFieldId, c.lower, c.upper, "Minutes", &value, c.empty),
              c.code);
    if (c.code == kEditAccepted) {
      EXPECT_EQ(value, c.value);
      EXPECT_TRUE(capture_.Messages().empty());
    } else {
      // The whole-number prefix has two blanks after "Field.".
      EXPECT_EQ(OnlyMessage(), std::string("Edit Error in Minutes Field.  ") + c.message);
      EXPECT_EQ(value, -999);
      EXPECT_TRUE(FieldRefocused());
    }
  }
}

// A whole-number field takes 19 characters; a longer text is refused whole.
TEST_F(FieldTest, WholeFieldRefusesTextLongerThan19Characters) {
  struct Case {
    std::string typed;
    int code;
  };
  // 17 blanks and "42" make 19 characters and pass. Texts of 20 characters are refused, including
  // the zeros followed by "5" that would read as 5.
  const Case cases[] = {
      {std::string(17, ' ') + "42", kEditAccepted},
      {std::string(17, ' ') + "42" + "7", kEditIllegalCharacter},
      {std::string(19, '0') + "5", kEditIllegalCharacter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.typed + "\"");
    Type(c.typed);
    capture_.Clear();
    int value = -999;
    EXPECT_EQ(WholeFieldTest(dialog_, kFieldId, kNoWholeLimit, kNoWholeLimit, "Count", &value,
                             EmptyField::kRefuse),
              c.code);
    if (c.code == kEditAccepted) {
      EXPECT_EQ(value, 42);
    } else {
      EXPECT_EQ(OnlyMessage(), "Edit Error in Count Field.  Illegal Character!!!");
      EXPECT_EQ(value, -999);
      EXPECT_TRUE(FieldRefocused());
    }
  }
}

}  // namespace
}  // namespace calvex
