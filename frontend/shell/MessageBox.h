#pragma once
// The program's own message box, the dialog "MSGBOX".

#include <cstdint>
#include <string>

#include "platform/ui/Types.h"

namespace calvex {

// Shows the box modally and returns the id of the button pressed, or 0
// when it cannot be shown. Use the message functions instead of calling
// this directly.
int RunMessageBox(platform::ui::WindowHandle owner, const std::string& text,
                  const std::string& caption, std::uint32_t flags);

}  // namespace calvex
