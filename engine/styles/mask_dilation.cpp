// Mask growth: chamfer expansion, the soft-disc dilation by an integer radius, the row
// maximum filter and the flat-disc dilation.
#include "styles/mask_dilation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "color/clamp.h"
#include "styles/detail/dilation_by_radius.h"
#include "styles/detail/mask_plane.h"
#include "styles/detail/soft_mask_routes.h"
#include "styles/distance_transform.h"

namespace kestro::render_detail {

namespace {

struct KernelEntry {
  int dx = 0;
  int dy = 0;
  float weight = 0.0f;
};

// The soft disc of radius r: weight 1 up to distance r, a linear ramp to 0 at r + 1. Sorted
// by falling weight so that a pixel can stop once no remaining entry can win.
std::vector<KernelEntry> soft_disc_kernel(int r) {
  std::vector<KernelEntry> kernel;
  for (int dy = -(r + 1); dy <= r + 1; ++dy) {
    for (int dx = -(r + 1); dx <= r + 1; ++dx) {
      if (dx == 0 && dy == 0) {
        continue;
      }
      const double distance = std::sqrt(static_cast<double>(dx * dx + dy * dy));
      const auto weight =
          static_cast<float>(std::min(1.0, std::max(0.0, static_cast<double>(r + 1) - distance)));
      if (weight > 0.0f) {
        kernel.push_back({dx, dy, weight});
      }
    }
  }
  std::stable_sort(kernel.begin(), kernel.end(),
                   [](const KernelEntry& a, const KernelEntry& b) { return a.weight > b.weight; });
  return kernel;
}

// Counts of positive values over rectangles, from a summed-area table.
class PositiveCounts {
 public:
  PositiveCounts(const std::vector<float>& mask, std::size_t w, std::size_t h)
      : w_(w), h_(h), sums_((w + 1) * (h + 1), 0) {
    for (std::size_t y = 0; y < h; ++y) {
      std::uint32_t row = 0;
      for (std::size_t x = 0; x < w; ++x) {
        row += mask[y * w + x] > 0.0f ? 1U : 0U;
        sums_[(y + 1) * (w + 1) + x + 1] = sums_[y * (w + 1) + x + 1] + row;
      }
    }
  }

  // Any positive value within `reach` of (x, y), inside the plane.
  bool any_near(std::size_t x, std::size_t y, std::size_t reach) const {
    const std::size_t x0 = x > reach ? x - reach : 0;
    const std::size_t y0 = y > reach ? y - reach : 0;
    const std::size_t x1 = std::min(x + reach + 1, w_);
    const std::size_t y1 = std::min(y + reach + 1, h_);
    const std::size_t stride = w_ + 1;
    return sums_[y1 * stride + x1] + sums_[y0 * stride + x0] !=
           sums_[y0 * stride + x1] + sums_[y1 * stride + x0];
  }

 private:
  std::size_t w_;
  std::size_t h_;
  std::vector<std::uint32_t> sums_;
};

void dilate_by_soft_disc(std::vector<float>& mask, int width, int height, int r) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  float largest = 0.0f;
  for (std::size_t p = 0; p < w * h; ++p) {
    largest = std::max(largest, mask[p]);
  }
  if (!(largest > 0.0f)) {
    return;  // no neighbour can raise a pixel above its own value
  }
  const std::vector<KernelEntry> kernel = soft_disc_kernel(r);
  // The table counts up to w x h; planes that large could never be allocated as floats.
  const PositiveCounts positives(mask, w, h);
  const std::vector<float> source = mask;
  const auto reach = static_cast<std::size_t>(r + 1);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      float best = source[y * w + x];
      // Neither a pixel holding the plane's maximum nor one without positive neighbours can
      // change: every product is at most its neighbour's value.
      if (!(best < largest) || (best >= 0.0f && !positives.any_near(x, y, reach))) {
        continue;
      }
      for (const KernelEntry& entry : kernel) {
        if (entry.weight * largest <= best) {
          break;  // later entries weigh no more
        }
        const std::int64_t nx = static_cast<std::int64_t>(x) + entry.dx;
        const std::int64_t ny = static_cast<std::int64_t>(y) + entry.dy;
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) {
          continue;
        }
        best =
            std::max(best, source[static_cast<std::size_t>(ny) * w + static_cast<std::size_t>(nx)] *
                               entry.weight);
      }
      mask[y * w + x] = best;
    }
  }
}

}  // namespace

void expand_layer_style_mask_in_place(std::vector<float>& mask, int width, int height, float radius,
                                      float scale) {
  if (!(radius > 0.0f) || mask.empty() || !plane_fits(mask, width, height)) {
    return;
  }
  std::vector<float> distance;
  std::vector<float> strength;
  chamfer_distance_and_strengths(mask, width, height, distance, strength);
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t p = 0; p < count; ++p) {
    mask[p] = std::max(mask[p], clamp_unit((radius + 1.0f) - distance[p] / scale) * strength[p]);
  }
}

void dilate_layer_style_mask_by_radius(std::vector<float>& mask, int width, int height, int r) {
  if (r <= 0 || mask.empty() || !plane_fits(mask, width, height)) {
    return;
  }
  if (r > kLargestSoftDiscRadius) {
    expand_layer_style_mask_in_place(mask, width, height, static_cast<float>(r), 1.0f);
    return;
  }
  dilate_by_soft_disc(mask, width, height, r);
}

void max_filter_row(const std::vector<float>& src, std::vector<float>& dst, std::vector<int>& queue,
                    int width, int row, int radius) {
  queue.clear();
  if (width <= 0) {
    return;
  }
  const std::size_t start = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
  const auto value = [&](std::int64_t k) { return src[start + static_cast<std::size_t>(k)]; };
  std::size_t head = 0;
  std::int64_t next = 0;  // the first index not yet queued
  for (std::int64_t x = 0; x < width; ++x) {
    const std::int64_t last = std::min<std::int64_t>(x + radius, width - 1);
    for (; next <= last; ++next) {
      while (queue.size() > head && value(next) >= value(queue.back())) {
        queue.pop_back();
      }
      queue.push_back(static_cast<int>(next));
    }
    while (head < queue.size() && queue[head] < x - radius) {
      ++head;
    }
    dst[static_cast<std::size_t>(x)] = head < queue.size() ? value(queue[head]) : 0.0f;
  }
}

std::vector<float> dilate_mask(const std::vector<float>& mask, int width, int height, int radius) {
  if (radius < 1) {
    return mask;
  }
  std::vector<float> out(mask.size(), 0.0f);
  if (!plane_fits(mask, width, height)) {
    return out;
  }
  const auto w = static_cast<std::size_t>(width);
  // Beyond width + height every row of the disc that meets the plane spans the whole row,
  // so larger radii give the same result.
  const std::int64_t r = std::min<std::int64_t>(radius, std::int64_t{width} + height);
  std::vector<float> filtered(w);
  std::vector<int> queue;
  const std::int64_t lowest = std::max<std::int64_t>(-r, -(height - 1));
  const std::int64_t highest = std::min<std::int64_t>(r, height - 1);
  for (std::int64_t dy = lowest; dy <= highest; ++dy) {
    const auto reach =
        static_cast<int>(std::floor(std::sqrt(static_cast<float>((r - dy) * (r + dy)))));
    for (std::int64_t y = 0; y < height; ++y) {
      const std::int64_t source_row = y + dy;
      if (source_row < 0 || source_row >= height) {
        continue;
      }
      max_filter_row(mask, filtered, queue, width, static_cast<int>(source_row), reach);
      float* target = out.data() + static_cast<std::size_t>(y) * w;
      for (std::size_t x = 0; x < w; ++x) {
        target[x] = std::max(target[x], filtered[x]);
      }
    }
  }
  return out;
}

}  // namespace kestro::render_detail
