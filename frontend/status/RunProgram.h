#pragma once
// Running a program file on one or more blocks: the Run command (button
// "Run", Command > Run, the AutoRun sequence and the graphical editor's run
// button) and the "Run Program" dialog (RUN_MULTIPLE) with its block
// choice, the master block of a calculated-mode run and the start of each
// chosen block.

#include <cstdint>
#include <string>

#include "frontend/library/FileDialogs.h"
#include "platform/ui/Types.h"

namespace calvex {

// The lowest-numbered block that is present, not busy and not incubating;
// 0 when there is none.
int FirstFreeBlock();

// The status register as the engine reports it now (taking the link unless
// the caller holds it); 0 when it cannot be read.
std::uint32_t CurrentStatusRegister(int block);
// "Program Number n Paused In Progress", "... Incubate In Progress" or
// "... In Progress" for a register that shows the block at work (bit 64, 16
// or 2); "" for a free block.
std::string InProgressText(int block, std::uint32_t status_register);

// The control mode of a program's flags: calculated, probe, else block.
std::int32_t ControlModeOfFlags(std::uint32_t flags);

// Gradient programs run on these block types only.
constexpr bool IsGradientBlockType(int alpha_id) {
  return alpha_id == 24 || alpha_id == 27 || alpha_id == 124;
}
// Calculated control is not offered on this block type.
inline constexpr int kNoCalculatedBlockType = 18;

// The Run command. After the command debounce, the first free block
// becomes the selected block ("No Blocks Available" when there is none),
// the program is chosen in the file dialog (or is the one given, for the
// graphical editor, which has chosen it already) and the "Run Program"
// dialog opens. Returns 1 when the dialog was accepted, else 0.
int RunProgramCommand(platform::ui::WindowHandle owner, const ProgramChoice* chosen = nullptr);

}  // namespace calvex
