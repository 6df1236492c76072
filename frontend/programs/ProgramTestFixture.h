#pragma once
// What the program text, basic-mode and display tests share: the
// program's state at its start-up values, a drive in a temporary
// directory, a hidden window with a line list and a display list on the
// test thread, and a capture of every message shown.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/link/LinkReset.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/WindowSystem.h"

namespace calvex::testing {

namespace ui = platform::ui;

// The example program as the advanced editor stores it.
inline constexpr char kExampleProgram[] =
    "METHOD BLOCK\r\n"
    "LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;\r\n"
    "TEMP 95.0, 120;\r\n"
    "TEMP 94.0, 15;EXT 2;\r\n"
    "GRAD 55, 65, 30;\r\n"
    "TEMP 72.0, 45;INC 0.5;BEEP;\r\n"
    "GOTO 2, 29;\r\n"
    "TEMP 4.0, 0;\r\n"
    "END\r\n";

// Reset is the reset of the floor of the tests (FreshStateTest.h); the
// programs floor keeps no state of its own.
template <void (*Reset)() = ResetLinkFloor>
class ProgramFixture : public FreshStateTest<Reset> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    system_.RegisterClass("PROGRAM_TEST",
                          [](const ui::Message& m) { return ui::System().DefaultProc(m); });
    ui::WindowParams params;
    params.class_name = "PROGRAM_TEST";
    params.style = 0;  // hidden
    params.rect = {0, 0, 400, 300};
    window_ = system_.CreateWindow(params);
    ASSERT_TRUE(window_);
    line_list_ =
        system_.CreateControl(window_, ui::ControlKind::kListBox, "", 101, {0, 0, 200, 300}, 0);
    display_list_ =
        system_.CreateControl(window_, ui::ControlKind::kListBox, "", 102, {200, 0, 400, 300}, 0);
    ASSERT_TRUE(line_list_);
    ASSERT_TRUE(display_list_);
  }

  // The host path of a drive path.
  static std::string Host(const std::string& drive_path) {
    return platform::paths::HostPath(drive_path);
  }

  static void WriteFile(const std::string& drive_path, const std::string& bytes) {
    const std::filesystem::path host = Host(drive_path);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary);
    out << bytes;
  }

  static std::string ReadFile(const std::string& drive_path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(Host(drive_path).c_str(), "rb")) {
      char buffer[4096];
      std::size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, n);
      }
      std::fclose(file);
    }
    return bytes;
  }

  static bool Exists(const std::string& drive_path) {
    return std::filesystem::exists(Host(drive_path));
  }

  // The names in a folder of the drive.
  static std::vector<std::string> Names(const std::string& drive_folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host(drive_folder))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::vector<std::string> Items(ui::WindowHandle list) const {
    std::vector<std::string> items;
    for (std::int32_t i = 0; i < system_.ItemCount(list); ++i) {
      items.push_back(system_.ItemText(list, i));
    }
    return items;
  }

  std::vector<std::int64_t> Tags(ui::WindowHandle list) const {
    std::vector<std::int64_t> tags;
    for (std::int32_t i = 0; i < system_.ItemCount(list); ++i) {
      tags.push_back(system_.ItemData(list, i));
    }
    return tags;
  }

  void SetItems(ui::WindowHandle list, const std::vector<std::string>& items) {
    system_.ClearItems(list);
    for (const std::string& item : items) {
      system_.AddItem(list, item);
    }
  }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const ShownMessage& shown : capture_.Messages()) {
      texts.push_back(shown.text);
    }
    return texts;
  }

  platform::paths::ScopedTempDrive drive_{"programs"};
  ui::WindowSystem system_;
  ui::ScopedWindowSystem scope_{system_};
  ScopedMessageCapture capture_;
  ui::WindowHandle window_;
  ui::WindowHandle line_list_;
  ui::WindowHandle display_list_;
};

}  // namespace calvex::testing
