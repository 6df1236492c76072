#pragma once
// The description of an error code: the dialog "ERRORMESSAGE" (caption
// "Error Message " and the code) shows the description file "ERR%03d.txt"
// of the errors folder; its "Corrective Action" opens the dialog
// "Corrective Action" with "ACT%03d.txt". Both files are shown as they
// are; a missing file leaves the text empty.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// The most of a description file that is shown.
inline constexpr std::size_t kDescriptionLimitBytes = 32000;

// "ERR012.txt", "ACT012.txt" for code 12.
std::string DescriptionFileName(int code);
std::string CorrectiveActionFileName(int code);

// The text of a file of the errors folder (the one chosen at start-up when
// the folder is empty): the file as it is, at most kDescriptionLimitBytes;
// "" when it cannot be read.
std::string ErrorTextFile(std::string_view name, std::string_view errors_folder = {});

// Runs the description of code over owner; returns when it is closed.
void ShowErrorDescription(platform::ui::WindowHandle owner, int code);

}  // namespace calvex
