#pragma once
// A hidden window holding list boxes, for the targets that fill the
// program's line lists and displays without any dialog.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ui/WindowSystem.h"

namespace calvex::fuzzing {

class FuzzLists {
 public:
  // Made on the calling thread in the window system in force.
  explicit FuzzLists(int count) {
    platform::ui::WindowSystem& system = platform::ui::System();
    system.RegisterClass("FUZZ_LISTS", [](const platform::ui::Message& m) {
      return platform::ui::System().DefaultProc(m);
    });
    platform::ui::WindowParams params;
    params.class_name = "FUZZ_LISTS";
    params.style = 0;
    window_ = system.CreateWindow(params);
    for (int id = 1; id <= count; ++id) {
      lists_.push_back(system.CreateControl(window_, platform::ui::ControlKind::kListBox, "", id,
                                            {0, 0, 100, 100}, 0));
      if (!lists_.back()) {
        std::abort();
      }
    }
  }

  platform::ui::WindowHandle List(int index) const {
    return lists_.at(static_cast<std::size_t>(index));
  }

 private:
  platform::ui::WindowHandle window_;
  std::vector<platform::ui::WindowHandle> lists_;
};

}  // namespace calvex::fuzzing
