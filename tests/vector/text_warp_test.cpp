// Tests of text warps: the metadata text form (also under a comma-decimal locale), the
// identity test and the mesh over the text's bounds.
#include "vector/text_warp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/comma_decimal_locale.h"
#include "vector/style_warp.h"

namespace kestro {
namespace {

using namespace std::string_literals;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Equality that lets a NaN match a NaN.
bool same_number(double a, double b) {
  // The sign bit separates -0.0 from 0.0, which == treats as equal, so a minus sign lost from a
  // zero counts as a difference. Two NaNs match whatever their signs.
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// The numbers are gathered in the order the text form writes them, so the zero-based index in a
// failure message is also the position after the style and orientation tokens: number 3 is left. A
// new field has to go into both arrays and into the loop's bound.
void expect_same_warp(const TextWarp& got, const TextWarp& want) {
  EXPECT_EQ(got.style, want.style);
  EXPECT_EQ(got.orientation, want.orientation);
  const double got_numbers[] = {got.value, got.perspective, got.perspective_other, got.left,
                                got.top,   got.right,       got.bottom,            got.vertical_offset};
  const double want_numbers[] = {want.value, want.perspective, want.perspective_other, want.left,
                                 want.top,   want.right,       want.bottom,            want.vertical_offset};
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(same_number(got_numbers[i], want_numbers[i]))
        << "number " << i << ": " << got_numbers[i] << " vs " << want_numbers[i];
  }
}

TEST(TextWarp, TextFormRoundTripsEveryNumberInAnyLocale) {
  TextWarp warp;
  warp.style = "warpArc";
  warp.value = 50;
  warp.perspective = 0.1;
  warp.right = 100;
  warp.bottom = 20.5;
  // 0.1 comes out with 17 significant digits, enough to read any double back exactly, while 50 and
  // 20.5 carry no padding zeros. The fields not set above show the defaults: Hrzn and 0.
  EXPECT_EQ(serialize_text_warp(warp), "warpArc Hrzn 50 0.10000000000000001 0 0 0 100 20.5 0");

  TextWarp extreme;
  extreme.style = "warpFlag";
  extreme.orientation = "Vrtc";
  extreme.value = 0.1;
  extreme.perspective = 1e-300;
  extreme.perspective_other = kInf;
  extreme.left = -kInf;
  extreme.top = std::numeric_limits<double>::quiet_NaN();
  extreme.right = -0.0;
  // This is the smallest positive double, a subnormal, and the next line sets the largest finite
  // one, so both ends of the range must survive the trip.
  extreme.bottom = 4.9406564584124654e-324;
  extreme.vertical_offset = 1.7976931348623157e308;
  const std::string expected =
      "warpFlag Vrtc 0.10000000000000001 1e-300 inf -inf nan -0 "
      "4.9406564584124654e-324 1.7976931348623157e+308";

  for (const bool comma : {false, true}) {
    SCOPED_TRACE(comma ? "comma-decimal locale" : "C locale");
    std::optional<CommaDecimalLocale> locale;
    if (comma) {
      locale.emplace();
      // If the comma locale did not take effect, the second pass would only repeat the first, so
      // the test stops here instead of passing without having tried it.
      ASSERT_TRUE(locale->active());
    }
    // Comparing with fixed text matters: a writer and a reader that both followed the locale would
    // agree on "0,1" and still pass a plain round trip.
    EXPECT_EQ(serialize_text_warp(extreme), expected);
    const auto parsed = parse_text_warp(expected);
    ASSERT_TRUE(parsed);
    expect_same_warp(*parsed, extreme);
    const auto plain = parse_text_warp(serialize_text_warp(warp));
    ASSERT_TRUE(plain);
    expect_same_warp(*plain, warp);
  }
}

TEST(TextWarp, ParsingTakesWhatReadsAndZeroesTheRest) {
  // Fills the numbers in text order and leaves the rest at their defaults, which is how a case
  // states that unread numbers are zero. The list may hold at most eight numbers, because the
  // index into fields is not checked.
  const auto make = [](std::string style, std::string orientation,
                       std::initializer_list<double> numbers) {
    TextWarp warp;
    warp.style = std::move(style);
    warp.orientation = std::move(orientation);
    double* fields[] = {&warp.value, &warp.perspective, &warp.perspective_other, &warp.left,
                        &warp.top,   &warp.right,       &warp.bottom,            &warp.vertical_offset};
    int i = 0;
    for (const double n : numbers) *fields[i++] = n;
    return warp;
  };
  // An empty warp means the text must be refused. In the strtod case a tab does separate numbers,
  // 0x10 reads as 16, 1e400 overflows to infinity, -1e-400 underflows to -0, and the word after
  // the eighth number is ignored. In "12,5 3" reading stops at the comma, so the 3 never reaches
  // perspective. The NUL case needs the s suffix, without which the string would end before the
  // NUL.
  const struct {
    const char* name;
    std::string text;
    std::optional<TextWarp> warp;
  } cases[] = {
      {"two tokens only", "warpArc Hrzn", make("warpArc", "Hrzn", {})},
      {"a word stops the numbers", "warpArc Hrzn 50 word 7", make("warpArc", "Hrzn", {50})},
      {"spaces before and between", "  warpFlag   Vrtc 10", make("warpFlag", "Vrtc", {10})},
      {"tabs belong to tokens", "warpArc\tx Hrzn\t5", make("warpArc\tx", "Hrzn\t5", {})},
      {"the C forms strtod reads", "w o +1.5e1\t-.5 0x10 INF nan 1e400 -1e-400 9 extra",
       make("w", "o", {15, -0.5, 16, kInf, std::nan(""), kInf, -0.0, 9})},
      {"a comma is not a decimal point", "w o 12,5 3", make("w", "o", {12})},
      {"text ends at NUL", "warpArc Hrzn 5\0 6"s, make("warpArc", "Hrzn", {5})},
      {"style only", "warpArc", std::nullopt},
      {"style and spaces", "warpArc   ", std::nullopt},
      {"empty", "", std::nullopt},
      {"spaces", "    ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_text_warp(c.text);
    // Once both sides agree on having a value, a parsed warp guarantees that c.warp can be
    // dereferenced below.
    ASSERT_EQ(parsed.has_value(), c.warp.has_value());
    if (parsed) expect_same_warp(*parsed, *c.warp);
  }
}

TEST(TextWarp, LayerMetadataHoldsTheWarp) {
  Layer layer(1, "text", PixelBuffer(1, 1, PixelFormat::rgba8()));
  EXPECT_FALSE(text_warp_from_layer(layer));
  layer.metadata()["kestro.text.warp"] = "warpBulge Hrzn 20";
  const auto warp = text_warp_from_layer(layer);
  ASSERT_TRUE(warp);
  EXPECT_EQ(warp->style, "warpBulge");
  EXPECT_EQ(warp->value, 20);
  // A style without an orientation does not parse, and the layer then reports no warp, just as
  // when the key is absent.
  layer.metadata()["kestro.text.warp"] = "warpBulge";
  EXPECT_FALSE(text_warp_from_layer(layer));
}

TEST(TextWarp, IdentityIgnoresBoundsAndOrientation) {
  // warpNone is an identity whatever its numbers. Another style is one only while value and both
  // perspectives equal zero: -0 does, NaN does not. The 5 5 900 900 are bounds and change nothing.
  const struct {
    const char* text;
    bool identity;
  } cases[] = {
      {"warpNone Hrzn 50 10 10", true},
      {"warpArc Vrtc 0 0 0 5 5 900 900", true},
      {"warpArc Hrzn 0 0 -0", true},
      {"warpArc Hrzn 0 1", false},
      {"warpArc Hrzn 0 0 nan", false},
      {"warpCustom Hrzn 5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto warp = parse_text_warp(c.text);
    ASSERT_TRUE(warp);
    EXPECT_EQ(text_warp_is_identity(*warp), c.identity);
  }
  // Built by hand, since text without a style token does not parse. An empty style counts as no
  // warp even with a value of 50.
  TextWarp empty_style;
  empty_style.style.clear();
  empty_style.value = 50;
  EXPECT_TRUE(text_warp_is_identity(empty_style));
}

TEST(TextWarp, MeshCoversTheBoundsWithDistortionsApplied) {
  TextWarp warp;
  warp.style = "warpArc";
  warp.value = 30;
  warp.perspective = 10;
  warp.perspective_other = -20;
  warp.left = 40;
  warp.top = 25;
  warp.right = 240;
  warp.bottom = 125;
  // The mesh is made for the size of the bounds, 240 - 40 = 200 by 125 - 25 = 100, then distorted,
  // and only then shifted to the corner at 40, 25.
  auto expected = generate_style_warp_mesh("warpArc", 30, false, 200, 100);
  ASSERT_TRUE(expected);
  apply_warp_distortion(*expected, 10, -20);
  for (double& x : expected->xs) x += 40;
  for (double& y : expected->ys) y += 25;
  EXPECT_EQ(generate_text_warp_mesh(warp), expected);

  warp.orientation = "vrtc";  // only "Vrtc" is vertical
  EXPECT_EQ(generate_text_warp_mesh(warp), expected);
  warp.orientation = "Vrtc";
  EXPECT_NE(generate_text_warp_mesh(warp), expected);

  TextWarp flat = warp;
  flat.right = flat.left;
  EXPECT_FALSE(generate_text_warp_mesh(flat));
  // An unknown style is no identity and yet gives no mesh, so a missing mesh alone does not tell a
  // caller that the text is unwarped.
  TextWarp unknown = warp;
  unknown.style = "warpCustom";
  EXPECT_FALSE(text_warp_is_identity(unknown));
  EXPECT_FALSE(generate_text_warp_mesh(unknown));
  TextWarp none = warp;
  none.value = none.perspective = none.perspective_other = 0;
  EXPECT_FALSE(generate_text_warp_mesh(none));
}

}  // namespace
}  // namespace kestro
