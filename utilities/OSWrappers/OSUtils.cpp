#include "utilities/OSWrappers/OSUtils.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/paths/DrivePaths.h"
#include "platform/process/Process.h"

namespace {

constexpr std::size_t kChunkBytes = 1024;

enum class Transfer { kCopy, kAppend };

bool IsDrivePath(std::string_view path) {
  const bool drive_letter =
      path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive_letter || path.find('\\') != std::string_view::npos;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) {
      close(descriptor_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return descriptor_; }
  bool IsOpen() const { return descriptor_ >= 0; }
  // Closes now and reports whether the close went well (a delayed write
  // error shows up here on some file systems).
  bool Close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return close(descriptor) == 0;
  }

 private:
  int descriptor_;
};

bool WriteAll(int descriptor, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(descriptor, bytes, length);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// Copies at most limit bytes from in to out in chunks of kChunkBytes.
bool CopyChunks(int in, int out, std::uint64_t limit) {
  char chunk[kChunkBytes];
  while (limit > 0) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(limit, kChunkBytes));
    const ssize_t got = read(in, chunk, wanted);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (got == 0) {
      return true;
    }
    if (!WriteAll(out, chunk, static_cast<std::size_t>(got))) {
      return false;
    }
    limit -= static_cast<std::uint64_t>(got);
  }
  return true;
}

int TransferFile(std::string_view source, std::string_view destination, Transfer transfer) {
  Descriptor in(open(OSUtils::HostPathOf(source).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat in_status {};
  if (!in.IsOpen() || fstat(in.Get(), &in_status) != 0 || S_ISDIR(in_status.st_mode)) {
    return OSUtils::kFileNotOpened;
  }
  // The destination is opened without truncation first, so that a copy of
  // a file onto itself can be recognised before it destroys the source.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (transfer == Transfer::kAppend ? O_APPEND : 0);
  Descriptor out(open(OSUtils::HostPathOf(destination).c_str(), flags, 0666));
  struct stat out_status {};
  if (!out.IsOpen() || fstat(out.Get(), &out_status) != 0) {
    return OSUtils::kFileNotOpened;
  }
  const bool same_file =
      in_status.st_dev == out_status.st_dev && in_status.st_ino == out_status.st_ino;
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  if (same_file) {
    if (transfer == Transfer::kCopy) {
      return OSUtils::kFileDone;
    }
    // Appending a file to itself would otherwise read its own new tail for ever.
    limit = static_cast<std::uint64_t>(in_status.st_size);
  } else if (transfer == Transfer::kCopy && S_ISREG(out_status.st_mode) &&
             ftruncate(out.Get(), 0) != 0) {
    return OSUtils::kFileTransferFailed;
  }
  const bool copied = CopyChunks(in.Get(), out.Get(), limit);
  const bool closed = out.Close();
  return copied && closed ? OSUtils::kFileDone : OSUtils::kFileTransferFailed;
}

// The state letter of /proc/<pid>/stat: the field after the command name,
// which is in parentheses and may itself contain spaces and parentheses.
char ProcessState(pid_t pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream text;
  text << stat_file.rdbuf();
  const std::string line = text.str();
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size()) {
    return '\0';
  }
  return line[name_end + 2];
}

}  // namespace

int OSUtils::Sleep(double seconds) {
  std::uint32_t sleep_ms = 1;
  if (seconds >= 0.001) {
    // Never all bits set, which a clock may take for "no limit".
    const double whole_ms = std::trunc(seconds * 1000.0);
    sleep_ms = whole_ms >= 4294967294.0 ? 4294967294u : static_cast<std::uint32_t>(whole_ms);
  }
  platform::CurrentClock().SleepMs(sleep_ms);
  return 0;
}

int OSUtils::CopyFile(std::string_view source, std::string_view destination) {
  return TransferFile(source, destination, Transfer::kCopy);
}

int OSUtils::AppendFile(std::string_view source, std::string_view destination) {
  return TransferFile(source, destination, Transfer::kAppend);
}

int OSUtils::ProcessRunning(std::uint32_t process_id) {
  // 0 and ids beyond the signed range would address process groups.
  if (process_id == 0 ||
      process_id > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) {
    return 0;
  }
  const auto pid = static_cast<pid_t>(process_id);
  if (kill(pid, 0) != 0 && errno != EPERM) {
    return 0;
  }
  const char state = ProcessState(pid);
  // Z: ended, waiting to be collected; X: being removed.
  return state != '\0' && state != 'Z' && state != 'X' ? 1 : 0;
}

int OSUtils::MakeDirectory(std::string_view path) {
  return mkdir(HostPathOf(path).c_str(), 0777);
}

int OSUtils::RemoveDirectory(std::string_view path) {
  return rmdir(HostPathOf(path).c_str());
}

int OSUtils::StartProcess(std::string_view program, std::span<const char* const> arguments) {
  if (program.empty()) {
    return kProcessNotStarted;
  }
  std::vector<std::string> argv;
  argv.reserve(arguments.size());
  for (const char* argument : arguments) {
    argv.emplace_back(argument != nullptr ? argument : "");
  }
  const pid_t pid = platform::process::Start(HostPathOf(program), argv);
  if (pid <= 0) {
    return kProcessNotStarted;
  }
  platform::process::ReapInBackground(pid);
  return kProcessStarted;
}

std::string OSUtils::CommandLine(std::span<const char* const> arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i] != nullptr ? arguments[i] : "";
    const bool quoted = i == 0 || argument.find(' ') != std::string_view::npos;
    if (i > 0) {
      line += ' ';
    }
    if (quoted) {
      line += '"';
    }
    line += argument;
    if (quoted) {
      line += '"';
    }
  }
  return line;
}

std::string OSUtils::HostPathOf(std::string_view path) {
  return IsDrivePath(path) ? platform::paths::HostPath(path) : std::string(path);
}
