// The graphical editor's saving: "Save", "Save As" and "Save+Run". The
// template keeps its one place in the template directory; every other
// program is a ".PRG" file in its folder.

#include <algorithm>
#include <cctype>
#include <string>

#include "frontend/library/FileDialogs.h"
#include "frontend/library/ProgramLibrary.h"
#include "frontend/programs/BasicMode.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/status/GraphProgrammingParts.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {

namespace {

constexpr char kTemplateName[] = "TEMPLATE";

bool IsTemplate(const GraphRun& run) {
  std::string name = GraphProgramName(run);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name == kTemplateName;
}

// The program's file: "TEMPLATE.TXT" in the template directory for the
// template, else the name + ".PRG" in its folder.
std::string ProgramFileName(const GraphRun& run) {
  return GraphProgramName(run) + ".PRG";
}
std::string TargetPath(const GraphRun& run) {
  if (IsTemplate(run)) {
    return TemplateDirectory() + kTemplateFileName;
  }
  return LibraryFilePath(run.file.folder, ProgramFileName(run));
}

bool RefusedInUse(const GraphRun& run) {
  if (!IsTemplate(run) && ProgramInUse(run.file.folder, ProgramFileName(run))) {
    PlainMessage("Unable to Save File, Program in Use");
    return true;
  }
  return false;
}

// The template's directory is the program root, which has no password.
bool RefusedPassword(const GraphRun& run) {
  return !IsTemplate(run) && CheckFolderPassword(run.dialog, run.file.folder) != 1;
}

// Writes the program; the folder the user was in stays the current one.
bool Write(GraphRun& run) {
  const std::string program_directory = platform::paths::CurrentDirectory();
  const std::string path = TargetPath(run);
  const bool written = !path.empty() && BasicWrite(path, run.program) == 0;
  platform::paths::SetCurrentDirectory(program_directory);
  if (!written) {
    PlainMessage("Unable to Save File");
    return false;
  }
  if (run.exit == EditorExit::kClosed) {
    run.exit = EditorExit::kSaved;
  }
  return true;
}

}  // namespace

bool SaveFromGraphEditor(GraphRun& run, GraphSaveKind kind) {
  switch (kind) {
    case GraphSaveKind::kSave:
      return !RefusedInUse(run) && !RefusedPassword(run) && Write(run);
    case GraphSaveKind::kSaveAs: {
      // The save-as dialog refuses a program in use, asks the folder's
      // password and asks before a file is overwritten.
      ProgramChoice target;
      if (SaveAsDialog(run.dialog, GraphProgramName(run), target) != 1) {
        return false;
      }
      // The editor takes the new name once the program is written there.
      const ProgramChoice before = run.file;
      run.file = target;
      if (!Write(run)) {
        run.file = before;
        return false;
      }
      ShowGraphProgramName(run);
      return true;
    }
    case GraphSaveKind::kSaveAndRun:
      if (run.program.step_count == 0) {
        PlainMessage("Error: Cannot Run a Program with No Steps.");
        return false;
      }
      if (IsTemplate(run)) {
        PlainMessage(
            "Cannot Run TEMPLATE Program.  Use SaveAs to save program first with a different "
            "name than TEMPLATE.");
        return false;
      }
      if (RefusedInUse(run) || RefusedPassword(run) || !Write(run)) {
        return false;
      }
      // The Run command is given the file as it is now named.
      run.file.file_name = ProgramFileName(run);
      run.exit = EditorExit::kSavedAndRun;
      platform::ui::System().EndDialog(run.dialog, 1);
      return true;
  }
  return false;
}

}  // namespace calvex
