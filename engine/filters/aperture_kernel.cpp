// Building the aperture kernel from polygon and circle coverage, and convolving with it in
// 64-bit integer sums.
#include "filters/aperture_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kestro {
namespace {

// Turns a lens opening into integer tap weights and averages images with them.
// build_aperture_kernel tests a 4 x 4 grid of points in each pixel cell against a polygon and a
// circle, measured in eighths of a pixel, and keeps the cells with some coverage.
// aperture_convolve takes colour from the samples and normalises alpha by weight_sum, so the two
// must be changed together. aperture_crop_source expects its rectangle to lie within the source.
constexpr double kPi = 3.141592653589793;
constexpr double kNormalScale = 1048576.0;  // 2^20

}  // namespace

ApertureKernel build_aperture_kernel(double radius, int blades, int curvature, int rotation) {
  const double r = std::clamp(radius, 0.0, 6.0);
  std::int64_t r8 = std::llround(8.0 * r);  // the radius in eighths of a pixel
  // The subsamples nearest the centre are at (1, 1) eighths, about 1.41 away, so a radius of 1
  // covers none and the kernel ends as the identity. This takes in every radius below 0.1875.
  if (r8 < 2) r8 = 1;
  const int n = std::clamp(blades, 3, 8);
  const std::int64_t curve = std::clamp(curvature, 0, 100);
  const double turn = std::clamp(rotation, -180, 180) * kPi / 180.0;
  // The corners lie on the circle of radius r8, so the sides are cos(pi / n) times that from the
  // centre. With 4 blades and radius 1 that is about 5.66 eighths. The factor 2^20 matches the one
  // in the normals, which lets the inside test compare integers.
  const std::int64_t apothem = std::llround(std::cos(kPi / n) * static_cast<double>(r8) * kNormalScale);
  std::vector<std::pair<std::int64_t, std::int64_t>> normals;
  for (int k = 0; k < n; ++k) {
    const double theta = (2 * k + 1) * kPi / n + turn;
    normals.emplace_back(std::llround(std::cos(theta) * kNormalScale), std::llround(std::sin(theta) * kNormalScale));
  }
  // A cell dx pixels away begins at dx - 0.5, so a grid of this reach misses no covered cell.
  // Radius 6 gives c = 7, a 15 x 15 grid.
  int c = static_cast<int>(std::ceil(r + 0.5));
  if (c < 2) c = 1;
  // The centres of four equal strips across a pixel, in eighths from its middle.
  static constexpr std::int64_t kOffsets[4] = {-3, -1, 1, 3};
  ApertureKernel kernel;
  kernel.weight_sum = 0;
  for (int dy = -c; dy <= c; ++dy) {
    for (int dx = -c; dx <= c; ++dx) {
      std::int64_t circle = 0;
      std::int64_t polygon = 0;
      for (const std::int64_t oy : kOffsets) {
        for (const std::int64_t ox : kOffsets) {
          const std::int64_t x = 8 * dx + ox;
          const std::int64_t y = 8 * dy + oy;
          if (x * x + y * y <= r8 * r8) ++circle;
          bool inside = true;
          for (const auto& [cos_k, sin_k] : normals) inside = inside && x * cos_k + y * sin_k <= apothem;
          if (inside) ++polygon;
        }
      }
      // A cell inside both shapes weighs 16 * 100 = 1600 at any curvature. With 8 polygon hits, 16
      // circle hits and curvature 50 it weighs 400 + 800 = 1200.
      const std::int64_t weight = polygon * (100 - curve) + circle * curve;
      if (weight > 0) {
        kernel.samples.push_back({dx, dy, static_cast<std::uint32_t>(weight)});
        kernel.weight_sum += static_cast<std::uint64_t>(weight);
      }
    }
  }
  // Guarantees at least one tap and a non-zero divisor for the convolution.
  if (kernel.samples.empty() || kernel.weight_sum == 0) {
    kernel.samples = {{0, 0, 1}};
    kernel.weight_sum = 1;
  }
  return kernel;
}

PixelBuffer aperture_convolve(const PixelBuffer& source, const ApertureKernel& kernel, const FilterProgress* progress) {
  const int width = source.width();
  const int height = source.height();
  const std::size_t channels = source.format().channels;
  const bool alpha = channels >= 4;
  PixelBuffer output(width, height, source.format());
  const int total = std::max(height, 1);
  if (width == 0 || height == 0) {
    report_filter_progress(progress, std::clamp(height, 0, total), total, FilterProgressStage::convolution);
    return output;
  }
  // The farthest tap on either axis decides which pixels may use the precomputed offsets without
  // bounds tests.
  int reach = 0;
  for (const ApertureKernelSample& tap : kernel.samples) reach = std::max({reach, std::abs(tap.dx), std::abs(tap.dy)});
  const std::uint8_t* in = source.data().data();
  std::uint8_t* out = output.data().data();
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  // Byte offsets of the taps, for pixels whose whole window lies inside the image.
  std::vector<std::ptrdiff_t> offsets;
  for (const ApertureKernelSample& tap : kernel.samples) {
    offsets.push_back(static_cast<std::ptrdiff_t>(tap.dy) * static_cast<std::ptrdiff_t>(stride) +
                      static_cast<std::ptrdiff_t>(tap.dx) * static_cast<std::ptrdiff_t>(channels));
  }
  const std::uint64_t k255 = kernel.weight_sum * 255;
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, std::min(y, total), total, FilterProgressStage::convolution);
    const bool rows_inside = y - reach >= 0 && y + reach < height;
    for (int x = 0; x < width; ++x) {
      std::uint64_t sum[3] = {0, 0, 0};
      std::uint64_t sum_weight = 0;
      const std::uint8_t* centre = in + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * channels;
      const auto add = [&](const std::uint8_t* p, std::uint64_t weight) {
        // Colour counts in proportion to its alpha, so transparent pixels don't bleed into the
        // result. Without alpha the constant 255 lets both formats share the same sums.
        const std::uint64_t h = (alpha ? p[3] : 255u) * weight;
        sum[0] += h * p[0];
        sum[1] += h * p[1];
        sum[2] += h * p[2];
        sum_weight += h;
      };
      if (rows_inside && x - reach >= 0 && x + reach < width) {
        for (std::size_t i = 0; i < offsets.size(); ++i) add(centre + offsets[i], kernel.samples[i].weight);
      } else {
        for (const ApertureKernelSample& tap : kernel.samples) {
          int sx = x + tap.dx;
          int sy = y + tap.dy;
          // Skipped taps add nothing to sum_weight, so near the border alpha falls while colour,
          // divided by sum_weight alone, does not darken. Without alpha there is nothing to fade,
          // so the edge pixel stands in.
          if (alpha) {
            if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
          } else {
            sx = std::clamp(sx, 0, width - 1);
            sy = std::clamp(sy, 0, height - 1);
          }
          add(in + static_cast<std::size_t>(sy) * stride + static_cast<std::size_t>(sx) * channels, tap.weight);
        }
      }
      std::uint8_t* p = out + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * channels;
      for (int c = 0; c < 3; ++c) {
        p[c] = sum_weight == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (sum[c] + sum_weight / 2) / sum_weight));
      }
      if (alpha) {
        // The mean alpha over the whole kernel: taps outside the image count as transparent.
        p[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (sum_weight * 255 + k255 / 2) / k255));
        // When alpha rounds to 0 the colour is cleared too, so fully transparent pixels come out
        // alike.
        if (p[3] == 0) p[0] = p[1] = p[2] = 0;
      }
    }
  }
  report_filter_progress(progress, std::clamp(height, 0, total), total, FilterProgressStage::convolution);
  return output;
}

PixelBuffer aperture_crop_source(const PixelBuffer& source, int offset, int width, int height) {
  PixelBuffer out(width, height, source.format());
  const std::size_t row_bytes = static_cast<std::size_t>(width) * source.format().channels;
  // The row_bytes test skips the loop for a zero width, so no pixel address is asked for in an
  // empty row.
  for (int i = 0; i < height && row_bytes > 0; ++i) std::memcpy(out.pixel(0, i), source.pixel(offset, offset + i), row_bytes);
  return out;
}

}  // namespace kestro
