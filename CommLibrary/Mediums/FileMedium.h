#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "CommLibrary/Mediums/PhysicalMedium.h"
#include "CommLibrary/Mediums/ThreadErrorRecords.h"

// A medium over fifo files in a shared directory: every party owns the
// fifo file named directory + own name and reads from it; a write appends
// to the fifo file named directory + destination. Each operation opens the
// fifo file (with its lock file), does its one push or pop and closes it
// again, so that other processes get their turn in between.
//
// The medium's settings hold, at position 0, the SettingsAddresses key of
// the own name text and, at position 4, the key of the directory text. The
// directory and the name are joined as they are, without a separator added;
// a drive path ("C:\LINK\") is mapped to its host path.
class FileMedium : public PhysicalMedium {
 public:
  // Codes of its own; failures of the fifo file keep the fifo file's codes.
  static constexpr std::uint32_t kDone = 0;
  static constexpr std::uint32_t kNoArgument = 2;

  // Positions in the medium's settings.
  static constexpr std::size_t kOwnNameKey = 0;
  static constexpr std::size_t kDirectoryKey = 4;
  // The most characters of each name that are kept.
  static constexpr std::size_t kNameCapacity = 256;

  // Copies the two names; code 0.
  explicit FileMedium(std::span<const std::uint8_t> settings);

  // Copies the two names again; 1.
  int Open(std::span<const std::uint8_t> settings) override;
  std::uint32_t IsOpen() override { return 1; }
  int Close() override { return 1; }
  InternalError& Error() override;
  // Appends the bytes as one push to the destination's fifo file.
  int Write(const std::uint8_t* bytes, std::uint32_t length, const char* destination) override;
  // Takes up to length bytes from the own fifo file; 41 when it is empty.
  int Read(std::uint8_t* buffer, std::uint32_t& length) override;
  int Control(MediumControl& /*request*/) override { return 1; }

  const std::string& Directory() const { return directory_; }
  const std::string& OwnName() const { return own_name_; }

 private:
  void CopyNames(std::span<const std::uint8_t> settings);
  // The host path of the fifo file called name in the directory.
  std::string QueuePath(const std::string& name) const;

  std::string directory_;
  std::string own_name_;
  ThreadErrorRecords errors_;
};
