/*
 * Sends a thermal program text to a block over the link and starts a program file running there.
 * DownloadProgram strips carriage returns, runs the syntax check, then sends a PROGRAM header, the
 * cut first line and the later lines one by one with pauses. A LID line in second place is held
 * back: it sets the block's LidOn flag and menu check, and after the steps it becomes a HOTLID
 * exchange and a LIDFORCE/LIDANGLE line. StartProgramRun checks the block and its lid state and
 * reads the file from inside the program root. Under one LinkHold it selects the block, downloads
 * and sends the run command, then reads the program listing. The raw text of the last download to
 * each block is kept for DownloadedProgramText.
 */
#include "frontend/link/ProgramDownload.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <vector>

#include "frontend/link/BlockSelection.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/LinkServices.h"
#include "frontend/link/ReplyParsing.h"
#include "frontend/link/SyntaxCheck.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockTable.h"
#include "platform/clock/Clock.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {

namespace {

void Sleep(std::uint32_t ms) {
  platform::CurrentClock().SleepMs(ms);
}

// Strips only spaces at both ends; tabs and other white space stay.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

// The value of an element "KEYWORD value", or nothing when the element has
// another keyword.
bool ElementValue(std::string_view element, std::string_view keyword, std::string& value) {
  // The keyword test runs on an upper-cased copy, so "temp 5.0" matches TEMP, but the value is cut
  // from the original element and keeps its case. The keyword must be followed by a space and at
  // least one more character, so "TEMP" alone or "TEMPX 5" gives false.
  const std::string upper = UpperCaseLine(element);
  if (upper.size() <= keyword.size() || upper.compare(0, keyword.size(), keyword) != 0 ||
      upper[keyword.size()] != ' ') {
    return false;
  }
  value = std::string(Trim(element.substr(keyword.size() + 1)));
  return true;
}

// One line of the program text and whether a line feed ended it.
struct TextLine {
  std::string_view text;
  bool ended = false;
};

// A text ending in a line feed gives no empty last entry, and an empty text gives no lines; for
// "A\nB" the lines are {"A", true} and {"B", false}. The views point into text, which must outlive
// the result.
std::vector<TextLine> SplitLines(std::string_view text) {
  std::vector<TextLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back({text.substr(start), false});
      break;
    }
    lines.push_back({text.substr(start, end - start), true});
    start = end + 1;
  }
  return lines;
}

// The block's heated lid follows the program, and so does its menu entry.
void SetLidOn(int block, bool on) {
  // The flag is set first, so the block table changes even when no menu window service is
  // installed or it yields no window.
  Block(block).LidOn = on ? 1 : 0;
  if (TheLinkServices().LidMenuWindow == nullptr) {
    return;
  }
  if (const platform::ui::WindowHandle menu_window = TheLinkServices().LidMenuWindow()) {
    // Block n maps to menu id kLidOnMenuFirst + n - 1, so block 2 is item 1116.
    platform::ui::System().CheckMenuItem(menu_window, kLidOnMenuFirst + block - 1, on);
  }
}

// Reads a whole file; false when it is not a readable regular file.
bool ReadWholeFile(const std::string& host_path, std::string& text) {
  std::error_code error;
  // The error_code overload keeps a missing path from throwing, and a folder such as SUB is
  // refused here.
  if (!std::filesystem::is_regular_file(host_path, error)) {
    return false;
  }
  std::ifstream file(host_path, std::ios::binary);
  if (!file) {
    return false;
  }
  std::ostringstream contents;
  contents << file.rdbuf();
  // Only bad() counts as failure; an empty file reads into an empty text and is refused later by
  // the caller.
  if (file.bad()) {
    return false;
  }
  text = contents.str();
  return true;
}

}  // namespace

bool IsLidLine(std::string_view line) {
  const std::string upper = UpperCaseLine(Trim(line));
  // The line is trimmed and upper-cased, and "LID" must stand alone or be followed by a space, so
  // "LIDSTEP OPEN;" is no LID line.
  return upper == "LID" || upper.compare(0, 4, "LID ") == 0;
}

LidSettings ParseLidLine(std::string_view line) {
  LidSettings lid;
  line = Trim(line);
  // A line of "LID" alone leaves every field empty.
  if (line.size() <= 3) {
    return lid;
  }
  // The first four characters are skipped unchecked; this assumes the line begins with "LID " as
  // IsLidLine checks.
  std::string_view rest = line.substr(4);
  std::size_t end = rest.find(';');
  lid.mode = UpperCaseLine(Trim(rest.substr(0, end)));
  bool has_force = false;
  bool has_angle = false;
  // Each further ";"-separated element is matched by keyword. Unknown ones and the empty element
  // after a trailing ";" are skipped, and a repeated keyword keeps its last value.
  while (end != std::string_view::npos) {
    rest.remove_prefix(end + 1);
    end = rest.find(';');
    const std::string_view element = Trim(rest.substr(0, end));
    std::string value;
    if (ElementValue(element, "TEMP", value)) {
      lid.temp = value;
    } else if (ElementValue(element, "MIN", value)) {
      lid.min = value;
    } else if (ElementValue(element, "LIDFORCE", value)) {
      lid.force = value;
      has_force = true;
    } else if (ElementValue(element, "LIDANGLE", value)) {
      lid.angle = value;
      has_angle = true;
    }
  }
  // Mechanics are sent only when both LIDFORCE and LIDANGLE were found; LIDFORCE alone gives
  // false.
  lid.has_mechanics = has_force && has_angle;
  return lid;
}

std::string HotLidText(const LidSettings& lid) {
  // A missing TEMP or MIN comes out empty between the commas rather than being left out.
  return "HOTLID " + QuotedName(lid.mode) + ", " + lid.temp + ", " + lid.min + ";\n";
}

std::string LidMechanicsText(const LidSettings& lid) {
  // The force setting 3 stands for one half.
  const std::string force = lid.force == "3" ? "0.5" : lid.force;
  return "LIDFORCE " + force + ";LIDANGLE " + lid.angle + "\n";
}

namespace {
// Indexed directly by block number, hence kMaxBlocks + 1 entries; an entry lives until
// ForgetDownloadedPrograms or the next download to that block.
std::string g_downloaded[kMaxBlocks + 1];
}  // namespace

const std::string& DownloadedProgramText(int block) {
  static const std::string kNone;
  // A number that is no block gets a shared empty string, so the returned reference is valid
  // either way.
  return IsBlockNumber(block) ? g_downloaded[block] : kNone;
}

void ForgetDownloadedPrograms() {
  for (std::string& text : g_downloaded) {
    text.clear();
  }
}

int DownloadProgram(int block, std::string_view program_file, std::string_view program_text) {
  if (IsBlockNumber(block)) {
    // The raw text, carriage returns included, is stored before the syntax check, so a text that
    // fails the check is still remembered as downloaded.
    g_downloaded[block] = std::string(program_text);
  }
  std::string text(program_text);
  // Removing every '\r' turns CR LF ends into LF, so SplitLines and the syntax check see one kind
  // of line end.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  if (CheckProgramSyntax(text) != 0) {
    return kSyntaxError;
  }
  int failure = 0;
  // Keeps the first nonzero send result but goes on sending the later lines; only the lid
  // mechanics below depend on it.
  const auto send = [&failure](const std::string& line) {
    const int result = SendText(line);
    if (result != 0 && failure == 0) {
      failure = result;
    }
  };
  // For "PCR1.PRG" this sends PROGRAM "PCR1" followed by a line feed.
  send("PROGRAM " + QuotedName(ProgramNameOf(program_file)) + "\n");

  const std::vector<TextLine> lines = SplitLines(text);
  std::size_t next = 0;
  if (next < lines.size()) {
    // The first line gets a line feed and no pause, unlike the step lines, and at most
    // kMethodLineChars characters of it go out.
    send(std::string(lines[next].text.substr(0, kMethodLineChars)) + "\n");
    ++next;
  }
  // The LID line is not sent. A program without one keeps the block's lid
  // as it is, and its second line is a step like any other.
  bool has_lid_line = false;
  LidSettings lid;
  if (next < lines.size() && IsLidLine(lines[next].text)) {
    has_lid_line = true;
    lid = ParseLidLine(lines[next].text);
    // The lid flag and menu change here, before any step is sent, and they stay changed even when
    // later sends fail.
    SetLidOn(block, !lid.IsOff());
    ++next;
  }
  for (; next < lines.size(); ++next) {
    // A last line without its line feed is not sent; empty lines carry
    // nothing.
    if (!lines[next].ended || lines[next].text.empty()) {
      continue;
    }
    // Step lines go without their line feed, each followed by a kLinePauseMs pause.
    send(std::string(lines[next].text));
    Sleep(kLinePauseMs);
  }
  // Added to the pause after the last step, 250 ms pass before the lid commands.
  Sleep(kAfterProgramMs);

  // HOTLID is exchanged only for a LID line whose mode is not OFF and when the block's
  // SendLidCommand is set; its failure counts like a failed send.
  if (has_lid_line && !lid.IsOff() && Block(block).SendLidCommand != 0) {
    std::string reply;
    const int result = Exchange(HotLidText(lid), reply, kLidReply);
    if (result != 0 && failure == 0) {
      failure = result;
    }
  }
  // Mechanics follow only when nothing before failed, a failed step line included; they are sent
  // for a LID OFF program too.
  if (has_lid_line && lid.has_mechanics && failure == 0) {
    send(LidMechanicsText(lid));
  }
  return failure;
}

std::string ProgramFileHostPath(std::string_view program_file) {
  const std::string root = platform::paths::HostPath(ProgramRootFolder());
  const std::string file = platform::paths::HostPath(program_file);
  // The file must begin with the root, then a '/' and at least one more character; this keeps out
  // a sibling such as MAINX and the root itself.
  if (file.size() <= root.size() + 1 || file.compare(0, root.size(), root) != 0 ||
      file[root.size()] != '/') {
    return "";
  }
  return file;
}

int StartProgramRun(std::string_view program_file, int block) {
  if (!IsBlockNumber(block)) {
    return kBlockNumberTooHigh;
  }
  int lid_state = kLidUnknown;
  // The lid state is read before the file is touched, and an unknown state refuses the run.
  ReadLidState(block, lid_state);
  if (lid_state == kLidUnknown) {
    return kCannotRun;
  }
  const std::string host_path = ProgramFileHostPath(program_file);
  std::string text;
  try {
    if (host_path.empty() || !ReadWholeFile(host_path, text)) {
      return kCannotRun;
    }
  } catch (const std::bad_alloc&) {
    MemoryErrorMessage(10);
    return kCannotRun;
  }
  // Only an empty file gets a message; missing, unreadable or outside files are refused silently.
  if (text.empty()) {
    PlainMessage("Program Error: Length < 1 !!!");
    return kCannotRun;
  }

  const std::string name = ProgramNameOf(program_file);
  int result = 0;
  {
    // The hold spans the selection, the download and the run command; the listing below is read
    // after the block ends.
    LinkHold hold;
    // When the hold fails, the result is kExchangeFailed and no block is selected.
    result = hold.Failed() ? kExchangeFailed : SelectBlock(block);
    if (result == 0) {
      result = DownloadProgram(block, program_file, text);
    }
    if (result != 0) {
      // Nothing runs: the engine would start whatever it last stored
      // under this name.
      return result;
    }
    BlockInfo& info = Block(block);
    // LidOn may just have been set from the program's LID line, so a LID OFF program runs with the
    // lid off.
    result = SendText(RunProgramText(name, info.LidOn != 0));
    Sleep(kAfterProgramMs);
    // These flags are set whatever the run command returned.
    info.ProgramRun = 1;
    info.IsIncubate = 0;
    info.RepliesSinceStart = 0;
  }
  ReadProgramListing(block, name);
  return result;
}

}  // namespace calvex
