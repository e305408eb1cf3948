// Tests of colour counting, the median cut, the weighted refinement and quantisation.
#include "tools/palette_quantization.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "support/bad_settings_support.h"

namespace kestro {
namespace {

PixelBuffer pixels_of(const std::vector<std::array<std::uint8_t, 4>>& colours, int width) {
  const int height = int(colours.size()) / width;
  PixelBuffer pixels(width, height, PixelFormat::rgba8());
  for (std::size_t i = 0; i < colours.size(); ++i) {
    std::memcpy(pixels.data().data() + i * 4, colours[i].data(), 4);
  }
  return pixels;
}

TEST(PaletteColorKey, OrdersByRedGreenBlue) {
  EXPECT_EQ(palette_color_key({1, 2, 3}), 66051u);
  EXPECT_EQ(palette_color_from_key(66051), (RgbColor{1, 2, 3}));
  EXPECT_EQ(weighted_color_distance({10, 0, 0}, {0, 10, 0}), 600u);
}

TEST(CollectColorCounts, AlphaThresholdAndOrder) {
  const PixelBuffer pixels = pixels_of(
      {{9, 9, 9, 255}, {1, 2, 3, 200}, {9, 9, 9, 255}, {0, 0, 0, 10}}, 2);
  const auto counted = collect_color_counts(pixels, 128);
  ASSERT_EQ(counted.size(), 2u);
  EXPECT_EQ(counted[0].color, (RgbColor{1, 2, 3}));
  EXPECT_EQ(counted[1].count, 2u);
  EXPECT_EQ(collect_color_counts(pixels, 0).size(), 3u);  // threshold 0 counts all
  EXPECT_TRUE(collect_color_counts(pixels, 255).size() == 1u);
  EXPECT_TRUE(collect_color_counts(PixelBuffer(2, 2, PixelFormat::gray8()), 0).empty());
}

TEST(CollectColorCounts, LargeImagesCountLikeSmallOnes) {
  // 2048 x 1024 pixels count through the full key table, their top half through the map.
  PixelBuffer large(2048, 1024, PixelFormat::rgb8());
  std::mt19937 random(3);
  for (std::uint8_t& b : large.mutable_bytes()) b = std::uint8_t(random() % 4 * 60);
  PixelBuffer half(2048, 512, PixelFormat::rgb8());
  std::memcpy(half.data().data(), large.data().data(), half.byte_size());
  const auto all = collect_color_counts(large, 0);
  const auto top = collect_color_counts(half, 0);
  ASSERT_EQ(all.size(), 64u);
  ASSERT_EQ(top.size(), 64u);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(palette_color_key(all[i].color), palette_color_key(top[i].color));
    EXPECT_GT(all[i].count, top[i].count);
    total += all[i].count;
  }
  EXPECT_EQ(total, 2048u * 1024u);
}

TEST(CollectColorCounts, MemoryFollowsTheColoursNotThePixels) {
  // Just under two million pixels of one colour: a map sized by the pixels would take 16 MiB.
  PixelBuffer uniform(1448, 1448, PixelFormat::rgb8());
  test::reset_largest_allocation();
  EXPECT_EQ(collect_color_counts(uniform, 0).size(), 1u);
  EXPECT_LT(test::largest_allocation(), 1u << 20);
}

TEST(MedianCutPalette, WorkedSplits) {
  EXPECT_EQ(median_cut_palette({{{0, 0, 0}, 1}, {{255, 255, 255}, 1}}, 2),
            (std::vector<RgbColor>{{0, 0, 0}, {255, 255, 255}}));
  EXPECT_EQ(median_cut_palette({{{0, 0, 0}, 10}, {{100, 0, 0}, 1}, {{200, 0, 0}, 1}}, 2),
            (std::vector<RgbColor>{{0, 0, 0}, {150, 0, 0}}));
  EXPECT_TRUE(median_cut_palette({}, 4).empty());
  EXPECT_TRUE(median_cut_palette({{{1, 1, 1}, 1}}, 0).empty());
  // One box: the count-weighted mean.
  EXPECT_EQ(median_cut_palette({{{0, 0, 0}, 3}, {{100, 40, 0}, 1}}, 1),
            (std::vector<RgbColor>{{25, 10, 0}}));
}

TEST(MedianCutPalette, SplitsAtTheWeightedMedianOfTheWidestChannel) {
  // Green is widest; the median by count falls inside the colours of green 50, which are
  // then taken in key order.
  const std::vector<PaletteColorCount> counts = {{{0, 0, 0}, 1},   {{3, 50, 0}, 2}, {{1, 50, 0}, 2},
                                                 {{2, 50, 9}, 2},  {{0, 90, 0}, 1}, {{0, 200, 0}, 1}};
  // Total 9, target 4: green 0 (1), then (1,50,0) and (2,50,9) reach 5: left holds three.
  EXPECT_EQ(median_cut_palette(counts, 2),
            (std::vector<RgbColor>{{1, 40, 4}, {2, 98, 0}}));
}

TEST(QuantizeToPalette, ExactWhenFewColoursElseMedianCut) {
  std::vector<std::array<std::uint8_t, 4>> five;
  for (std::uint8_t v : {50, 10, 40, 20, 30}) five.push_back({v, 0, 0, 255});
  const Palette exact = quantize_to_palette(pixels_of(five, 5), 8, 0);
  EXPECT_EQ(exact.colors, (std::vector<RgbColor>{{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}, {50, 0, 0}}));
  EXPECT_TRUE(exact.names.empty());
  EXPECT_EQ(quantize_to_palette(pixels_of(five, 5), 0, 0).colors, (std::vector<RgbColor>{{30, 0, 0}}));
  EXPECT_EQ(quantize_to_palette(pixels_of(five, 5), 2, 0).colors.size(), 2u);
  EXPECT_FALSE(exact_palette_from_pixels(pixels_of(five, 5), 4, 0).has_value());

  // Everything below the alpha threshold: no palette.
  const PixelBuffer faint = pixels_of({{1, 1, 1, 5}, {2, 2, 2, 5}}, 2);
  EXPECT_FALSE(exact_palette_from_pixels(faint, 8, 128).has_value());
  EXPECT_TRUE(quantize_to_palette(faint, 8, 128).colors.empty());

  PixelBuffer many(300, 1, PixelFormat::rgb8());
  for (int x = 0; x < 300; ++x) many.pixel(x, 0)[0] = std::uint8_t(x), many.pixel(x, 0)[1] = std::uint8_t(x / 256);
  EXPECT_EQ(quantize_to_palette(many, 300, 0).colors.size(), 256u);
}

TEST(RefinePaletteWeighted, ConvergesDeduplicatesAndStops) {
  const std::vector<PaletteColorCount> counts = {{{10, 10, 10}, 5}, {{12, 10, 10}, 5}, {{200, 0, 0}, 1}};
  EXPECT_EQ(refine_palette_weighted(counts, {{0, 0, 0}, {255, 0, 0}}, 10, nullptr),
            (std::vector<RgbColor>{{11, 10, 10}, {200, 0, 0}}));
  // Two equal colours: the second never receives a cell; with counts of that colour only,
  // one colour remains.
  EXPECT_EQ(refine_palette_weighted({{{7, 7, 7}, 3}}, {{7, 7, 7}, {7, 7, 7}}, 5, nullptr),
            (std::vector<RgbColor>{{7, 7, 7}}));
  EXPECT_EQ(refine_palette_weighted(counts, {{9, 0, 0}, {1, 0, 0}}, 0, nullptr),
            (std::vector<RgbColor>{{9, 0, 0}, {1, 0, 0}}));
  EXPECT_EQ(refine_palette_weighted(counts, {{9, 0, 0}, {1, 0, 0}, {9, 0, 0}}, 5, [] { return true; }),
            (std::vector<RgbColor>{{1, 0, 0}, {9, 0, 0}}));
}

}  // namespace
}  // namespace kestro
