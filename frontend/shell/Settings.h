#pragma once
// The process-wide settings of the front end: one value per configuration
// key of "calvex.ini", with its start-up default. The configuration reader
// fills them once at start-up; afterwards only the menus and dialogs that
// own a setting change it.

#include <array>
#include <cstddef>
#include <string>

namespace calvex {

struct Settings {
  int KeyBoard = 0;
  int Graph = 0;
  int NoCycler = 0;
  int AllowEntryToGraphs = 0;
  int CommDevice = 0;
  int HostPort = 1;
  int PowerRecovery = 1;
  std::array<int, 9> BlockFitted{};  // "Block bay m": index 1 to 8
  int CheckSyntax = 1;
  int UseSetUnit = 1;
  int SetUnitNum = 1;
  int MultiplePorts = 0;
  std::array<int, 9> BlockType{};  // "BlockType block m": index 1 to 8
  std::array<int, 9> SetLid{};     // "SetLid block m": index 1 to 8
  int NoAboutStartUp = 0;
  int NoGradientDisplay = 1;
  int UsingDeskTopPC = 0;
  int StartInRemote = 0;
  int ServiceMenus = 0;
  int AllowHTTPUpdates = 0;
  int SaveLogs = 1;
  int SaveDiagnostics = 0;
  // The run history in the data folder: on unless configured off; runs
  // older than HistoryKeepDays days and beyond the newest HistoryKeepRuns
  // are removed at start-up (0: no limit).
  int RunHistory = 1;
  int HistoryKeepDays = 0;
  int HistoryKeepRuns = 0;
  // The read-only web view: off while WebPort is 0; it listens on WebBind,
  // loopback unless configured otherwise, and any other address needs
  // WebToken, which every request then has to carry.
  int WebPort = 0;
  std::string WebBind = "127.0.0.1";
  std::string WebToken;
  int PellamMenus = 0;
  std::array<int, 3> FlashDelay{200, 200, 200};  // milliseconds
  std::string SetPassword = "TULIPS";
  int UseDebugPaths = 0;
  int UseDebugUpdatePath = 0;
  std::string SocketIniFile;
  std::string SocketCfgFile;
  // The update directories; kept to kUrlLimit characters.
  std::string UrlDirectory = "https://software.calvex-maker.invalid/cycler/updates/";
  std::string UrlDirOrrin = "https://engineering.calvex-maker.invalid/cycler/builds/";
};

// The longest update-directory address kept.
inline constexpr std::size_t kUrlLimit = 119;
// Bays and blocks are numbered 1 to kLastBlock; entry 0 of an indexed
// setting stands for no block and is never set from the file.
inline constexpr int kLastBlock = 8;

// The one settings record of the process.
Settings& TheSettings();

// Puts every setting back to its start-up default (start-up and tests).
void ResetSettings();

// The COM port (1 to 4) the shared serial link opens: HostPort, or COM1 for
// any number that names no port.
int HostComPort(const Settings& settings);

}  // namespace calvex
