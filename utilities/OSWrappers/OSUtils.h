#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Sleeping, file, directory and process operations of the communications
// library and the front end.
//
// Paths may be drive paths ("C:\KQR\BIN\calvex", "\kqr\main\x"): any path
// with a backslash or a drive letter is mapped to its host path
// (platform::paths::HostPath); any other path is used as it is.
class OSUtils {
 public:
  // Results of CopyFile and AppendFile.
  static constexpr int kFileDone = 0;
  static constexpr int kFileNotOpened = 1;
  // A read or write failed part-way (a full disk, an I/O error): the
  // destination may hold part of the source.
  static constexpr int kFileTransferFailed = 2;

  // Results of StartProcess.
  static constexpr int kProcessStarted = 0;
  static constexpr int kProcessNotStarted = -10;

  // Sleeps on the process's clock: 1 ms below 0.001 s (and for anything
  // that is not a number), otherwise trunc(seconds * 1000) ms. Returns 0.
  static int Sleep(double seconds);

  // Copies source to destination, which is created or truncated, in
  // 1024-byte chunks. Copying a file onto itself leaves it as it is.
  static int CopyFile(std::string_view source, std::string_view destination);
  // Appends source to destination, which is created if missing, in
  // 1024-byte chunks. Appending a file to itself doubles it once.
  static int AppendFile(std::string_view source, std::string_view destination);

  // 1 when the process exists and has not ended (a process that has ended
  // but not yet been collected by its parent does not count), else 0.
  static int ProcessRunning(std::uint32_t process_id);

  // 0, or -1 with errno set, as mkdir and rmdir report.
  static int MakeDirectory(std::string_view path);
  static int RemoveDirectory(std::string_view path);

  // Starts program with the given arguments, the first of which is the
  // program's own name as it sees it (an empty list passes the program
  // path). The arguments reach the program exactly as given; no shell reads
  // them. The program runs on by itself and is collected when it ends.
  // Returns 0, or -10 when it could not be started.
  static int StartProcess(std::string_view program, std::span<const char* const> arguments);

  // The command line that stands for the arguments in messages: the first
  // in double quotes, each further one after a space, in double quotes only
  // if it contains a space.
  static std::string CommandLine(std::span<const char* const> arguments);

  // The host path of a path given to these operations.
  static std::string HostPathOf(std::string_view path);
};
