#include "frontend/shell/MessageBox.h"

#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace ui = platform::ui;

int RunMessageBox(ui::WindowHandle owner, const std::string& text, const std::string& caption,
                  std::uint32_t flags) {
  return ui::System().MessageBox(owner, text, caption, flags);
}

}  // namespace calvex
