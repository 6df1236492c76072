#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kqrstart {

// The environment variable naming a host directory from which the launcher
// starts the main program instead of the drive's program directory: set it
// to the build tree's frontend/ folder to run the launcher from a build.
inline constexpr char kProgramDirVariable[] = "CALVEX_PROGRAM_DIR";

// The host file that a launch command line such as "C:\KQR\BIN\calvex"
// names. The line is the program's drive path and nothing else. Normally the
// drive path's host path ($CALVEX_DRIVE/KQR/BIN/calvex); with
// $CALVEX_PROGRAM_DIR set, the file of the same name in that directory.
std::string ProgramHostPath(std::string_view command_line);

// Starts the program that the command line names, with this process's
// current directory and environment, and lets it run by itself: it is
// collected when it ends, and nothing waits for it. Returns 0, or the
// negated errno when it could not be started (-ENOENT when it is missing,
// -EACCES when it may not be run).
int StartProgram(std::string_view command_line);

// What the launcher calls to start the main program: StartProgram unless a
// test has put something else in its place. Set it before the launcher runs;
// an empty function puts StartProgram back.
using ProgramStarter = std::function<int(std::string_view command_line)>;
void SetProgramStarter(ProgramStarter starter);
int RunProgramStarter(std::string_view command_line);

}  // namespace kqrstart
