#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace platform::process {

// Starts the program at host_path with argv as its argument vector. The
// program is executed directly: there is no shell and no search of PATH, so
// arguments reach it exactly as given. An empty argv passes host_path as the
// program's only argument. The started program gets this process's
// environment and standard input, output and error, but no other open file,
// an empty signal mask and default signal dispositions, so that nothing the
// starting program set up for itself leaks into it.
//
// Returns the child's process id (greater than 0), or the negated errno when
// the program could not be started (for example -ENOENT when it does not
// exist, -EACCES when it may not be executed).
pid_t Start(const std::string& host_path, std::span<const std::string> argv);

// Whether WaitForExit collects the ended child or leaves it for a later wait.
enum class Reap { kYes, kNo };

// Waits, for at most timeout of real time, for the child pid to end. Returns
// its status as waitpid reports it (read it with WIFEXITED, WEXITSTATUS,
// WIFSIGNALED, WTERMSIG), or nothing when the child is still running at the
// time-out or pid is not a child of this process. With Reap::kNo the ended
// child stays a zombie: its process id stays taken until a later wait.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout,
                               Reap reap = Reap::kYes);

// Collects the child pid on a thread of its own once it ends, so that a
// program that nobody waits for does not stay behind as a zombie for the
// rest of this process's life.
void ReapInBackground(pid_t pid);

// Replaces this process by a new run of its own program (the file it was
// started from) with argv as its argument vector, keeping the process id,
// the environment, the current directory, the signal mask and standard
// input, output and error; every other descriptor is closed first, so that
// the new run finds its ports and files free. Returns only on failure,
// with the errno; argv must not be empty.
int RestartThisProgram(std::span<const std::string> argv);

// Sends signal to the process pid. Returns 0, or the errno of the failure.
// A pid of 0 or below is refused with EINVAL: it would address a whole
// process group or every process.
int Kill(pid_t pid, int signal);

}  // namespace platform::process
