/*
 * Checks that ChooseFolders picks the folder set and the configuration path for each combination
 * of UsingDeskTopPC and UseDebugPaths, including non-zero values other than 1.
 */
#include "frontend/shell/Folders.h"

#include <gtest/gtest.h>

#include <string>

namespace calvex {
namespace {

struct FolderCase {
  int using_desktop_pc;
  int use_debug_paths;
  const char* program_root;
  const char* program_pattern;
  const char* data;
  const char* error_texts;
  // The desktop path set by SetConfigFilePath is expected wherever ChooseFolders does not install
  // its own.
  const char* config_path;  // where write-backs go afterwards
};

TEST(Folders, ChosenFromThePcKindAndTheDebugPaths) {
  const FolderCase cases[] = {
      {0, 0, "C:\\MAIN", "C:\\MAIN\\*.PRG", "C:\\DATFILES", "C:\\DATFILES\\Errors",
       "c:\\TRSACODE\\calvex.ini"},
      {0, 1, "C:\\MAIN", "C:\\MAIN\\*.PRG", "C:\\DATFILES", "C:\\DATFILES\\Errors",
       "C:\\KQR\\BIN\\calvex.ini"},
      {1, 0, "C:\\KQR\\MAIN", "C:\\KQR\\MAIN\\*.PRG", "C:\\KQR\\DATFILES",
       "C:\\KQR\\DATFILES\\Errors", "C:\\KQR\\BIN\\calvex.ini"},
      {1, 1, "C:\\MAIN", "C:\\MAIN\\*.PRG", "C:\\DATFILES", "C:\\DATFILES\\Errors",
       "C:\\KQR\\BIN\\calvex.ini"},
      // Any non-zero value counts.
      {2, 0, "C:\\KQR\\MAIN", "C:\\KQR\\MAIN\\*.PRG", "C:\\KQR\\DATFILES",
       "C:\\KQR\\DATFILES\\Errors", "C:\\KQR\\BIN\\calvex.ini"},
      {0, -1, "C:\\MAIN", "C:\\MAIN\\*.PRG", "C:\\DATFILES", "C:\\DATFILES\\Errors",
       "C:\\KQR\\BIN\\calvex.ini"},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "UsingDeskTopPC " << c.using_desktop_pc
                                      << ", UseDebugPaths " << c.use_debug_paths);
    // Start from the other set, so that a choice left undone shows.
    Settings other;
    other.UsingDeskTopPC = c.program_root == std::string("C:\\MAIN") ? 1 : 0;
    other.UseDebugPaths = 1;
    ChooseFolders(other);
    // Setting a known path first shows whether ChooseFolders replaced it (only row 0, 0) or left
    // it alone.
    SetConfigFilePath("C:\\KQR\\BIN\\calvex.ini");

    Settings settings;
    settings.UsingDeskTopPC = c.using_desktop_pc;
    settings.UseDebugPaths = c.use_debug_paths;
    ChooseFolders(settings);
    EXPECT_EQ(ProgramRootFolder(), c.program_root);
    EXPECT_EQ(ProgramSearchPattern(), c.program_pattern);
    EXPECT_EQ(DataFolder(), c.data);
    EXPECT_EQ(ErrorTextFolder(), c.error_texts);
    // The accessors return references to the state, so each one is read after the second
    // ChooseFolders call.
    EXPECT_EQ(ConfigFilePath(), c.config_path);
  }
}

}  // namespace
}  // namespace calvex
