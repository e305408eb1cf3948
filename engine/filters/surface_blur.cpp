// Surface Blur: one plane per channel, summed directly for radii up to 8 and by centre value
// (one pass of column sums per value present in the plane) from radius 9 on; both give the
// same integers.
#include "filters/surface_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "filters/renderer_frame.h"
#include "filters/renderers.h"
#include "filters/surface_blur_detail.h"

namespace kestro {
namespace {

constexpr FilterProgressStage kStage = FilterProgressStage::rows;

}  // namespace

FilterRenderResult render_surface_blur(const FilterRenderResult& image, double radius, int threshold,
                                       const FilterProgress* progress) {
  if (image.pixels.empty()) {
    report_filter_progress(progress, 1, 1, kStage);
    return image;
  }
  const int r = std::max(1, static_cast<int>(std::floor(radius + 0.5)));
  const SurfaceBlurWeights weights = surface_blur_weights(threshold);
  const int width = image.bounds.width;
  const int height = image.bounds.height;
  const TransparentColorExtension extension = extend_transparent_colors(image, RendererPhase(progress, 0, 5).get());
  FilterRenderResult out = image;
  std::uint8_t* bytes = out.pixels.data().data();
  const auto filter_channel = [&](int channel, int phase) {
    const std::vector<std::uint8_t> plane = extended_channel_plane(image.pixels, extension, channel);
    const RendererPhase mapper(progress, phase, 5);
    const SurfaceBlurPlane view{plane.data(), width, height};
    if (r < 9) {
      surface_blur_direct(view, r, weights, bytes + channel, 4, mapper.get());
    } else {
      surface_blur_by_level(view, r, weights, bytes + channel, 4, mapper.get());
    }
  };
  filter_channel(3, 1);
  if (extension.no_visible_pixels) {
    report_filter_progress(progress, 1, 1, kStage);
    return out;
  }
  for (int c = 0; c < 3; ++c) filter_channel(c, 2 + c);
  return out;
}

SurfaceBlurWeights surface_blur_weights(int threshold) {
  SurfaceBlurWeights weights{};
  for (int d = 0; d < 256; ++d) weights[static_cast<std::size_t>(d)] = 2 * d < 5 * threshold ? 5 * threshold - 2 * d : 0;
  return weights;
}

std::uint8_t surface_blur_mean(std::int64_t sw, std::int64_t sj) {
  if (sw < 1 || sj < 0) throw std::runtime_error("Surface Blur produced an empty range kernel");
  std::int64_t q = sj / sw;
  const std::int64_t twice_remainder = 2 * (sj % sw);
  if (twice_remainder > sw || (twice_remainder == sw && q % 2 == 1)) ++q;
  return static_cast<std::uint8_t>(std::min<std::int64_t>(q, 255));
}

void surface_blur_direct(const SurfaceBlurPlane& plane, int r, const SurfaceBlurWeights& weights, std::uint8_t* out,
                         std::size_t out_step, const FilterProgress* progress) {
  const int w = plane.width;
  const int h = plane.height;
  std::vector<int> columns(static_cast<std::size_t>(2 * r + 1));
  for (int y = 0; y < h; ++y) {
    report_millionths(progress, y, h, kStage);
    for (int x = 0; x < w; ++x) {
      const int centre = plane.at(x, y);
      for (int i = -r; i <= r; ++i) columns[static_cast<std::size_t>(i + r)] = std::clamp(x + i, 0, w - 1);
      std::int64_t sw = 0;
      std::int64_t sj = 0;
      for (int j = -r; j <= r; ++j) {
        const std::uint8_t* row = plane.row(std::clamp(y + j, 0, h - 1));
        for (const int column : columns) {
          const int value = row[column];
          const std::int64_t weight = weights[static_cast<std::size_t>(std::abs(value - centre))];
          sw += weight;
          sj += weight * value;
        }
      }
      out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * out_step] =
          surface_blur_mean(sw, sj);
    }
  }
  report_filter_progress(progress, 1000000, 1000000, kStage);
}

// The columns of each row grouped by value (a counting sort per row), so that a level touches
// only the pixels whose values it weighs and finds its centre pixels at once.
class ColumnsByValue {
 public:
  explicit ColumnsByValue(const SurfaceBlurPlane& plane)
      : starts_(static_cast<std::size_t>(plane.height) * 257), columns_(static_cast<std::size_t>(plane.width) * plane.height) {
    for (int y = 0; y < plane.height; ++y) {
      const std::uint8_t* row = plane.row(y);
      std::size_t* starts = &starts_[static_cast<std::size_t>(y) * 257];
      std::size_t counts[256] = {};
      for (int x = 0; x < plane.width; ++x) ++counts[row[x]];
      std::size_t next = static_cast<std::size_t>(y) * static_cast<std::size_t>(plane.width);
      for (int d = 0; d < 256; ++d) {
        starts[d] = next;
        next += counts[d];
      }
      starts[256] = next;
      std::size_t fill[256];
      std::copy(starts, starts + 256, fill);
      for (int x = 0; x < plane.width; ++x) columns_[fill[row[x]]++] = static_cast<std::uint32_t>(x);
    }
  }
  // The columns of row y holding a value from `first` to `last`, grouped by value.
  const std::uint32_t* begin(int y, int first) const { return columns_.data() + starts_[static_cast<std::size_t>(y) * 257 + first]; }
  const std::uint32_t* end(int y, int last) const { return columns_.data() + starts_[static_cast<std::size_t>(y) * 257 + last + 1]; }

 private:
  std::vector<std::size_t> starts_;     // per row, where each value's columns begin
  std::vector<std::uint32_t> columns_;  // column indices, row by row, grouped by value
};

void surface_blur_by_level(const SurfaceBlurPlane& plane, int r, const SurfaceBlurWeights& weights,
                           std::uint8_t* out, std::size_t out_step, const FilterProgress* progress) {
  const int w = plane.width;
  const int h = plane.height;
  std::array<bool, 256> present{};
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * static_cast<std::size_t>(h); ++i) present[plane.values[i]] = true;
  const std::int64_t levels = std::count(present.begin(), present.end(), true);
  const std::int64_t total = std::max<std::int64_t>(1, std::int64_t{h} * levels);
  // Values farther from the level than the weights reach add nothing.
  int reach = 0;
  while (reach < 255 && weights[static_cast<std::size_t>(reach + 1)] > 0) ++reach;
  const ColumnsByValue columns(plane);
  // Each column's two sums share one 64-bit word, the weighted values above the weights: a
  // column's weights stay below 2^18 and its weighted values below 2^27 (201 rows of at most
  // 1275 x 255), and a row is only ever removed after it was added, so neither half carries or
  // borrows into the other.
  std::array<std::uint64_t, 256> level_pair{};
  std::vector<std::uint64_t> column_pair(static_cast<std::size_t>(w));
  std::int64_t done = 0;  // levels already finished
  for (int v = 0; v < 256; ++v) {
    if (!present[static_cast<std::size_t>(v)]) continue;
    for (int d = 0; d < 256; ++d) {
      const auto weight = static_cast<std::uint64_t>(weights[static_cast<std::size_t>(std::abs(d - v))]);
      level_pair[static_cast<std::size_t>(d)] = (weight * static_cast<std::uint64_t>(d)) << 32 | weight;
    }
    const int first = std::max(0, v - reach);
    const int last = std::min(255, v + reach);
    // Adds (sign +1) or removes (sign -1, by wrapping) one row's weighed pixels.
    const auto add_row = [&](int y, std::uint64_t sign) {
      for (int d = first; d <= last; ++d) {
        const std::uint64_t pair = sign * level_pair[static_cast<std::size_t>(d)];
        for (const std::uint32_t* x = columns.begin(y, d); x != columns.end(y, d); ++x) column_pair[*x] += pair;
      }
    };
    std::fill(column_pair.begin(), column_pair.end(), 0u);
    for (int j = -r; j <= r; ++j) add_row(std::clamp(j, 0, h - 1), 1u);
    for (int y = 0; y < h; ++y) {
      if (y % 64 == 0) report_millionths(progress, std::min(done * h + y, total), total, kStage);
      if (y >= 1) {
        add_row(std::min(y + r, h - 1), 1u);
        add_row(std::max(y - r - 1, 0), ~std::uint64_t{0});
      }
      // Window sums only where this level is the centre value; every pixel is the centre of
      // exactly one level, so each sums its 2r + 1 columns once in all.
      for (const std::uint32_t* x = columns.begin(y, v); x != columns.end(y, v); ++x) {
        std::int64_t sw = 0;
        std::int64_t sj = 0;
        for (int i = -r; i <= r; ++i) {
          const std::size_t column = static_cast<std::size_t>(std::clamp(static_cast<int>(*x) + i, 0, w - 1));
          sw += static_cast<std::int64_t>(column_pair[column] & 0xFFFFFFFFu);
          sj += static_cast<std::int64_t>(column_pair[column] >> 32);
        }
        out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + *x) * out_step] = surface_blur_mean(sw, sj);
      }
    }
    ++done;
  }
  report_filter_progress(progress, 1000000, 1000000, kStage);
}

FilterRenderResult render_photoshop_surface_blur(const PixelBuffer& source, Rect bounds, double radius,
                                                 int threshold, const FilterProgress* progress) {
  check_render_input(source, bounds,
                     std::isfinite(radius) && radius >= 1.0 && radius <= 100.0 && threshold >= 2 && threshold <= 255,
                     "Invalid Photoshop Surface Blur input");
  return render_surface_blur({source, bounds}, radius, threshold, progress);
}

}  // namespace kestro
