// Tests of the RGB8 canvas target's operations.
#include "render/render_target_rgb8.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "color/blend_modes.h"
#include "color/clamp.h"
#include "color/linear_blend.h"
#include "color/special_fill.h"

namespace kestro::render_detail {
namespace {

// Draws on a small RGB8 canvas through Rgb8PixelBufferTarget and checks the stored colours and
// alphas. Single-pixel operations are held to hand values or to the blend functions they should
// agree with. Row operations are held to the pixel operations, or in linear light to the blend
// function itself, with random but seeded input. Colours are read from the buffer and alphas from
// the target, so comparisons need both. Coordinates are the canvas's own and start at the origin
// given here.
struct Canvas {
  explicit Canvas(int width = 4, int height = 2, int origin_x = 0, int origin_y = 0)
      : buffer(width, height, PixelFormat::rgb8()), target(buffer, origin_x, origin_y) {}
  // Declared before the target because members are initialised in this order and the target is
  // constructed from the buffer.
  PixelBuffer buffer;
  Rgb8PixelBufferTarget target;
};

// Colours must match exactly, while alpha may differ by the few last-place steps that
// EXPECT_FLOAT_EQ allows.
void expect_sample(const CompositeSample& s, int r, int g, int b, float alpha) {
  EXPECT_EQ(s.r, r);
  EXPECT_EQ(s.g, g);
  EXPECT_EQ(s.b, b);
  EXPECT_FLOAT_EQ(s.alpha, alpha);
}

TEST(Rgb8PixelBufferTarget, CompositeColorAlphaRules) {
  Canvas c;
  // Zero and negative alpha must leave the pixel as it was, still black and transparent.
  c.target.composite_color(0, 0, {10, 20, 30}, 0.0f, BlendMode::normal);
  c.target.composite_color(0, 0, {10, 20, 30}, -1.0f, BlendMode::normal);
  expect_sample(c.target.sample_color(0, 0), 0, 0, 0, 0.0f);

  // Over a transparent pixel any mode leaves the source colour.
  c.target.composite_color(1, 0, {200, 100, 50}, 0.4f, BlendMode::multiply);
  expect_sample(c.target.sample_color(1, 0), 200, 100, 50, 0.4f);

  // Two half writes give 0.75; alpha above 1 acts as 1 and replaces the colour.
  c.target.composite_color(2, 0, {1, 2, 3}, 0.5f, BlendMode::normal);
  c.target.composite_color(2, 0, {1, 2, 3}, 0.5f, BlendMode::normal);
  // The second write covers half of what is left: 0.5 + 0.5 x (1 - 0.5) = 0.75.
  EXPECT_FLOAT_EQ(c.target.sample_color(2, 0).alpha, 0.75f);
  c.target.composite_color(2, 0, {9, 8, 7}, 1.7f, BlendMode::normal);
  expect_sample(c.target.sample_color(2, 0), 9, 8, 7, 1.0f);

  // Over an opaque pixel: d (1 - a) + blend a.
  c.target.store_color(3, 1, {100, 200, 40}, 1.0f);
  c.target.composite_color(3, 1, {50, 100, 255}, 0.5f, BlendMode::multiply);
  // For red, multiply gives 50 x 100 / 255, about 20, and mixing that half and half with 100 gives
  // about 60. The alpha stays 1 because the backdrop is opaque.
  const Rgb8 expected =
      composite_blended_rgb({50, 100, 255}, {100, 200, 40}, BlendMode::multiply, 0.5f, 1.0f);
  expect_sample(c.target.sample_color(3, 1), expected[0], expected[1], expected[2], 1.0f);
}

TEST(Rgb8PixelBufferTarget, OutsideWritesAndSamples) {
  // Covers x = 10..11 and y = 20..21, so the three writes below miss by one pixel on the left, on
  // the right and at the bottom.
  Canvas c(2, 2, 10, 20);
  c.target.composite_color(9, 20, {1, 1, 1}, 1.0f, BlendMode::normal);
  c.target.store_color(12, 20, {1, 1, 1}, 1.0f);
  c.target.composite_special_fill_color(10, 22, {1, 1, 1}, 1.0f, 0.5f, 1.0f, BlendMode::colorDodge);
  for (float a : c.target.alpha()) EXPECT_EQ(a, 0.0f);
  // Samples outside the canvas read as transparent black.
  expect_sample(c.target.sample_color(0, 0), 0, 0, 0, 0.0f);
  // An alpha above 1 is stored as 1, and (11, 21) lands at (1, 1) of the buffer.
  c.target.store_color(11, 21, {5, 6, 7}, 1.5f);
  expect_sample(c.target.sample_color(11, 21), 5, 6, 7, 1.0f);
  EXPECT_EQ(c.buffer.pixel(1, 1)[0], 5);
}

TEST(Rgb8PixelBufferTarget, RowMatchesPerPixelCompositing) {
  // A row of several kernel chunks and a partial one: random sources, alphas and coverage
  // over a backdrop row of mixed alphas (row 0) and an opaque one (row 1), for every mode.
  constexpr int kWidth = 300;
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> rgba(kWidth * 4);
  for (std::uint8_t& v : rgba) v = static_cast<std::uint8_t>(byte(random));
  // Random bytes seldom hit the extremes, so each seventh pixel is forced to one: k = 0 is
  // transparent, 7 opaque, 14 transparent and so on.
  for (int k = 0; k < kWidth; k += 7) rgba[k * 4 + 3] = k % 2 == 0 ? 0 : 255;
  std::vector<float> coverage(kWidth);
  // Steps of a quarter make coverage of exactly 0 and exactly 1 common, along with the values
  // between.
  for (float& c : coverage) c = static_cast<float>(byte(random) % 5) / 4.0f;
  std::vector<RgbColor> backdrop(kWidth);
  std::vector<float> backdrop_alpha(kWidth);
  for (int k = 0; k < kWidth; ++k) {
    backdrop[k] = {static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                   static_cast<std::uint8_t>(byte(random))};
    backdrop_alpha[k] = static_cast<float>(byte(random) % 5) / 4.0f;
  }
  // The modes are walked by their numeric values, and the trace names the one that failed.
  for (int value = -1; value <= 28; ++value) {
    const auto mode = static_cast<BlendMode>(value);
    SCOPED_TRACE(value);
    Canvas rows(kWidth, 2);
    Canvas pixels(kWidth, 2);
    // Both canvases start from the same backdrop and are rebuilt for each mode, so a difference
    // can come only from the compositing.
    for (Canvas* c : {&rows, &pixels}) {
      for (int x = 0; x < kWidth; ++x) {
        c->target.store_color(x, 0, backdrop[x], backdrop_alpha[x]);
        c->target.store_color(x, 1, backdrop[x], 1.0f);
      }
    }
    for (int y = 0; y < 2; ++y) {
      rows.target.composite_blended_row(0, y, rgba.data(), coverage.data(), kWidth, 4, 0.8f, mode);
      for (int k = 0; k < kWidth; ++k) {
        const std::uint8_t* p = rgba.data() + k * 4;
        // The alpha is spelled out here because composite_color takes a single value, whereas the
        // row call multiplies the pixel's alpha, the coverage and the 0.8 itself.
        pixels.target.composite_color(k, y, {p[0], p[1], p[2]},
                                      p[3] / 255.0f * coverage[k] * 0.8f, mode);
      }
    }
    // Exact comparison of bytes and alphas: a row is a faster way to the same result and may not
    // round differently.
    ASSERT_EQ(kestro::test::stored_bytes(rows.buffer), kestro::test::stored_bytes(pixels.buffer));
    ASSERT_EQ(rows.target.alpha(), pixels.target.alpha());
  }
}

// In linear light a row gives each pixel the linear-light blend and mix of composite_blended_linear,
// also in chunks whose written pixels all show whole (taken as the source's bytes) and in
// chunks that mix such pixels with transparent and partly covered ones, over a backdrop of
// mixed alphas (row 0) and an opaque one (row 1), for every mode.
TEST(Rgb8PixelBufferTarget, RowInLinearLightMixesEachPixelInLinearLight) {
  constexpr int kWidth = 300;
  std::mt19937 random(12);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> rgba(kWidth * 4);
  for (std::uint8_t& v : rgba) v = static_cast<std::uint8_t>(byte(random));
  std::vector<float> coverage(kWidth);
  for (int k = 0; k < kWidth; ++k) {
    // Input is arranged in blocks of 64 so that each kind of chunk occurs: 0..63 all whole,
    // 64..127 whole or absent, 128..191 with one exception, then random up to 299.
    const int chunk = k / 64;
    if (chunk == 0) {  // every pixel whole
      rgba[k * 4 + 3] = 255;
      coverage[k] = 1.0f;
    } else if (chunk == 1) {  // whole or transparent
      // Pixels drop out in two ways: 65 has zero coverage, 66 has zero alpha, and 67 is whole.
      rgba[k * 4 + 3] = k % 3 == 0 ? 0 : 255;
      coverage[k] = k % 5 == 0 ? 0.0f : 1.0f;
    } else {  // one partly covered pixel among whole ones, then any
      rgba[k * 4 + 3] = chunk == 2 ? 255 : static_cast<std::uint8_t>(byte(random));
      // Pixel 150 alone is half covered, so its chunk cannot be taken as plain source bytes even
      // though the rest of it could.
      coverage[k] = chunk == 2 ? (k == 150 ? 0.5f : 1.0f) : static_cast<float>(byte(random) % 5) / 4.0f;
    }
  }
  std::vector<RgbColor> backdrop(kWidth);
  std::vector<float> backdrop_alpha(kWidth);
  for (int k = 0; k < kWidth; ++k) {
    backdrop[k] = {static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                   static_cast<std::uint8_t>(byte(random))};
    backdrop_alpha[k] = static_cast<float>(byte(random) % 5) / 4.0f;
  }
  for (int value = -1; value <= 28; ++value) {
    const auto mode = static_cast<BlendMode>(value);
    SCOPED_TRACE(value);
    for (int y = 0; y < 2; ++y) {
      Canvas rows(kWidth, 1);
      // Has to be set before the row is drawn; the backdrop colours are stored as given.
      rows.target.set_blends_in_linear_light(true);
      for (int x = 0; x < kWidth; ++x) rows.target.store_color(x, 0, backdrop[x], y == 0 ? backdrop_alpha[x] : 1.0f);
      rows.target.composite_blended_row(0, 0, rgba.data(), coverage.data(), kWidth, 4, 1.0f, mode);
      for (int k = 0; k < kWidth; ++k) {
        const std::uint8_t* p = rgba.data() + k * 4;
        // The row is drawn at opacity 1, so that factor is left out. A whole pixel gives exactly
        // 1.
        const float a = p[3] / 255.0f * coverage[k];
        const float b = y == 0 ? backdrop_alpha[k] : 1.0f;
        const RgbColor under = backdrop[k];
        // A pixel with no source alpha keeps its stored colour, even where the backdrop's own
        // alpha is 0.
        const Rgb8 expected = a > 0.0f ? composite_blended_linear({p[0], p[1], p[2]}, {under.r, under.g, under.b},
                                                                  mode, a, b)
                                       : Rgb8{under.r, under.g, under.b};
        const CompositeSample got = rows.target.sample_color(k, 0);
        // The extra parentheses keep the preprocessor from splitting the braced list at its
        // commas.
        ASSERT_EQ((Rgb8{got.r, got.g, got.b}), expected) << "pixel " << k << ", row " << y;
      }
    }
  }
}

TEST(Rgb8PixelBufferTarget, RowChannelsAndClipping) {
  const std::uint8_t rgb[] = {10, 20, 30, 40, 50, 60};
  const std::uint8_t transparent_rgba[] = {10, 20, 30, 0};
  Canvas c;
  // Three channels carry no alpha, so both pixels are written as opaque.
  c.target.composite_blended_row(0, 0, rgb, nullptr, 2, 3, 1.0f, BlendMode::normal);
  expect_sample(c.target.sample_color(1, 0), 40, 50, 60, 1.0f);
  // None of the next three calls may write: two channels are not a colour, the RGBA pixel is
  // transparent, and row 2 lies below a canvas of height 2.
  c.target.composite_blended_row(0, 1, rgb, nullptr, 2, 2, 1.0f, BlendMode::normal);
  c.target.composite_blended_row(0, 1, transparent_rgba, nullptr, 1, 4, 1.0f, BlendMode::normal);
  c.target.composite_blended_row(0, 2, rgb, nullptr, 2, 3, 1.0f, BlendMode::normal);
  expect_sample(c.target.sample_color(0, 1), 0, 0, 0, 0.0f);

  // Ten pixels starting five columns left of the buffer: pixels 5..8 land in columns 0..3.
  std::uint8_t ten[30];
  // Each source pixel's grey equals its index, so the value found in a column tells which pixel
  // landed there.
  for (int k = 0; k < 10; ++k)
    ten[k * 3] = ten[k * 3 + 1] = ten[k * 3 + 2] = static_cast<std::uint8_t>(k);
  Canvas shifted;
  // Clipping on the left must move the source along as well: five pixels of three bytes are
  // skipped, so column 0 reads from byte 15.
  shifted.target.composite_blended_row(-5, 0, ten, nullptr, 10, 3, 1.0f, BlendMode::normal);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(shifted.target.sample_color(x, 0).r, 5 + x);
  // Starts one column past the right edge, so nothing of the row is left and the last column stays
  // transparent.
  shifted.target.composite_blended_row(4, 1, ten, nullptr, 10, 3, 1.0f, BlendMode::normal);
  EXPECT_EQ(shifted.target.sample_color(3, 1).alpha, 0.0f);
}

TEST(Rgb8PixelBufferTarget, SpecialFillAndAdjustments) {
  Canvas c;
  c.target.store_color(0, 0, {100, 100, 100}, 1.0f);
  // A zero in the second of the three factors leaves the pixel unchanged, so the next call starts
  // from the same known grey.
  c.target.composite_special_fill_color(0, 0, {200, 0, 0}, 1.0f, 0.0f, 1.0f, BlendMode::colorDodge);
  expect_sample(c.target.sample_color(0, 0), 100, 100, 100, 1.0f);
  c.target.composite_special_fill_color(0, 0, {200, 0, 0}, 0.5f, 0.5f, 0.8f, BlendMode::colorDodge);
  const SpecialFillResult r = composite_special_fill_rgb(
      {200, 0, 0}, {100, 100, 100}, BlendMode::colorDodge, 0.5f, 0.5f, 0.8f, 1.0f);
  expect_sample(c.target.sample_color(0, 0), r.color[0], r.color[1], r.color[2], r.alpha);

  // An identity table except that red 100 maps to 200, which makes the amount's effect easy to
  // read.
  AdjustmentLut lut;
  lut.valid = true;
  for (auto& channel : lut.table) {
    for (int v = 0; v < 256; ++v) channel[v] = static_cast<std::uint8_t>(v);
  }
  lut.table[0][100] = 200;
  c.target.store_color(1, 0, {100, 100, 100}, 1.0f);
  c.target.adjust_color(1, 0, lut, 0.5f);
  // Half the adjustment moves red from 100 to 100 + (200 - 100) x 0.5 = 150; green and blue map to
  // themselves.
  expect_sample(c.target.sample_color(1, 0), 150, 100, 100, 1.0f);
  c.target.store_color(2, 0, {100, 100, 100}, 0.0f);
  // A pixel with zero alpha is skipped, even at the full amount.
  c.target.adjust_color(2, 0, lut, 1.0f);
  expect_sample(c.target.sample_color(2, 0), 100, 100, 100, 0.0f);
}

TEST(Rgb8PixelBufferTarget, AdjustRowMatchesPerPixelAdjusting) {
  // Amounts of every kind (out of range and not-a-number included) over pixels with and
  // without alpha, on a row of several chunks that starts and ends outside the target.
  constexpr int kWidth = 200;
  std::mt19937 random(5);
  std::uniform_int_distribution<int> byte(0, 255);
  AdjustmentLut lut;
  lut.valid = true;
  for (auto& channel : lut.table) {
    for (std::uint8_t& v : channel) v = static_cast<std::uint8_t>(byte(random));
  }
  std::vector<float> amounts(kWidth + 20);
  const float specials[] = {-0.5f, 0.0f, 1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN()};
  for (std::size_t k = 0; k < amounts.size(); ++k) {
    // Each ninth amount cycles through the special values, so they fall at varying places in the
    // row. For example, k = 45 takes -0.5 again and lands at x = 35.
    amounts[k] = k % 9 == 0 ? specials[k / 9 % 5] : static_cast<float>(byte(random)) / 255.0f;
  }
  Canvas rows(kWidth, 1, 0, 3);
  Canvas pixels(kWidth, 1, 0, 3);
  for (int x = 0; x < kWidth; ++x) {
    const RgbColor colour{static_cast<std::uint8_t>(byte(random)),
                          static_cast<std::uint8_t>(byte(random)),
                          static_cast<std::uint8_t>(byte(random))};
    // Each fifth pixel is transparent, so the row must skip pixels between ones that it adjusts.
    const float alpha = x % 5 == 0 ? 0.0f : static_cast<float>(byte(random)) / 255.0f;
    rows.target.store_color(x, 3, colour, alpha);
    pixels.target.store_color(x, 3, colour, alpha);
  }
  // The row runs from x = -10 to 209 on a canvas of 200, losing ten pixels at each end. The
  // amounts have to stay aligned: column 0 uses amounts[10], as in the loop below.
  rows.target.adjust_row(-10, 3, kWidth + 20, lut, amounts.data());
  for (int k = 0; k < kWidth + 20; ++k) pixels.target.adjust_color(k - 10, 3, lut, amounts[k]);
  EXPECT_EQ(kestro::test::stored_bytes(rows.buffer), kestro::test::stored_bytes(pixels.buffer));
  // The canvas holds only row 3, so this call must change nothing.
  rows.target.adjust_row(0, 4, kWidth, lut, amounts.data());  // a row outside the target
  EXPECT_EQ(kestro::test::stored_bytes(rows.buffer), kestro::test::stored_bytes(pixels.buffer));
}

TEST(Rgb8PixelBufferTarget, CoverageBytesRoundTheAlphas) {
  // Alphas whose x 255 lies on and around halves, over more pixels than one vector holds.
  constexpr int kWidth = 70;
  Canvas c(kWidth, 1);
  std::vector<float> alphas(kWidth);
  for (int x = 0; x < kWidth; ++x) {
    // Each alpha times 255 lands near a half, such as 9.5 for x = 3. Pixels are left there, moved
    // one float down or moved one float up, by x modulo 3, so a rounding slip in either direction
    // shows.
    float a = (static_cast<float>(x * 3 % 255) + 0.5f) / 255.0f;
    if (x % 3 == 1) a = std::nextafter(a, 0.0f);
    if (x % 3 == 2) a = std::nextafter(a, 1.0f);
    // The first two pixels are replaced by exactly 0 and 1 to cover the ends of the range.
    alphas[x] = x == 0 ? 0.0f : x == 1 ? 1.0f : a;
    c.target.store_color(x, 0, {0, 0, 0}, alphas[x]);
  }
  const std::vector<std::uint8_t> bytes = c.target.coverage_bytes();
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kWidth));
  // The reference is the scalar rounding of the same product, so the result may not depend on
  // where a pixel falls in a vector.
  for (int x = 0; x < kWidth; ++x) EXPECT_EQ(bytes[x], clamp_byte(alphas[x] * 255.0f)) << x;
}

TEST(Rgb8PixelBufferTarget, RefusesOtherFormats) {
  PixelBuffer rgba(2, 2, PixelFormat::rgba8());
  try {
    // Construction itself must throw; FAIL is reached only if the format was accepted.
    Rgb8PixelBufferTarget target(rgba, 0, 0);
    FAIL() << "expected a refusal";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The starter compositor currently supports RGB8 destinations only");
  }
}

}  // namespace
}  // namespace kestro::render_detail
