/*
 * Turns a SimBlock's numbers and records into the instrument's reply texts. Every temperature goes
 * through TempText (one decimal, for settings) or ReadingText (two decimals, for readings), and
 * both first turn a value that would round to zero into exactly 0.0. StatusReply writes its 25
 * fields in a fixed order, cuts each field to 20 characters and ends with the condition codes. It
 * takes the block non-const because reading the beep field takes the block's beep request.
 * ErrorLogReply and TallyReply only read the block's log and counters.
 */
#include "simulator/SimBlockReplies.h"

#include <cmath>
#include <cstdio>

namespace {

// A status field holds at most this many characters.
constexpr std::size_t kFieldChars = 20;
// The error log reply leaves room for its line end within the longest reply.
constexpr std::size_t kErrorLogChars = 238;

std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", value);
  return text;
}

std::string TwoDecimals(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.2f", value);
  return text;
}

}  // namespace

std::string TempText(double value) {
  // The threshold is half of the last digit shown: any value of magnitude below 0.05 would print
  // as "0.0" or "-0.0", so it is set to 0.0 first. For example, -0.001 gives "0.0".
  if (std::fabs(value) < 0.05) {
    value = 0.0;
  }
  return OneDecimal(value);
}

std::string ReadingText(double value) {
  // The same rule for two decimals: a magnitude below 0.005 rounds to zero, so -0.001 gives "0.00"
  // and not "-0.00".
  if (std::fabs(value) < 0.005) {
    value = 0.0;
  }
  return TwoDecimals(value);
}

std::string StepText(const SimBlock& block) {
  if (block.CurrentMode() == SimBlock::Mode::kIncubate) {
    return "INCUBATE " + TempText(block.IncubateTemp());
  }
  const SimStep* step = block.CurrentStep();
  if (step == nullptr) {
    return "IDLE";
  }
  // Cycle() counts from 1 and is 0 when no program runs, so the pass handed to StepText counts
  // from 0.
  return SimProgram::StepText(*step, block.Cycle() - 1);
}

std::string ConditionCodes(const SimBlock& block) {
  std::string text;
  for (const int code : block.Codes()) {
    const std::string item = std::to_string(code) + ":";
    // Only whole codes are added. The first code that would take the text past 20 characters ends
    // the list, so that code and every later one are dropped rather than cut.
    if (text.size() + item.size() > kFieldChars) {
      break;
    }
    text += item;
  }
  return text.empty() ? "0:" : text;
}

std::string StatusReply(SimBlock& block, const std::string& unit_label) {
  std::string reply;
  reply.reserve(160);
  // Each field is cut to kFieldChars and followed by ';'. Field 25 is appended outside this
  // lambda, so the reply has no trailing separator; ConditionCodes already keeps that field within
  // 20 characters.
  auto field = [&reply](const std::string& value) {
    reply += value.substr(0, kFieldChars);
    reply += ';';
  };
  field(unit_label);                               // 1
  field(ReadingText(block.BlockTemp()));           // 2
  field(ReadingText(block.ProbeTemp()));           // 3
  field(ReadingText(block.SampleTemp()));          // 4
  field(ReadingText(block.LidTemp()));             // 5
  field(TempText(block.Setpoint()));               // 6
  field(StepText(block));                          // 7
  field(std::to_string(block.TotalCycles()));      // 8
  field(std::to_string(block.Cycle()));            // 9
  field(std::to_string(block.StepNumber()));       // 10
  field(OneDecimal(block.ElapsedSeconds()));       // 11
  field(std::to_string(block.StepSecondsLeft()));  // 12
  field(std::to_string(block.RunSecondsLeft()));   // 13
  field(std::to_string(block.Register()));         // 14
  // Fields 15, 16 and 20 to 23 are always sent as "0".
  field("0");                                      // 15
  field("0");                                      // 16
  field(ReadingText(block.Sensor(1)));             // 17
  field(ReadingText(block.Sensor(2)));             // 18
  field(ReadingText(block.Sensor(3)));             // 19
  for (int i = 20; i <= 23; ++i) {
    field("0");
  }
  // TakeBeep clears the request, so an immediate second StatusReply shows "0" in this field.
  field(std::to_string(block.TakeBeep()));  // 24
  reply += ConditionCodes(block);           // 25
  return reply;
}

std::string ErrorLogReply(const SimBlock& block) {
  const std::deque<SimBlock::LogEntry>& log = block.ErrorLog();
  if (log.empty()) {
    return "No error log";
  }
  std::string reply;
  // Going from the back of the deque gives the newest-first order.
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    const std::string item =
        "CODE=" + std::to_string(it->code) + ",RUN=" + std::to_string(it->run) +
        ",STEP=" + std::to_string(it->step) + ",TIME=" + std::to_string(it->seconds);
    // The +1 reserves room for the ';' separator, counted even for the first entry, which needs
    // none. The first entry that does not fit ends the reply, so the reply holds only whole
    // entries; a shorter entry after it is not tried.
    if (reply.size() + item.size() + 1 > kErrorLogChars) {
      break;
    }
    if (!reply.empty()) {
      reply += ';';
    }
    reply += item;
  }
  return reply;
}

std::string TallyReply(const SimBlock& block) {
  const SimBlock::Tallies& tally = block.Tally();
  // With no run counted the reply is "No tallies", whatever the other counters hold.
  if (tally.runs == 0) {
    return "No tallies";
  }
  return "Runs " + std::to_string(tally.runs) + ";Completed " + std::to_string(tally.completed) +
         ";Canceled " + std::to_string(tally.canceled) + ";Loops " + std::to_string(tally.loops) +
         ";Lid moves " + std::to_string(tally.lid_moves);
}
