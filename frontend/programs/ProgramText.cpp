/*
 * Moves program text between files on the drive and an editor list box, and reads fields from its
 * lines. Loading reads a file up to a size limit and splits it into entries: the first two (METHOD
 * and LID) stay as they are and the rest are numbered as steps. ProgramTextOfList strips those
 * numbers again, and SaveProgramList writes the result through ReplaceProgramFile, which renames a
 * fully written temporary file over the target. ControlModeOfList and ControlModeOfLine turn the
 * METHOD word into a number, and StepLineSyntaxTest checks one step line. All list work goes
 * through the window system returned by ui::System().
 */
#include "frontend/programs/ProgramText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frontend/link/SyntaxCheck.h"
#include "frontend/shell/MessageFunctions.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

namespace {

// Closes a file descriptor when it goes.
class Descriptor {
 public:
  // Owns fd; a negative fd means there is nothing to close.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; false when the close reported an error.
  bool Close() {
    // fd_ is cleared before closing, so the destructor never closes the same descriptor a second
    // time.
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Loops over partial writes and retries calls interrupted by a signal; any other error, or a write
// that takes no bytes, gives false.
bool WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (n == 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ProgramLineKind LineKindOf(std::string_view line) {
  // Any line starting with 'E' counts as the end, not only "END".
  if (!line.empty() && line[0] == 'E') {
    return ProgramLineKind::kEnd;
  }
  // The word runs to the first blank (the whole line if there is none) and is cut to 20
  // characters. It must then match exactly, so "LIDSTEP" and "LID" stay apart, and an empty line
  // gives kNone.
  std::string_view word = line.substr(0, line.find(' '));
  if (word.size() > 20) {
    word = word.substr(0, 20);
  }
  static constexpr struct {
    std::string_view word;
    ProgramLineKind kind;
  } kWords[] = {
      {"TEMP", ProgramLineKind::kTemp},       {"GOTO", ProgramLineKind::kGoto},
      {"GRAD", ProgramLineKind::kGrad},       {"RAMP", ProgramLineKind::kRamp},
      {"METHOD", ProgramLineKind::kMethod},   {"LID", ProgramLineKind::kLid},
      {"LIDSTEP", ProgramLineKind::kLidStep},
  };
  for (const auto& entry : kWords) {
    if (word == entry.word) {
      return entry.kind;
    }
  }
  return ProgramLineKind::kNone;
}

// Drops the first dot anywhere in the entry and the one character after it, e.g. "12. GOTO 2, 29;"
// has its dot at 2 and gives "GOTO 2, 29;". No dot gives the entry unchanged, and nothing after
// the dot gives "".
std::string StepNumberRemoved(std::string_view entry) {
  const std::size_t dot = entry.find('.');
  if (dot == std::string_view::npos) {
    return std::string(entry);
  }
  const std::size_t start = dot + 2;
  return start >= entry.size() ? std::string() : std::string(entry.substr(start));
}

std::string NumberedLine(int step, std::string_view line) {
  return std::to_string(step) + ". " + std::string(line);
}

void LoadProgramText(std::string_view text, ui::WindowHandle list) {
  ui::WindowSystem& ws = ui::System();
  ws.ClearItems(list);
  // The text stops at its first NUL. Characters past kProgramReadLineLimit in one line are
  // dropped, and a last line with no '\n' after it is never added.
  const std::size_t end = std::min(text.find('\0'), text.size());
  int entries = 0;
  std::string line;
  line.reserve(kProgramReadLineLimit);
  for (std::size_t i = 0; i < end; ++i) {
    const char c = text[i];
    if (c != '\n') {
      if (line.size() < kProgramReadLineLimit) {
        line.push_back(c);
      }
      continue;
    }
    // Only a CR is cut: a line ended by LF alone keeps its last character.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (!line.empty()) {
      // Blank lines are skipped and take no step number, and the first two entries stay
      // unnumbered, so the third entry is "1. ..."; kExampleProgram's END becomes "7. END".
      ws.AddItem(list, entries < 2 ? line : NumberedLine(entries - 1, line));
      ++entries;
    }
    line.clear();
  }
}

int ReadProgramFile(const std::string& path, long limit, std::string& text, long& size) {
  text.clear();
  // On failure text is empty, and when the file is too big size is limit.
  size = 0;
  if (path.empty()) {
    return kProgramOpenError;
  }
  const std::string host = platform::paths::HostPath(path);
  Descriptor file(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return kProgramOpenError;
  }
  size = info.st_size > limit ? limit : static_cast<long>(info.st_size);
  // A file of exactly limit bytes already counts as too big.
  if (info.st_size >= limit) {
    return kProgramTooBig;
  }
  // The file may change while it is read: read at most to the limit.
  text.resize(static_cast<std::size_t>(limit));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(file.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      text.clear();
      return kProgramOpenError;
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  // A full buffer means the file grew to the limit after fstat, so it is refused. Otherwise size
  // becomes the bytes actually read, not the fstat size.
  if (done >= static_cast<std::size_t>(limit)) {
    text.clear();
    size = limit;
    return kProgramTooBig;
  }
  size = static_cast<long>(done);
  return kProgramOk;
}

int LoadProgramFile(const std::string& path, ui::WindowHandle list) {
  // The list is cleared first, so every failure leaves it empty except the too-small case, which
  // leaves one error entry.
  ui::System().ClearItems(list);
  std::string text;
  long size = 0;
  const int read = ReadProgramFile(path, kProgramFileTooBig, text, size);
  if (read == kProgramOpenError) {
    FileErrorMessage(path);
    return kProgramOpenError;
  }
  if (read == kProgramTooBig) {
    PlainMessage("File Too Big to Open");
    return kProgramTooBig;
  }
  // A file that opens but is shorter than kProgramFileTooSmall is deleted from the drive after the
  // message.
  if (size < kProgramFileTooSmall) {
    ui::System().AddItem(list, "Illegal file format error 1");
    PlainMessage("Illegal File. This will be deleted");
    ::unlink(platform::paths::HostPath(path).c_str());
    return kProgramTooSmall;
  }
  LoadProgramText(text, list);
  return kProgramOk;
}

std::string ProgramTextOfList(ui::WindowHandle list) {
  ui::WindowSystem& ws = ui::System();
  const std::int32_t count = ws.ItemCount(list);
  std::string text;
  // The first two entries go out as they are and the rest with their step numbers stripped, each
  // ended by CRLF; an empty list gives "".
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string entry = ws.ItemText(list, i);
    text += i < 2 ? entry : StepNumberRemoved(entry);
    text += "\r\n";
  }
  return text;
}

int ReplaceProgramFile(const std::string& path, std::string_view text) {
  if (path.empty()) {
    return kProgramWriteError;
  }
  const std::string host = platform::paths::HostPath(path);
  // The temporary sits beside the target, so the final rename stays within one directory and
  // replaces the file in one step.
  std::string temporary = host + ".XXXXXX";
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) {
    return kProgramWriteError;
  }
  // The new file keeps the old one's permissions (or the usual ones).
  struct stat old {};
  const mode_t mode = ::stat(host.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  // The && chain stops at the first failure, and Close runs only after fsync succeeds; after an
  // earlier failure the Descriptor destructor closes the file. Any failure, including the rename,
  // removes the temporary and leaves the old file in place.
  const bool written = ::fchmod(file.get(), mode) == 0 && WriteAll(file.get(), text) &&
                       ::fsync(file.get()) == 0 && file.Close();
  if (!written || ::rename(temporary.c_str(), host.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return kProgramWriteError;
  }
  return kProgramOk;
}

int SaveProgramList(ui::WindowHandle list, const std::string& path) {
  // An empty path or an empty list is refused before any file is touched, so an empty list never
  // replaces a saved program.
  if (path.empty() || ui::System().ItemCount(list) <= 0) {
    return kProgramRefused;
  }
  return ReplaceProgramFile(path, ProgramTextOfList(list));
}

int ControlModeOfList(ui::WindowHandle list) {
  ui::WindowSystem& ws = ui::System();
  if (ws.ItemCount(list) <= 0) {
    // 9999 stands for no known mode; here it is given for an empty list.
    return 9999;
  }
  return ControlModeOfLine(ws.ItemText(list, 0));
}

int ControlModeOfLine(std::string_view method_line) {
  // Lines of 31 characters or more give 9999.
  if (method_line.size() >= 31) {
    return 9999;
  }
  // The word after the first blank: "METHOD BLOCK".
  const std::size_t blank = method_line.find(' ');
  if (blank == std::string_view::npos) {
    return 9999;
  }
  // Blanks after the first one are skipped; e.g. in "METHOD BLOCK" the blank is at 6, the word
  // starts at 7 and is "BLOCK", giving 1.
  const std::size_t start = method_line.find_first_not_of(' ', blank);
  if (start == std::string_view::npos) {
    return 9999;
  }
  const std::string_view word = method_line.substr(start, method_line.find(' ', start) - start);
  if (word == "CALC") {
    return 0;
  }
  if (word == "BLOCK") {
    return 1;
  }
  if (word == "PROBE") {
    return 2;
  }
  return 9999;
}

int StepLineSyntaxTest(std::string& line) {
  // The line is upper-cased in place, so the caller keeps the upper-case form even when the check
  // fails. A nonzero CheckLineSyntax result is returned after the message.
  line = UpperCaseLine(line);
  const int result = CheckLineSyntax(line);
  if (result != 0) {
    PlainMessage("Syntax Error");
  }
  return result;
}

}  // namespace calvex
