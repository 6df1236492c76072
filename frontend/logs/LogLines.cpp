/*
 * Turns a block event (block number, event code) into the text lines and one-byte codes that each
 * log kind writes, and LogBlockEvent adds them to the log of that kind. Run numbers, labels,
 * program names and user names come from the block table, and message texts come from the message
 * table. After adding, LogBlockEvent applies the error log's stamp rule using the log's last
 * recorded event. It then records this event as the last one and passes the trimmed, joined text
 * to the EventLogged service when one is set.
 */
#include "frontend/logs/LogLines.h"

#include <cstdio>
#include <string>

#include "frontend/logs/LogServices.h"
#include "frontend/logs/MessageTable.h"
#include "frontend/logs/TimeStamp.h"
#include "frontend/state/BlockTable.h"

namespace calvex {

namespace {

// The text padded with blanks to width characters (never cut).
std::string Padded(std::string_view text, std::size_t width) {
  std::string padded(text);
  if (padded.size() < width) {
    padded.append(width - padded.size(), ' ');
  }
  return padded;
}

std::string RunNumberText(int block) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", static_cast<int>(Block(block).RunNumber));
  return text;
}

std::string Label(int block, std::size_t width) {
  return Padded(FieldView(Block(block).Label), width);
}

// The one-byte code of a condition code line.
std::uint8_t CodeByte(std::int64_t code) {
  // Clamps to the byte range: 300 becomes 255, and any negative event code, such as -8, becomes 0.
  return code < 0 ? 0 : static_cast<std::uint8_t>(code > 255 ? 255 : code);
}

// "%s%03d %s   " of the label, the code and its message text.
std::string CodeEntry(int block, std::int64_t code) {
  char number[24];
  // %03lld keeps the sign inside the width, so -8 prints as "-08" and 300 as "300".
  std::snprintf(number, sizeof number, "%03lld", static_cast<long long>(code));
  // With the 6-wide label, block 3's "1A" and code 12 give "1A    012 Over Temp   "; a 7-character
  // label such as "Bay 1 A" runs straight into the number.
  return Label(block, 6) + number + " " + MessageText(code) + "   ";
}

LogLine StampLine(int block, std::string_view stamp, std::uint8_t code = 0) {
  return {RunNumberText(block) + "  " + std::string(stamp), code};
}

// The program's name up to its first ".", or "None".
std::string ProgramShown(int block) {
  std::string_view name = FieldView(Block(block).ProgramName);
  // With no dot, find gives npos and substr keeps the whole name; "A.B.PRG" gives "A", and ".PRG"
  // gives an empty name, which is shown as "None".
  name = name.substr(0, name.find('.'));
  return name.empty() ? std::string("None") : std::string(name);
}

const char* CyclerEventWord(std::int64_t code) {
  switch (code) {
    case kLogEventStamp:
      return " Incubate   ";
    case kLogEventAborted:
      return " Canceled   ";
    case kLogEventPowerFailure:
      return " Resumed    ";
    case kLogEventPaused:
      return " Paused     ";
    case kLogEventCyclerAborted:
      return " Aborted    ";
    case kLogEventPowerLidError:
      return " Power Lid Error ";
    case kLogEventEngineComError:
      return "Engine Com Error ";
  }
  // Codes with no cycler line, such as -2 or -9, return nullptr, and the caller writes nothing for
  // them.
  return nullptr;
}

}  // namespace

std::vector<LogLine> ErrorLogEventLines(int block, std::int64_t code, std::string_view stamp) {
  const std::string run = RunNumberText(block);
  if (code >= 0) {
    return {{run + " " + CodeEntry(block, code), CodeByte(code)}};
  }
  switch (code) {
    case kLogEventStamp:
      return {StampLine(block, stamp)};
    case kLogEventFailedToExecute: {
      char entry[48];
      // This entry shows the block number in two digits instead of the label (block 3 gives " 03
      // ").
      std::snprintf(entry, sizeof entry, " %02d %s       ", block, " 091   Failed to Execute");
      return {{run + "  " + entry, kCodeFailedToExecute}};
    }
    case kLogEventAborted:
      return {{run + " " + Label(block, 6) + " Program Aborted       ", kCodeProgramAborted}};
    case kLogEventPowerFailure:
      return {StampLine(block, stamp, kCodePowerFailure),
              {"   Power Failure Occurred", kCodePowerFailure}};
  }
  return {};
}

std::vector<LogLine> AlertLogEventLines(int block, std::int64_t code) {
  return {{RunNumberText(block) + " " + CodeEntry(block, code), CodeByte(code)}};
}

std::vector<LogLine> CyclerLogEventLines(int block, std::int64_t code, std::string_view stamp) {
  const std::string user = Padded(FieldView(Block(block).UserName), 9);
  std::string run_line = RunNumberText(block) + " ";
  if (code >= 0) {
    // Run start: the label padded to 7, the program name up to its first dot padded to 9, then the
    // user padded to 9; a longer name pushes the later fields right and is never cut.
    run_line += Label(block, 7) + Padded(ProgramShown(block), 9) + user;
  } else {
    const char* word = CyclerEventWord(code);
    if (word == nullptr) {
      return {};
    }
    run_line += Label(block, 6) + word + user;
  }
  // The stamp comes first so that the run line, added last, ends above it; the stamp's code is
  // always 0.
  return {StampLine(block, stamp), {run_line, CodeByte(code)}};
}

int LogBlockEvent(LogKind kind, int block, std::int64_t code) {
  std::vector<LogLine> lines;
  switch (kind) {
    case LogKind::kError:
      lines = ErrorLogEventLines(block, code, TimeStampNow());
      break;
    case LogKind::kAlert:
      lines = AlertLogEventLines(block, code);
      break;
    case LogKind::kCycler:
      lines = CyclerLogEventLines(block, code, TimeStampNow());
      break;
  }
  // Returning before touching the log leaves its last event as it was, so an event with no line in
  // this log neither changes the log nor breaks the link between a stamp and the entry that
  // follows it.
  if (lines.empty()) {
    return 0;
  }
  EventLog& log = TheLog(kind);
  for (const LogLine& line : lines) {
    log.Add(line.text, line.code);
  }
  // An entry (not a time stamp, nor the power failure, which brings its
  // own stamp) right after a time stamp belongs to it: the stamp takes the
  // entry's code. Only a stamp takes it; an entry below keeps its own.
  const bool entry = code >= 0 || code == kLogEventFailedToExecute || code == kLogEventAborted;
  if (kind == LogKind::kError && entry && log.LastEvent() == kLogEventStamp) {
    // Each entry is one line, so after Add it is on top and index 1 is the stamp just below it;
    // for example, events -1 then 12 leave codes 12, 12, top first.
    log.SetCode(1, lines.back().code);
  }
  // This is recorded for every kind and for codes the stamp rule ignores, so an entry qualifies
  // only when it immediately follows a stamp in the same log.
  log.SetLastEvent(code);
  if (TheLogServices().EventLogged != nullptr) {
    std::string text;
    for (const LogLine& line : lines) {
      std::string_view part = line.text;
      while (!part.empty() && part.back() == ' ') {
        part.remove_suffix(1);
      }
      text += text.empty() ? "" : " | ";
      text += part;
    }
    TheLogServices().EventLogged(kind, block, code, text);
  }
  return static_cast<int>(lines.size());
}

}  // namespace calvex
