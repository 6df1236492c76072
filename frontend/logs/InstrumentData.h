#pragma once
// The texts of the condition codes belong to the instrument's data, not to
// the program: the message table "ErrLog.txt" in the data folder and the
// description and corrective-action files "ERR%03d.txt" and "ACT%03d.txt"
// in the errors folder. The program ships a demonstration set for the codes
// of the engine simulator, which the start-up puts into a data folder that
// has none, so that a new installation never shows "Unknown Error Code"
// for every good run nor empty descriptions.

#include <span>
#include <string_view>

namespace calvex {

// One file of the shipped set: its name under the set's folder ("ErrLog.txt",
// "Errors/ERR012.txt") and its bytes.
struct ShippedDataFile {
  const char* name;
  std::string_view bytes;
};

// The shipped demonstration set (resources/instrument-data), built in.
std::span<const ShippedDataFile> ShippedInstrumentData();

// Installs the shipped set where the installation has no data of its own:
// the message table when the data folder has no "ErrLog.txt", the
// description files when the errors folder holds no file at all (the
// folders are made when missing). Data that is there is never replaced or
// mixed with the demonstration set. Returns 0, or 1 when a file could not
// be written (what could not be written is removed, never left cut short).
int InstallDemonstrationData();

}  // namespace calvex
