// Tests of the affine transform text form, including under a comma-decimal locale.
#include "model/affine_transform_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <string>

namespace kestro {
namespace {

// The parser reads six numbers and stops, so trailing words after the sixth do no harm. A leading
// plus, a bare fraction such as .5 and either case of the exponent letter are accepted. Fewer than
// six numbers, commas, a doubled sign, inf, nan and a value too large for a double such as 1e999
// give no transform at all, not a partial one.
TEST(AffineTransformText, ParsesSixNumbersSeparatedByAnyWhitespace) {
  const struct {
    const char* text;
    std::optional<AffineTransform> expected;
  } cases[] = {
      {"  1 0\t0 1  5 6 trailing", AffineTransform{1, 0, 0, 1, 5, 6}},
      {"1e0 -0 +2.5 .5 1E+3 -7.25e-1", AffineTransform{1, 0, 2.5, 0.5, 1000, -0.725}},
      {"1\n0\r\n0\v1\f2 3", AffineTransform{1, 0, 0, 1, 2, 3}},
      {"1 0 0 1 5", std::nullopt},
      {"1 0 0 1 inf 6", std::nullopt},
      {"1 0 0 1 nan 6", std::nullopt},
      {"1 0 0 1 1e999 6", std::nullopt},
      {"1,0,0,1,5,6", std::nullopt},
      {"1 0 0 1 +-5 6", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_layer_affine_transform(c.text), c.expected);
  }
}

// Seventeen significant digits are enough to rebuild a double exactly, at the price of text such
// as 0.10000000000000001 for 0.1.
TEST(AffineTransformText, SerialisesWithSeventeenDigitsAndReadsBackExactly) {
  EXPECT_EQ(serialize_layer_affine_transform({1, 0, 0, 1, 12.5, -3}), "1 0 0 1 12.5 -3");
  EXPECT_EQ(serialize_layer_affine_transform({1, 0, 0, 1, 0.1, 0}), "1 0 0 1 0.10000000000000001 0");
  const AffineTransform awkward{1.0 / 3.0, -2.5e-300, 1e300, 123456789.123456789, -0.0, 7.0};
  // The huge value must come out in exponent form, not as 301 digits.
  EXPECT_EQ(serialize_layer_affine_transform(awkward).find("e+300") != std::string::npos, true);
  const auto back = parse_layer_affine_transform(serialize_layer_affine_transform(awkward));
  ASSERT_TRUE(back);
  // Exact equality is meant here, with no tolerance. It treats -0.0 and 0 as equal, so the sign of
  // the fifth value is not covered.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ((*back)[i], awkward[i]);
}

// The second argument acts on a point first. With scale outside, the move of 10, 20 is itself
// scaled to 20, 60; with move outside it stays 10, 20. The shear case fills all six slots: its x
// offset is 1*5 + 3*6 + 5 = 28.
TEST(AffineTransformText, ComposeAppliesInnerFirst) {
  const AffineTransform scale{2, 0, 0, 3, 0, 0};
  const AffineTransform move{1, 0, 0, 1, 10, 20};
  EXPECT_EQ(compose_layer_affine_transform(scale, move), (AffineTransform{2, 0, 0, 3, 20, 60}));
  EXPECT_EQ(compose_layer_affine_transform(move, scale), (AffineTransform{2, 0, 0, 3, 10, 20}));
  const AffineTransform shear{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(compose_layer_affine_transform(shear, shear), (AffineTransform{7, 10, 15, 22, 28, 40}));
}

// A host that sets a comma-decimal locale must neither write "12,5" nor lose transforms.
TEST(AffineTransformText, IndependentOfACommaDecimalLocale) {
  // Copied into a string because a later setlocale call may overwrite the buffer it returned.
  const std::string c_locale = std::setlocale(LC_ALL, nullptr);
  const std::locale global = std::locale();
  // A failed setlocale changes nothing, so the skip has nothing to restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  }
  std::locale::global(std::locale("de_DE.UTF-8"));
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.17g", 12.5);

  // Results are only gathered while the German locale is in force and are compared after it is
  // restored. A failing ASSERT returns at once and would otherwise leave the locale set for later
  // tests.
  const std::string text = serialize_layer_affine_transform({1, 0, 0, 1, 12.5, -3});
  const auto parsed = parse_layer_affine_transform("1 0 0 1 12.5 -3");

  // The C++ locale goes back first, because setting a named global locale also sets the C locale;
  // the saved C locale then has the last word.
  std::locale::global(global);
  std::setlocale(LC_ALL, c_locale.c_str());
  ASSERT_STREQ(printed, "12,5");  // the locale is really in force
  EXPECT_EQ(text, "1 0 0 1 12.5 -3");
  EXPECT_EQ(parsed, (AffineTransform{1, 0, 0, 1, 12.5, -3}));
}

}  // namespace
}  // namespace kestro
