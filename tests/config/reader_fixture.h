#pragma once
// A test of the input reader: each test runs in a directory of its own (the output
// directory is made in the current one), with a fresh settings record holding the
// defaults and no elements.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "config/settings.h"
#include "support/test_support.h"

namespace ruvak::testing {

class ReaderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    SetDefaults(*p);
  }
  void TearDown() override { ASSERT_EQ(::chdir(previous), 0); }

  // Reads the input file `path` as the program does.
  void ReadFile(const std::string& path) {
    std::string program = "ruvak", file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    ReadInput(*p, 2, argv);
  }

  char previous[4096] = {};
  TempDir dir;
  std::unique_ptr<Settings> p = std::make_unique<Settings>();
};

}  // namespace ruvak::testing
