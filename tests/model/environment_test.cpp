// Tests of environment lookups.
#include "model/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestro {
namespace {

TEST(Environment, SetEmptyAndMissingVariables) {
  ASSERT_EQ(setenv("KESTRO_TEST_EMPTY", "", 1), 0);
  ASSERT_EQ(setenv("KESTRO_TEST_VALUE", "4", 1), 0);
  unsetenv("KESTRO_TEST_MISSING");

  EXPECT_EQ(environment_variable("KESTRO_TEST_EMPTY"), std::optional<std::string>(""));
  EXPECT_TRUE(environment_variable_is_set("KESTRO_TEST_EMPTY"));
  EXPECT_EQ(environment_variable("KESTRO_TEST_VALUE"), std::optional<std::string>("4"));
  EXPECT_FALSE(environment_variable("KESTRO_TEST_MISSING"));
  EXPECT_FALSE(environment_variable_is_set("KESTRO_TEST_MISSING"));
  EXPECT_FALSE(environment_variable(nullptr));
  EXPECT_FALSE(environment_variable_is_set(nullptr));
}

}  // namespace
}  // namespace kestro
