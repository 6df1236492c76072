/*
 * Tests SimBlock and the reply functions by driving a block through simulated seconds that the
 * test itself chooses. Program builds a program from command lines, and Fields splits a reply at
 * its ';' separators. The SimBlockTest fixture holds a block with no probe and no power lid, plus
 * a clock that Wait and RunUntil move forward and pass to AdvanceTo. Each test starts a program or
 * an incubation, moves time on, and checks register bits, step text, time left, temperatures,
 * beeps, codes, the error log and the tallies. Tests that need a lag, a miss or a power lid build
 * their own blocks.
 */
#include "simulator/SimBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "simulator/SimBlockReplies.h"

namespace {

// A line may hold several commands, as in "TEMP 40.0, 5;INC 1.0;EXT 2;", and SplitLine yields them
// in order. A failed Finish is recorded with the program's fault text through EXPECT, not ASSERT,
// and the program is still returned.
SimProgram Program(const std::vector<std::string>& lines) {
  SimProgram program("P");
  for (const std::string& line : lines) {
    for (const SimCommand& command : SimCommand::SplitLine(line)) {
      program.Add(command);
    }
  }
  EXPECT_TRUE(program.Finish()) << program.Fault();
  return program;
}

// Each ';' ends one field, and the last field runs to the end of the reply, so 24 separators give
// 25 fields. An empty reply gives one empty field. With end at npos, substr takes the rest of the
// string.
std::vector<std::string> Fields(const std::string& reply) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = reply.find(';', start);
    fields.push_back(reply.substr(start, end - start));
    if (end == std::string::npos) {
      return fields;
    }
    start = end + 1;
  }
}

// A block driven in simulated time by the test itself.
class SimBlockTest : public ::testing::Test {
 protected:
  // Moves time on in steps of step_s until done() holds; false when it does
  // not within limit_s.
  bool RunUntil(const std::function<bool()>& done, double limit_s, double step_s = 0.5) {
    // done() is checked only after each step_s increment, so now_s_ can pass the moment of the
    // event by up to one step. Tests that time an event pass 0.1 to keep that error small.
    const double end_s = now_s_ + limit_s;
    while (now_s_ < end_s) {
      now_s_ += step_s;
      block_.AdvanceTo(now_s_);
      if (done()) {
        return true;
      }
    }
    return false;
  }
  void Wait(double seconds) {
    now_s_ += seconds;
    block_.AdvanceTo(now_s_);
  }

  // The fixture's block starts at time 0 with its lid reported as "CLOSED".
  SimBlock block_{Probe::kNone, PowerLid::kNone, "CLOSED"};
  LidSettings lid_;
  double now_s_ = 0.0;
};

TEST_F(SimBlockTest, ProgramRunsThroughItsStatesAndEndsWithTwoBeeps) {
  ASSERT_TRUE(block_.StartProgram(Program({"METHOD BLOCK", "TEMP 50.0, 10;", "TEMP 40.0, 5;"}),
                                  HeatedLid::kOff, lid_, now_s_));
  // Right after the start, the register shows active and running, but neither incubating nor
  // paused.
  EXPECT_EQ(block_.Register(), SimBlock::kActive | SimBlock::kProgramRunning);
  EXPECT_EQ(StepText(block_), "TEMP 50.0, 10");
  EXPECT_EQ(block_.StepNumber(), 1);
  // The hold counts only once the block is within the band of the target, so the full 10 s is
  // still left.
  EXPECT_EQ(block_.StepSecondsLeft(), 10);  // the hold has not begun

  // Heating 28 degrees takes at least 28 / 3 s; the hold starts within the band.
  Wait(9.0);
  // After 9 s the block is still below 49.5, so the hold has not started and StepSecondsLeft still
  // reads 10.
  EXPECT_LT(block_.BlockTemp(), 50.0 - SimBlock::kReachedBand);
  EXPECT_EQ(block_.StepSecondsLeft(), 10);
  // The step time counts whole seconds: 9 left one second into the hold.
  ASSERT_TRUE(RunUntil([&] { return block_.StepSecondsLeft() == 9; }, 10.0, 0.1));
  // The left time falls to 9 one whole second into the hold, and by then the block is inside the
  // band.
  EXPECT_NEAR(block_.BlockTemp(), 50.0, SimBlock::kReachedBand);
  const double second_one_s = now_s_;

  ASSERT_TRUE(RunUntil([&] { return block_.StepNumber() == 2; }, 20.0, 0.1));
  // The remaining 9 s of the hold run from that second to the change of step. The 0.25 tolerance
  // covers the 0.1 s polling steps.
  EXPECT_NEAR(now_s_ - second_one_s, 9.0, 0.25);
  EXPECT_EQ(StepText(block_), "TEMP 40.0, 5");

  // This waits for the 10-degree cool to 40 and the 5 s hold, then for the register to clear at
  // the end of the run.
  ASSERT_TRUE(RunUntil([&] { return block_.Register() == 0; }, 30.0));
  const std::vector<std::string> ended = Fields(StatusReply(block_, "1"));
  EXPECT_EQ(ended[6], "IDLE");
  // Index 23 is field 24, the beep field; 3 is the request that the end of a run makes.
  EXPECT_EQ(ended[23], "3");   // two beeps asked for once
  EXPECT_EQ(ended[24], "0:");  // no condition
  // The first reply took the request, so the next reply reads 0.
  EXPECT_EQ(Fields(StatusReply(block_, "1"))[23], "0");
}

TEST_F(SimBlockTest, StatusReplyHasItsTwentyFiveShortFields) {
  ASSERT_TRUE(block_.StartProgram(Program({"METHOD BLOCK", "GRAD 55, 65, 300;"}), HeatedLid::kOn,
                                  lid_, now_s_));
  // Four replies, 20 s apart, check the format at different points of the gradient step: 25
  // fields, none empty, none longer than 20 characters.
  for (int i = 0; i < 4; ++i) {
    const std::string reply = StatusReply(block_, "8B");
    const std::vector<std::string> fields = Fields(reply);
    ASSERT_EQ(fields.size(), 25u) << reply;
    for (const std::string& field : fields) {
      EXPECT_LE(field.size(), 20u) << reply;
      EXPECT_FALSE(field.empty()) << reply;
    }
    EXPECT_EQ(fields[0], "8B");
    // A block without a probe reports -99.9, and the reading format prints it with two decimals.
    EXPECT_EQ(fields[2], "-99.90");  // no probe
    EXPECT_EQ(fields[6], "GRAD 55, 65, 300");
    Wait(20.0);
  }
}

// Readings carry two decimals: a front end shows a reading without its last
// digit, so one decimal would leave a bare point on screen. Settings echoed
// back (step text, setpoint) keep one.
TEST(SimBlockRepliesTest, ReadingsHaveTwoDecimalsAndSettingsOne) {
  struct Case {
    double value;
    const char* reading;
    const char* setting;
  };
  // 94.996 rounds up in both formats, -0.001 loses its minus sign, and 37.24 keeps both digits as
  // a reading but becomes 37.2 as a setting.
  const Case cases[] = {
      {22.0, "22.00", "22.0"},    {94.996, "95.00", "95.0"}, {-0.001, "0.00", "0.0"},
      {-99.9, "-99.90", "-99.9"}, {37.24, "37.24", "37.2"},  {-5.5, "-5.50", "-5.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadingText(c.value), c.reading) << c.value;
    EXPECT_EQ(TempText(c.value), c.setting) << c.value;
  }
}

TEST_F(SimBlockTest, StatusTemperaturesAreReadingsWithTwoDecimals) {
  ASSERT_TRUE(block_.StartProgram(Program({"METHOD BLOCK", "GRAD 55, 65, 300;"}), HeatedLid::kOn,
                                  lid_, now_s_));
  Wait(20.0);
  const std::vector<std::string> fields = Fields(StatusReply(block_, "1"));
  ASSERT_EQ(fields.size(), 25u);
  // Block, probe, sample, lid and the three sensors.
  for (const std::size_t index : {1u, 2u, 3u, 4u, 16u, 17u, 18u}) {
    const std::string& field = fields[index];
    const std::size_t point = field.find('.');
    ASSERT_NE(point, std::string::npos) << index << ": " << field;
    EXPECT_EQ(field.size() - point, 3u) << index << ": " << field;
  }
  // The setpoint is a setting.
  EXPECT_EQ(fields[5].size() - fields[5].find('.'), 2u) << fields[5];
}

TEST_F(SimBlockTest, GradientSpreadsAcrossTheColumns) {
  ASSERT_TRUE(block_.StartProgram(Program({"METHOD BLOCK", "GRAD 55, 65, 30;"}), HeatedLid::kOff,
                                  lid_, now_s_));
  Wait(40.0);
  // The gradient's low end is on column 1, its midpoint (60) in the middle, and its high end on
  // column 12.
  EXPECT_NEAR(block_.Sensor(1), 55.0, 0.1);
  EXPECT_NEAR(block_.Sensor(2), 60.0, 0.1);
  EXPECT_NEAR(block_.Sensor(3), 65.0, 0.1);
  // After 40 s the 30 s hold has begun, so fewer than 30 s are left.
  EXPECT_LT(block_.StepSecondsLeft(), 30);
}

TEST_F(SimBlockTest, PauseFreezesTheHoldAndResumeGoesOn) {
  ASSERT_TRUE(block_.StartProgram(Program({"METHOD BLOCK", "TEMP 30.0, 60;"}), HeatedLid::kOff,
                                  lid_, now_s_));
  // At least 10 s of the 60 s hold are done before the pause.
  ASSERT_TRUE(RunUntil([&] { return block_.StepSecondsLeft() <= 50; }, 30.0));
  block_.Pause();
  const int left = block_.StepSecondsLeft();
  EXPECT_EQ(block_.Register(), SimBlock::kActive | SimBlock::kProgramRunning | SimBlock::kPaused);
  Wait(500.0);
  // 500 s spent paused leave the step's time untouched.
  EXPECT_EQ(block_.StepSecondsLeft(), left);
  EXPECT_NEAR(block_.BlockTemp(), 30.0, 0.1);  // the block holds while paused
  block_.Resume();
  EXPECT_EQ(block_.Register(), SimBlock::kActive | SimBlock::kProgramRunning);
  Wait(20.0);
  // After the resume, 20 s of waiting take exactly 20 from the step's time.
  EXPECT_EQ(block_.StepSecondsLeft(), left - 20);
}

TEST_F(SimBlockTest, ProceedSkipsTheStepAndCancelEndsWithoutBeep) {
  ASSERT_TRUE(block_.StartProgram(Program({"METHOD BLOCK", "TEMP 30.0, 600;", "TEMP 25.0, 600;"}),
                                  HeatedLid::kOff, lid_, now_s_));
  Wait(5.0);
  block_.Proceed();
  EXPECT_EQ(block_.StepNumber(), 2);
  EXPECT_EQ(StepText(block_), "TEMP 25.0, 600");
  Wait(5.0);
  block_.Cancel();
  EXPECT_EQ(block_.Register(), 0);
  const std::vector<std::string> fields = Fields(StatusReply(block_, "1"));
  EXPECT_EQ(fields[6], "IDLE");
  EXPECT_EQ(fields[23], "0");
  EXPECT_EQ(fields[24], "0:");
  EXPECT_EQ(TallyReply(block_), "Runs 1;Completed 0;Canceled 1;Loops 0;Lid moves 0");
}

TEST_F(SimBlockTest, IncubateHoldsWithoutEnd) {
  ASSERT_TRUE(block_.StartIncubate(37.0, HeatedLid::kOn, lid_, now_s_));
  // A busy block refuses a second run.
  EXPECT_FALSE(block_.StartProgram(Program({"METHOD BLOCK", "TEMP 30.0, 6;"}), HeatedLid::kOff,
                                   lid_, now_s_));
  Wait(3600.0);
  EXPECT_EQ(block_.Register(), SimBlock::kActive | SimBlock::kIncubating);
  const std::vector<std::string> fields = Fields(StatusReply(block_, "2"));
  EXPECT_EQ(fields[1], "37.00");
  EXPECT_EQ(fields[6], "INCUBATE 37.0");
  // Field 13 is the run time left: 0 for an incubation, which has no end. Field 11 is the elapsed
  // time, with one decimal.
  EXPECT_EQ(fields[12], "0");  // no end
  EXPECT_EQ(fields[10], "3600.0");
  // Pause changes nothing during an incubation: the paused bit stays clear.
  block_.Pause();  // a pause is for programs only
  EXPECT_EQ(block_.Register(), SimBlock::kActive | SimBlock::kIncubating);
  block_.Cancel();
  EXPECT_EQ(block_.Register(), 0);
}

TEST_F(SimBlockTest, HoldWithoutEndInAProgramSetsTheIncubatingBit) {
  ASSERT_TRUE(block_.StartProgram(Program({"METHOD BLOCK", "TEMP 25.0, 5;", "TEMP 4.0, 0;"}),
                                  HeatedLid::kOff, lid_, now_s_));
  // Before the endless step is reached, the estimate still holds the 5 s hold and the approaches.
  EXPECT_GT(block_.RunSecondsLeft(), 5);
  ASSERT_TRUE(RunUntil([&] { return block_.StepNumber() == 2; }, 60.0));
  EXPECT_EQ(block_.Register(),
            SimBlock::kActive | SimBlock::kProgramRunning | SimBlock::kIncubating);
  // A hold time of 0 means no end. The register adds the incubating bit, and the run time left
  // reads 0.
  EXPECT_EQ(block_.RunSecondsLeft(), 0);
  Wait(24 * 3600.0);
  EXPECT_NEAR(block_.BlockTemp(), 4.0, 0.05);
  EXPECT_EQ(block_.StepNumber(), 2);
  // Proceeding past the last step finishes the run as completed, so the end-of-run beep request of
  // 3 follows.
  block_.Proceed();  // skipping the last step ends the run normally
  EXPECT_EQ(block_.Register(), 0);
  EXPECT_EQ(Fields(StatusReply(block_, "1"))[23], "3");
}

TEST_F(SimBlockTest, LoopAppliesIncAndExtOnEveryPass) {
  // "GOTO 2, 2" sends the run back to step 2 twice, giving three passes. Each pass adds INC 1.0 to
  // the temperature and EXT 2 to the time: 40/5, 41/7, 42/9. The GOTO step never shows as a state,
  // and the loop tally counts the two jumps.
  ASSERT_TRUE(
      block_.StartProgram(Program({"METHOD BLOCK", "TEMP 30.0, 4;", "TEMP 40.0, 5;INC 1.0;EXT 2;",
                                   "GOTO 2, 2;", "TEMP 25.0, 3;"}),
                          HeatedLid::kOff, lid_, now_s_));
  // Step text, cycle and total of every state the run passes through.
  std::vector<std::string> seen;
  std::string last;
  ASSERT_TRUE(RunUntil(
      [&] {
        // The state key combines step text, step number and cycle over total, and only changes are
        // recorded, so each state appears once.
        const std::string now = StepText(block_) + " #" + std::to_string(block_.StepNumber()) +
                                " " + std::to_string(block_.Cycle()) + "/" +
                                std::to_string(block_.TotalCycles());
        if (now != last) {
          seen.push_back(now);
          last = now;
        }
        return block_.Register() == 0;
      },
      200.0, 0.1));
  const std::vector<std::string> expected = {"TEMP 30.0, 4 #1 1/1", "TEMP 40.0, 5 #2 1/3",
                                             "TEMP 41.0, 7 #2 2/3", "TEMP 42.0, 9 #2 3/3",
                                             "TEMP 25.0, 3 #4 1/1", "IDLE #0 0/0"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(TallyReply(block_), "Runs 1;Completed 1;Canceled 0;Loops 2;Lid moves 0");
}

TEST_F(SimBlockTest, TimeLeftCountsDownToTheEnd) {
  ASSERT_TRUE(block_.StartProgram(
      Program({"METHOD BLOCK", "TEMP 95.0, 30;", "TEMP 60.0, 20;", "TEMP 72.0, 20;", "GOTO 1, 4;"}),
      HeatedLid::kOff, lid_, now_s_));
  const int estimate = block_.RunSecondsLeft();
  int previous = estimate;
  int increases = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        const int left = block_.RunSecondsLeft();
        if (block_.Register() != 0) {
          // A rise of more than 1 s counts as an increase; the 1 s of slack allows for
          // whole-second rounding between polls.
          increases += left > previous + 1 ? 1 : 0;
          previous = left;
        }
        return block_.Register() == 0;
      },
      2000.0, 1.0));
  EXPECT_EQ(increases, 0);
  // The estimate made at the start is within a tenth of the real run.
  EXPECT_NEAR(estimate, now_s_, now_s_ / 10.0);
}

TEST_F(SimBlockTest, RampsFollowTheirRate) {
  ASSERT_TRUE(block_.StartProgram(
      Program({"METHOD BLOCK", "RAMP 1.0, 42.0;BEEP", "TEMP 22.0, 1;RATE 0.5;"}), HeatedLid::kOff,
      lid_, now_s_));
  // Ramping 20 degrees, up to 42, at 1 degree per second takes about 20 s, so step 2 starts
  // between 20 and 22 s.
  ASSERT_TRUE(RunUntil([&] { return block_.StepNumber() == 2; }, 60.0, 0.1));
  EXPECT_GE(now_s_, 20.0);
  EXPECT_LE(now_s_, 22.0);
  // The BEEP on the ramp step asks for one beep.
  EXPECT_EQ(Fields(StatusReply(block_, "1"))[23], "1");  // the ramp's beep
  const double start_s = now_s_;
  ASSERT_TRUE(RunUntil([&] { return block_.Register() == 0; }, 120.0, 0.1));
  // Returning 20 degrees to 22 at RATE 0.5 takes at least 40 s.
  EXPECT_GE(now_s_ - start_s, 40.0);
}

TEST_F(SimBlockTest, SampleControlWaitsForTheSample) {
  // A large volume makes the sample slow; in calculated mode the hold waits
  // for the sample, in block mode it does not.
  block_.SetSampleLag(10.0);
  // Times the start of the hold for one method on a fresh block with a 10 s sample lag. The loop
  // stops when the step time first drops below 100, or at 300 s.
  const auto hold_starts_after = [this](const char* method) {
    SimBlock block(Probe::kNone, PowerLid::kNone, "CLOSED");
    block.SetSampleLag(10.0);
    EXPECT_TRUE(
        block.StartProgram(Program({method, "TEMP 60.0, 100;"}), HeatedLid::kOff, lid_, 0.0));
    double t = 0.0;
    while (block.StepSecondsLeft() == 100 && t < 300.0) {
      t += 0.1;
      block.AdvanceTo(t);
    }
    // method[7] is the first letter after "METHOD ". For CALC, the sample must be within 0.5 of 60
    // when the hold starts; for BLOCK, the sample is compared with itself, so nothing is checked.
    EXPECT_NEAR(block.SampleTemp(), method[7] == 'C' ? 60.0 : block.SampleTemp(), 0.5);
    return t;
  };
  const double block_s = hold_starts_after("METHOD BLOCK");
  const double calc_s = hold_starts_after("METHOD CALC");
  // In block mode the hold starts as soon as the block nears 60, even though the sample lags
  // behind it.
  EXPECT_LT(block_s, 16.0);
  EXPECT_GT(calc_s, block_s + 3.0);
}

TEST_F(SimBlockTest, AMissingBlockSettlesOffItsTargetAndStillRunsItsHolds) {
  // The controlled temperature settles the miss away from each target; the
  // engine holds for the program's time as if it were there, and the
  // status still names the program's setpoint.
  struct Case {
    const char* method;
    double miss;
  };
  const Case cases[] = {
      {"METHOD BLOCK", 0.0}, {"METHOD BLOCK", 0.8}, {"METHOD BLOCK", -1.5},
      {"METHOD CALC", 1.2},  {"METHOD BLOCK", 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " miss " + std::to_string(c.miss));
    SimBlock block(Probe::kNone, PowerLid::kNone, "CLOSED");
    block.SetMiss(c.miss);
    ASSERT_TRUE(block.StartProgram(Program({c.method, "TEMP 60.0, 40;", "TEMP 45.0, 40;"}),
                                   HeatedLid::kOff, lid_, 0.0));
    const bool calc = std::string(c.method) == "METHOD CALC";
    // The controlled temperature is the sample's in calculated mode and the block's otherwise.
    const auto controlled = [&] { return calc ? block.SampleTemp() : block.BlockTemp(); };
    double t = 0.0;
    const auto until = [&](const std::function<bool()>& done) {
      while (!done() && t < 600.0) {
        t += 0.5;
        block.AdvanceTo(t);
      }
      return done();
    };
    // Late in the first hold, and late in the second.
    ASSERT_TRUE(until([&] { return block.StepNumber() == 1 && block.StepSecondsLeft() <= 5; }));
    // Near the end of the hold, the controlled temperature has settled at the target plus the
    // miss.
    EXPECT_NEAR(controlled(), 60.0 + c.miss, 0.1);
    // The status still reports the program's temperature, not the one the block settles at.
    EXPECT_DOUBLE_EQ(block.Setpoint(), 60.0);
    ASSERT_TRUE(until([&] { return block.StepNumber() == 2 && block.StepSecondsLeft() <= 5; }));
    EXPECT_NEAR(controlled(), 45.0 + c.miss, 0.1);
    EXPECT_DOUBLE_EQ(block.Setpoint(), 45.0);
    ASSERT_TRUE(until([&] { return block.Register() == 0; }));
    // Two 40 s holds plus their approaches fit well under 150 s. A block that waited to reach a
    // target it never reaches would run to the 600 s limit.
    EXPECT_LT(t, 150.0) << "the holds must take their own time, not wait for the target";
  }
}

TEST_F(SimBlockTest, HeatedLidFollowsItsMode) {
  // In CONSTANT mode the lid goes to 100 whatever the block temperature is.
  LidSettings constant{"CONSTANT", 100.0, 30.0};
  ASSERT_TRUE(block_.StartIncubate(60.0, HeatedLid::kOn, constant, now_s_));
  Wait(600.0);
  EXPECT_NEAR(block_.LidTemp(), 100.0, 0.5);
  block_.Cancel();
  // In TRACKING mode the lid sits 10 degrees above the 60-degree block: 70.
  LidSettings tracking{"TRACKING", 10.0, 30.0};
  ASSERT_TRUE(block_.StartIncubate(60.0, HeatedLid::kOn, tracking, now_s_));
  Wait(600.0);
  EXPECT_NEAR(block_.LidTemp(), 70.0, 0.5);
  block_.Cancel();
  // Below the lid's minimum block temperature the lid is off.
  ASSERT_TRUE(block_.StartIncubate(20.0, HeatedLid::kOn, tracking, now_s_));
  Wait(3600.0);
  EXPECT_NEAR(block_.LidTemp(), ThermalBlock::kAmbient, 0.5);
}

TEST_F(SimBlockTest, FaultsAndCodesReachTheStatus) {
  // The injected code 26 is held back until the run ends.
  block_.AddEndCodes({26});
  ASSERT_TRUE(block_.StartProgram(Program({"METHOD BLOCK", "TEMP 25.0, 5;"}), HeatedLid::kOff, lid_,
                                  now_s_));
  block_.RaiseCode(12);
  block_.SetFaultBit(true);
  std::vector<std::string> fields = Fields(StatusReply(block_, "1"));
  // 128 (fault) + 64 (active) + 32 (program running) = 224.
  EXPECT_EQ(fields[13], "224");
  EXPECT_EQ(fields[24], "12:");
  block_.SetFaultBit(false);
  ASSERT_TRUE(RunUntil([&] { return block_.Register() == 0; }, 60.0));
  fields = Fields(StatusReply(block_, "1"));
  // The raised code comes first, then the end code added when the run ended.
  EXPECT_EQ(fields[24], "12:26:");
  // Newest first; the end code carries the step and time at which the run ended.
  const std::string log = ErrorLogReply(block_);
  const std::string end_prefix = "CODE=26,RUN=1,STEP=1,TIME=";
  // rfind with position 0 matches only at the start, so the newest entry must be the end code.
  ASSERT_EQ(log.rfind(end_prefix, 0), 0u) << log;
  const int end_s = std::stoi(log.substr(end_prefix.size()));
  // A 5 s hold at 25 ends between 5 and 10 s into the run.
  EXPECT_GE(end_s, 5);
  EXPECT_LE(end_s, 10);
  // The code raised at time 0 in step 1 is the older entry, after a ';'.
  EXPECT_NE(log.find(";CODE=12,RUN=1,STEP=1,TIME=0"), std::string::npos) << log;
}

// A run stopped for a fault leaves the block idle: the cancel that follows
// the fault clears the fault bit, running or not, so the block no longer
// counts as busy.
TEST_F(SimBlockTest, CancelClearsTheFault) {
  ASSERT_TRUE(block_.StartProgram(Program({"METHOD BLOCK", "TEMP 25.0, 100;"}), HeatedLid::kOff,
                                  lid_, now_s_));
  block_.SetFaultBit(true);
  EXPECT_EQ(block_.Register() & SimBlock::kFault, SimBlock::kFault);
  // Cancel clears the fault bit along with the run.
  block_.Cancel();
  EXPECT_EQ(block_.Register(), 0);
  block_.SetFaultBit(true);
  // Cancelling an idle block clears a fault bit set since.
  block_.Cancel();
  EXPECT_EQ(block_.Register(), 0);
}

TEST_F(SimBlockTest, PowerLidStepsMoveTheLid) {
  SimBlock bonnet(Probe::kNone, PowerLid::kFitted, "CLOSED");
  ASSERT_TRUE(bonnet.StartProgram(Program({"METHOD BLOCK", "LIDSTEP OPEN;", "TEMP 22.0, 1;"}),
                                  HeatedLid::kOff, lid_, 0.0));
  // The lid step starts the move at once, and the lid reports "OPENING" while it moves.
  EXPECT_EQ(bonnet.LidState(), "OPENING");
  EXPECT_EQ(StepText(bonnet), "LIDSTEP OPEN");
  // Once kLidMove_s has passed, with a margin, the lid is open and the run has gone on to step 2.
  bonnet.AdvanceTo(SimBlock::kLidMove_s + 0.2);
  EXPECT_EQ(bonnet.LidState(), "OPEN");
  EXPECT_EQ(bonnet.StepNumber(), 2);

  // Without a power bonnet a lid step has nothing to do.
  ASSERT_TRUE(block_.StartProgram(Program({"METHOD BLOCK", "LIDSTEP OPEN;", "TEMP 22.0, 100;"}),
                                  HeatedLid::kOff, lid_, now_s_));
  // Without a power bonnet the lid step passes at once to step 2, and the lid state stays
  // "CLOSED".
  EXPECT_EQ(block_.StepNumber(), 2);
  EXPECT_EQ(block_.LidState(), "CLOSED");
}

TEST_F(SimBlockTest, LoopsWithoutStepsDoNotHang) {
  // Nested loops of GOTOs only: the run must end rather than spin for ever.
  ASSERT_TRUE(block_.StartProgram(
      Program({"METHOD BLOCK", "TEMP 22.0, 1;", "GOTO 1, 9999;", "GOTO 2, 9999;", "GOTO 3, 9999;"}),
      HeatedLid::kOff, lid_, now_s_));
  // StartProgram has returned, and the block still runs with a positive estimate.
  EXPECT_EQ(block_.Register(), SimBlock::kActive | SimBlock::kProgramRunning);
  EXPECT_GT(block_.RunSecondsLeft(), 0);
}

}  // namespace
