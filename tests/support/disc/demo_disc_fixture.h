// Test support: the fixture of tests that run the whole tool on the demo disc: a temporary
// folder holding the demo disc's image. A build that accepts another executable skips them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "support/disc/demo_disc.h"
#include "support/host/temp_dir.h"

namespace zorit::test {

class demo_disc_fixture : public ::testing::Test {
 protected:
  // A fixture that adds to this calls it first and stops when IsSkipped().
  void SetUp() override {
    if (!build_accepts_demo()) {
      GTEST_SKIP() << "this build accepts another executable than the demo disc's";
    }
    demo_disc_builder().build().write(image);
  }

  temp_dir temp;
  std::filesystem::path image = temp / "disc.iso";
};

}  // namespace zorit::test
