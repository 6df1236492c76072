/*
 * Finds the host file that a launch command line names and starts it without waiting for it to
 * end. A replaceable starter, kept in a function-local static, lets RunProgramStarter call a
 * test's function in place of StartProgram.
 */
#include "launcher/ProgramStart.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/paths/DrivePaths.h"
#include "platform/process/Process.h"

namespace kqrstart {

namespace {

ProgramStarter& Starter() {
  static ProgramStarter starter;
  return starter;
}

}  // namespace

std::string ProgramHostPath(std::string_view command_line) {
  const char* directory = std::getenv(kProgramDirVariable);
  if (directory == nullptr || *directory == '\0') {
    return platform::paths::HostPath(command_line);
  }
  // Only the text after the last backslash, slash or colon is kept, so "C:\KQR\BIN\calvex" becomes
  // "calvex", which is joined to the directory with exactly one slash between them.
  const std::size_t split = command_line.find_last_of("\\/:");
  const std::string_view name =
      split == std::string_view::npos ? command_line : command_line.substr(split + 1);
  std::string path(directory);
  // The directory was checked to be non-empty above, so back() reads a real character.
  if (path.back() != '/') {
    path += '/';
  }
  return path.append(name);
}

int StartProgram(std::string_view command_line) {
  if (command_line.empty()) {
    return -ENOENT;  // a line that names no program
  }
  const pid_t pid = platform::process::Start(ProgramHostPath(command_line), {});
  if (pid <= 0) {
    // A pid of 0 is turned into -ECHILD so that every failure still comes back negative.
    return pid < 0 ? pid : -ECHILD;
  }
  platform::process::ReapInBackground(pid);
  return 0;
}

void SetProgramStarter(ProgramStarter starter) {
  Starter() = std::move(starter);
}

int RunProgramStarter(std::string_view command_line) {
  const ProgramStarter& starter = Starter();
  return starter ? starter(command_line) : StartProgram(command_line);
}

}  // namespace kqrstart
