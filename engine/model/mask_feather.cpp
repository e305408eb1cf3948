// Mask feathering: box radii, the running-mean blur and the cached feathered mask of a
// layer.
#include "model/mask_feather.h"

#include <algorithm>
#include <span>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "model/detail/feather_blur_count.h"
#include "model/detail/feathered_mask_cache.h"
#include "model/detail/rounded_box_mean.h"

namespace kestro {
namespace {

constexpr std::size_t kCacheCapacity = 32;
constexpr double kMinimumFeather = 0.05;

FeatheredMaskCache& cache() {
  static FeatheredMaskCache instance(kCacheCapacity);
  return instance;
}

// The sum of the window of 2r + 1 samples centred on the first one, samples beyond either
// end taking the end value; worked out in O(min(r, n)) so that a huge radius cannot hang.
template <typename Sample>
std::uint64_t first_window_sum(Sample sample, int n, int r) {
  const std::uint64_t radius = static_cast<std::uint64_t>(r);
  std::uint64_t sum = (radius + 1) * sample(0);
  const int inside = std::min(r, n - 1);
  for (int i = 1; i <= inside; ++i) sum += sample(i);
  if (radius > std::uint64_t(n - 1)) sum += (radius - std::uint64_t(n - 1)) * sample(n - 1);
  return sum;
}

// The three stretches of a pass along n samples with radius r: [0, a) where the sample leaving
// the window is the first one, [a, b) where both samples lie inside, [b, n) where the sample
// entering is the last one (a and b may cross when 2r + 1 exceeds n: then the middle
// stretch takes both ends).
struct PassStretches {
  int a, b;
};

PassStretches pass_stretches(int n, int r) {
  const std::int64_t a = std::min<std::int64_t>(r, n);
  const std::int64_t b = std::max<std::int64_t>(std::int64_t{n} - r - 1, 0);
  return {static_cast<int>(a), static_cast<int>(b)};
}

void horizontal_pass(const std::vector<std::uint16_t>& src, std::vector<std::uint16_t>& dst,
                     int width, int height, int r) {
  const RoundedBoxMean mean(r);
  const PassStretches s = pass_stretches(width, r);
  const int first_end = std::min(s.a, s.b);
  const int middle_end = std::max(s.a, s.b);
  for (int y = 0; y < height; ++y) {
    const std::uint16_t* in = src.data() + std::size_t(y) * std::size_t(width);
    std::uint16_t* out = dst.data() + std::size_t(y) * std::size_t(width);
    std::uint64_t sum = first_window_sum([in](int i) { return std::uint64_t{in[i]}; }, width, r);
    const std::uint64_t first = in[0];
    const std::uint64_t last = in[width - 1];
    int x = 0;
    for (; x < first_end; ++x) {  // the first sample leaves, an inner one enters
      out[x] = mean(sum);
      sum = sum + in[x + r + 1] - first;
    }
    if (s.a <= s.b) {
      for (; x < middle_end; ++x) {
        out[x] = mean(sum);
        sum = sum + in[x + r + 1] - in[x - r];
      }
    } else {
      for (; x < middle_end; ++x) {  // the window holds both ends
        out[x] = mean(sum);
        sum = sum + last - first;
      }
    }
    for (; x < width; ++x) {  // an inner sample leaves, the last one enters
      out[x] = mean(sum);
      sum = sum + last - in[std::max(x - r, 0)];
    }
  }
}

// The vertical pass keeps one running sum per column and walks the rows in order, which
// reads memory in sequence instead of striding down each column.
void vertical_pass(const std::vector<std::uint16_t>& src, std::vector<std::uint16_t>& dst,
                   int width, int height, int r) {
  const RoundedBoxMean mean(r);
  const auto row = [&src, width, height](std::int64_t y) {
    const std::int64_t clamped = std::clamp<std::int64_t>(y, 0, std::int64_t{0} + height - 1);
    return src.data() + std::size_t(clamped) * std::size_t(width);
  };
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    sums[std::size_t(x)] =
        first_window_sum([&row, x](int i) { return std::uint64_t{row(i)[x]}; }, height, r);
  }
  for (int y = 0; y < height; ++y) {
    std::uint16_t* out = dst.data() + std::size_t(y) * std::size_t(width);
    const std::uint16_t* entering = row(std::int64_t{y} + r + 1);
    const std::uint16_t* leaving = row(std::int64_t{y} - r);
    std::uint64_t* column = sums.data();
    for (int x = 0; x < width; ++x) {
      out[x] = mean(column[x]);
      column[x] = column[x] + entering[x] - leaving[x];
    }
  }
}

struct WorkArea {
  std::int64_t x, y, width, height;
};

// The mask bounds grown by `reach`, limited to the feather canvas when that is set; in 64
// bits, as the grown rectangle may pass the 32-bit range.
std::optional<WorkArea> work_area(Rect bounds, std::int64_t reach, Rect canvas) {
  std::int64_t left = std::int64_t{bounds.x} - reach;
  std::int64_t top = std::int64_t{bounds.y} - reach;
  std::int64_t right = std::int64_t{bounds.x} + bounds.width + reach;
  std::int64_t bottom = std::int64_t{bounds.y} + bounds.height + reach;
  if (!canvas.empty()) {
    left = std::max<std::int64_t>(left, canvas.x);
    top = std::max<std::int64_t>(top, canvas.y);
    right = std::min<std::int64_t>(right, std::int64_t{canvas.x} + canvas.width);
    bottom = std::min<std::int64_t>(bottom, std::int64_t{canvas.y} + canvas.height);
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  const WorkArea area{left, top, right - left, bottom - top};
  if (area.width < 1 || area.height < 1 || area.width > kMax || area.height > kMax) {
    return std::nullopt;
  }
  // The offset from the bounds must be a 32-bit value too.
  if (std::llabs(area.x - bounds.x) > kMax || std::llabs(area.y - bounds.y) > kMax) {
    return std::nullopt;
  }
  return area;
}

std::shared_ptr<const FeatheredLayerMask> feather_mask(const LayerMask& mask,
                                                       const std::array<int, 3>& radii,
                                                       const WorkArea& area) {
  const int width = static_cast<int>(area.width);
  const int height = static_cast<int>(area.height);
  std::vector<std::uint16_t> plane(std::size_t(width) * std::size_t(height),
                                   static_cast<std::uint16_t>(mask.default_color * 257));

  // The mask's pixels at the bounds' corner, clipped to the smaller of pixel and bounds
  // size and to the work area.
  const std::int64_t pixel_width = mask.pixels.width();
  const std::int64_t columns = std::min<std::int64_t>(pixel_width, mask.bounds.width);
  const std::int64_t rows = std::min<std::int64_t>(mask.pixels.height(), mask.bounds.height);
  for (std::int64_t my = 0; my < rows; ++my) {
    const std::int64_t py = mask.bounds.y + my - area.y;
    if (py < 0 || py >= height || mask.pixels.byte_size() == 0) continue;
    const std::uint8_t* row = mask.pixels.row(static_cast<int>(my)).data();
    for (std::int64_t mx = 0; mx < columns; ++mx) {
      const std::int64_t px = mask.bounds.x + mx - area.x;
      if (px < 0 || px >= width) continue;
      plane[std::size_t(py) * std::size_t(width) + std::size_t(px)] = static_cast<std::uint16_t>(row[mx] * 257);
    }
  }

  mask_feather_blur(plane, width, height, radii);

  auto result = std::make_shared<FeatheredLayerMask>();
  result->x = static_cast<std::int32_t>(area.x - mask.bounds.x);
  result->y = static_cast<std::int32_t>(area.y - mask.bounds.y);
  result->pixels = PixelBuffer(width, height, PixelFormat::gray8());
  const std::span<std::uint8_t> out = result->pixels.mutable_bytes();
  for (std::size_t i = 0; i < plane.size(); ++i) {
    out[i] = static_cast<std::uint8_t>((plane[i] + 128) / 257);
  }
  return result;
}

}  // namespace

std::array<int, 3> mask_feather_box_radii(double feather) {
  if (!std::isfinite(feather)) return {0, 0, 0};
  const double sigma = std::clamp(feather, -kMaxMaskFeather, kMaxMaskFeather);
  const double twelve_sigma_squared = 12.0 * sigma * sigma;
  const int w = static_cast<int>(std::floor(std::sqrt(twelve_sigma_squared / 3.0 + 1.0)));
  const int wl = std::max(w % 2 == 1 ? w : w - 1, 1);
  const int wu = wl + 2;
  const double m = std::floor(
      (twelve_sigma_squared - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0) + 0.5);
  std::array<int, 3> radii{};
  for (int i = 0; i < 3; ++i) radii[std::size_t(i)] = ((i < m ? wl : wu) - 1) / 2;
  return radii;
}

int mask_feather_reach(double feather) {
  if (!(feather > kMinimumFeather)) return 0;
  const std::array<int, 3> radii = mask_feather_box_radii(feather);
  return radii[0] + radii[1] + radii[2];
}

void mask_feather_blur(std::vector<std::uint16_t>& plane, int width, int height,
                       const std::array<int, 3>& radii) {
  if (width < 1 || height < 1) return;
  if (plane.size() / std::size_t(width) < std::size_t(height)) {
    throw std::invalid_argument("Mask feather plane is smaller than its dimensions");
  }
  if (std::none_of(radii.begin(), radii.end(), [](int r) { return r > 0; })) return;
  std::vector<std::uint16_t> other(plane);  // samples past width x height stay as they are
  for (const int r : radii) {
    if (r <= 0) continue;
    horizontal_pass(plane, other, width, height, r);
    plane.swap(other);
    vertical_pass(plane, other, width, height, r);
    plane.swap(other);
    count_feather_blur_samples(2 * std::uint64_t(width) * std::uint64_t(height));
  }
}

std::shared_ptr<const FeatheredLayerMask> feathered_layer_mask(const Layer& layer) {
  const std::optional<LayerMask>& mask = layer.mask();
  if (!mask || !(mask->feather > kMinimumFeather) || !std::isfinite(mask->feather) ||
      mask->pixels.empty() || mask->pixels.format() != PixelFormat::gray8()) {
    return nullptr;
  }
  // Radii and work area depend on the key alone, so feathers too small to matter are
  // settled before any lock is taken.
  const std::array<int, 3> radii = mask_feather_box_radii(mask->feather);
  const std::int64_t reach = std::int64_t{radii[0]} + radii[1] + radii[2];
  if (reach == 0) return nullptr;
  const std::optional<WorkArea> area = work_area(mask->bounds, reach, mask->feather_canvas);
  if (!area) return nullptr;

  const FeatheredMaskKey key{layer.content_revision(), mask->feather, mask->bounds,
                             mask->feather_canvas};
  // Held weakly: a thread (a worker of the engine's pool lives as long as the process) keeps
  // no mask alive that the cache has let go.
  thread_local FeatheredMaskKey last_key;
  thread_local std::weak_ptr<const FeatheredLayerMask> last_value;
  if (last_key == key) {
    if (std::shared_ptr<const FeatheredLayerMask> kept = last_value.lock()) return kept;
  }
  std::shared_ptr<const FeatheredLayerMask> value = cache().find(key);
  if (!value) {
    value = feather_mask(*mask, radii, *area);
    cache().insert(key, value);
  }
  last_key = key;
  last_value = value;
  return value;
}

}  // namespace kestro
