/*
 * Turns one line of text from a remote host into an action on the instrument's blocks and, for
 * queries, a reply string no longer than the caller's limit. The first blank-separated word, in
 * upper case, picks a handler; SETBLOCK stores the chosen block in the shared session, and RUN and
 * PROGRAM act on that stored block, so a host must select a block before using them. Exchanges
 * with the engine happen only while a LinkHold is held. ClassifyRemoteLine is separate from
 * interpretation: it checks each ";"-separated command against the command table to learn whether
 * the line goes to the engine and whether an answer is expected.
 */
#include "frontend/status/RemoteInterpreter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

#include "frontend/library/ProgramLibrary.h"
#include "frontend/history/RunHistory.h"
#include "frontend/link/BlockSelection.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/CommandTable.h"
#include "frontend/link/Discovery.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/link/SyntaxCheck.h"
#include "frontend/shell/Folders.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/ProgramFlags.h"
#include "frontend/status/RemoteWindow.h"
#include "frontend/status/RunProgram.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// The answer limit handed to Exchange when BLOCKCOUNTOLD? is forwarded to the engine.
constexpr int kBlockCountOldReply = 50;
// The longest engine-held program name the host may ask for: what the
// engine stores a downloaded program under.
constexpr std::size_t kEngineProgramChars = 14;

// Each character goes through unsigned char because toupper is undefined for negative values other
// than EOF.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return upper;
}

// Drops every occurrence of any listed character, wherever it is; for example, Without("\"PCR\"",
// "\"") gives PCR.
std::string Without(std::string_view text, std::string_view characters) {
  std::string kept;
  for (const char c : text) {
    if (characters.find(c) == std::string_view::npos) {
      kept.push_back(c);
    }
  }
  return kept;
}

// Only blanks are trimmed; tabs and carriage returns stay.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

// Runs of blanks separate words, and empty words never appear: "SETBLOCK  3 b " gives SETBLOCK, 3
// and b. The min turns a final npos into the text's end.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) {
      break;
    }
    const std::size_t end = std::min(text.find(' ', start), text.size());
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

// Accepts one to three digits with no sign, so 0 to 999. On a bad character the value is left
// holding the digits read so far.
bool WholeNumber(std::string_view word, int& value) {
  if (word.empty() || word.size() > 3) {
    return false;
  }
  value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + (c - '0');
  }
  return true;
}

// A reply that does not fit is no reply.
void SetReply(std::string& reply, std::string text, int reply_max) {
  // The text must be strictly shorter than reply_max: with a limit of 20, 19 characters pass and
  // 20 give an empty reply.
  reply = static_cast<int>(text.size()) < reply_max ? std::move(text) : std::string();
}

void LogNote(const std::string& text) {
  AddRemoteLogLine(text);
}

// ---- SETBLOCK ----

int SetBlock(const std::vector<std::string_view>& words, std::string& reply, int reply_max) {
  // The unit number is the second word; the first present block with that unit is the one used.
  int unit = 0;
  if (words.size() < 2 || !WholeNumber(words[1], unit)) {
    return kRemoteRefused;
  }
  // The search is bounded by both the discovered count and the table size.
  const int found = std::min(TheDiscoveryState().BlocksFound, kMaxBlocks);
  int block = 0;
  for (int n = 1; n <= found && block == 0; ++n) {
    if (Block(n).Present != 0 && Block(n).Unit == unit) {
      block = n;
    }
  }
  if (block == 0) {
    return kRemoteRefused;
  }
  std::string letter;
  // A block with a nonzero Position needs a letter: A keeps the found block and B moves to the
  // next number, which must be present and carry the same unit. Without a Position the letter
  // stays empty, so the reply reads "Block Selected = 3".
  if (Block(block).Position != 0) {
    letter = words.size() >= 3 ? Upper(words[2]) : "";
    if (letter == "B") {
      ++block;
    } else if (letter != "A") {
      return kRemoteRefused;
    }
    if (!IsBlockNumber(block) || Block(block).Present == 0 || Block(block).Unit != unit) {
      return kRemoteRefused;
    }
  }
  {
    // The selection is sent only while the hold is held, but the target block is stored even when
    // the hold fails.
    LinkHold hold;
    if (!hold.Failed()) {
      SelectBlock(block);
    }
  }
  TheRemoteSession().target_block = block;
  SetReply(reply, "Block Selected = " + std::to_string(unit) + letter, reply_max);
  return 0;
}

// ---- Lists ----

bool IsDirectory(const std::string& drive_path) {
  // A path that cannot be stat'ed counts as no directory.
  struct stat info{};
  return ::stat(platform::paths::HostPath(drive_path).c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode);
}

std::vector<std::string> ProgramNames(const std::string& folder_path) {
  std::vector<std::string> names;
  for (const std::string& file : ListProgramFiles(folder_path)) {
    // The extension's length is cut from the end without comparing the text. A name no longer than
    // the extension is kept whole.
    names.push_back(file.size() > kProgramExtension.size()
                        ? file.substr(0, file.size() - kProgramExtension.size())
                        : file);
  }
  return names;
}

void ListFolders(std::string& reply, int reply_max) {
  // The root's name comes first, so the list's count always includes it.
  std::vector<std::string> names{std::string(kMainFolderName)};
  for (std::string& folder : ListSubFolders()) {
    names.push_back(std::move(folder));
  }
  reply = RemoteList(names, reply_max);
}

// The root is asked for by its name "MAIN", as FOLDERS? gives it, on the
// instrument and on a desktop PC alike (there the root is not "C:\" and
// one name). Any other name must be a safe name of a sub-folder.
void ListPrograms(std::string_view argument, std::string& reply, int reply_max) {
  // Quotes are dropped before matching. Only MAIN is matched without regard to case, and a name
  // with a dot is refused, so the reply stays empty.
  const std::string name = Without(Trimmed(argument), "\"");
  reply.clear();
  std::string folder;
  if (Upper(name) == kMainFolderName) {
    folder = ProgramRootFolder();
  } else if (IsSafeLibraryName(name) && name.find('.') == std::string::npos) {
    folder = LibraryFolderPath(name);
  }
  // An unknown or missing folder leaves the reply empty rather than giving a count of 0.
  if (folder.empty() || !IsDirectory(folder)) {
    return;
  }
  reply = RemoteList(ProgramNames(folder), reply_max);
}

// ---- BLOCKCOUNT? ----

std::string BlockCount() {
  // A block at Position 0 is an engine with one block and adds ",1". Position 1 only counts an
  // engine, and any other position adds ",2". A single block followed by a pair at positions 1 and
  // 2 gives "2,1,2".
  int engines = 0;
  std::string blocks;
  for (int n = 1; n <= kMaxBlocks; ++n) {
    const BlockInfo& info = Block(n);
    if (info.Present == 0) {
      continue;
    }
    if (info.Position == 0) {
      ++engines;
      blocks += ",1";
    } else if (info.Position == 1) {
      ++engines;
    } else {
      blocks += ",2";
    }
  }
  return std::to_string(engines) + blocks;
}

// Always returns 0; a failed hold or exchange leaves the reply empty.
int BlockCountOld(std::string& reply, int reply_max) {
  LinkHold hold;
  if (hold.Failed()) {
    return 0;
  }
  std::string answer;
  if (Exchange("BLOCKCOUNT?\n", answer, kBlockCountOldReply) == 0) {
    SetReply(reply, answer, reply_max);
  }
  return 0;
}

// ---- SERIALNUM? ----

std::string SerialNumber() {
  std::ifstream file(platform::paths::HostPath(kSerialNumberFile), std::ios::binary);
  if (!file) {
    return "0";
  }
  std::string line;
  char c = 0;
  // Only the first line is read, up to kSerialNumberLineChars characters, stopping at a carriage
  // return or line feed.
  while (line.size() < kSerialNumberLineChars && file.get(c) && c != '\r' && c != '\n') {
    line.push_back(c);
  }
  const std::string number = Without(line, " ");
  const bool printable = std::all_of(number.begin(), number.end(), [](char d) {
    return std::isprint(static_cast<unsigned char>(d)) != 0;
  });
  // Blanks are removed; anything empty, longer than five characters or unprintable gives "0".
  return !number.empty() && number.size() <= 5 && printable ? number : "0";
}

// ---- RUN ----

// A program name from the host: a library program name (no separators,
// dots, drive letters or control characters), and nothing that would break
// the quoted name of an engine command.
bool AcceptableProgramName(std::string_view name) {
  return ProgramNameCheck(name) == kProgramNameOk && name.size() <= kEngineProgramChars &&
         name.find_first_of("\";,") == std::string_view::npos;
}

// A word of the engine's RUN command: letters, digits and ".".
bool AcceptableRunWord(std::string_view word) {
  // The same length bound as a command word applies.
  return !word.empty() && word.size() <= kRemoteWordChars &&
         std::all_of(word.begin(), word.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.';
         });
}

bool EngineHolds(int block, std::string_view name, std::string& listing) {
  // A listing that reads without error but is empty counts as not held.
  return ReadProgramListing(block, name, &listing) == 0 && !listing.empty();
}

void RunEngineProgram(int block, std::string_view name, std::string_view listing,
                      std::string_view first, std::string_view second) {
  // The program lives in the engine, so the block keeps no local program name. These fields are
  // set even when the run is refused.
  BlockInfo& info = Block(block);
  info.LocalProgram = 0;
  CopyToField(info.ProgramName, "");
  CopyToField(info.UserName, kRemoteUserName);
  if (RunWithArguments(block, name, first, second) == 0) {
    // The block's start time is the run's own: the history and the block
    // file must not carry the time of the block's previous run.
    info.StartTime = std::time(nullptr);
    info.EndState = kEndNone;
    info.RunPhase = kRunStarted;
    RecordEngineRunStart(block, history::RunSource::kRemote, name, listing);
  }
}

// The folder a host's program file is taken from: the current folder when
// it is one of the library's, else the program root. The current directory
// is the start-up directory until a file dialog moves it, and that is
// outside the library, where no file is run for a host.
std::string RemoteRunFolder() {
  // value_or means any folder outside the library falls back to the root.
  return CurrentLibraryFolder().value_or(ProgramRootFolder());
}

void RunProgramFile(int block, std::string_view name) {
  const std::string file = ProgramFileName(name);
  const std::string folder = RemoteRunFolder();
  const std::string path = LibraryFilePath(folder, file);
  const std::string host_path = path.empty() ? std::string() : ProgramFileHostPath(path);
  struct stat status{};
  // The name must resolve to a regular file; a directory or a missing file is only logged, and the
  // host still gets 0.
  if (host_path.empty() || ::stat(host_path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    LogNote(std::string(name) + " File Not Found");
    return;
  }
  // These fields are written before StartProgramRun and stay set if it fails.
  BlockInfo& info = Block(block);
  info.LocalProgram = 1;
  CopyToField(info.UserName, kRemoteUserName);
  CopyToField(info.ProgramName, file);
  CopyToField(info.FolderPath, folder);
  if (StartProgramRun(path, block) != 0) {
    return;
  }
  // A run number is taken only once the run has started.
  info.RunNumber = TakeRunSerialNumber();
  // The run's own start and control mode, not those of the block's
  // previous run: the history's figures compare against the temperature
  // the program controls.
  info.StartTime = std::time(nullptr);
  // The control mode comes from the program's METHOD line, read again from the same path.
  info.ControlMode = ControlModeOfFlags(ProgramFlags(path));
  SaveBlockFile(block);
  SaveBlockFile(0);
  info.EndState = kEndNone;
  info.RunPhase = kRunStarted;
  RecordRunStart(block, history::RunSource::kRemote);
}

// Without a comma the whole rest is a program name run from a file. With one, as in "RUN
// PCR1,50,2", the name is PCR1 and the two words are 50 and 2. Blanks are stripped from the words,
// and a third comma leaves a comma in the second word, which is then refused.
int RemoteRun(std::string_view rest) {
  const int block = TheRemoteSession().target_block;
  if (!IsBlockNumber(block) || Block(block).Present == 0) {
    return kRemoteRefused;
  }
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) {
    const std::string name = std::string(Trimmed(Without(rest, "\"")));
    if (!AcceptableProgramName(name)) {
      return kRemoteRefused;
    }
    RunProgramFile(block, name);
    return 0;
  }
  const std::string name = std::string(Trimmed(Without(rest.substr(0, comma), "\"")));
  const std::string fields = Without(rest.substr(comma + 1), " ");
  const std::size_t second_comma = fields.find(',');
  if (second_comma == std::string::npos) {
    return kRemoteRefused;
  }
  const std::string first = fields.substr(0, second_comma);
  const std::string second = fields.substr(second_comma + 1);
  if (!AcceptableProgramName(name) || !AcceptableRunWord(first) || !AcceptableRunWord(second)) {
    return kRemoteRefused;
  }
  std::string listing;
  // A program the engine already holds is run there with the two words; otherwise the library file
  // is run and the words are not used.
  if (EngineHolds(block, name, listing)) {
    RunEngineProgram(block, name, listing, first, second);
  } else {
    RunProgramFile(block, name);
  }
  return 0;
}

// ---- DISPLAY, PROGRAM ----

void Display(const std::vector<std::string_view>& words) {
  RemoteSession& session = TheRemoteSession();
  if (session.window) {
    // The window is cleared on every DISPLAY, even when no valid level follows.
    ui::System().Post(session.window, ui::msg::kCommand, ui::MakeCommand(kRemoteClearCommand));
  }
  int level = 0;
  if (words.size() >= 2 && WholeNumber(words[1], level) && level <= kRemoteLogLevelMax) {
    session.log_level = level;
  }
}

void SendProgramLine(std::string_view line) {
  LinkHold hold;
  if (!hold.Failed()) {
    SelectBlock(TheRemoteSession().target_block);
    // The whole line, including the word PROGRAM, is sent trimmed and ended by a line feed.
    SendText(std::string(Trimmed(line)) + "\n");
  }
}

}  // namespace

RemoteSession& TheRemoteSession() {
  // A single session for the process, created on first use.
  static RemoteSession session;
  return session;
}

void ResetRemoteSession() {
  // Everything returns to its defaults, including the target block, so RUN is refused until the
  // next SETBLOCK.
  TheRemoteSession() = RemoteSession{};
}

// The reply is the count followed by quoted names, for example 2,"A","BC". It stops before the
// first name that would not fit within reply_max less kRemoteListReserve; the estimate counts the
// digits of count+1.
std::string RemoteList(const std::vector<std::string>& names, int reply_max) {
  int count = 0;
  std::string entries;
  for (const std::string& name : names) {
    const std::string entry = ",\"" + name + "\"";
    const std::size_t length = std::to_string(count + 1).size() + entries.size() + entry.size();
    if (static_cast<int>(length) > reply_max - kRemoteListReserve) {
      break;
    }
    entries += entry;
    ++count;
  }
  return std::to_string(count) + entries;
}

int InterpretRemoteLine(std::string_view line, std::string& reply, int reply_max) {
  reply.clear();
  const std::string cleaned = Without(line, "\r\n");
  // The padding blank makes the search for the word's end always succeed, so rest starts at that
  // blank.
  const std::string padded = cleaned + " ";
  const std::size_t word_end = padded.find(' ', padded.find_first_not_of(' '));
  const std::size_t word_start = padded.find_first_not_of(' ');
  if (word_start == std::string::npos) {
    return 0;
  }
  std::string word = Upper(std::string_view(padded).substr(word_start, word_end - word_start));
  // An overlong word is cut before matching.
  if (word.size() > kRemoteWordChars) {
    word.resize(kRemoteWordChars);
  }
  const std::string_view rest = std::string_view(padded).substr(word_end);
  const std::vector<std::string_view> words = Words(padded);

  // Only SETBLOCK, BLOCKCOUNTOLD? and RUN return their own code; every other word returns 0.
  if (word == "SETBLOCK") {
    return SetBlock(words, reply, reply_max);
  }
  if (word == "FOLDERS?") {
    ListFolders(reply, reply_max);
  } else if (word == "PROGRAMS?") {
    ListPrograms(rest, reply, reply_max);
  } else if (word == "DISPLAY") {
    Display(words);
  } else if (word == "BLOCKCOUNT?") {
    SetReply(reply, BlockCount(), reply_max);
  } else if (word == "BLOCKCOUNTOLD?") {
    return BlockCountOld(reply, reply_max);
  } else if (word == "PROGRAM") {
    SendProgramLine(cleaned);
  } else if (word == "SERIALNUM?") {
    SetReply(reply, SerialNumber(), reply_max);
  } else if (word == "RUN") {
    return RemoteRun(rest);
  }
  // "BEEP" and the words the interpreter has no use for: no answer.
  return 0;
}

RemoteLineClass ClassifyRemoteLine(std::string_view line, int semicolons) {
  RemoteLineClass found;
  const CommandRow* table = CommandTable();
  // Each check overwrites syntax and command_class, so these describe the last command checked.
  auto check = [&](std::string_view command) {
    SyntaxFinding finding;
    found.syntax = CheckLineSyntax(command, &finding);
    found.command_class = finding.row_class;
    return table[finding.row];
  };
  // No semicolon count, or none in the text, means the whole line is one command.
  if (semicolons <= 0 || line.find(';') == std::string_view::npos) {
    const CommandRow& row = check(line);
    found.forward = row.Forward != 0;
    found.query = row.Reply != 0;
    return found;
  }
  std::string_view rest = line;
  int taken = 0;
  // At most the given number of ";"-ended pieces are checked. The first forwarded piece that also
  // replies ends the search with query set.
  while (taken < semicolons) {
    const std::size_t end = rest.find(';');
    if (end == std::string_view::npos) {
      break;
    }
    const CommandRow& row = check(rest.substr(0, end));
    rest.remove_prefix(end + 1);
    ++taken;
    if (row.Forward != 0) {
      found.forward = true;
      if (row.Reply != 0) {
        found.query = true;
        return found;
      }
    }
  }
  // The rest after the last ";" is a command too, unless nothing follows.
  if (taken == semicolons && !Trimmed(Without(rest, "\r\n")).empty()) {
    const CommandRow& row = check(rest);
    found.forward = found.forward || row.Forward != 0;
    // query holds only when this final piece is itself forwarded and replies. For "A;B?" with one
    // semicolon, A is checked first and then B? decides.
    found.query = found.forward && row.Forward != 0 && row.Reply != 0;
  }
  return found;
}

}  // namespace calvex
