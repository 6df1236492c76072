#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::paths {

// The system names its files with drive paths such as "C:\KQR\MAIN\A.PRG",
// "\kqr\main\" (on the current drive) or "Users.txt" (in the current
// directory). One host directory stands for drive C: $CALVEX_DRIVE, by
// default ~/.local/share/calvex/drive_c.

// The host directory that stands for drive C (without a trailing slash).
std::string DriveRoot();

// The host path of a drive path. Backslashes and slashes both separate;
// "." and ".." are resolved, and ".." never climbs above the drive root.
// Each component that exists on disk is matched without regard to case
// ("*.PRG" style names find "a.prg"); the rest are kept as written.
std::string HostPath(std::string_view drive_path);

// The drive path ("C:\...") of a host path inside the drive root, or an
// empty text when the host path lies outside it.
std::string DrivePath(std::string_view host_path);

// The process's current directory as a drive path, "C:\" at the root.
// It starts as the host working directory when that lies inside the drive,
// otherwise as the drive root.
std::string CurrentDirectory();

// Makes drive_path (absolute or relative to the current directory) the
// current directory. Returns false, leaving it unchanged, when the
// directory does not exist.
bool SetCurrentDirectory(std::string_view drive_path);

// Creates the drive root and any missing parents. Returns false on failure.
bool EnsureDriveRoot();

// Whether the drive root is there as a directory.
bool DriveRootExists();

// Makes the directory drive_path names, with each missing directory on the
// way to it, inside the drive only: the drive root itself is never made
// (ENOENT when it is missing). Existing names are matched without regard
// to case, as HostPath does. Returns 0 when the directory is there
// afterwards, else errno (ENOTDIR when a file stands in the way).
int MakeDirectory(std::string_view drive_path);

// Whether name matches a pattern of "*" and "?" wildcards, without regard to case.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// The entry names of a directory that match the pattern of the last
// component of drive_pattern ("C:\MAIN\*.PRG"), sorted without regard to
// case. "." and ".." are never listed.
std::vector<std::string> ListDirectory(std::string_view drive_pattern);

}  // namespace platform::paths
