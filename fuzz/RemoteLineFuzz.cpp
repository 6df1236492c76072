// Feeds arbitrary host lines to the remote window's classification and to
// the front end's own command interpreter, over a library with a program
// and a sub-folder and four blocks, the engines standing in through the
// link's request table. The classification's findings stay among the
// table's values; the interpreter answers 0 or 20 with a reply that fits
// its buffer and holds no line end, lists count the names they hold, the
// target block stays a present block, and every text sent on to an engine
// is one line.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/link/Discovery.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/RemoteInterpreter.h"
#include "frontend/status/StatusReset.h"
#include "fuzz/FuzzDrive.h"
#include "platform/clock/TestClock.h"
#include "platform/paths/DrivePaths.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::vector<std::string>& SentTexts() {
  static std::vector<std::string> texts;
  return texts;
}

int RecordSend(const std::string& text) {
  SentTexts().push_back(text);
  return 0;
}

int RecordExchange(const std::string& text, std::string& reply, int) {
  SentTexts().push_back(text);
  reply = text == "LID?\n" ? "CLOSED" : "";
  return 0;
}

// The count in front of a list and the quoted names after it agree.
void CheckList(const std::string& reply) {
  if (reply.empty()) {
    return;
  }
  const std::size_t comma = reply.find(',');
  const int count = std::atoi(reply.substr(0, comma).c_str());
  int quotes = 0;
  for (const char c : reply) {
    quotes += c == '"' ? 1 : 0;
  }
  Check(quotes == 2 * count);
}

struct Setting {
  Setting() {
    std::filesystem::create_directories(drive.Root() / "MAIN" / "SUB");
    std::ofstream(drive.Root() / "MAIN" / "P1.PRG") << "METHOD BLOCK\r\nTEMP 95.0, 20;\r\nEND\r\n";
    std::ofstream(drive.Root() / "MAIN" / "SUB" / "P2.PRG") << "END\r\n";
    calvex::AnswerMessagesUnattended(null_report);
  }
  calvex::fuzzing::FuzzDrive drive{"remote-line"};
  std::FILE* null_report = std::fopen("/dev/null", "w");
  // Downloads pause between lines: the pauses pass at once.
  platform::TestClock clock{platform::TestClock::Sleeps::kAutoAdvance};
  platform::ScopedClock clock_scope{clock};
  calvex::ScopedLinkRequests link{calvex::LinkRequestTable{
      .SendText = RecordSend,
      .Exchange = RecordExchange,
  }};
};

void SetUpBlocks() {
  calvex::ResetStatusFloor();
  calvex::ChooseFolders(calvex::TheSettings());
  const std::uint8_t units[] = {1, 2, 3, 3};
  const std::uint8_t positions[] = {0, 0, 1, 2};
  for (int block = 1; block <= 4; ++block) {
    calvex::Block(block).Present = 1;
    calvex::Block(block).Unit = units[block - 1];
    calvex::Block(block).Position = positions[block - 1];
  }
  calvex::TheDiscoveryState().BlocksFound = 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setting setting;
  if (size == 0) {
    return 0;
  }
  SetUpBlocks();
  // The first byte: syntax checking, the current folder, and a count of
  // ";" other than the line's own.
  const std::uint8_t options = data[0];
  calvex::TheSettings().CheckSyntax = options & 1;
  platform::paths::SetCurrentDirectory((options & 2) != 0 ? "C:\\MAIN\\SUB" : "C:\\");
  const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  int semicolons = 0;
  for (const char c : line) {
    semicolons += c == ';' ? 1 : 0;
  }
  if ((options & 4) != 0) {
    semicolons = options >> 3;
  }

  const calvex::RemoteLineClass found = calvex::ClassifyRemoteLine(line, semicolons);
  Check(found.syntax == 0 || found.syntax == 20 || found.syntax == 21);
  Check(found.command_class == 5 || found.command_class == 6 || found.command_class == 8 ||
        found.command_class == 9);

  SentTexts().clear();
  const int reply_max = (options & 0x80) != 0 ? 1500 : 1 + (options >> 3);
  std::string reply;
  const int result = calvex::InterpretRemoteLine(line, reply, reply_max);
  Check(result == 0 || result == calvex::kRemoteRefused);
  Check(static_cast<int>(reply.size()) < reply_max || reply.empty());
  Check(reply.find_first_of("\r\n") == std::string::npos);
  std::string word;
  for (const char c : line.substr(line.find_first_not_of(' ') == std::string::npos
                                      ? line.size()
                                      : line.find_first_not_of(' '))) {
    if (c == ' ' || c == '\r' || c == '\n') {
      break;
    }
    word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (word == "FOLDERS?" || word == "PROGRAMS?") {
    CheckList(reply);
  }
  const int target = calvex::TheRemoteSession().target_block;
  Check(target >= 1 && target <= 4 && calvex::Block(target).Present != 0);
  for (const std::string& text : SentTexts()) {
    const std::size_t end = text.find('\n');
    Check(end == std::string::npos || end + 1 == text.size());
  }
  return 0;
}
