#pragma once
// The fixture of every end-to-end test: a temporary installation (drive C:
// with its program and data folders, the COM ports and the USB folder where
// engine-sim puts its links) and the engine-sim process, ended and removed
// after the test together with whatever calvex's start-up opened.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "frontend/app/Startup.h"
#include "tests/e2e/EngineSimProcess.h"

namespace calvex::e2e {

class InstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/calvex-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    drive_ = dir_ + "/drive";
    std::filesystem::create_directories(drive_ + "/DATFILES");
    std::filesystem::create_directories(drive_ + "/MAIN");
    setenv("CALVEX_DRIVE", drive_.c_str(), 1);
    setenv("CALVEX_COM1", (dir_ + "/COM1").c_str(), 1);
    setenv("CALVEX_COM2", (dir_ + "/COM2").c_str(), 1);
    setenv("CALVEX_USB_DIR", (dir_ + "/usb").c_str(), 1);
  }

  void TearDown() override {
    ShutDown();
    sim_.Stop();
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }

  std::string dir_;
  std::string drive_;
  EngineSimProcess sim_;
};

}  // namespace calvex::e2e
