#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "simulator/SimEngineDirectory.h"

// The commands of the control socket (see README.md): they inject faults,
// take engines out and put them back, and report the engines and their
// state. They reach the engines through a directory only, so they know
// nothing of links, terminals or sockets. The caller holds whatever lock
// guards the engines while a command runs.
class SimControlCommands {
 public:
  explicit SimControlCommands(SimEngineDirectory& engines) : engines_(engines) {}
  SimControlCommands(const SimControlCommands&) = delete;
  SimControlCommands& operator=(const SimControlCommands&) = delete;

  // Carries out one command line. The answer starts with "OK" or "ERROR".
  std::string Execute(const std::string& line);

 private:
  // The engine a command names, with its link and the block it picks.
  struct Named {
    SimEngine* engine = nullptr;
    std::size_t link = 0;
    int block = 0;
  };
  using Handler = std::string (SimControlCommands::*)(const Named& named,
                                                      const std::vector<std::string>& words);
  struct Command {
    const char* verb;   // upper case
    std::size_t words;  // the whole line's, the verb included; 0 for any
    Handler handler;
  };
  static const std::vector<Command>& Commands();

  // Finds the engine of a name such as "3", "3B", "2/1" or "1/3B"; on
  // failure the error is the answer.
  bool Find(const std::string& name, Named* named, std::string* error);

  std::string List();
  std::string State(const Named& named, const std::vector<std::string>& words);
  std::string Silent(const Named& named, const std::vector<std::string>& words);
  std::string Garbage(const Named& named, const std::vector<std::string>& words);
  std::string Slow(const Named& named, const std::vector<std::string>& words);
  std::string Cut(const Named& named, const std::vector<std::string>& words);
  std::string Fault(const Named& named, const std::vector<std::string>& words);
  std::string Alarm(const Named& named, const std::vector<std::string>& words);
  std::string EndCodes(const Named& named, const std::vector<std::string>& words);
  std::string Miss(const Named& named, const std::vector<std::string>& words);
  std::string Remove(const Named& named, const std::vector<std::string>& words);
  std::string Restore(const Named& named, const std::vector<std::string>& words);
  std::string Clear(const Named& named, const std::vector<std::string>& words);

  SimEngineDirectory& engines_;
};
