// Fixture for tests that need an installed context (the reporters then treat
// errors as fatal, as in every run).
#pragma once
#include <gtest/gtest.h>

#include "qvpp18.h"

namespace qvpp::testing_support {

class InstalledContext : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PreProcessorInstall(nullptr), 0); }
  void TearDown() override { PreProcessorUninstall(); }
};

}  // namespace qvpp::testing_support
