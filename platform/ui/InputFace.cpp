/*
 * Turns simulated user actions into messages posted to windows under the core's mutex. Each action
 * checks its window with Reachable, which rejects a missing, hidden or disabled one, then posts
 * one or two messages with PostLocked and returns true only if every post succeeded. Mouse actions
 * map a point to screen coordinates, hit-test down through shown, enabled children, and post to
 * the deepest one in its own coordinates.
 */
#include "platform/ui/InputFace.h"

#include <mutex>

#include "platform/ui/Core.h"

namespace platform::ui {

namespace {

// Whether a user can reach the window: it exists, is shown and enabled.
WindowRecord* Reachable(Core& core, WindowHandle window) {
  WindowRecord* record = core.Find(window);
  if (record == nullptr || !core.VisibleLocked(*record) || !core.EnabledLocked(*record)) {
    return nullptr;
  }
  return record;
}

// The deepest shown, enabled window under a screen point, starting at record.
WindowRecord* HitTest(Core& core, WindowRecord* record, Point screen_point) {
  // Children are tried from last to first, so where siblings overlap the later one takes the
  // point; a skipped or missed child lets the point fall through, ending at record itself.
  for (auto it = record->children.rbegin(); it != record->children.rend(); ++it) {
    WindowRecord* child = core.Find(*it);
    if (child == nullptr || !core.VisibleLocked(*child) || !core.EnabledLocked(*child)) {
      continue;
    }
    if (core.ScreenRectLocked(*child).Contains(screen_point)) {
      return HitTest(core, child, screen_point);
    }
  }
  return record;
}

Point ToWindow(Core& core, const WindowRecord& record, Point screen_point) {
  const Rect rect = core.ScreenRectLocked(record);
  // Example: a window whose screen rectangle starts at (100, 50) turns screen point (130, 70) into
  // (30, 20).
  return Point{screen_point.x - rect.left, screen_point.y - rect.top};
}

}  // namespace

bool InputFace::Click(WindowHandle window) {
  Point centre;
  {
    Core& core = system_.CoreState();
    std::lock_guard<std::mutex> guard(core.mutex);
    WindowRecord* record = Reachable(core, window);
    if (record == nullptr) {
      return false;
    }
    // The centre in the window's own coordinates, e.g. (40, 12) for an 80 by 24 window. The lock
    // ends before PostMouse, which takes the same mutex again.
    centre = Point{record->rect.Width() / 2, record->rect.Height() / 2};
  }
  return PostMouse(window, centre, true, true);
}

bool InputFace::MouseClick(WindowHandle window, Point point) {
  return PostMouse(window, point, true, true);
}

bool InputFace::MouseDown(WindowHandle window, Point point) {
  return PostMouse(window, point, true, false);
}

bool InputFace::MouseUp(WindowHandle window, Point point) {
  return PostMouse(window, point, false, true);
}

bool InputFace::PostMouse(WindowHandle window, Point point, bool down, bool up) {
  Core& core = system_.CoreState();
  std::lock_guard<std::mutex> guard(core.mutex);
  WindowRecord* record = Reachable(core, window);
  if (record == nullptr) {
    return false;
  }
  const Rect rect = core.ScreenRectLocked(*record);
  const Point screen{rect.left + point.x, rect.top + point.y};
  WindowRecord* target = HitTest(core, record, screen);
  const std::int64_t where = PackPoint(ToWindow(core, *target, screen));
  bool posted = true;
  if (down) {
    // PostLocked comes first in the && so the release is still posted when the press failed;
    // posted ends false if either failed.
    posted = core.PostLocked(*target, msg::kLeftButtonDown, 0, where) && posted;
  }
  if (up) {
    posted = core.PostLocked(*target, msg::kLeftButtonUp, 0, where) && posted;
  }
  return posted;
}

bool InputFace::KeyDown(WindowHandle target, std::uint32_t key_code, char character) {
  return PostKey(target, key_code, character, true, false);
}

bool InputFace::KeyUp(WindowHandle target, std::uint32_t key_code) {
  return PostKey(target, key_code, 0, false, true);
}

bool InputFace::PressKey(WindowHandle target, std::uint32_t key_code, char character) {
  return PostKey(target, key_code, character, true, true);
}

bool InputFace::PostKey(WindowHandle target, std::uint32_t key_code, char character, bool down,
                        bool up) {
  Core& core = system_.CoreState();
  std::lock_guard<std::mutex> guard(core.mutex);
  if (!target) {
    WindowRecord* foreground = core.Find(core.foreground);
    if (foreground == nullptr) {
      return false;
    }
    // With no focus on that queue, the foreground window itself takes the key.
    target = foreground->queue->focus ? foreground->queue->focus : foreground->handle;
  }
  WindowRecord* record = Reachable(core, target);
  if (record == nullptr) {
    return false;
  }
  bool posted = true;
  if (down) {
    // Through unsigned char, so a character above 127 arrives as 128 to 255 rather than as a
    // negative lparam.
    posted = core.PostLocked(*record, msg::kKeyDown, key_code,
                             static_cast<std::int64_t>(static_cast<unsigned char>(character))) &&
             posted;
  }
  if (up) {
    posted = core.PostLocked(*record, msg::kKeyUp, key_code, 0) && posted;
  }
  return posted;
}

bool InputFace::TypeText(WindowHandle target, std::string_view text) {
  for (char c : text) {
    // A character no key types is posted with key code 0. The first failure stops typing;
    // characters already posted stay queued.
    if (!PostKey(target, key::ForCharacter(c), c, true, true)) {
      return false;
    }
  }
  return true;
}

bool InputFace::SelectItem(WindowHandle list, std::int32_t index, bool double_click) {
  Core& core = system_.CoreState();
  std::lock_guard<std::mutex> guard(core.mutex);
  WindowRecord* record = Reachable(core, list);
  if (record == nullptr || !record->items || index < 0 ||
      index >= static_cast<std::int32_t>(record->items->size())) {
    return false;
  }
  return core.PostLocked(*record, internal::kSelect, static_cast<std::uint64_t>(index),
                         double_click ? 1 : 0);
}

bool InputFace::HighlightMenuItem(WindowHandle window, std::int32_t item_id) {
  return PostMenu(window, item_id, false);
}

bool InputFace::ChooseMenuItem(WindowHandle window, std::int32_t item_id) {
  return PostMenu(window, item_id, true);
}

bool InputFace::PostMenu(WindowHandle window, std::int32_t item_id, bool choose) {
  Core& core = system_.CoreState();
  std::lock_guard<std::mutex> guard(core.mutex);
  WindowRecord* record = Reachable(core, window);
  if (record == nullptr || !record->menu) {
    return false;
  }
  const MenuItem* item = record->menu->Find(item_id);
  // A disabled entry can be highlighted but not chosen; a popup or separator id is not found.
  if (item == nullptr || (choose && !item->enabled)) {
    return false;
  }
  // Through uint32_t first so a negative id fills only the low 32 bits: -1 becomes 0xFFFFFFFF.
  const auto id_param = static_cast<std::uint64_t>(static_cast<std::uint32_t>(item_id));
  bool posted = core.PostLocked(*record, msg::kMenuSelect, id_param, 0);
  if (choose) {
    posted = core.PostLocked(*record, msg::kCommand, MakeCommand(item_id), 0) && posted;
  }
  return posted;
}

bool InputFace::Close(WindowHandle window) {
  Core& core = system_.CoreState();
  std::lock_guard<std::mutex> guard(core.mutex);
  WindowRecord* record = Reachable(core, window);
  // Only a window with no parent can be closed this way.
  if (record == nullptr || record->parent) {
    return false;
  }
  return core.PostLocked(*record, msg::kClose, 0, 0);
}

}  // namespace platform::ui
