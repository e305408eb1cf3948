// Tests of locale-independent number text.
#include "model/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestro {
namespace {

TEST(NumberText, WritesTheGeneralSeventeenDigitForm) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {10, "10"}, {0.1, "0.10000000000000001"}, {-2.5, "-2.5"}, {1e300, "1.0000000000000001e+300"},
      {-0.0, "-0"}, {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(number_text(c.value), c.text);
  }
}

TEST(NumberText, ReadsOneNumberAndAdvancesPastIt) {
  std::size_t pos = 0;
  const std::string_view text = " \t+12.5e1x";
  EXPECT_EQ(read_number_text(text, pos), 125.0);
  EXPECT_EQ(pos, 9u);
  EXPECT_FALSE(read_number_text(text, pos));
  EXPECT_EQ(pos, 9u);
  pos = 0;
  EXPECT_FALSE(read_number_text("  ", pos));
  EXPECT_EQ(pos, 0u);
}

}  // namespace
}  // namespace kestro
