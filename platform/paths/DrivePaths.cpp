/*
 * Maps drive-letter paths such as "C:\a\b" onto a host directory tree under one root, taken from
 * CALVEX_DRIVE or from a folder under the home directory; every drive letter names that same root.
 * Paths are split into components, with "." and ".." resolved, and each existing component is
 * matched to its on-disk spelling, exactly first and then ignoring ASCII case. The process's
 * current directory is kept as components under a mutex and first taken from the host working
 * directory. On top of this come directory creation and wildcard listing.
 */
#include "platform/paths/DrivePaths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

namespace platform::paths {

namespace {

using Components = std::vector<std::string>;

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
char LowerAscii(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

// Case-insensitive order, used to sort ListDirectory's results.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

// lstat does not follow links, so a dangling symlink still counts as existing; IsDirectory uses
// stat and follows them.
bool Exists(const std::string& host_path) {
  struct stat info {};
  return ::lstat(host_path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& host_path) {
  struct stat info {};
  return ::stat(host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return home;
  }
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  // Used only when both HOME and the password entry give nothing.
  return "/tmp";
}

// The names in a host directory, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> EntryNames(const std::string& host_directory) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(host_directory.c_str());
  if (directory == nullptr) {
    return names;
  }
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  ::closedir(directory);
  // Sorted bytewise, so when several names differ only by case, the case-insensitive lookups below
  // pick the first of them in byte order.
  std::sort(names.begin(), names.end());
  return names;
}

// Appends the components of path to components, resolving "." and "..";
// ".." at the root stays at the root.
void AppendComponents(Components& components, std::string_view path) {
  std::size_t start = 0;
  // The `<=` makes the text after the last separator a part too; an empty path runs once with an
  // empty part. Example: "a\..\b" gives [b], and "..\x" at the root gives [x].
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!components.empty()) {
        components.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      components.emplace_back(part);
    }
    // When end is the path's size, start goes one past it and the loop ends.
    start = end + 1;
  }
}

// The host path of components under the root, each existing component
// spelled as it is on disk.
std::string HostPathOf(const Components& components) {
  std::string host = DriveRoot();
  // Once a component is not a directory, nothing deeper is looked up, and later components keep
  // the spelling given.
  bool parent_exists = IsDirectory(host);
  for (const std::string& component : components) {
    std::string spelled = component;
    // The exact name is tried first; only a missing component is searched for among its parent's
    // entries.
    if (parent_exists && !Exists(host + "/" + component)) {
      for (const std::string& name : EntryNames(host)) {
        if (EqualIgnoringCase(name, component)) {
          spelled = name;
          break;
        }
      }
    }
    host += "/" + spelled;
    parent_exists = parent_exists && IsDirectory(host);
  }
  return host;
}

class CurrentDirectoryState {
 public:
  // Filled the first time it is needed. A copy is returned, so callers change it without holding
  // the lock.
  Components Get() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!components_) {
      components_ = StartingDirectory();
    }
    return *components_;
  }

  void Put(Components components) {
    std::lock_guard<std::mutex> guard(mutex_);
    components_ = std::move(components);
  }

 private:
  static Components StartingDirectory() {
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    Components components;
    if (!error) {
      const std::string drive = DrivePath(working.string());
      if (!drive.empty()) {
        // substr(2) drops "C:" from the drive path; a working directory outside the root gives an
        // empty drive path and so the root.
        AppendComponents(components, std::string_view(drive).substr(2));
      }
    }
    return components;
  }

  std::mutex mutex_;
  std::optional<Components> components_;
};

CurrentDirectoryState& CurrentDirectoryOfProcess() {
  // A function-local static, made once even when several threads call at the same time.
  static CurrentDirectoryState state;
  return state;
}

// The components of a drive path: absolute ("C:\x", "\x") or relative to
// the current directory ("x", "C:x"). Every drive letter names the one drive.
Components ComponentsOf(std::string_view drive_path) {
  // Any letter followed by ':' is stripped, and the rest decides: "C:x" stays relative and "C:\x"
  // is absolute.
  if (drive_path.size() >= 2 && std::isalpha(static_cast<unsigned char>(drive_path[0])) != 0 &&
      drive_path[1] == ':') {
    drive_path.remove_prefix(2);
  }
  Components components;
  const bool absolute = !drive_path.empty() && (drive_path[0] == '\\' || drive_path[0] == '/');
  if (!absolute) {
    // Relative paths start from a copy of the current directory.
    components = CurrentDirectoryOfProcess().Get();
  }
  AppendComponents(components, drive_path);
  return components;
}

}  // namespace

std::string DriveRoot() {
  std::string root;
  if (const char* configured = std::getenv("CALVEX_DRIVE");
      configured != nullptr && *configured != '\0') {
    root = configured;
  } else {
    root = HomeDirectory() + "/.local/share/calvex/drive_c";
  }
  // A relative root is resolved against the host working directory at each call, so its meaning
  // follows that directory.
  if (root[0] != '/') {
    std::error_code error;
    root = (std::filesystem::current_path(error) / root).lexically_normal().string();
  }
  // Trailing slashes are trimmed, but "/" stays as it is.
  while (root.size() > 1 && root.back() == '/') {
    root.pop_back();
  }
  return root;
}

std::string HostPath(std::string_view drive_path) {
  return HostPathOf(ComponentsOf(drive_path));
}

// Reverses HostPath lexically, without resolving symlinks. With root "/r": "/r/a/b" gives "C:\a\b"
// and "/r" gives "C:\". The check on the character after the root keeps "/r2" from counting as
// inside "/r"; any path outside the root gives an empty string.
std::string DrivePath(std::string_view host_path) {
  std::error_code error;
  std::filesystem::path path(host_path);
  if (path.is_relative()) {
    path = std::filesystem::current_path(error) / path;
  }
  const std::string normal = path.lexically_normal().string();
  const std::string root = DriveRoot();
  if (normal.compare(0, root.size(), root) != 0 ||
      (normal.size() > root.size() && normal[root.size()] != '/')) {
    return {};
  }
  std::string drive = "C:\\";
  Components components;
  AppendComponents(components, std::string_view(normal).substr(root.size()));
  for (std::size_t i = 0; i < components.size(); ++i) {
    // The first component gets no separator, because "C:\" already ends in one.
    drive += (i == 0 ? "" : "\\") + components[i];
  }
  return drive;
}

// With no components, the current directory is the root, "C:\".
std::string CurrentDirectory() {
  std::string drive = "C:\\";
  const Components components = CurrentDirectoryOfProcess().Get();
  for (std::size_t i = 0; i < components.size(); ++i) {
    drive += (i == 0 ? "" : "\\") + components[i];
  }
  return drive;
}

bool SetCurrentDirectory(std::string_view drive_path) {
  const std::string host = HostPath(drive_path);
  if (!IsDirectory(host)) {
    return false;
  }
  // Keep the names as they are spelled on disk.
  Components components;
  // HostPath builds its result on DriveRoot, so DrivePath accepts it and its leading "C:" can be
  // dropped.
  AppendComponents(components, std::string_view(DrivePath(host)).substr(2));
  CurrentDirectoryOfProcess().Put(std::move(components));
  return true;
}

bool EnsureDriveRoot() {
  std::error_code error;
  // Missing parents are made too; an existing root is not an error, and the check that follows
  // confirms it is a directory.
  std::filesystem::create_directories(DriveRoot(), error);
  return !error && IsDirectory(DriveRoot());
}

bool DriveRootExists() {
  return IsDirectory(DriveRoot());
}

// Works like mkdir -p inside the root, reusing existing entries whose names differ only in case.
// It returns 0 or an errno value; a missing root answers ENOENT and is not created.
int MakeDirectory(std::string_view drive_path) {
  std::string host = DriveRoot();
  if (!IsDirectory(host)) {
    return ENOENT;
  }
  for (const std::string& component : ComponentsOf(drive_path)) {
    std::string spelled = component;
    if (!Exists(host + "/" + component)) {
      for (const std::string& name : EntryNames(host)) {
        if (EqualIgnoringCase(name, component)) {
          spelled = name;
          break;
        }
      }
    }
    host += "/" + spelled;
    // EEXIST is accepted here; whether the existing entry is a directory is checked next.
    if (::mkdir(host.c_str(), 0777) != 0 && errno != EEXIST) {
      return errno;
    }
    // Made just now, or there before: a directory, or something in the way.
    if (!IsDirectory(host)) {
      return ENOTDIR;
    }
  }
  return 0;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  // Without this case the general match would need a dot, so names without an extension would be
  // left out.
  if (pattern == "*.*") {
    return true;  // every name, with or without an extension
  }
  // Greedy match with one back-tracking point: the last "*" seen.
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_name = 0;
  // '?' matches any one character, and letters match ignoring case. Trace "ab.c" against "*.c":
  // the '*' is recorded, then 'a' and 'b' fail against '.' and each failure moves star_name on by
  // one; '.' and 'c' match, and the pattern is used up.
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  // Trailing stars match the empty rest of the name.
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

std::vector<std::string> ListDirectory(std::string_view drive_pattern) {
  // Splits at the last separator, and the directory keeps its separator: "C:\d\*.txt" gives
  // "C:\d\" and "*.txt". "C:*.txt" lists the current directory, and a bare pattern gives an empty
  // directory, which is the current directory too.
  const std::size_t split = drive_pattern.find_last_of("\\/");
  std::string_view directory;
  std::string_view pattern = drive_pattern;
  if (split != std::string_view::npos) {
    directory = drive_pattern.substr(0, split + 1);
    pattern = drive_pattern.substr(split + 1);
  } else if (drive_pattern.size() >= 2 && drive_pattern[1] == ':') {
    directory = drive_pattern.substr(0, 2);
    pattern = drive_pattern.substr(2);
  }
  std::vector<std::string> matches;
  // A directory that is missing or unreadable yields no entries, and so no matches.
  for (std::string& name : EntryNames(HostPath(directory))) {
    if (MatchesPattern(name, pattern)) {
      matches.push_back(std::move(name));
    }
  }
  // The input is already sorted bytewise and the sort is stable, so names equal ignoring case keep
  // their byte order.
  std::stable_sort(matches.begin(), matches.end(), LessIgnoringCase);
  return matches;
}

}  // namespace platform::paths
