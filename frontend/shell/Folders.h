#pragma once
// The folders the front end keeps its files in, chosen once at start-up
// from the configuration, and the configuration file that write-backs go to.

#include <string>
#include <string_view>

#include "frontend/shell/Settings.h"

namespace calvex {

// Thermal programs and their folders.
const std::string& ProgramRootFolder();
// The pattern that lists the programs of the program root.
const std::string& ProgramSearchPattern();
// Logs, block and diagnostics files, marker files.
const std::string& DataFolder();
// Error texts and corrective actions.
const std::string& ErrorTextFolder();

// The instrument's folders ("C:\MAIN", "C:\DATFILES", ...) when
// UsingDeskTopPC is 0 or UseDebugPaths is non-zero, else the desktop PC's
// ("C:\KQR\MAIN", "C:\KQR\DATFILES", ...). On the instrument without debug
// paths, write-backs then go to the installed configuration
// "c:\TRSACODE\calvex.ini" rather than to the file that was read.
// Until this is called the instrument's folders are in force.
void ChooseFolders(const Settings& settings);

// Makes the program root, the data folder and the error text folder that
// ChooseFolders chose, where they are missing, inside the drive. A folder
// that cannot be made is reported, naming its host path too ("Cannot make
// the folder C:\DATFILES (/host/path): permission denied."), and the
// folders inside it are not tried. Returns 0, or 9999 when a folder is
// missing afterwards.
int MakeFolders();

// The configuration file that write-backs change (a drive path); empty
// until the configuration has been read.
const std::string& ConfigFilePath();
void SetConfigFilePath(std::string_view drive_path);

// The instrument's folders in force again and no configuration file, as
// before the start-up chose them.
void ResetFolders();

}  // namespace calvex
