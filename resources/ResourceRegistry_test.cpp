/*
 * Tests ResourceRegistry on the built-in resource files and on small registries loaded from inline
 * text. The built-in checks compare dialog contents and layout with the ids from ResourceIds.h,
 * check the numbering of id blocks and check that every dialog fits the main window. The inline
 * ones cover the desktop variant, a failed load and one picture asked for from two threads. One
 * test opens the keypad through ui::TestDriver to show that a template becomes a working dialog.
 */
#include "resources/ResourceRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"

namespace resources {
namespace {

namespace ui = platform::ui;

// Linear search returning the first control with the id, or nullptr; used where a control's
// position in the list does not matter.
const ui::ControlTemplate* ControlById(const ui::DialogTemplate& dialog, std::int32_t id) {
  for (const ui::ControlTemplate& control : dialog.controls) {
    if (control.id == id) {
      return &control;
    }
  }
  return nullptr;
}

TEST(ResourceRegistryTest, FindsTheMessageBoxWithItsAnswers) {
  const ui::DialogTemplate* box = FindDialogTemplate("MSGBOX");
  // The error text is printed because a failed built-in load leaves every lookup null.
  ASSERT_NE(box, nullptr) << BuiltInResources().ErrorText();
  EXPECT_EQ(box->name, "MSGBOX");
  struct Expected {
    std::int32_t id;
    ui::ControlKind kind;
    const char* text;
  };
  // Controls are listed in template order: the text, then Yes, No, OK as the default button, and
  // Cancel.
  const Expected kControls[] = {
      {IDC_MSGBOX_TEXT, ui::ControlKind::kStaticText, ""},
      {6, ui::ControlKind::kPushButton, "Yes"},
      {7, ui::ControlKind::kPushButton, "No"},
      {1, ui::ControlKind::kDefaultButton, "OK"},
      {2, ui::ControlKind::kPushButton, "Cancel"},
  };
  ASSERT_EQ(box->controls.size(), std::size(kControls));
  for (std::size_t i = 0; i < std::size(kControls); ++i) {
    SCOPED_TRACE(kControls[i].text);
    EXPECT_EQ(box->controls[i].id, kControls[i].id);
    EXPECT_EQ(box->controls[i].kind, kControls[i].kind);
    EXPECT_EQ(box->controls[i].text, kControls[i].text);
  }
  // The answer ids in the resource header must equal the window system's constants.
  EXPECT_EQ(IDYES, ui::id::kYes);
  EXPECT_EQ(IDNO, ui::id::kNo);
  EXPECT_EQ(IDOK, ui::id::kOk);
  EXPECT_EQ(IDCANCEL, ui::id::kCancel);
}

TEST(ResourceRegistryTest, FindsTheKeypadWithEveryKeyInRows) {
  const ui::DialogTemplate* keypad = FindDialogTemplate("EDITKEYPAD");
  ASSERT_NE(keypad, nullptr) << BuiltInResources().ErrorText();
  EXPECT_EQ(keypad->caption, "Edit KeyPad");
  const ui::ControlTemplate* field = ControlById(*keypad, IDC_EDITKEYPAD_TEXT);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->kind, ui::ControlKind::kEdit);

  struct Key {
    std::int32_t id;
    const char* text;
  };
  // A sample of keys by id, including ones whose text needs escaping in the files (quote and
  // backslash) and the longer labels.
  const Key kKeys[] = {
      {IDC_KEY_EXCLAIM, "!"},    {IDC_KEY_PLUS, "+"},      {IDC_KEY_1, "1"},
      {IDC_KEY_0, "0"},          {IDC_KEY_MINUS, "-"},     {IDC_KEY_BACKSPACE, "<---"},
      {IDC_KEY_STAR, "*"},       {IDC_KEY_Q, "Q"},         {IDC_KEY_P, "P"},
      {IDC_KEY_QUOTE, "\""},     {IDC_KEY_G, "G"},         {IDC_KEY_COLON, ":"},
      {IDC_KEY_APOSTROPHE, "'"}, {IDC_KEY_M, "M"},         {IDC_KEY_QUESTION, "?"},
      {IDC_KEY_BACKSLASH, "\\"}, {IDC_KEY_SPACE, "Space"}, {IDOK, "OK"},
      {IDCANCEL, "Cancel"},      {IDC_KEY_CLEAR, "Clear"},
  };
  for (const Key& key : kKeys) {
    SCOPED_TRACE(key.text);
    const ui::ControlTemplate* button = ControlById(*keypad, key.id);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text, key.text);
  }

  // Five rows of twelve keys, then the space bar, OK, Cancel and Clear; the
  // ids differ, and each row lies left to right at one height.
  std::set<std::int32_t> ids;
  // Only push and default buttons count as keys; the edit field and other kinds are left out.
  std::vector<const ui::ControlTemplate*> keys;
  for (const ui::ControlTemplate& control : keypad->controls) {
    if (control.kind == ui::ControlKind::kPushButton ||
        control.kind == ui::ControlKind::kDefaultButton) {
      keys.push_back(&control);
      ids.insert(control.id);
    }
  }
  // 64 = five rows of 12 plus four in the last row; 64 distinct ids shows that none is repeated.
  ASSERT_EQ(keys.size(), 64u);
  EXPECT_EQ(ids.size(), 64u);
  // Row r starts at index 12 × r, so row 5 starts at 60 and holds 4 keys. In a row each key shares
  // the first key's top and starts at or after the previous key's right edge; each row starts at
  // or below the bottom of the key before it.
  for (std::size_t row = 0; row < 6; ++row) {
    const std::size_t first = row * 12;
    const std::size_t count = row < 5 ? 12 : 4;
    for (std::size_t i = first + 1; i < first + count; ++i) {
      EXPECT_EQ(keys[i]->rect.top, keys[first]->rect.top) << keys[i]->text;
      EXPECT_GT(keys[i]->rect.left, keys[i - 1]->rect.right - 1) << keys[i]->text;
    }
    if (row > 0) {
      EXPECT_GT(keys[first]->rect.top, keys[first - 1]->rect.bottom - 1) << keys[first]->text;
    }
  }
  // Inside the dialog.
  for (const ui::ControlTemplate* key : keys) {
    // Control rectangles are relative to the dialog, so they are compared with its width and
    // height, not with its right and bottom.
    EXPECT_LE(key->rect.right, keypad->rect.Width()) << key->text;
    EXPECT_LE(key->rect.bottom, keypad->rect.Height()) << key->text;
  }
}

// The generated header and the templates read the same definitions.
TEST(ResourceRegistryTest, HeaderIdsMatchTheDefinitions) {
  const ResourceSet& set = BuiltInResources().Resources();
  std::map<std::string, std::int32_t> defined;
  std::set<std::int32_t> values;
  for (const Definition& definition : set.definitions) {
    defined[definition.name] = definition.value;
    // insert gives false in second when the number is already present, so two names with one
    // number fail.
    EXPECT_TRUE(values.insert(definition.value).second) << definition.name << " repeats a number";
  }
  EXPECT_EQ(defined.at("IDC_EDITTEMP_TEMP"), IDC_EDITTEMP_TEMP);
  EXPECT_EQ(defined.at("IDC_BAY_ID_BAY8"), IDC_BAY_ID_BAY8);
  EXPECT_EQ(defined.at("IDC_KEY_G"), IDC_KEY_G);
  // Every keypad-navigable dialog has its block of ids, in the order of the
  // navigation records (the first of each block).
  const std::int32_t kFirstOfBlocks[] = {
      IDC_EDITTEMP_TEMP,
      IDC_OPENFILE_UP_FOLDER,
      IDC_MAINWIN_BLOCK,
      IDC_GRAPH_STATUS,
      IDC_EDITGRADIENT_LOWER,
      IDC_EDITGOTO_STEP,
      IDC_PROGRAM_LINE_OK,
      IDC_EDIT_GRADIENT_EXTEND_SECONDS,
      IDC_EDIT_LID_CONTROL_OPEN_LID,
      IDC_EDIT_TEMP_INC_INCREASE,
      IDC_EDIT_TEMP_RATE_RATE,
      IDC_EDIT_TEMP_EXTEND_INCREASE,
      IDC_RUN_MULTIPLE_BLOCK1,
      IDC_RUN_MULTIPLE_INCUBATE_TEMP,
      IDC_SELECTFOLDER_FOLDER_LIST,
      IDC_CALC_MODE_PARAM_VOLUME,
      IDC_FILECOPY_COPY,
      IDC_FILESAVEAS_FOLDER_LIST,
      IDC_LID_CONSTANT_TEMP,
      IDC_MODE_SELECT_CALCULATED,
      IDC_LID_TRACKING_OFFSET,
      IDC_NEWFOLDER_NAME,
      IDC_ERROR_LOG_EXIT,
      IDC_CYCLER_LOG_EXIT,
      IDC_GRADCALC_LOWER,
      IDC_DATE_TIME_MONTH,
      IDC_SERVICE_PASSWORD_PASSWORD,
      IDC_COMMAND_SEND,
      IDC_USERNAME_LIST,
      IDC_ERRORMESSAGE_CORRECTIVE_ACTION,
      IDC_ERROR_ALLERT_EXIT,
      IDC_NETWORK_CONFIG_STATIC,
      IDC_MSGBOX_TEXT,
      IDC_HTTP_GETFILE_DISPLAY_VERSIONS,
      IDC_PING_PING,
      IDC_ENGINE_LOG_BLOCK,
      IDC_REMOTE_EXIT,
      IDC_BLOCK_CONFIG_BAY1,
      IDC_FOLDER_PASSWORD_EDIT,
      IDC_FOLDER_CHANGE_PASSWORD_EDIT_OLD,
      IDC_SET_FORCE_FORCE1,
      IDC_COMM_CONFIG_RS232,
      IDC_BAY_ID_BAY_NUMBER,
  };
  // Block i starts at 3001 + 100 × i: IDC_EDITTEMP_TEMP at 3001, IDC_OPENFILE_UP_FOLDER at 3101,
  // and the 43rd at 3001 + 4200 = 7201.
  ASSERT_EQ(std::size(kFirstOfBlocks), 43u);
  for (std::size_t index = 0; index < std::size(kFirstOfBlocks); ++index) {
    EXPECT_EQ(kFirstOfBlocks[index], static_cast<std::int32_t>(3001 + 100 * index)) << index;
  }
}

TEST(ResourceRegistryTest, ChoosesTheDesktopVariantWhenThereIsOne) {
  ResourceRegistry registry;
  // Two sources: the variant and its base are in one file, a dialog without a variant in the
  // other.
  ASSERT_TRUE(registry.Load({{"a.rc",
                              "dialog MAINWIN\n size 10, 10\nend\n"
                              "dialog MAINWIN1\n caption \"Calvex\"\n size 10, 10\nend\n"},
                             {"b.rc", "dialog EDITGOTO\n size 5, 5\nend\n"}}))
      << registry.ErrorText();
  struct Case {
    const char* name;
    Layout layout;
    const char* found;
  };
  // A name that already ends in "1" is found as itself; a dialog without a variant falls back to
  // itself in both layouts.
  const Case kCases[] = {
      {"MAINWIN", Layout::kInstrument, "MAINWIN"},   {"MAINWIN", Layout::kDesktop, "MAINWIN1"},
      {"MAINWIN1", Layout::kInstrument, "MAINWIN1"}, {"EDITGOTO", Layout::kDesktop, "EDITGOTO"},
      {"EDITGOTO", Layout::kInstrument, "EDITGOTO"},
  };
  for (const Case& c : kCases) {
    const ui::DialogTemplate* dialog = registry.FindDialogTemplate(c.name, c.layout);
    ASSERT_NE(dialog, nullptr) << c.name;
    EXPECT_EQ(dialog->name, c.found) << c.name;
  }
  // With neither the name nor name + "1" defined, the result is nullptr.
  EXPECT_EQ(registry.FindDialogTemplate("NOPE", Layout::kDesktop), nullptr);
  EXPECT_EQ(registry.FindDialogTemplate("MAINWIN1")->caption, "Calvex");
}

TEST(ResourceRegistryTest, ALoadThatFailsSaysWhereAndKeepsNothing) {
  ResourceRegistry registry;
  EXPECT_FALSE(
      registry.Load({{"ids.rc", "define A = 1\n"}, {"menus.rc", "menu M\n item \"x\" B\nend\n"}}));
  // The whole message is fixed here, including the prefix built from the source name and the hint
  // after it.
  EXPECT_EQ(registry.ErrorText(), "menus.rc:2: unknown id \"B\" (define it first)");
  EXPECT_EQ(registry.FindMenu("M"), nullptr);
  // A later Load into the same registry succeeds after a failed one.
  ASSERT_TRUE(
      registry.Load({{"ids.rc", "define B = 4\n"}, {"menus.rc", "menu M\n item \"x\" B\nend\n"}}));
  ASSERT_NE(registry.FindMenu("M"), nullptr);
  // Find(4) shows that the item took B's value from the earlier file.
  EXPECT_NE(registry.FindMenu("M")->Find(4), nullptr);
}

TEST(ResourceRegistryTest, EveryNamedPictureIsDrawnOnce) {
  struct Picture {
    const char* name;
    std::int32_t width;
    std::int32_t height;
  };
  const Picture kPictures[] = {
      {"KQLogoB", 200, 80},        {"ZOZeroZez", 488, 280},  {"ArrowUp", 24, 24},
      {"ArrowUpPressed", 24, 24},  {"ArrowDown", 24, 24},    {"ArrowDownPressed", 24, 24},
      {"IconInformation", 32, 32}, {"IconQuestion", 32, 32}, {"IconExclamation", 32, 32},
      {"IconStop", 32, 32},
  };
  for (const Picture& picture : kPictures) {
    SCOPED_TRACE(picture.name);
    const Bitmap* bitmap = FindBitmap(picture.name);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, picture.width);
    EXPECT_EQ(bitmap->height, picture.height);
    // A second call returns the same pointer, so the picture was drawn once and cached.
    EXPECT_EQ(FindBitmap(picture.name), bitmap);
    // Not blank: several different opaque colours.
    std::set<std::uint32_t> colours;
    for (std::int32_t y = 0; y < bitmap->height; ++y) {
      for (std::int32_t x = 0; x < bitmap->width; ++x) {
        const Rgba p = bitmap->At(x, y);
        if (p.alpha == 255) {
          // Red, green and blue are packed into one 24-bit number so that each distinct opaque
          // colour is one set entry; alpha is left out since only fully opaque pixels are counted.
          colours.insert((std::uint32_t{p.red} << 16) | (std::uint32_t{p.green} << 8) | p.blue);
        }
      }
    }
    EXPECT_GE(colours.size(), 2u);
  }
  EXPECT_EQ(FindBitmap("NoSuchPicture"), nullptr);
}

TEST(ResourceRegistryTest, PicturesAskedForFromTwoThreadsAreDrawnOnce) {
  ResourceRegistry registry;
  ASSERT_TRUE(
      registry.Load({{"p.rc", "bitmap P 64, 64\n ellipse 32, 32, 30, 30 \"#123456\"\nend\n"}}));
  // Each thread writes its result into its own slot under the mutex and counts itself finished.
  const Bitmap* seen[2] = {nullptr, nullptr};
  std::mutex mutex;
  std::condition_variable done;
  int finished = 0;
  auto ask = [&](int slot) {
    const Bitmap* found = registry.FindBitmap("P");
    std::lock_guard<std::mutex> guard(mutex);
    seen[slot] = found;
    ++finished;
    done.notify_all();
  };
  // Both threads ask before the picture has been drawn, so they race for the first drawing.
  std::thread first(ask, 0);
  std::thread second(ask, 1);
  {
    // Watchdog: a lock that is never released fails the run instead of
    // hanging it.
    std::unique_lock<std::mutex> lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(30), [&] { return finished == 2; })) {
      ADD_FAILURE() << "drawing a picture did not finish";
      // abort rather than return, because joining a thread stuck on the lock would hang the run.
      std::abort();
    }
  }
  first.join();
  second.join();
  ASSERT_NE(seen[0], nullptr);
  // Equal pointers show that both callers got the one cached Bitmap.
  EXPECT_EQ(seen[0], seen[1]);
}

// The keypad template opens as a working dialog: its keys are controls that
// the window system finds by id, where the template puts them, and a click
// on one reaches the dialog procedure with that id.
TEST(ResourceRegistryTest, TheKeypadOpensAsADialog) {
  const ui::DialogTemplate* keypad = FindDialogTemplate("EDITKEYPAD");
  ASSERT_NE(keypad, nullptr);
  ui::TestDriver driver;
  // Starts at -100 so that a dialog that never returns leaves a value no key has; atomic because
  // DialogBox runs on the driver's thread.
  std::atomic<std::int64_t> result{-100};
  driver.Start([&] {
    // The procedure ends the dialog with the id of any clicked control other than the edit field,
    // so the dialog's result is the key pressed.
    result = ui::System().DialogBox({}, *keypad, [](const ui::Message& m) {
      if (m.id == ui::msg::kCommand && ui::CommandCode(m.wparam) == ui::notify::kClicked &&
          ui::CommandId(m.wparam) != IDC_EDITKEYPAD_TEXT) {
        ui::System().EndDialog(m.window, ui::CommandId(m.wparam));
        return true;
      }
      return false;
    });
  });
  // The dialog window is found by the caption from its template.
  const ui::WindowHandle dialog = driver.WaitForWindow("Edit KeyPad");
  ASSERT_TRUE(dialog);
  const ui::WindowHandle g = driver.ControlOf(dialog, IDC_KEY_G);
  ASSERT_TRUE(g);
  ASSERT_TRUE(driver.ControlOf(dialog, IDC_EDITKEYPAD_TEXT));
  EXPECT_TRUE(driver.Input().Click(g));
  ASSERT_TRUE(driver.WaitFinished());
  // The click on G reaches the procedure with IDC_KEY_G, which becomes the DialogBox result.
  EXPECT_EQ(result.load(), IDC_KEY_G);
}

// Every dialog is laid over or centred on the main status window, which
// covers the 510 by 475 frame and is 10 pixels taller: a template larger
// than that hangs over the screen's edge or has its buttons cut off, and a
// control beyond its template's edge is never seen.
TEST(ResourceRegistryTest, EveryDialogFitsTheWindowItIsLaidOver) {
  // 510 wide and 485 = 475 + 10 tall.
  const platform::ui::Rect main_status{0, 0, 510, 485};
  for (const platform::ui::DialogTemplate& dialog : BuiltInResources().Resources().dialogs) {
    SCOPED_TRACE(dialog.name);
    // Only the dialog's own size is converted to pixels for the comparison with the window; its
    // controls are checked against the template in template units.
    const platform::ui::Rect size = platform::ui::DialogUnitsToPixels(dialog.rect);
    EXPECT_LE(size.Width(), main_status.Width());
    EXPECT_LE(size.Height(), main_status.Height());
    const platform::ui::Rect inside{0, 0, dialog.rect.Width(), dialog.rect.Height()};
    for (const platform::ui::ControlTemplate& control : dialog.controls) {
      // A combo box's rectangle holds its dropped-down list, which may
      // reach past the dialog as a real one does.
      const bool combo = control.kind == platform::ui::ControlKind::kComboBox;
      // Controls are compared with a rectangle at the origin of the template's size, since their
      // positions are relative to the dialog.
      EXPECT_GE(control.rect.left, inside.left) << control.text << " " << control.id;
      EXPECT_GE(control.rect.top, inside.top) << control.text << " " << control.id;
      EXPECT_LE(control.rect.right, inside.right) << control.text << " " << control.id;
      if (!combo) {
        EXPECT_LE(control.rect.bottom, inside.bottom) << control.text << " " << control.id;
      }
    }
  }
}

}  // namespace
}  // namespace resources
