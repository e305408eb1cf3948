// Tests of the resampler.
#include "tools/resample.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestro {
namespace {

TEST(ScalePixelsResampled, BilinearWithAlignedCentres) {
  PixelBuffer two(2, 1, PixelFormat::rgba8());
  std::memset(two.pixel(1, 0), 255, 4);
  const PixelBuffer four = scale_pixels_resampled(two, 4, 1);
  // Positions outside the source clamp to its end pixels, giving 0 and 255. Between them 0.25 *
  // 255 = 63.75 rounds to 64 and 0.75 * 255 = 191.25 to 191.
  const std::uint8_t expected[] = {0, 64, 191, 255};  // samples at -0.25, 0.25, 0.75, 1.25
  for (int x = 0; x < 4; ++x) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(four.pixel(x, 0)[c], expected[x]) << x << ", " << c;
  }

  // With a single source pixel both neighbours of every sample are that pixel, so enlarging must
  // spread it unchanged.
  PixelBuffer one(1, 1, PixelFormat::rgb8());
  std::memcpy(one.pixel(0, 0), "\x0a\x14\x1e", 3);
  const PixelBuffer spread = scale_pixels_resampled(one, 3, 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(std::memcmp(spread.pixel(x, y), "\x0a\x14\x1e", 3), 0);
  }

  // At equal size each sample falls exactly on a source pixel, so the bytes must come back
  // untouched.
  PixelBuffer mixed(3, 2, PixelFormat::rgb8());
  for (std::size_t i = 0; i < mixed.byte_size(); ++i)
    mixed.data()[i] = static_cast<std::uint8_t>(i * 41);
  EXPECT_EQ(kestro::test::stored_bytes(scale_pixels_resampled(mixed, 3, 2)), kestro::test::stored_bytes(mixed));
}

TEST(ScalePixelsResampled, NearestForWiderDepths) {
  PixelBuffer wide(4, 1, PixelFormat::rgb16());
  for (int x = 0; x < 4; ++x) std::memset(wide.pixel(x, 0), x + 1, 6);
  // The target centres fall at source 0.5 and 2.5, halfway between two pixels. The expected bytes
  // 1 and 3 are those of source pixels 0 and 2, the lower of each pair.
  const PixelBuffer half = scale_pixels_resampled(wide, 2, 1);
  EXPECT_EQ(half.format(), PixelFormat::rgb16());
  EXPECT_EQ(half.pixel(0, 0)[0], 1);
  EXPECT_EQ(half.pixel(1, 0)[5], 3);
}

TEST(ScalePixelsResampled, EmptySizes) {
  PixelBuffer source(3, 3, PixelFormat::rgba8());
  source.clear(9);
  // A zero width is a valid request that keeps the other dimension, unlike the negative width
  // below, which throws.
  const PixelBuffer none = scale_pixels_resampled(source, 0, 4);
  EXPECT_EQ(none.width(), 0);
  EXPECT_EQ(none.height(), 4);
  const PixelBuffer from_empty =
      scale_pixels_resampled(PixelBuffer(0, 0, PixelFormat::rgba8()), 2, 2);
  for (std::uint8_t byte : kestro::test::stored_bytes(from_empty)) EXPECT_EQ(byte, 0);
  EXPECT_THROW(scale_pixels_resampled(source, -1, 2), std::invalid_argument);
}

// Weights over the source pixels of one axis, in double precision: past a 2x shrink a
// triangle f = source / target pixels wide either side of the target centre (over the
// pixels there are), else the bilinear sample with centres aligned.
std::vector<double> prefilter_axis_weights(int source, int target, int index) {
  std::vector<double> weights(std::size_t(source), 0.0);
  const double f = double(source) / target;
  // The target pixel's centre in source pixel indices. For 9 pixels shrunk to 1, f = 9 and the
  // centre is 0.5 * 9 - 0.5 = 4, the middle pixel.
  const double centre = (index + 0.5) * f - 0.5;
  // The comparison is strict and in integers: 41 to 20 takes the triangle since 41 > 40, while 30
  // to 15 stays bilinear.
  if (source > 2 * target) {
    double total = 0;
    for (int j = 0; j < source; ++j) {
      const double w = std::max(0.0, 1.0 - std::abs(j - centre) / f);
      weights[std::size_t(j)] = w;
      total += w;
    }
    // The triangle is cut off at the source's ends and its samples need not add up to a fixed sum,
    // so dividing by the total keeps a flat area flat. For 9 to 1 the total is 61/9, and the
    // middle pixel weighs 9/61.
    for (double& w : weights) w /= total;
    return weights;
  }
  const double at = std::clamp(centre, 0.0, source - 1.0);
  const int low = int(std::floor(at));
  const int high = std::min(low + 1, source - 1);
  // At the last pixel low and high coincide. Adding keeps the full weight there, where assigning
  // the second share would overwrite it with 0.
  weights[std::size_t(low)] += 1.0 - (at - low);
  weights[std::size_t(high)] += at - low;
  return weights;
}

// The mean of the source area target pixel (x, y) covers.
std::vector<double> area_axis_weights(int source, int target, int index) {
  std::vector<double> weights(std::size_t(source), 0.0);
  const double f = double(source) / target;
  for (int j = 0; j < source; ++j) {
    // The overlap of the target pixel's span with source pixel j, negative when they are apart.
    // For 401 to 100, f = 4.01: target 0 covers pixels 0 to 3 whole and 0.01 of pixel 4, and the
    // shares divided by f add up to 1.
    const double covered = std::min((index + 1) * f, j + 1.0) - std::max(index * f, double(j));
    if (covered > 0) weights[std::size_t(j)] = covered / f;
  }
  return weights;
}

using AxisWeights = std::vector<double> (*)(int, int, int);

// The weights of one axis that are not 0, with their source indices.
std::vector<std::pair<int, double>> nonzero_weights(const std::vector<double>& weights) {
  std::vector<std::pair<int, double>> out;
  for (std::size_t j = 0; j < weights.size(); ++j) {
    // Dropping zeros spares the reference a walk over the full source for each target byte.
    if (weights[j] != 0) out.emplace_back(int(j), weights[j]);
  }
  return out;
}

// Every byte of width x height from the source through the two axes' weights.
std::vector<double> separable_reference(const PixelBuffer& source, int width, int height, AxisWeights axis) {
  std::vector<std::vector<std::pair<int, double>>> columns;
  // Column weights depend on x alone, so they are computed once and reused for every row.
  for (int x = 0; x < width; ++x) columns.push_back(nonzero_weights(axis(source.width(), width, x)));
  std::vector<double> out;
  const int channels = source.format().channels;
  for (int y = 0; y < height; ++y) {
    const std::vector<std::pair<int, double>> rows = nonzero_weights(axis(source.height(), height, y));
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        // Alpha is summed like any other channel and does not weight the colours, so the resampler
        // is held to filtering the four channels independently.
        double v = 0;
        for (const auto& [j, down] : rows) {
          for (const auto& [i, across] : columns[std::size_t(x)]) v += down * across * source.pixel(i, j)[c];
        }
        // Values are appended by row, pixel and channel and stay unrounded, so index i here
        // matches byte i of the scaled buffer in the comparisons.
        out.push_back(v);
      }
    }
  }
  return out;
}

// Peak signal to noise of the bytes against the reference values, in dB.
double psnr_against(const PixelBuffer& got, const std::vector<double>& want) {
  double squares = 0;
  const std::span<const std::uint8_t> bytes = got.data();
  for (std::size_t i = 0; i < want.size(); ++i) squares += (bytes[i] - want[i]) * (bytes[i] - want[i]);
  // Identical data would divide by zero, so it reports 999 instead. As a scale, 35 dB is a root
  // mean square error of about 4.5 levels and 20 dB one of 25.5.
  return squares == 0 ? 999.0 : 10.0 * std::log10(255.0 * 255.0 * double(want.size()) / squares);
}

// One-pixel stripes in the first two channels, a ramp in the third and alpha.
PixelBuffer striped_pixels(int width, int height) {
  PixelBuffer stripes(width, height, PixelFormat::rgba8());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = stripes.pixel(x, y);
      // The first channel varies only across and the second only down, so an error in one axis
      // shows in its own channel.
      p[0] = x % 2 == 0 ? 0 : 255;
      p[1] = y % 2 == 0 ? 255 : 0;
      p[2] = std::uint8_t(x * 255 / width);
      p[3] = std::uint8_t(255 - y * 255 / height);
    }
  }
  return stripes;
}

struct ShrinkCase {
  const char* name;
  int width, height;          // source
  int new_width, new_height;  // target
};

TEST(ScalePixelsPrefiltered, ShrinkingPastHalfWidensTheKernelWithTheScale) {
  // Each axis picks its own kernel: 61 to 20 uses the triangle while 7 to 11 in the same image is
  // bilinear, and the strip turned tall does the same.
  const ShrinkCase cases[] = {
      {"a quarter, not a whole factor", 401, 39, 100, 9},
      {"three times in one direction, enlarged in the other", 61, 7, 20, 11},
      {"just past half", 41, 41, 20, 20},
      {"to one pixel", 9, 5, 1, 1},
      {"a wide strip turned tall", 300, 20, 20, 300},
  };
  for (const ShrinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelBuffer stripes = striped_pixels(c.width, c.height);
    const PixelBuffer shrunk = scale_pixels_prefiltered(stripes, c.new_width, c.new_height);
    ASSERT_EQ(shrunk.format(), PixelFormat::rgba8());
    ASSERT_EQ(shrunk.width(), c.new_width);
    ASSERT_EQ(shrunk.height(), c.new_height);
    const std::vector<double> want =
        separable_reference(stripes, c.new_width, c.new_height, prefilter_axis_weights);
    for (std::size_t i = 0; i < want.size(); ++i) {
      // A correctly rounded byte lies at most 0.5 from the exact value; the 1e-9 absorbs the
      // reference's own floating-point error.
      ASSERT_NEAR(shrunk.data()[i], want[i], 0.5 + 1e-9) << "byte " << i;
    }
  }
}

TEST(ScalePixelsPrefiltered, FineLinesShrunkFourTimesMatchTheirAreaAverage) {
  // Sampled bilinearly the stripes alias; prefiltered they come out as their area average.
  for (const ShrinkCase& c : {ShrinkCase{"401 x 399", 401, 399, 100, 100}, ShrinkCase{"400 x 404", 400, 404, 100, 101},
                              ShrinkCase{"1890 x 1417", 1890, 1417, 472, 354}}) {
    SCOPED_TRACE(c.name);
    const PixelBuffer stripes = striped_pixels(c.width, c.height);
    const std::vector<double> area = separable_reference(stripes, c.new_width, c.new_height, area_axis_weights);
    const double prefiltered = psnr_against(scale_pixels_prefiltered(stripes, c.new_width, c.new_height), area);
    const double bilinear = psnr_against(scale_pixels_resampled(stripes, c.new_width, c.new_height), area);
    std::printf("stripes %s shrunk to %d x %d against their area average: prefiltered %.1f dB, bilinear %.1f dB\n",
                c.name, c.new_width, c.new_height, prefiltered, bilinear);
    EXPECT_GE(prefiltered, 35.0);
    // At a whole factor of 4 the bilinear sample lands at 4i + 1.5, midway between a dark and a
    // light column, and so gives the stripes' average by itself. Only the other widths make it
    // alias.
    if (c.width % c.new_width != 0) {
      EXPECT_LT(bilinear, 20.0);
    }
  }
}

// Compares lengths as well as bytes, but not the dimensions or the format.
bool same_resampled_bytes(const PixelBuffer& a, const PixelBuffer& b) { return std::ranges::equal(a.data(), b.data()); }

TEST(ScalePixelsPrefiltered, EnlargingAndShrinkingByHalfOrLessStayBilinear) {
  PixelBuffer source(30, 20, PixelFormat::rgb8());
  for (std::size_t i = 0; i < source.byte_size(); ++i) source.data()[i] = std::uint8_t(i * 97 % 251);
  // Covers enlarging, exactly half, just under half and equal size, all on the bilinear side of
  // the threshold, where the two scalers must agree byte for byte.
  for (const auto& [width, height] : {std::pair{45, 50}, std::pair{15, 10}, std::pair{16, 11}, std::pair{30, 20}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    EXPECT_TRUE(same_resampled_bytes(scale_pixels_prefiltered(source, width, height),
                                     scale_pixels_resampled(source, width, height)));
  }
  PixelBuffer wide(12, 1, PixelFormat::rgb16());
  for (int x = 0; x < 12; ++x) std::memset(wide.pixel(x, 0), x + 1, 6);
  // Shrinking 12 to 3 is past half, yet 16-bit pixels get no prefilter: the result must equal that
  // of the plain resampler.
  EXPECT_TRUE(same_resampled_bytes(scale_pixels_prefiltered(wide, 3, 1), scale_pixels_resampled(wide, 3, 1)));
  EXPECT_EQ(scale_pixels_prefiltered(source, 0, 4).height(), 4);
  EXPECT_THROW(scale_pixels_prefiltered(source, -1, 2), std::invalid_argument);
}

}  // namespace
}  // namespace kestro
