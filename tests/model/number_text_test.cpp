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

TEST(NumberText, ReadsIntegersAsStrtolDoesSaturating) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
    std::size_t end;
  } cases[] = {
      {" \f-12x", -12, 5},
      {"+7", 7, 2},
      {"9223372036854775807", kMax, 19},
      {"9223372036854775808", kMax, 19},
      {"-9223372036854775808", kMin, 20},
      {"-99999999999999999999999", kMin, 24},
      {"- 1", std::nullopt, 0},
      {"x", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t pos = 0;
    EXPECT_EQ(read_integer_text(c.text, pos), c.value);
    EXPECT_EQ(pos, c.end);
  }
  std::string text;
  append_integer_text(text, kMin);
  EXPECT_EQ(text, "-9223372036854775808");
}

}  // namespace
}  // namespace kestro
