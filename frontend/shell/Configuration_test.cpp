/*
 * Checks how configuration text becomes Settings, how the calvex.ini of the current directory is
 * loaded, and how one line of a file is rewritten in place. Parse rules are tested through Parsed,
 * which runs ParseConfigText on fresh defaults and reports its ConfigParse outcome. File tests use
 * ConfigFileTest, which mounts a temporary drive holding C:\KQR\BIN, makes that the current
 * directory and resets shell state for each test; LoadConfigFile, SetUpConfigLine and the messages
 * they show are then checked against the host files behind the drive. The last group holds the
 * shipped sample to the same rules.
 */
#include "frontend/shell/Configuration.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/ShellReset.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"

namespace calvex {
namespace {

namespace fs = std::filesystem;

// The whole content of a host file, empty when it cannot be read.
std::string HostFileText(const fs::path& path) {
  std::string text;
  // Binary mode keeps CR LF pairs as they are, which the write-back cases compare byte for byte; a
  // file that cannot be opened gives the empty string.
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t got = 0;
    // fread returns 0 at end of file or on an error, and either ends the loop; a short last chunk
    // is appended by its count only.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      text.append(buffer, got);
    }
    std::fclose(file);
  }
  return text;
}

// Each call starts from a default-constructed Settings, so every case measures its own lines
// against the defaults; the outcome is stored only when the caller passes somewhere to put it.
Settings Parsed(const std::string& text, ConfigParse* outcome = nullptr) {
  Settings settings;
  const ConfigParse result = ParseConfigText(text, settings);
  if (outcome != nullptr) {
    *outcome = result;
  }
  return settings;
}

// ---- Every key ----

struct NumberCase {
  const char* text;
  // Reads the one setting the line is meant to set, so plain fields and single entries of the
  // indexed tables fit one table of cases.
  int (*value)(const Settings&);
  int expected;
};

TEST(ConfigKeys, EveryNumericKeySetsItsOwnSetting) {
  const NumberCase cases[] = {
      {"KeyBoard 1\n", [](const Settings& s) { return s.KeyBoard; }, 1},
      {"Graph 1\n", [](const Settings& s) { return s.Graph; }, 1},
      {"NoCycler 1\n", [](const Settings& s) { return s.NoCycler; }, 1},
      {"AllowEntryToGraphs 1\n", [](const Settings& s) { return s.AllowEntryToGraphs; }, 1},
      {"CommDevice 1\n", [](const Settings& s) { return s.CommDevice; }, 1},
      {"HostPort 3\n", [](const Settings& s) { return s.HostPort; }, 3},
      {"PowerRecovery 0\n", [](const Settings& s) { return s.PowerRecovery; }, 0},
      {"Block 1 1\n", [](const Settings& s) { return s.BlockFitted[1]; }, 1},
      {"Block 8 5\n", [](const Settings& s) { return s.BlockFitted[8]; }, 5},
      {"CheckSyntax 0\n", [](const Settings& s) { return s.CheckSyntax; }, 0},
      {"UseSetUnit 0\n", [](const Settings& s) { return s.UseSetUnit; }, 0},
      {"SetUnitNum 4\n", [](const Settings& s) { return s.SetUnitNum; }, 4},
      {"MultiplePorts 5\n", [](const Settings& s) { return s.MultiplePorts; }, 5},
      {"BlockType 2 1\n", [](const Settings& s) { return s.BlockType[2]; }, 1},
      {"BlockType 3 2\n", [](const Settings& s) { return s.BlockType[3]; }, 2},
      {"SetLid 7 1\n", [](const Settings& s) { return s.SetLid[7]; }, 1},
      {"NoAboutStartUp 1\n", [](const Settings& s) { return s.NoAboutStartUp; }, 1},
      {"NoGradientDisplay 0\n", [](const Settings& s) { return s.NoGradientDisplay; }, 0},
      {"UsingDeskTopPC 1\n", [](const Settings& s) { return s.UsingDeskTopPC; }, 1},
      {"StartInRemote 1\n", [](const Settings& s) { return s.StartInRemote; }, 1},
      {"ServiceMenus 1\n", [](const Settings& s) { return s.ServiceMenus; }, 1},
      {"AllowHTTPUpdates 1\n", [](const Settings& s) { return s.AllowHTTPUpdates; }, 1},
      {"SaveLogs 0\n", [](const Settings& s) { return s.SaveLogs; }, 0},
      {"SaveDiagnostics 1\n", [](const Settings& s) { return s.SaveDiagnostics; }, 1},
      {"PellamMenus 1\n", [](const Settings& s) { return s.PellamMenus; }, 1},
      {"FlashDelay 10 20 30\n", [](const Settings& s) { return s.FlashDelay[0]; }, 10},
      {"FlashDelay 10 20 30\n", [](const Settings& s) { return s.FlashDelay[1]; }, 20},
      {"FlashDelay 10 20 30\n", [](const Settings& s) { return s.FlashDelay[2]; }, 30},
      {"UseDebugPaths 1\n", [](const Settings& s) { return s.UseDebugPaths; }, 1},
      {"UseDebugUpdatePath 1\n", [](const Settings& s) { return s.UseDebugUpdatePath; }, 1},
      {"WebPort 8080\n", [](const Settings& s) { return s.WebPort; }, 8080},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Settings settings = Parsed(c.text);
    EXPECT_EQ(c.value(settings), c.expected);
    // Nothing else moved.
    const Settings defaults;
    for (const NumberCase& other : cases) {
      // Rows with the same text are skipped, so the three FlashDelay rows, each of which sets all
      // three delays, are not held against one another.
      if (std::string_view(other.text) != c.text) {
        EXPECT_EQ(other.value(settings), other.value(defaults)) << "changed by it: " << other.text;
      }
    }
  }
}

struct TextCase {
  const char* text;
  // A pointer to a string member, so one loop can read any text setting from the parsed result.
  std::string Settings::*member;
  std::string expected;
};

TEST(ConfigKeys, TextKeysTakeTheRestOfTheLine) {
  // The value starts after the one blank that ends the key: a second blank belongs to the value
  // and trailing blanks stay. A key with a blank and nothing after it sets the empty string, while
  // a key with no blank leaves the default, TULIPS here. CR bytes are dropped before the line is
  // split.
  const TextCase cases[] = {
      {"SetPassword tulip bulbs  \n", &Settings::SetPassword, "tulip bulbs  "},
      {"SetPassword  lead\n", &Settings::SetPassword, " lead"},  // after the first blank
      {"SetPassword \n", &Settings::SetPassword, ""},
      {"SetPassword\n", &Settings::SetPassword, "TULIPS"},  // no value: kept
      {"  SetPassword open sesame\n", &Settings::SetPassword, "open sesame"},
      {"SetPassword a\r\nSetPassword b c\r\n", &Settings::SetPassword, "b c"},
      {"SocketIniFile C:\\KQR\\socket.ini\n", &Settings::SocketIniFile, "C:\\KQR\\socket.ini"},
      {"SocketCfgFile sock cfg\n", &Settings::SocketCfgFile, "sock cfg"},
      {"UrlDirectory https://a.invalid/x y\n", &Settings::UrlDirectory, "https://a.invalid/x y"},
      {"UrlDirOrrin https://b.invalid/\n", &Settings::UrlDirOrrin, "https://b.invalid/"},
      {"WebBind 0.0.0.0\n", &Settings::WebBind, "0.0.0.0"},
      {"WebToken s3cret token\n", &Settings::WebToken, "s3cret token"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parsed(c.text).*c.member, c.expected);
  }
}

TEST(ConfigKeys, UpdateDirectoriesHaveAddressesBeforeAnyFileIsRead) {
  const Settings settings;
  for (const std::string& url : {settings.UrlDirectory, settings.UrlDirOrrin}) {
    // rfind from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    EXPECT_NE(url.find(".invalid/"), std::string::npos) << url;
    EXPECT_LE(url.size(), kUrlLimit);
  }
}

// ---- Format rules ----

struct RuleCase {
  const char* name;
  std::string text;
  int (*value)(const Settings&);
  int expected;
};

int GraphOf(const Settings& s) {
  return s.Graph;
}
int HostPortOf(const Settings& s) {
  return s.HostPort;
}
// Reads the port the link would open rather than the stored HostPort; the cases below show that 5
// and 0 both give 1.
int HostComPortOf(const Settings& s) {
  return HostComPort(s);
}

TEST(ConfigFormat, LinesAndNumbersFollowTheFileRules) {
  // Every case starts from defaults. The GraphOf cases that expect 0, where the line must be
  // ignored, rely on Graph defaulting to 0, as the empty-file case shows. The NUL case gives its
  // length of 20 explicitly, so the string keeps the NUL and the bytes after it.
  const RuleCase cases[] = {
      {"last line without line feed is not read", "KeyBoard 1\nGraph 1", GraphOf, 0},
      {"line before it is", "Graph 1\nKeyBoard 1", GraphOf, 1},
      {"CRLF line ends", "KeyBoard 1\r\nGraph 2\r\n", GraphOf, 2},
      {"carriage returns anywhere are ignored", "Gra\rph 3\r\r\n", GraphOf, 3},
      {"last line wins", "Graph 1\nGraph 2\n", GraphOf, 2},
      {"keys are case-sensitive", "graph 1\nGRAPH 1\n", GraphOf, 0},
      {"unknown words are comments", "Graphs 1\n# Graph 4\n;Graph 5\n", GraphOf, 0},
      {"missing number keeps the value", "Graph 4\nGraph\nGraph \n", GraphOf, 4},
      {"non-number keeps the value", "Graph 4\nGraph x\nGraph 12abc\nGraph 1.5\n", GraphOf, 4},
      {"number beyond int keeps the value", "Graph 4\nGraph 99999999999\n", GraphOf, 4},
      {"signs", "Graph -3\n", GraphOf, -3},
      {"plus sign", "Graph +6\n", GraphOf, 6},
      {"words after the number are ignored", "Graph 7 graphs on\n", GraphOf, 7},
      {"leading blanks and tabs", "  \tGraph\t 8\n", GraphOf, 8},
      {"blank lines", "\n\n   \nGraph 9\n\n", GraphOf, 9},
      {"empty file", "", GraphOf, 0},
      {"NUL inside a word", std::string("Gra\0ph 1\nKeyBoard 1\n", 20), GraphOf, 0},
      // While CommDevice is non-zero the host port is 1, whatever the order.
      {"CommDevice 1 then HostPort 3", "CommDevice 1\nHostPort 3\n", HostPortOf, 1},
      {"HostPort 3 then CommDevice 1", "HostPort 3\nCommDevice 1\n", HostPortOf, 1},
      {"CommDevice back to 0", "CommDevice 1\nHostPort 3\nCommDevice 0\n", HostPortOf, 3},
      {"CommDevice 0 keeps HostPort", "CommDevice 0\nHostPort 4\n", HostPortOf, 4},
      // The last line wins even when it names no COM port: the link then
      // opens COM1, not the port of an earlier line.
      {"host port above the four ports", "HostPort 3\nHostPort 5\n", HostComPortOf, 1},
      {"host port 0", "HostPort 2\nHostPort 0\n", HostComPortOf, 1},
      {"last host port line wins", "HostPort 2\nHostPort 4\n", HostComPortOf, 4},
      {"first block 9 refused", "SetUnitNum 9\n", [](const Settings& s) { return s.SetUnitNum; },
       1},
      {"first block 0 refused", "SetUnitNum 0\n", [](const Settings& s) { return s.SetUnitNum; },
       1},
      {"flash delays need all three", "FlashDelay 5 6\n",
       [](const Settings& s) { return s.FlashDelay[0]; }, 200},
      {"negative flash delay refused", "FlashDelay 5 -6 7\n",
       [](const Settings& s) { return s.FlashDelay[0]; }, 200},
      {"bay without its flag", "Block 3\n", [](const Settings& s) { return s.BlockFitted[3]; }, 0},
      // A port no socket can have leaves the web view as it was.
      {"web port above 65535 refused", "WebPort 8080\nWebPort 70000\n",
       [](const Settings& s) { return s.WebPort; }, 8080},
      {"negative web port refused", "WebPort -1\n", [](const Settings& s) { return s.WebPort; }, 0},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at kLineTooLong so that a parse which never writes the outcome fails below: each of
    // these texts must still be read to its end.
    ConfigParse outcome = ConfigParse::kLineTooLong;
    const Settings settings = Parsed(c.text, &outcome);
    EXPECT_EQ(c.value(settings), c.expected);
    EXPECT_EQ(outcome, ConfigParse::kComplete);
  }
}

// Bay and block numbers outside 1 to 8 must not reach past the tables, nor
// touch entry 0 (no block).
TEST(ConfigFormat, IndexedKeysOutsideOneToEightChangeNothing) {
  // Covers both sides of the 1 to 8 range for every indexed key: 0 and 9 just outside it, -1, and
  // the largest and smallest int.
  const std::string text =
      "Block 0 1\nBlock 9 1\nBlock -1 1\nBlock 2147483647 1\nBlockType 0 2\nBlockType 9 2\n"
      "SetLid 0 1\nSetLid 100000 1\nSetLid -2147483648 1\n";
  const Settings settings = Parsed(text);
  const Settings defaults;
  EXPECT_EQ(settings.BlockFitted, defaults.BlockFitted);
  EXPECT_EQ(settings.BlockType, defaults.BlockType);
  EXPECT_EQ(settings.SetLid, defaults.SetLid);
  EXPECT_EQ(settings.CheckSyntax, defaults.CheckSyntax);
  EXPECT_EQ(settings.NoAboutStartUp, defaults.NoAboutStartUp);
}

TEST(ConfigFormat, NoBlockLineLeavesEveryBayUnfitted) {
  const Settings settings = Parsed("KeyBoard 1\nCommDevice 0\nHostPort 2\n");
  // Bays run from 1 to kLastBlock, and entry 0 stands for no block, so the loop starts at 1.
  for (int bay = 1; bay <= kLastBlock; ++bay) {
    EXPECT_EQ(settings.BlockFitted[static_cast<std::size_t>(bay)], 0) << bay;
  }
}

// ParseConfigText changes only the fields its lines name, so values already in the Settings it is
// given survive: Graph 5 and bay 2 stay while bay 3 is added.
TEST(ConfigFormat, ParsingAddsToTheSettingsItIsGiven) {
  Settings settings;
  settings.Graph = 5;
  settings.BlockFitted[2] = 1;
  ParseConfigText("Block 3 1\n", settings);
  EXPECT_EQ(settings.Graph, 5);
  EXPECT_EQ(settings.BlockFitted[2], 1);
  EXPECT_EQ(settings.BlockFitted[3], 1);
}

// ---- Line length ----

std::string Padded(std::string line, std::size_t length) {
  // resize pads with blanks up to length, or cuts a longer line, so the line has exactly length
  // characters before its line feed.
  line.resize(length, ' ');
  return line;
}

struct LengthCase {
  const char* name;
  std::string text;
  ConfigParse outcome;
  int keyboard;
  int graph;
};

TEST(ConfigFormat, ALineOf119CharactersStopsTheReading) {
  // A line of 118 characters, not counting CR or LF, is read. At 119 reading stops on that line:
  // KeyBoard 1 from before it stays, while Graph 5 on it and Graph 6 after it leave Graph at 0.
  // The last case is 110 characters plus 20 CRs, 130 bytes in all, and is still read, so CRs are
  // not counted.
  const LengthCase cases[] = {
      {"118 characters", "KeyBoard 1\n" + Padded("Graph 5", 118) + "\n", ConfigParse::kComplete, 1,
       5},
      {"118 characters and CR LF", "KeyBoard 1\r\n" + Padded("Graph 5", 118) + "\r\n",
       ConfigParse::kComplete, 1, 5},
      {"119 characters", "KeyBoard 1\n" + Padded("Graph 5", 119) + "\nGraph 6\n",
       ConfigParse::kLineTooLong, 1, 0},
      {"119 characters in a comment", "KeyBoard 1\n#" + std::string(118, 'x') + "\nGraph 6\n",
       ConfigParse::kLineTooLong, 1, 0},
      {"119 characters on the last line", "KeyBoard 1\n" + std::string(119, '#'),
       ConfigParse::kLineTooLong, 1, 0},
      {"carriage returns do not count",
       "KeyBoard 1\n" + Padded("Graph 5", 110) + std::string(20, '\r') + "\n",
       ConfigParse::kComplete, 1, 5},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at kComplete, the opposite of the rule cases, so the long-line cases must themselves
    // report kLineTooLong.
    ConfigParse outcome = ConfigParse::kComplete;
    const Settings settings = Parsed(c.text, &outcome);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(settings.KeyBoard, c.keyboard);
    EXPECT_EQ(settings.Graph, c.graph);
  }
}

TEST(ConfigFormat, HostPortRuleHoldsWhenReadingStopsEarly) {
  ConfigParse outcome = ConfigParse::kComplete;
  // The stop comes on the 200-character line after CommDevice 1, and HostPort still reads 1, so
  // the CommDevice rule is applied to a partial read as well.
  const Settings settings =
      Parsed("HostPort 3\nCommDevice 1\n" + std::string(200, '#') + "\n", &outcome);
  EXPECT_EQ(outcome, ConfigParse::kLineTooLong);
  EXPECT_EQ(settings.HostPort, 1);
}

// ---- Files on a drive of our own ----

class ConfigFileTest : public testing::FreshStateTest<ResetShellFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    // Every file test runs with C:\KQR\BIN as the current directory, the directory LoadConfigFile
    // reads calvex.ini from.
    ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\KQR\\BIN"));
  }

  void Write(const std::string& relative, const std::string& text) {
    // Written in binary so the test sets every CR and LF byte; the temporary stream flushes and
    // closes at the end of the statement.
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }

  std::string Read(const std::string& relative) const { return HostFileText(root_ / relative); }

  // Every entry of a directory of the drive, to see that nothing was left.
  std::vector<std::string> Entries(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ / relative)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // root_ is declared after drive_ and so is initialised after it; it is the host directory behind
  // C:, so KQR/BIN/calvex.ini under it is C:\KQR\BIN\calvex.ini.
  platform::paths::ScopedTempDrive drive_{"config", {"C:\\KQR\\BIN"}};
  const fs::path root_{drive_.Root()};
};

// A file of exactly size bytes: the settings lines, then comment lines.
std::string FileOfSize(const std::string& settings_lines, std::size_t size) {
  std::string text = settings_lines;
  while (text.size() < size) {
    const std::size_t room = size - text.size();
    // Adds 100-byte comment lines (#, 98 dashes, LF) while more than 100 bytes remain, then one
    // line of room-1 '#' and a LF. For 31999 bytes after the 8 of Graph 1: 319 full lines reach
    // 31908, and 90 '#' plus a LF end on 31999.
    text += room > 100 ? "#" + std::string(98, '-') + "\n" : std::string(room - 1, '#') + "\n";
  }
  return text;
}

TEST_F(ConfigFileTest, LoadReadsTheFileOfTheCurrentDirectoryAndKeepsItsPath) {
  Write("KQR/BIN/calvex.ini", "Graph 1\r\nBlock 2 1\r\nSetPassword two words\r\n");
  ScopedMessageCapture capture;
  // On success LoadConfigFile returns 0 and shows no message, and ConfigFilePath keeps the
  // drive-style path of the file it read.
  EXPECT_EQ(LoadConfigFile(), 0);
  EXPECT_TRUE(capture.Messages().empty());
  EXPECT_EQ(TheSettings().Graph, 1);
  EXPECT_EQ(TheSettings().BlockFitted[2], 1);
  EXPECT_EQ(TheSettings().SetPassword, "two words");
  EXPECT_EQ(ConfigFilePath(), "C:\\KQR\\BIN\\calvex.ini");
}

TEST_F(ConfigFileTest, LoadAtTheDriveRoot) {
  ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\"));
  Write("calvex.ini", "Graph 2\n");
  ScopedMessageCapture capture;
  EXPECT_EQ(LoadConfigFile(), 0);
  EXPECT_EQ(TheSettings().Graph, 2);
  EXPECT_EQ(ConfigFilePath(), "C:\\calvex.ini");
}

TEST_F(ConfigFileTest, AMissingOrOversizedFileIsNotFound) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"no file", [] {}},
      {"32000 bytes", [this] { Write("KQR/BIN/calvex.ini", FileOfSize("Graph 1\n", 32000)); }},
      {"40000 bytes", [this] { Write("KQR/BIN/calvex.ini", FileOfSize("Graph 1\n", 40000)); }},
      {"a directory", [this] { fs::create_directories(root_ / "KQR/BIN/calvex.ini"); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    // Clears what the previous case made, and ResetSettings below clears what an earlier load set,
    // so Graph 0 shows that this load set nothing.
    fs::remove_all(root_ / "KQR/BIN/calvex.ini");
    make();
    ResetSettings();
    ScopedMessageCapture capture;
    // 32000 bytes is refused while 31999 is read in the next test; an oversized file, an absent
    // one and a directory all give 9999, one message and an empty path.
    EXPECT_EQ(LoadConfigFile(), 9999);
    const std::vector<ShownMessage> shown = capture.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, ".ini file not found");
    EXPECT_EQ(shown[0].caption, "  ");
    EXPECT_EQ(TheSettings().Graph, 0);
    EXPECT_EQ(ConfigFilePath(), "");
  }
}

TEST_F(ConfigFileTest, A31999ByteFileIsRead) {
  Write("KQR/BIN/calvex.ini", FileOfSize("Graph 1\n", 31999));
  // Confirms the helper hit the size exactly, one byte under the 32000 that is refused.
  ASSERT_EQ(fs::file_size(root_ / "KQR/BIN/calvex.ini"), 31999u);
  ScopedMessageCapture capture;
  EXPECT_EQ(LoadConfigFile(), 0);
  EXPECT_TRUE(capture.Messages().empty());
  EXPECT_EQ(TheSettings().Graph, 1);
}

TEST_F(ConfigFileTest, ALongLineIsReportedAndTheEarlierSettingsStay) {
  Write("KQR/BIN/calvex.ini", "Graph 1\n" + Padded("KeyBoard 1", 119) + "\nNoCycler 1\n");
  ScopedMessageCapture capture;
  // A long line still counts as a load, so the result is 0 and the path is kept. One message is
  // shown, Graph from before the line holds, and KeyBoard on it and NoCycler after it stay at 0.
  EXPECT_EQ(LoadConfigFile(), 0);
  const std::vector<ShownMessage> shown = capture.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, ".ini file param too long");
  EXPECT_EQ(TheSettings().Graph, 1);
  EXPECT_EQ(TheSettings().KeyBoard, 0);
  EXPECT_EQ(TheSettings().NoCycler, 0);
  EXPECT_EQ(ConfigFilePath(), "C:\\KQR\\BIN\\calvex.ini");
}

// ---- Write-back ----

struct WriteBackCase {
  const char* name;
  std::string before;
  std::string key;
  std::string new_line;
  int result;
  std::string after;
};

TEST_F(ConfigFileTest, WriteBackReplacesTheLineOfTheFirstOccurrence) {
  const std::string long_tail(20, 'z');
  // SetUpConfigLine finds the first occurrence of the key anywhere, even inside a comment, and
  // replaces from there to the line end, keeping the line ending. The cut case's old line is 16 +
  // 85 + 20 = 121 characters; only the first 101 are replaced, so the 20 z's after them remain. A
  // missing, empty or differently cased key gives 9999 and leaves the file as it was.
  const WriteBackCase cases[] = {
      {"CR LF file", "Block 1 1\r\nBlock 2 0\r\nHostPort 1\r\n", "Block 2", "Block 2 1", 0,
       "Block 1 1\r\nBlock 2 1\r\nHostPort 1\r\n"},
      {"first of two", "StartInRemote 0\r\nStartInRemote 0\r\n", "StartInRemote", "StartInRemote 1",
       0, "StartInRemote 1\r\nStartInRemote 0\r\n"},
      {"line feed file keeps the next line", "StartInRemote 0\nKeyBoard 1\n", "StartInRemote",
       "StartInRemote 1", 0, "StartInRemote 1\nKeyBoard 1\n"},
      {"last line without line end", "KeyBoard 1\nHostPort 1", "HostPort", "HostPort 2", 0,
       "KeyBoard 1\nHostPort 2"},
      {"occurrence inside a comment", "# HostPort is shared\r\nHostPort 1\r\n", "HostPort",
       "HostPort 3", 0, "# HostPort 3\r\nHostPort 1\r\n"},
      {"old line cut at 101 characters",
       "MultiplePorts 0 " + std::string(85, 'y') + long_tail + "\r\n", "MultiplePorts",
       "MultiplePorts 2", 0, "MultiplePorts 2" + long_tail + "\r\n"},
      {"longer new line", "CommDevice 0\r\nX\r\n", "CommDevice", "CommDevice 1 with more", 0,
       "CommDevice 1 with more\r\nX\r\n"},
      {"key missing", "Block 1 1\r\nHostPort 1\r\n", "Block 3", "Block 3 1", 9999,
       "Block 1 1\r\nHostPort 1\r\n"},
      {"key differs in case", "hostport 1\r\n", "HostPort", "HostPort 2", 9999, "hostport 1\r\n"},
      {"empty key", "HostPort 1\r\n", "", "HostPort 2", 9999, "HostPort 1\r\n"},
      {"empty file", "", "HostPort", "HostPort 2", 9999, ""},
  };
  for (const WriteBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write("KQR/BIN/calvex.ini", c.before);
    ScopedMessageCapture capture;
    EXPECT_EQ(SetUpConfigLine("C:\\KQR\\BIN\\calvex.ini", c.key, c.new_line), c.result);
    // Neither a success nor a key that is not found shows a message.
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_EQ(Read("KQR/BIN/calvex.ini"), c.after);
    // Only calvex.ini is left in the directory, so the rewrite leaves no extra file behind.
    EXPECT_EQ(Entries("KQR/BIN"), std::vector<std::string>{"calvex.ini"});
  }
}

TEST_F(ConfigFileTest, WriteBackKeepsTheFilesPermissionsAndLinks) {
  fs::create_directories(root_ / "TRSACODE");
  Write("TRSACODE/calvex.ini", "HostPort 1\r\n");
  fs::permissions(root_ / "TRSACODE/calvex.ini", fs::perms(0640));
  fs::create_symlink(root_ / "TRSACODE/calvex.ini", root_ / "KQR/BIN/calvex.ini");
  ScopedMessageCapture capture;
  // The path is given in other letter case and still finds the file; the write goes through the
  // link to its target, which keeps its text form, its mode and the link itself.
  EXPECT_EQ(SetUpConfigLine("c:\\kqr\\bin\\CALVEX.INI", "HostPort", "HostPort 4"), 0);
  EXPECT_TRUE(fs::is_symlink(root_ / "KQR/BIN/calvex.ini"));
  EXPECT_EQ(Read("TRSACODE/calvex.ini"), "HostPort 4\r\n");
  // Masking with perms::all keeps only the permission bits, the ones 0640 names.
  EXPECT_EQ(fs::status(root_ / "TRSACODE/calvex.ini").permissions() & fs::perms::all,
            fs::perms(0640));
}

TEST_F(ConfigFileTest, WriteBackToAMissingFileCreatesNothing) {
  ScopedMessageCapture capture;
  // A missing file is reported by name and returns 9999, and neither the directory nor the file is
  // created.
  EXPECT_EQ(SetUpConfigLine("c:\\TRSACODE\\calvex.ini", "HostPort", "HostPort 2"), 9999);
  EXPECT_EQ(capture.LastText(), "File not found: c:\\TRSACODE\\calvex.ini");
  EXPECT_FALSE(fs::exists(root_ / "TRSACODE"));
  EXPECT_EQ(Entries("KQR/BIN"), std::vector<std::string>{});
}

// A write that fails part way (here the file size limit of the process)
// leaves the old file whole and reports the failure.
TEST_F(ConfigFileTest, AFailedWriteKeepsTheOldFile) {
  const std::string before = "# " + std::string(60, '-') + "\r\nHostPort 1\r\n";
  Write("KQR/BIN/calvex.ini", before);
  ScopedMessageCapture capture;
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 16;
  // With the limit at 16 bytes, writing the 76-byte file cannot finish; SIGXFSZ is ignored so the
  // oversized write fails with an error instead of ending the test process.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the handler are put back before any check runs, so the rest of the run is not
  // held to 16 bytes.
  const int result = SetUpConfigLine("C:\\KQR\\BIN\\calvex.ini", "HostPort", "HostPort 2");
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, 9999);
  EXPECT_EQ(capture.LastText(), "Unable to Write C:\\KQR\\BIN\\calvex.ini File.");
  EXPECT_EQ(Read("KQR/BIN/calvex.ini"), before);
  EXPECT_EQ(Entries("KQR/BIN"), std::vector<std::string>{"calvex.ini"});
}

// ---- The shipped sample ----

std::string SampleText() {
  // CALVEX_SAMPLE_INI names the sample on the host, which is read directly rather than through the
  // temporary drive.
  return HostFileText(CALVEX_SAMPLE_INI);
}

TEST(ConfigSample, ReadsWholeWithTheDemonstrationValues) {
  const std::string text = SampleText();
  ASSERT_FALSE(text.empty());
  // A final line without a line feed is not read, so the sample must end in one.
  EXPECT_EQ(text.back(), '\n');
  ConfigParse outcome = ConfigParse::kLineTooLong;
  const Settings settings = Parsed(text, &outcome);
  EXPECT_EQ(outcome, ConfigParse::kComplete);
  // Four bays on one shared serial line, COM1.
  EXPECT_EQ(settings.BlockFitted, (std::array<int, 9>{0, 1, 1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(settings.CommDevice, 0);
  EXPECT_EQ(settings.HostPort, 1);
  EXPECT_EQ(settings.MultiplePorts, 0);
  EXPECT_EQ(settings.UseSetUnit, 1);
  EXPECT_EQ(settings.NoCycler, 0);
  EXPECT_EQ(settings.SetPassword, "TULIPS");
}

TEST(ConfigSample, NamesEveryKey) {
  const std::string text = SampleText();
  for (const char* key :
       {"KeyBoard",       "Graph",           "NoCycler",           "AllowEntryToGraphs",
        "CommDevice",     "HostPort",        "PowerRecovery",      "Block",
        "CheckSyntax",    "UseSetUnit",      "SetUnitNum",         "MultiplePorts",
        "BlockType",      "SetLid",          "NoAboutStartUp",     "NoGradientDisplay",
        "UsingDeskTopPC", "StartInRemote",   "ServiceMenus",       "AllowHTTPUpdates",
        "SaveLogs",       "SaveDiagnostics", "PellamMenus",        "FlashDelay",
        "SetPassword",    "UseDebugPaths",   "UseDebugUpdatePath", "SocketIniFile",
        "SocketCfgFile",  "UrlDirectory",    "UrlDirOrrin",        "WebPort",
        "WebBind"}) {
    // Each key must appear followed by a blank, the form a setting line takes.
    EXPECT_NE(text.find(std::string(key) + " "), std::string::npos) << key;
  }
}

// The dialogs replace the first occurrence of their key in the file: in the
// sample it must be the setting's own line, not a comment.
TEST_F(ConfigFileTest, SampleLinesThatDialogsRewriteComeFirst) {
  const std::string text = SampleText();
  std::vector<std::string> keys = {"CommDevice", "HostPort", "MultiplePorts", "StartInRemote"};
  for (int bay = 1; bay <= kLastBlock; ++bay) {
    keys.push_back("Block " + std::to_string(bay));
  }
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    const std::size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    // The first match must start a line: a comment holding the key earlier in the file would take
    // the rewrite, as the comment case of the write-back test shows.
    EXPECT_TRUE(at == 0 || text[at - 1] == '\n');
  }
  // And a write-back on a copy changes the setting that is read next time.
  Write("KQR/BIN/calvex.ini", text);
  ScopedMessageCapture capture;
  // Bay 6 is unfitted and HostPort is 1 in the sample, so reading 1 and 2 back shows that both
  // rewrites reached the lines the parser reads.
  ASSERT_EQ(SetUpConfigLine("C:\\KQR\\BIN\\calvex.ini", "Block 6", "Block 6 1"), 0);
  ASSERT_EQ(SetUpConfigLine("C:\\KQR\\BIN\\calvex.ini", "HostPort", "HostPort 2"), 0);
  ASSERT_EQ(LoadConfigFile(), 0);
  EXPECT_EQ(TheSettings().BlockFitted[6], 1);
  EXPECT_EQ(TheSettings().HostPort, 2);
  EXPECT_TRUE(capture.Messages().empty());
}

}  // namespace
}  // namespace calvex
