/*
 * Makes one run's PDF by running the report tool as a child process and reading the file it
 * writes. MakeWebReport checks the tool, takes the single process-wide report slot, creates an
 * empty temporary file and starts the tool on it. It then polls until the tool exits or the limit
 * passes, and takes the file's bytes only after a zero exit. A guard object frees the slot on
 * every return once it is taken, and the temporary file is removed on every path after its
 * creation.
 */
#include "frontend/web/WebReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/process/Process.h"

namespace calvex::web {

namespace {

// How often the maker looks whether the tool has ended.
constexpr std::uint32_t kLookMs = 20;
// Time left to a killed tool to be collected.
constexpr std::chrono::seconds kReapLimit{5};

std::atomic<bool>& Making() {
  static std::atomic<bool> making{false};
  return making;
}

// Frees the one report slot when the maker leaves, however it leaves.
struct Slot {
  ~Slot() { Making() = false; }
};

// A new empty file of our own in the temporary folder, closed; "" when
// none can be made.
std::string TemporaryReportFile() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) {
    folder = "/tmp";
  }
  std::string name = (folder / "calvex-report-XXXXXX.pdf").string();
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemps fills in the six X's, keeps the last 4 characters (".pdf") and creates the file
  // exclusively, so no existing file is reused.
  const int fd = ::mkstemps(buffer.data(), 4);
  if (fd < 0) {
    return "";
  }
  ::close(fd);
  return buffer.data();
}

bool IsExecutable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

WebReport MakeWebReport(const std::string& tool, const std::string& database,
                        std::int64_t run_id, std::uint32_t limit_ms) {
  WebReport report;
  if (tool.empty() || !IsExecutable(tool)) {
    report.result = WebReportResult::kNoTool;
    return report;
  }
  bool idle = false;
  // The flag is set only if it was false. A second caller finds it true and gets kBusy at once
  // instead of waiting.
  if (!Making().compare_exchange_strong(idle, true)) {
    report.result = WebReportResult::kBusy;
    return report;
  }
  const Slot slot;
  const std::string file = TemporaryReportFile();
  if (file.empty()) {
    // The result is still the default kFailed; slot frees the flag as it leaves scope.
    return report;
  }
  const std::string argv[] = {tool, "report", database, std::to_string(run_id), file};
  const pid_t pid = platform::process::Start(tool, argv);
  std::optional<int> status;
  if (pid > 0) {
    platform::Clock& clock = platform::CurrentClock();
    const std::uint64_t deadline = clock.DeadlineAfter(limit_ms);
    // A zero wait only looks whether the child has ended. Between looks the loop sleeps 20 ms, and
    // the limit is measured on the platform clock.
    while (!(status = platform::process::WaitForExit(pid, std::chrono::milliseconds(0)))) {
      if (clock.NowMs() >= deadline) {
        platform::process::Kill(pid, SIGKILL);
        // The kill is followed by a bounded wait so the child is collected. status stays empty
        // here, so the file is never read.
        platform::process::WaitForExit(pid, kReapLimit);
        report.result = WebReportResult::kTimedOut;
        break;
      }
      clock.SleepMs(kLookMs);
    }
  }
  // Only a normal exit with code 0 counts. A failed start (pid not above 0) also leaves status
  // empty and the result kFailed.
  if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // An empty file, or one over 64 MiB, is refused. A short read clears the bytes, and the result
    // stays kFailed in both cases.
    if (!error && size > 0 && size <= kMaxReportBytes) {
      std::ifstream in(file, std::ios::binary);
      report.pdf.resize(static_cast<std::size_t>(size));
      in.read(report.pdf.data(), static_cast<std::streamsize>(size));
      if (in.gcount() == static_cast<std::streamsize>(size)) {
        report.result = WebReportResult::kMade;
      } else {
        report.pdf.clear();
      }
    }
  }
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  return report;
}

std::string FindReportTool() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return "";
  }
  const std::filesystem::path folder = self.parent_path();
  for (const std::filesystem::path& candidate :
       {folder / "calvex-report", folder.parent_path() / "report" / "calvex-report"}) {
    if (IsExecutable(candidate.string())) {
      return candidate.string();
    }
  }
  return "";
}

}  // namespace calvex::web
