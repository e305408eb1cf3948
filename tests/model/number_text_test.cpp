// Tests of locale-independent number text.
#include "model/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/comma_decimal_locale.h"

namespace kestro {
namespace {

// Checks conversion between numbers and text in both directions. The readers take a position by
// reference, return an optional, and move the position past what they consumed or leave it alone
// on failure, so value and end are checked together. Floating-point reading is compared with
// strtod, and integer reading and writing with literal values. One test switches to a
// comma-decimal locale partway through, so its baseline results have to be collected before the
// switch.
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
  // The number ends before index 9: two blanks, the sign, then "12.5e1", which is 125.
  const std::string_view text = " \t+12.5e1x";
  EXPECT_EQ(read_number_text(text, pos), 125.0);
  EXPECT_EQ(pos, 9u);
  // The second read starts at the "x", finds no number and leaves the position at 9.
  EXPECT_FALSE(read_number_text(text, pos));
  EXPECT_EQ(pos, 9u);
  pos = 0;
  // Blanks alone are no number, and the position goes back to 0 rather than staying after them.
  EXPECT_FALSE(read_number_text("  ", pos));
  EXPECT_EQ(pos, 0u);
}

// strtod in the "C" locale is the reference: the same value (NaN matching NaN) and the
// same end, also while the process runs under a comma-decimal locale.
TEST(NumberText, ReadsNumbersAsStrtodInTheCLocale) {
  const char* const texts[] = {
      " \t+12.5e1x", "-0.1", ".5", "5.", "1e-300", "1e400", "-1e400", "1e-400", "-1e-400",
      "0.000001e-330", "4.9e-324", "inf", "-Infinity", "INFx", "nan", "-nan", "nan(123)",
      "0x1p3", "-0X.8", "0x", "0xg", "0x1p99999", "1e", "1e+", "+-1", "-", ".", "x", "",
      "12,5", "1.7976931348623157e308", "0.10000000000000001"};
  const auto check_all = [&] {
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      char* end = nullptr;
      const double expected = std::strtod(text, &end);
      // strtod sets end to the start of the text when it converts nothing, so an end of 0 marks
      // failure.
      const std::size_t expected_end = static_cast<std::size_t>(end - text);
      std::size_t pos = 0;
      const std::optional<double> read = read_c_number_text(text, pos);
      EXPECT_EQ(pos, expected_end);
      if (expected_end == 0) {
        EXPECT_FALSE(read);
        continue;
      }
      // Stops the lambda before *read is used on an empty optional.
      ASSERT_TRUE(read);
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(*read));
      } else {
        EXPECT_EQ(*read, expected);
        // -0.0 == 0.0 holds, so equality alone would miss a lost sign, as in "-1e-400", which
        // underflows to -0.
        EXPECT_EQ(std::signbit(*read), std::signbit(expected));
      }
    }
  };
  check_all();
  // strtod itself follows the locale, so the comparison above holds only in "C"; under the
  // comma locale the reader must still give what it gave there.
  std::vector<std::pair<std::optional<double>, std::size_t>> in_c;
  for (const char* text : texts) {
    std::size_t pos = 0;
    // emplace_back takes pos by reference and builds the pair after the read has returned, so the
    // stored end is the advanced position, not 0.
    in_c.emplace_back(read_c_number_text(text, pos), pos);
  }
  const CommaDecimalLocale comma;
  // Without the comma locale in force, the loop below would compare "C" results with themselves
  // and prove nothing.
  ASSERT_TRUE(comma.active());
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(texts[i]);
    std::size_t pos = 0;
    const std::optional<double> read = read_c_number_text(texts[i], pos);
    EXPECT_EQ(pos, in_c[i].second);
    EXPECT_EQ(read.has_value(), in_c[i].first.has_value());
    // NaN never equals itself, so for NaN only the end and the presence of a value are compared.
    if (read && !std::isnan(*read)) {
      EXPECT_EQ(*read, *in_c[i].first);
    }
  }
}

TEST(NumberText, ReadsIntegersAsStrtolDoesSaturating) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Out-of-range values clamp, but the end still covers every digit: 9223372036854775808 is one
  // above kMax, gives kMax and ends at 19. The same digits with a minus sign are exactly kMin. A
  // sign must touch its digits, so "- 1" reads nothing.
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
  // kMin has no positive counterpart in 64 bits, so it can't be written by negating it first.
  append_integer_text(text, kMin);
  EXPECT_EQ(text, "-9223372036854775808");
}

}  // namespace
}  // namespace kestro
