/*
 * Holds the installed run hooks behind a pointer that falls back to the do-nothing hooks, so it
 * never holds null, and posts block events to a log window.
 */
#include "frontend/status/RunHooks.h"

#include "frontend/link/CommandFunctions.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {

namespace {

RunHooks g_no_hooks;
RunHooks* g_hooks = &g_no_hooks;

}  // namespace

void SetRunHooks(RunHooks* hooks) {
  g_hooks = hooks != nullptr ? hooks : &g_no_hooks;
}

RunHooks& TheRunHooks() {
  return *g_hooks;
}

void PostRunEvent(ModelessWindow log, int block, std::int64_t code) {
  const platform::ui::WindowHandle window = ModelessWindowHandle(log);
  // A log window that is not open gives no handle, and the event is then dropped.
  if (window) {
    platform::ui::System().Post(window, kBlockEventMessage, static_cast<std::uint64_t>(block),
                                code);
  }
}

}  // namespace calvex
