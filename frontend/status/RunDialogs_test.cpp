// The run dialogs driven as a user would, on a GUI thread under the test
// clock, against the recorder that stands in for the link: "Run Program"
// with its block rules and starts, "Select Calculated Mode Parameters",
// "Instant Incubate" and "User Name".

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontend/library/FileDialogs.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/WireRecorder.h"
#include "frontend/shell/DialogTest.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/EditKeypad.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/CalcModeParam.h"
#include "frontend/status/InstantIncubate.h"
#include "frontend/status/RunProgram.h"
#include "frontend/status/RunTestSupport_test.h"
#include "frontend/status/StatusPoll.h"
#include "frontend/status/StatusReset.h"
#include "frontend/status/UserNames.h"
#include "frontend/status/VesselKinds.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;
using testing::EventLogs;

// A block-mode program with the lid off; in the flags test every present block may run it,
// whatever its lid or AlphaId.
constexpr char kBlockProgram[] = "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 30;\r\nEND\r\n";
// Holds the lid at a constant temperature, so in the flags test block 2, which has no lid, gets a
// disabled box.
constexpr char kLidProgram[] =
    "METHOD BLOCK\r\nLID CONSTANT;TEMP 100.0;MIN 30.0;\r\nTEMP 95.0, 30;\r\nEND\r\n";
// A gradient step; the flags test expects it disabled on blocks 1 and 2 (AlphaId 5) and offered on
// blocks 3 and 4 (AlphaId 24 and 124).
constexpr char kGradientProgram[] = "METHOD BLOCK\r\nLID OFF;\r\nGRAD 55, 65, 30;\r\nEND\r\n";
// Calculated mode: opening Run for it switches block 1 to kControlCalculated and brings up the
// master-block note and rules.
constexpr char kCalcProgram[] = "METHOD CALC\r\nLID OFF;\r\nTEMP 95.0, 30;\r\nEND\r\n";
// A LIDSTEP line: blocks whose BonnetType is left at zero are refused at the start with the Power
// Bonnet message.
constexpr char kLidStepProgram[] = "METHOD BLOCK\r\nLID OFF;\r\nLIDSTEP \"OPEN\";\r\nEND\r\n";

// Blocks 1 to 4 on units 1 to 4, free, with heated lids; block 3 has 48
// wells, the others 96. Programs in "C:\MAIN", users in "C:\DATFILES".
class RunDialogTest : public testing::FreshStateTest<ResetStatusFloor> {
 protected:
  void SetUp() override {
    // drive_ is built as a member before SetUp runs, so every file written below goes to that
    // temporary drive once it is valid.
    ASSERT_TRUE(drive_.Valid());
    TheSettings().FlashDelay = {0, 0, 0};
    ChooseFolders(TheSettings());
    // EventLogs is read through static calls, so codes from an earlier test would otherwise show
    // up in this test's Codes checks.
    EventLogs::Clear();
    // The ProgramChoice values built by the tests name this folder.
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
    WriteDriveFile("C:\\MAIN\\A.PRG", kBlockProgram);
    WriteDriveFile("C:\\MAIN\\LID.PRG", kLidProgram);
    WriteDriveFile("C:\\MAIN\\GRADIENT.PRG", kGradientProgram);
    WriteDriveFile("C:\\MAIN\\CALC.PRG", kCalcProgram);
    WriteDriveFile("C:\\MAIN\\BONNET.PRG", kLidStepProgram);
    // Order matters: index 1 is ANNA and index 2 is BOB in the user combo boxes, and the User Name
    // dialog refuses to delete GUEST at index 0.
    WriteDriveFile("C:\\DATFILES\\Users.txt", "GUEST\r\nANNA\r\nBOB\r\n");
    for (int n = 1; n <= 4; ++n) {
      BlockInfo& info = Block(n);
      info.Present = 1;
      // The unit number equals the block number.
      info.Unit = static_cast<std::uint8_t>(n);
      info.LidPresent = 1;
      // Well counts drive the master rule: a 96-well master disables block 3, a 48-well master
      // disables blocks 1, 2 and 4.
      info.WellCount = n == 3 ? 48 : 96;
      info.AlphaId = 5;
      // With this value the calculated run sends VESSEL "Tubes" and stores VesselIndex 1.
      info.VesselTypes = 2;
      // These limits give the "between 10 µl and 100 µl" range text, and a typed 101 is refused.
      info.VolumeMin = 10;
      info.VolumeMax = 100;
      // The label is each box's caption and the name used in messages, e.g. "Block 2-96"; its text
      // does not follow a changed WellCount.
      CopyToField(info.Label, std::to_string(n) + (n == 3 ? "-48" : "-96"));
    }
    // Default answer to the lid query made during starts; AStartTheEngineRefusesIsLogged registers
    // JAMMED for the same query to get a refusal.
    wire_.Reply("LID?\n", {"NONE"});
  }

  // A fresh GUI thread for the next case of a table.
  void NewDriver() {
    // The old driver is destroyed before the new one is made, so two drivers never exist at the
    // same time.
    driver_.reset();
    driver_ = std::make_unique<ui::TestDriver>();
  }
  // The decimal text is taken as the block's status register; in these tests "16", "64" and "96"
  // keep a block out of the choice, while "0" leaves it free.
  static void SetRegister(int n, int value) {
    CopyToField(StatusTexts(n).StatusRegisterText, std::to_string(value));
  }

  // Runs the command on the GUI thread and, when a caption is given, waits
  // for that dialog.
  void Start(std::function<int(ui::WindowHandle)> command, const char* caption) {
    // The command is captured by value because Start returns while the lambda is still running on
    // the GUI thread.
    driver_->Start([this, command] {
      const ui::WindowHandle owner = OpenTestMainWindow("Owner");
      EventLogs logs;
      const int result = command(owner);
      // Deliver runs after the command returns and before result_ is published, so once Finish
      // sees a result the EventLogs checks can follow.
      EventLogs::Deliver();
      // result_ is written here on the GUI thread and read under the same mutex in Finish on the
      // test thread.
      std::lock_guard lock(mutex_);
      result_ = result;
    });
    // A null caption is for a command that opens no dialog; the test then goes straight to Finish.
    if (caption != nullptr) {
      // A window can exist before it is shown, so visibility is required too; dialog_ is kept for
      // every later Control lookup.
      ASSERT_TRUE(Pump([this, caption] {
        dialog_ = driver_->System().FindWindow("", caption);
        return dialog_ && driver_->System().IsVisible(dialog_);
      }));
      // Waiting for idle lets the dialog finish its setup before the test reads any control.
      ASSERT_TRUE(driver_->WaitIdle());
    }
  }
  // Lets the GUI thread's clock waits run out, one deadline after the
  // other, until done() holds (false after the watchdog).
  bool Pump(const std::function<bool()>& done) { return testing::RunClockUntil(*driver_, done); }
  // The folder is always C:\MAIN; the dialog shows the program name without its extension, e.g.
  // "A" for "A.PRG".
  void Run(const char* file) {
    Start(
        [file](ui::WindowHandle owner) {
          const ProgramChoice choice{"C:\\MAIN", file};
          return RunProgramCommand(owner, &choice);
        },
        "Run Program");
  }
  void Instant() {
    Start([](ui::WindowHandle owner) { return InstantCommand(owner); }, "Instant Incubate");
  }

  // Lets the GUI thread's waits run out until the command has returned.
  int Finish() {
    // The result stays -1 if the command never returned before the watchdog.
    EXPECT_TRUE(Pump([this] { return driver_->Finished(); }));
    EXPECT_TRUE(driver_->WaitFinished());
    std::lock_guard lock(mutex_);
    return result_;
  }

  // Valid only after a Start with a caption has set dialog_.
  ui::WindowHandle Control(std::int32_t id) const { return driver_->ControlOf(dialog_, id); }
  // Waiting for idle lets the click handler finish, so its effects and any message it showed can
  // be checked right after.
  void Click(std::int32_t id) {
    ASSERT_TRUE(driver_->Input().Click(Control(id))) << id;
    ASSERT_TRUE(driver_->WaitIdle());
  }
  // No wait for idle here: this click ends the dialog, and Finish waits for the rest of the
  // command.
  void ClickAndFinish(std::int32_t id) { ASSERT_TRUE(driver_->Input().Click(Control(id))) << id; }
  // Box ids are consecutive, e.g. RunBox(3) is IDC_RUN_MULTIPLE_BLOCK1 + 2; RunBox(5) is used to
  // check that no fifth box is shown.
  static std::int32_t RunBox(int n) { return IDC_RUN_MULTIPLE_BLOCK1 + n - 1; }
  static std::int32_t IncubateBox(int n) { return IDC_RUN_MULTIPLE_INCUBATE_BLOCK1 + n - 1; }
  bool Checked(std::int32_t id) { return driver_->System().Check(Control(id)) == ui::kChecked; }
  bool Enabled(std::int32_t id) { return driver_->System().IsEnabled(Control(id)); }
  bool Shown(std::int32_t id) { return driver_->System().IsVisible(Control(id)); }
  std::string Text(std::int32_t id) { return driver_->System().Caption(Control(id)); }
  // The check and enable state of the run dialog's boxes 1 to 4: "C" checked,
  // "e" enabled and unchecked, "-" disabled.
  std::string Boxes(std::int32_t (*box)(int) = RunBox) {
    std::string state;
    for (int n = 1; n <= 4; ++n) {
      // Checked is tested first, so a checked box reads 'C' whether or not it is enabled.
      state += Checked(box(n)) ? 'C' : (Enabled(box(n)) ? 'e' : '-');
    }
    return state;
  }
  // Texts of the captured message boxes in the order shown; capture_.Clear() starts the list over.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const ShownMessage& shown : capture_.Messages()) {
      texts.push_back(shown.text);
    }
    return texts;
  }
  std::vector<std::string> SentLike(const std::string& start) const {
    std::vector<std::string> found;
    for (const std::string& t : wire_.Texts()) {
      // rfind from position 0 matches only at the start, so "RUN " picks "RUN \"A\", TEST, OFF\n"
      // while "VESSEL" picks every vessel command.
      if (t.rfind(start, 0) == 0) {
        found.push_back(t);
      }
    }
    return found;
  }

  platform::paths::ScopedTempDrive drive_{"rundialogs", {"C:\\MAIN", "C:\\DATFILES"}};
  std::unique_ptr<ui::TestDriver> driver_ = std::make_unique<ui::TestDriver>();
  // Questions are answered with the replies queued by Answer, in order, e.g. kNo then kYes for two
  // master offers.
  ScopedMessageCapture capture_;
  // Records named calls such as "restart graph 2" and "select 2" for Called checks.
  testing::RecordingHooks hooks_;
  // Records every text sent over the link and answers queries with the replies registered through
  // Reply.
  testing::WireRecorder wire_;
  ui::WindowHandle dialog_;
  std::mutex mutex_;
  // -1 until the command on the GUI thread returns.
  int result_ = -1;
};

// ---- Run and Instant without a free block ----

TEST_F(RunDialogTest, WithEveryBlockBusyRunAndInstantOpenNoDialog) {
  for (int n = 1; n <= 4; ++n) {
    // Block 2 reads 16 and the others 96, so no block is free for either dialog.
    SetRegister(n, n == 2 ? 16 : 96);
  }
  Start(
      [](ui::WindowHandle owner) {
        const ProgramChoice choice{"C:\\MAIN", "A.PRG"};
        // Both commands run in one GUI-thread call and the result packs them as Run × 10 +
        // Instant, so 0 means both returned 0; a run result of 1 would give 10.
        return RunProgramCommand(owner, &choice) * 10 + InstantCommand(owner);
      },
      nullptr);
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"No Blocks Available", "No Blocks Available"}));
  EXPECT_TRUE(wire_.Texts().empty());
}

// ---- Run Program, block mode ----

TEST_F(RunDialogTest, RunOpensWithLabelsUsersAndTheFreeBlocks) {
  // Block 4 absent and block 2 busy leave blocks 1 and 3 to choose from; the user combo should
  // open on Block(1).UserIndex, i.e. BOB.
  Block(4).Present = 0;
  SetRegister(2, 96);
  Block(1).UserIndex = 2;
  Run("A.PRG");
  EXPECT_EQ(Text(IDC_RUN_MULTIPLE_PROGRAM), "A");
  EXPECT_EQ(Text(RunBox(1)), "1-96");
  EXPECT_EQ(Text(RunBox(3)), "3-48");
  EXPECT_FALSE(Shown(RunBox(4)));
  EXPECT_FALSE(Shown(RunBox(5)));
  // "e-e-": block 2 is shown but disabled as busy, and block 4 is hidden as well as disabled.
  EXPECT_EQ(Boxes(), "e-e-");
  EXPECT_EQ(Text(IDC_RUN_MULTIPLE_CALC_NOTE), "");
  const ui::WindowHandle users = Control(IDC_RUN_MULTIPLE_USER);
  EXPECT_EQ(driver_->System().ItemCount(users), 3);
  EXPECT_EQ(driver_->System().SelectedIndex(users), 2);
  ClickAndFinish(IDCANCEL);
  EXPECT_EQ(Finish(), 0);
  // Cancelling still calls the "clear listing" hook.
  EXPECT_TRUE(hooks_.Called("clear listing"));
}

TEST_F(RunDialogTest, RunStartsEachCheckedBlock) {
  Run("A.PRG");
  Click(RunBox(2));
  Click(RunBox(4));
  ASSERT_EQ(Boxes(), "eCeC");
  // Index 1 picks ANNA, which every started block then stores as UserName and UserIndex.
  driver_->Input().SelectItem(Control(IDC_RUN_MULTIPLE_USER), 1);
  ASSERT_TRUE(driver_->WaitIdle());
  ClickAndFinish(IDOK);
  EXPECT_EQ(Finish(), 1);
  EXPECT_TRUE(Messages().empty());
  // One RUN per checked block, with no RUN for the unchecked block 1.
  EXPECT_EQ(SentLike("RUN "),
            (std::vector<std::string>{"RUN \"A\", TEST, OFF\n", "RUN \"A\", TEST, OFF\n"}));
  EXPECT_EQ(SentLike("PROGRAM \"A\"").size(), 2U);
  for (const int n : {2, 4}) {
    const BlockInfo& info = Block(n);
    EXPECT_EQ(FieldView(info.ProgramName), "A.PRG") << n;
    EXPECT_EQ(FieldView(info.FolderPath), "C:\\MAIN") << n;
    EXPECT_EQ(FieldView(info.UserName), "ANNA") << n;
    EXPECT_EQ(info.UserIndex, 1) << n;
    EXPECT_EQ(info.ProgramRun, 1) << n;
    EXPECT_EQ(info.RunPhase, kRunStarted) << n;
    EXPECT_EQ(info.EndState, kEndNone) << n;
    EXPECT_EQ(info.ControlMode, kControlBlock) << n;
    // Each started block logs code 0 to its cycler log.
    EXPECT_EQ(EventLogs::Codes(ModelessWindow::kCyclerLog, n), std::vector<std::int64_t>{0}) << n;
    EXPECT_TRUE(DriveFileExists("C:\\DATFILES\\block0" + std::to_string(n) + ".dat")) << n;
  }
  // Run numbers count starts within the command in block order: block 2 first, block 4 second.
  EXPECT_EQ(Block(2).RunNumber, 1);
  EXPECT_EQ(Block(4).RunNumber, 2);
  // block00.dat is written as well as the per-block block0N.dat files.
  EXPECT_TRUE(DriveFileExists("C:\\DATFILES\\block00.dat"));
  // Block 1, for which the dialog opened, was not chosen: it gives the
  // program up, and the first chosen block is selected.
  EXPECT_EQ(FieldView(Block(1).ProgramName), "");
  // Selection, graph and "select" hooks go to the first chosen block, 2.
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 2);
  EXPECT_TRUE(hooks_.Called("restart graph 2"));
  EXPECT_TRUE(hooks_.Called("restart graph 4"));
  EXPECT_TRUE(hooks_.Called("select 2"));
  EXPECT_TRUE(hooks_.Called("graph 2"));
}

TEST_F(RunDialogTest, OkWithoutABlockAndCancelRestoreTheProgram) {
  CopyToField(Block(1).ProgramName, "OLD.PRG");
  CopyToField(Block(1).FolderPath, "C:\\MAIN\\PCR");
  Block(1).ControlMode = kControlProbe;
  // Just opening the dialog for a calculated program already switches block 1's control mode.
  Run("CALC.PRG");
  EXPECT_EQ(Block(1).ControlMode, kControlCalculated);
  // OK with nothing checked only shows a message; the dialog stays open, so Cancel below still
  // works.
  Click(IDOK);
  EXPECT_EQ(Messages(), std::vector<std::string>{"No Blocks Selected"});
  ClickAndFinish(IDCANCEL);
  EXPECT_EQ(Finish(), 0);
  // Cancel puts back the name, folder and control mode block 1 had before the dialog opened.
  EXPECT_EQ(FieldView(Block(1).ProgramName), "OLD.PRG");
  EXPECT_EQ(FieldView(Block(1).FolderPath), "C:\\MAIN\\PCR");
  EXPECT_EQ(Block(1).ControlMode, kControlProbe);
  EXPECT_TRUE(SentLike("RUN").empty());
}

// OK passed the program to block 2, the first chosen; the parameters were
// cancelled, then the dialog: both blocks get their own programs back.
TEST_F(RunDialogTest, CancelAfterAnAbandonedOkRestoresEveryBlockTouched) {
  CopyToField(Block(1).ProgramName, "OLD.PRG");
  CopyToField(Block(2).ProgramName, "TWO.PRG");
  CopyToField(Block(2).FolderPath, "C:\\MAIN\\PCR");
  Block(2).ControlMode = kControlProbe;
  Run("CALC.PRG");
  Click(RunBox(2));
  // The OK click skips Click's idle wait; the test waits for the parameters window to appear
  // instead.
  ASSERT_TRUE(driver_->Input().Click(Control(IDOK)));
  const ui::WindowHandle params = driver_->WaitForWindow("Select Calculated Mode Parameters");
  ASSERT_TRUE(params);
  ASSERT_TRUE(driver_->WaitIdle());
  ASSERT_TRUE(driver_->Input().Click(driver_->ControlOf(params, IDCANCEL)));
  ASSERT_TRUE(driver_->WaitIdle());
  // Until the outer dialog is cancelled, block 2 holds the program passed to it by OK.
  EXPECT_EQ(FieldView(Block(2).ProgramName), "CALC.PRG");
  ClickAndFinish(IDCANCEL);
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(FieldView(Block(1).ProgramName), "OLD.PRG");
  EXPECT_EQ(FieldView(Block(2).ProgramName), "TWO.PRG");
  EXPECT_EQ(FieldView(Block(2).FolderPath), "C:\\MAIN\\PCR");
  EXPECT_EQ(Block(2).ControlMode, kControlProbe);
  EXPECT_TRUE(SentLike("RUN").empty());
}

TEST_F(RunDialogTest, TheProgramFlagsDisableBlocksThatCannotRunIt) {
  struct Case {
    const char* file;
    const char* want;
  };
  // No lid on block 2 and different AlphaIds on 3 and 4 make the three programs enable different
  // boxes.
  Block(2).LidPresent = 0;
  Block(3).AlphaId = 24;
  Block(4).AlphaId = 124;
  const Case cases[] = {{"LID.PRG", "e-ee"}, {"GRADIENT.PRG", "--ee"}, {"A.PRG", "eeee"}};
  for (const Case& c : cases) {
    Run(c.file);
    EXPECT_EQ(Boxes(), c.want) << c.file;
    // Select All checks only enabled boxes; disabled ones keep '-', so the expected text is c.want
    // with each 'e' turned into 'C'.
    Click(IDC_RUN_MULTIPLE_SELECT_ALL);
    std::string all = c.want;
    for (char& ch : all) {
      ch = ch == 'e' ? 'C' : ch;
    }
    EXPECT_EQ(Boxes(), all) << c.file;
    // Clear unchecks everything, bringing the boxes back to their opening state.
    Click(IDC_RUN_MULTIPLE_CLEAR);
    EXPECT_EQ(Boxes(), c.want) << c.file;
    ClickAndFinish(IDCANCEL);
    Finish();
    // Each case opens a fresh dialog on a fresh GUI thread, with the status poll reset between
    // cases.
    NewDriver();
    ResetStatusPoll();
  }
}

// After a bay was lost or found the dialogs are told to rebuild their
// block lists: a block that went away leaves, and the choice starts over.
TEST_F(RunDialogTest, ARebuildAfterABayChangeStartsTheChoiceOver) {
  Run("CALC.PRG");
  Click(RunBox(1));
  Click(RunBox(2));
  // Block 1 became master; block 3, with 48 wells, is disabled under a 96-well master.
  ASSERT_EQ(Boxes(), "CC-e");
  Block(4).Present = 0;
  // Posting kInitDialog is how the dialog is told to rebuild; block 4 was removed just before.
  ASSERT_TRUE(driver_->System().Post(dialog_, ui::msg::kInitDialog));
  ASSERT_TRUE(driver_->WaitIdle());
  EXPECT_EQ(Text(RunBox(1)), "1-96");
  // The choice starts over: checks and the master's star are gone, block 3 is offered again, and
  // block 4 is hidden.
  EXPECT_EQ(Boxes(), "eee-");
  EXPECT_FALSE(Shown(RunBox(4)));
  ClickAndFinish(IDCANCEL);
  Finish();
}

TEST_F(RunDialogTest, IncubateRebuildsItsBlocksAfterABayChange) {
  Instant();
  Click(IncubateBox(1));
  Click(IncubateBox(3));
  ASSERT_EQ(Boxes(IncubateBox), "CeCe");
  Block(3).Present = 0;
  ASSERT_TRUE(driver_->System().Post(dialog_, ui::msg::kInitDialog));
  ASSERT_TRUE(driver_->WaitIdle());
  // Block 3's box is hidden after the rebuild, and the heated-lid box keeps its check.
  EXPECT_EQ(Boxes(IncubateBox), "ee-e");
  EXPECT_FALSE(Shown(IncubateBox(3)));
  EXPECT_TRUE(Checked(IDC_RUN_MULTIPLE_INCUBATE_HEATED_LID));
  ClickAndFinish(IDCANCEL);
  Finish();
}

// ---- Calculated mode: the master block ----

TEST_F(RunDialogTest, TheMasterKeepsOnlyBlocksOfItsWellCount) {
  // A block with this AlphaId is never offered in calculated mode, hence its '-' below.
  Block(4).AlphaId = kNoCalculatedBlockType;
  Run("CALC.PRG");
  EXPECT_EQ(Text(IDC_RUN_MULTIPLE_CALC_NOTE), "( * )  Indicates Block Type Used for Calc Mode");
  EXPECT_EQ(Boxes(), "eee-");
  Click(RunBox(2));
  // The first checked block becomes master, and " *" is added to its caption.
  EXPECT_EQ(Text(RunBox(2)), "2-96 *");
  // Blocks 1 and 4 share the master's 96 wells, but only block 1 stays offered because block 4 is
  // excluded by its type; 48-well block 3 is disabled.
  EXPECT_EQ(Boxes(), "eC--");
  Click(RunBox(1));
  EXPECT_EQ(Boxes(), "CC--");
  // Clear drops the master too: the star goes and the opening boxes return.
  Click(IDC_RUN_MULTIPLE_CLEAR);
  EXPECT_EQ(Text(RunBox(2)), "2-96");
  EXPECT_EQ(Boxes(), "eee-");
  Click(RunBox(3));
  EXPECT_EQ(Text(RunBox(3)), "3-48 *");
  // Under a 48-well master, every 96-well block is disabled.
  EXPECT_EQ(Boxes(), "--C-");
  ClickAndFinish(IDCANCEL);
  Finish();
}

TEST_F(RunDialogTest, UncheckingTheMasterOffersTheOthersInTurn) {
  Run("CALC.PRG");
  Click(RunBox(1));
  Click(RunBox(2));
  Click(RunBox(4));
  // Replies are queued before the uncheck: No for the first offer, Yes for the second.
  capture_.Answer(ui::id::kNo);
  capture_.Answer(ui::id::kYes);
  // Unchecking master block 1 offers the other checked blocks as master in block order, 2 then 4.
  Click(RunBox(1));
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"Do you want Block 2-96 to now be the Master Block?",
                                      "Do you want Block 4-96 to now be the Master Block?"}));
  EXPECT_EQ(Text(RunBox(1)), "1-96");
  EXPECT_EQ(Text(RunBox(4)), "4-96 *");
  // Block 4 takes the star; block 2, refused as master, stays checked; block 1 is unchecked.
  EXPECT_EQ(Boxes(), "eC-C");
  ClickAndFinish(IDCANCEL);
  Finish();
}

TEST_F(RunDialogTest, RefusingEveryNewMasterClearsTheSelection) {
  Run("CALC.PRG");
  Click(RunBox(1));
  Click(RunBox(2));
  Click(RunBox(4));
  capture_.Answer(ui::id::kNo);
  capture_.Answer(ui::id::kNo);
  Click(RunBox(1));
  // After both offers are refused a third message warns, and every selection is cleared.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Do you want Block 2-96 to now be the Master Block?",
                            "Do you want Block 4-96 to now be the Master Block?",
                            "No Master Selected. All block selections will be cleared!"}));
  EXPECT_EQ(Boxes(), "eeee");
  EXPECT_EQ(Text(RunBox(1)), "1-96");
  ClickAndFinish(IDCANCEL);
  Finish();
}

TEST_F(RunDialogTest, SelectAllInCalculatedModeNeedsAMaster) {
  // The master's well count is 16 while its label still reads "1-96", so no other block matches
  // it.
  Block(1).WellCount = 16;
  Run("CALC.PRG");
  Click(IDC_RUN_MULTIPLE_SELECT_ALL);
  EXPECT_EQ(Text(RunBox(1)), "1-96 *");
  // Select All makes block 1 master and disables the rest, since none has 16 wells.
  EXPECT_EQ(Boxes(), "C---");
  ClickAndFinish(IDCANCEL);
  Finish();
}

// A calculated run: the master's vessel and volume go to every block.
TEST_F(RunDialogTest, CalculatedRunSendsTheMastersVesselAndVolume) {
  // Opening the dialog reads the reaction volume of block 1, the block it opened for.
  wire_.Reply("Volume?\n", {"25"});
  Run("CALC.PRG");
  Click(RunBox(2));
  Click(RunBox(4));
  ASSERT_TRUE(driver_->Input().Click(Control(IDOK)));
  const ui::WindowHandle params = driver_->WaitForWindow("Select Calculated Mode Parameters");
  ASSERT_TRUE(params);
  ASSERT_TRUE(driver_->WaitIdle());
  // The volume was read from the block the dialog opened for; the master's
  // own is offered.
  EXPECT_EQ(Block(1).ReactionVolume, 25);
  // The parameters dialog starts from master block 2's own volume, which SetUp left at 0.
  EXPECT_EQ(driver_->System().DialogItemText(params, IDC_CALC_MODE_PARAM_VOLUME), "0");
  driver_->System().SetDialogItemText(params, IDC_CALC_MODE_PARAM_VOLUME, "50");
  ASSERT_TRUE(driver_->Input().Click(driver_->ControlOf(params, IDOK)));
  EXPECT_EQ(Finish(), 1);
  // The vessel and volume chosen for the master are sent once for each checked block.
  EXPECT_EQ(SentLike("VESSEL"),
            (std::vector<std::string>{"VESSEL \"Tubes\"\n", "VESSEL \"Tubes\"\n"}));
  EXPECT_EQ(SentLike("VOLUME"), (std::vector<std::string>{"VOLUME 50\n", "VOLUME 50\n"}));
  EXPECT_EQ(Block(4).ReactionVolume, 50);
  EXPECT_EQ(Block(4).VesselIndex, 1);
  EXPECT_EQ(Block(4).ControlMode, kControlCalculated);
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 2);
}

// ---- Refusals at the start of a block ----

TEST_F(RunDialogTest, BlocksThatCannotStartAreReportedAndSkipped) {
  // Only block 3 has a bonnet, so it alone may run the LIDSTEP program.
  Block(3).BonnetType = 1;
  // The first status answer reports work under way and the second reports a free block.
  wire_.Reply("BSR?\n", {"96", "0"});
  Run("BONNET.PRG");
  Click(IDC_RUN_MULTIPLE_SELECT_ALL);
  ClickAndFinish(IDOK);
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{
                "Program Number 1 In Progress",
                "Cannot Run Power Bonnet Program on Block 2-96 without Power Bonnet Present",
                "Cannot Run Power Bonnet Program on Block 4-96 without Power Bonnet Present"}));
  // Only block 3, with its bonnet and the free answer, gets a RUN.
  EXPECT_EQ(SentLike("RUN "), std::vector<std::string>{"RUN \"BONNET\", TEST, OFF\n"});
  EXPECT_EQ(EventLogs::Codes(ModelessWindow::kErrorLog, 1), (std::vector<std::int64_t>{-1, -2}));
  EXPECT_EQ(EventLogs::Codes(ModelessWindow::kErrorLog, 2), (std::vector<std::int64_t>{-1, -2}));
  EXPECT_EQ(FieldView(Block(2).ProgramName), "");
  // Block 2's program is cleared, while block 3 is marked as running.
  EXPECT_EQ(Block(3).ProgramRun, 1);
}

// A block that the engine reports at work when the start comes keeps its
// own program and user.
TEST_F(RunDialogTest, ABlockFoundAtWorkKeepsItsOwnRun) {
  CopyToField(Block(3).ProgramName, "OLD.PRG");
  CopyToField(Block(3).UserName, "CARL");
  // The second status answer reads 80, so block 3 is found at work after block 2 was found free.
  wire_.Reply("BSR?\n", {"0", "80"});
  Run("A.PRG");
  Click(RunBox(2));
  Click(RunBox(3));
  ClickAndFinish(IDOK);
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Program Number 3 Incubate In Progress"});
  // The block found at work keeps the program and user it already had.
  EXPECT_EQ(FieldView(Block(3).ProgramName), "OLD.PRG");
  EXPECT_EQ(FieldView(Block(3).UserName), "CARL");
  EXPECT_EQ(FieldView(Block(2).ProgramName), "A.PRG");
  EXPECT_EQ(SentLike("RUN "), std::vector<std::string>{"RUN \"A\", TEST, OFF\n"});
}

TEST_F(RunDialogTest, AStartTheEngineRefusesIsLogged) {
  // The lid answer JAMMED makes the start refuse with the illegal-state message.
  wire_.Reply("LID?\n", {"JAMMED"});
  Block(2).BonnetType = 1;
  Run("A.PRG");
  Click(RunBox(1));
  Click(RunBox(2));
  ClickAndFinish(IDOK);
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Power Bonnet is in illegal state. Program has been aborted!"});
  // Block 1 logs 0 and then -7 to its cycler log, block 2 only -1 and -2 to its error log, and no
  // RUN is sent for either.
  EXPECT_EQ(EventLogs::Codes(ModelessWindow::kCyclerLog, 1), (std::vector<std::int64_t>{0, -7}));
  EXPECT_TRUE(EventLogs::Codes(ModelessWindow::kCyclerLog, 2).empty());
  EXPECT_EQ(EventLogs::Codes(ModelessWindow::kErrorLog, 2), (std::vector<std::int64_t>{-1, -2}));
  EXPECT_TRUE(SentLike("RUN").empty());
}

// ---- Select Calculated Mode Parameters ----

class CalcModeTest : public RunDialogTest {
 protected:
  // Opens the parameters dialog directly for the given block and waits for its caption.
  void Open(int block) {
    Start([block](ui::WindowHandle owner) { return CalcModeParamDialog(owner, block); },
          "Select Calculated Mode Parameters");
  }
  // Sets the field's text directly rather than through the keypad.
  void Type(const std::string& text) {
    driver_->System().SetDialogItemText(dialog_, IDC_CALC_MODE_PARAM_VOLUME, text);
  }
};

TEST_F(CalcModeTest, ChoicesAndTheRangeFollowTheBlock) {
  BlockInfo& info = Block(1);
  // With these vessel bits the plates and tubes buttons are relabelled as thin- and thick-wall
  // tubes and the mass button is hidden.
  info.VesselTypes = 1 | 4 | 8;
  info.ReactionVolume = 30;
  Open(1);
  EXPECT_EQ(Text(IDC_CALC_MODE_PARAM_PLATES), "Thin-Wall Tubes");
  EXPECT_EQ(Text(IDC_CALC_MODE_PARAM_TUBES), "Thick-Wall Tubes");
  EXPECT_FALSE(Shown(IDC_CALC_MODE_PARAM_MASS));
  // Polycarbonate plates offered: "Tubes" is chosen.
  EXPECT_TRUE(Checked(IDC_CALC_MODE_PARAM_TUBES));
  EXPECT_EQ(Text(IDC_CALC_MODE_PARAM_RANGE), "Enter a value between  10 \xB5l and 100 \xB5l");
  EXPECT_EQ(Text(IDC_CALC_MODE_PARAM_LABEL), "Reaction Volume:");
  EXPECT_EQ(Text(IDC_CALC_MODE_PARAM_UNIT), "\xB5l");
  EXPECT_EQ(Text(IDC_CALC_MODE_PARAM_VOLUME), "30");
  // 101 is one above VolumeMax, so OK is refused with the Max Limit message and the dialog stays
  // open.
  Type("101");
  Click(IDOK);
  EXPECT_EQ(Messages(),
            std::vector<std::string>{
                "Edit Error in Reaction Volume Field.  No Values Above Max Limit of 100 !!!"});
  Click(IDC_CALC_MODE_PARAM_PLATES);
  // 100 equals the maximum and is accepted.
  Type("100");
  ClickAndFinish(IDOK);
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(info.ReactionVolume, 100);
  EXPECT_EQ(info.VesselIndex, kVesselPlates);
}

TEST_F(CalcModeTest, PlatesAreHiddenOnTheirBlockTypes) {
  Block(1).VesselTypes = 4 | 2;
  // With this AlphaId and these bits the plates button is hidden and tubes is chosen.
  Block(1).AlphaId = 117;
  Open(1);
  EXPECT_FALSE(Shown(IDC_CALC_MODE_PARAM_PLATES));
  EXPECT_TRUE(Checked(IDC_CALC_MODE_PARAM_TUBES));
  ClickAndFinish(IDCANCEL);
  EXPECT_EQ(Finish(), 0);
}

TEST_F(CalcModeTest, AMassBlockTakesOneValueOrAMassRange) {
  struct Case {
    const char* what;
    std::int32_t kind_button;
    const char* typed;  // null: the field as the dialog shows it
    bool accepted;
    std::int32_t want_volume;
    const char* want_message;
  };
  const Case cases[] = {
      {"tubes", IDC_CALC_MODE_PARAM_TUBES, nullptr, true, 9, ""},
      {"plates", IDC_CALC_MODE_PARAM_PLATES, nullptr, true, 5, ""},
      {"mass low", IDC_CALC_MODE_PARAM_MASS, "5.0", true, 500, ""},
      {"mass high", IDC_CALC_MODE_PARAM_MASS, "13.0", true, 1300, ""},
      {"mass rounded", IDC_CALC_MODE_PARAM_MASS, "12.3", true, 1230, ""},
      {"mass above", IDC_CALC_MODE_PARAM_MASS, "13.1", false, 0,
       "Edit Error in Reaction Mass Field. Value Above Max Limit of 13.0 !!!"},
      {"mass places", IDC_CALC_MODE_PARAM_MASS, "6.25", false, 0,
       "Edit Error in Reaction Mass Field. Too Many Decimal Places!!!  1 is the Maximum Allowed."},
  };
  for (const Case& c : cases) {
    BlockInfo& info = Block(2);
    // kVesselMassBit makes the field take a sample mass in grams.
    info.VesselTypes = 4 | 8 | kVesselMassBit;
    // Reset per case, so a refused case can check that the value stayed 0.
    info.ReactionVolume = 0;
    capture_.Clear();
    Open(2);
    EXPECT_EQ(Text(IDC_CALC_MODE_PARAM_LABEL), "Sample Mass:") << c.what;
    EXPECT_EQ(Text(IDC_CALC_MODE_PARAM_UNIT), "g") << c.what;
    Click(c.kind_button);
    if (c.kind_button == IDC_CALC_MODE_PARAM_MASS) {
      EXPECT_EQ(Text(IDC_CALC_MODE_PARAM_RANGE), "Enter a value between   5.0 g and  13.0 g")
          << c.what;
      EXPECT_TRUE(Enabled(IDC_CALC_MODE_PARAM_VOLUME)) << c.what;
    } else {
      // Tubes and plates each allow one fixed value, so the field is disabled and OK stores 9 or
      // 5.
      EXPECT_EQ(Text(IDC_CALC_MODE_PARAM_RANGE), "                    Only Value Allowed")
          << c.what;
      EXPECT_FALSE(Enabled(IDC_CALC_MODE_PARAM_VOLUME)) << c.what;
    }
    if (c.typed != nullptr) {
      Type(c.typed);
    }
    if (c.accepted) {
      ClickAndFinish(IDOK);
      EXPECT_EQ(Finish(), 1) << c.what;
      // Mass is stored in hundredths of a gram: 5.0 gives 500, 12.3 gives 1230.
      EXPECT_EQ(info.ReactionVolume, c.want_volume) << c.what;
      EXPECT_TRUE(Messages().empty()) << c.what;
    } else {
      Click(IDOK);
      EXPECT_EQ(Messages(), std::vector<std::string>{c.want_message}) << c.what;
      ClickAndFinish(IDCANCEL);
      EXPECT_EQ(Finish(), 0) << c.what;
      EXPECT_EQ(info.ReactionVolume, 0) << c.what;
    }
    // A new GUI thread for the next case.
    NewDriver();
  }
}

// ---- Instant Incubate ----

TEST_F(RunDialogTest, TheHeatedLidRuleFollowsTheBox) {
  Block(2).LidPresent = 0;
  // Block 2 has no lid and block 3 is busy.
  SetRegister(3, 16);
  Instant();
  EXPECT_TRUE(Checked(IDC_RUN_MULTIPLE_INCUBATE_HEATED_LID));
  EXPECT_EQ(Text(IncubateBox(1)), "1-96");
  // The heated-lid box starts checked, so block 2, without a lid, is disabled along with busy
  // block 3.
  EXPECT_EQ(Boxes(IncubateBox), "e--e");
  Click(IDC_RUN_MULTIPLE_INCUBATE_SELECT_ALL);
  EXPECT_EQ(Boxes(IncubateBox), "C--C");
  Click(IDC_RUN_MULTIPLE_INCUBATE_HEATED_LID);
  // Unchecking heated lid offers block 2 again without checking it.
  EXPECT_EQ(Boxes(IncubateBox), "Ce-C");
  Click(IncubateBox(2));
  Click(IDC_RUN_MULTIPLE_INCUBATE_HEATED_LID);
  // Checking heated lid again unchecks and disables block 2 even though it had been checked.
  EXPECT_EQ(Boxes(IncubateBox), "C--C");
  Click(IDC_RUN_MULTIPLE_INCUBATE_CLEAR);
  EXPECT_EQ(Boxes(IncubateBox), "e--e");
  ClickAndFinish(IDCANCEL);
  EXPECT_EQ(Finish(), 0);
}

TEST_F(RunDialogTest, IncubateTemperatureLimits) {
  Instant();
  // OK with no block checked only shows a message.
  Click(IDOK);
  EXPECT_EQ(Messages(), std::vector<std::string>{"No Blocks Selected"});
  capture_.Clear();
  Click(IncubateBox(2));
  // 105.1 is above the 105.0 maximum, so nothing is sent.
  driver_->System().SetDialogItemText(dialog_, IDC_RUN_MULTIPLE_INCUBATE_TEMP, "105.1");
  Click(IDOK);
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Edit Error in Temperature Field. Value Above Max Limit of 105.0 !!!"});
  EXPECT_TRUE(wire_.Texts().empty());
  driver_->System().SetDialogItemText(dialog_, IDC_RUN_MULTIPLE_INCUBATE_TEMP, "105.0");
  ClickAndFinish(IDOK);
  EXPECT_EQ(Finish(), 1);
  // With the heated lid on, the temperature goes out as INCUBATEHOT with one decimal.
  EXPECT_EQ(SentLike("INCUBATEHOT"), std::vector<std::string>{"INCUBATEHOT 105.0\n"});
  EXPECT_FLOAT_EQ(Block(2).IncubateTemp, 105.0F);
}

TEST_F(RunDialogTest, IncubateStartsTheFreeCheckedBlocks) {
  CopyToField(Block(1).ProgramName, "A.PRG");
  CopyToField(Block(3).ProgramName, "OLD.PRG");
  // The first status answer reports block 1 at work; the second reports block 2 free.
  wire_.Reply("BSR?\n", {"98", "0"});
  Instant();
  // Heated lid off, so the plain INCUBATE command is sent, without HOTLID.
  Click(IDC_RUN_MULTIPLE_INCUBATE_HEATED_LID);
  Click(IncubateBox(1));
  Click(IncubateBox(2));
  driver_->Input().SelectItem(Control(IDC_RUN_MULTIPLE_INCUBATE_USER), 2);
  ASSERT_TRUE(driver_->WaitIdle());
  // A typed "-5" goes out as "-5.0".
  driver_->System().SetDialogItemText(dialog_, IDC_RUN_MULTIPLE_INCUBATE_TEMP, "-5");
  ClickAndFinish(IDOK);
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Program Number 1 Paused In Progress"});
  EXPECT_EQ(EventLogs::Codes(ModelessWindow::kErrorLog, 1), (std::vector<std::int64_t>{-1, -2}));
  // The started incubation logs -1 to block 2's cycler log.
  EXPECT_EQ(EventLogs::Codes(ModelessWindow::kCyclerLog, 2), std::vector<std::int64_t>{-1});
  EXPECT_EQ(SentLike("INCUBATE"), std::vector<std::string>{"INCUBATE -5.0\n"});
  EXPECT_TRUE(SentLike("HOTLID").empty());
  const BlockInfo& info = Block(2);
  EXPECT_EQ(info.IsIncubate, 1);
  EXPECT_EQ(info.IncubateLid, 0);
  EXPECT_EQ(FieldView(info.UserName), "BOB");
  EXPECT_EQ(info.RunPhase, kRunStarted);
  EXPECT_EQ(info.RunNumber, 1);
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 2);
  // Block 1 was at work and keeps its program and user; block 3 was free
  // and left out.
  EXPECT_EQ(FieldView(Block(1).ProgramName), "A.PRG");
  EXPECT_EQ(FieldView(Block(1).UserName), "GUEST");
  EXPECT_FLOAT_EQ(Block(1).IncubateTemp, -100.0F);
  // Block 3 held OLD.PRG before the dialog and is expected empty afterwards.
  EXPECT_EQ(FieldView(Block(3).ProgramName), "");
  EXPECT_TRUE(DriveFileExists("C:\\DATFILES\\block02.dat"));
  // Only the block that starts incubating has its graph started again.
  EXPECT_TRUE(hooks_.Called("restart graph 2"));
  EXPECT_FALSE(hooks_.Called("restart graph 1"));
}

// ---- User Name ----

TEST_F(RunDialogTest, UserNamesAreAddedDeletedAndWrittenBack) {
  Start([](ui::WindowHandle owner) { return UserNameDialog(owner); }, "User Name");
  const ui::WindowHandle list = Control(IDC_USERNAME_LIST);
  // The three names from Users.txt.
  ASSERT_EQ(driver_->System().ItemCount(list), 3);
  auto add = [this](const std::string& name) {
    ASSERT_TRUE(driver_->Input().Click(Control(IDC_USERNAME_ADD)));
    const ui::WindowHandle keypad = driver_->WaitForWindow("Edit KeyPad");
    ASSERT_TRUE(keypad);
    ASSERT_TRUE(driver_->WaitIdle());
    for (const char c : name) {
      // Each character is typed by clicking the keypad key mapped to it, which must be visible.
      const std::int32_t key = KeypadKeyOfCharacter(c);
      ASSERT_TRUE(driver_->System().IsVisible(driver_->ControlOf(keypad, key))) << c;
      ASSERT_TRUE(driver_->Input().Click(driver_->ControlOf(keypad, key)));
      ASSERT_TRUE(driver_->WaitIdle());
    }
    ASSERT_TRUE(driver_->Input().Click(driver_->ControlOf(keypad, IDOK)));
    ASSERT_TRUE(driver_->WaitIdle());
  };
  add("ANNA");
  // ANNA is already listed, so adding it is refused with a message.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Can't have duplicate user name!"});
  // An empty name adds nothing: after CARL the count is 4, not 5.
  add("");
  add("CARL");
  EXPECT_EQ(driver_->System().ItemCount(list), 4);
  // The added name goes at the end and is selected.
  EXPECT_EQ(driver_->System().SelectedIndex(list), 3);
  capture_.Clear();
  // Three Up clicks move from index 3 to 0; the fourth leaves the selection at 0.
  Click(IDC_USERNAME_UP);
  Click(IDC_USERNAME_UP);
  Click(IDC_USERNAME_UP);
  Click(IDC_USERNAME_UP);
  EXPECT_EQ(driver_->System().SelectedIndex(list), 0);
  Click(IDC_USERNAME_DELETE);
  // GUEST at index 0 cannot be deleted.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot delete (GUEST)"});
  Click(IDC_USERNAME_DOWN);
  // Down moves to ANNA at index 1, which is deleted.
  Click(IDC_USERNAME_DELETE);
  ClickAndFinish(IDOK);
  EXPECT_EQ(Finish(), 1);
  // OK writes the list back in order with CRLF line ends.
  EXPECT_EQ(ReadDriveFile("C:\\DATFILES\\Users.txt"), "GUEST\r\nBOB\r\nCARL\r\n");
}

TEST_F(RunDialogTest, UserFileProblemsAreReportedAndNothingIsOverwritten) {
  struct Case {
    const char* what;
    bool missing;
    const char* want;
  };
  const Case cases[] = {{"missing", true, "User Name File Missing!!"},
                        {"too long", false, "Error Length, User Name File"}};
  for (const Case& c : cases) {
    // HostOf gives the host path, so std::filesystem can remove or test the drive file.
    const std::string path = HostOf("C:\\DATFILES\\Users.txt");
    std::filesystem::remove(path);
    if (!c.missing) {
      // kUsersFileLimit + 10 characters are more than the dialog accepts.
      WriteDriveFile("C:\\DATFILES\\Users.txt", std::string(kUsersFileLimit + 10, 'A'));
    }
    capture_.Clear();
    Start([](ui::WindowHandle owner) { return UserNameDialog(owner); }, "User Name");
    EXPECT_EQ(Messages(), std::vector<std::string>{c.want}) << c.what;
    // In both cases the list opens empty and OK returns 0.
    EXPECT_EQ(driver_->System().ItemCount(Control(IDC_USERNAME_LIST)), 0) << c.what;
    ClickAndFinish(IDOK);
    EXPECT_EQ(Finish(), 0) << c.what;
    // A missing file is not created, and the over-long one is left in place.
    EXPECT_EQ(std::filesystem::exists(path), !c.missing) << c.what;
    NewDriver();
  }
}

}  // namespace
}  // namespace calvex
