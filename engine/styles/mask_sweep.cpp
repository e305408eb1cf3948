// The long-shadow sweep: a sliding maximum along the digital line of the offset.
#include "styles/mask_sweep.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "styles/detail/mask_plane.h"

namespace kestro::render_detail {

namespace {

struct Sample {
  std::int64_t index = 0;  // step along the line
  float value = 0.0f;
};

// floor(numerator / denominator) for a positive denominator; the product of a step and an
// offset may pass 64 bits, hence the wide type.
std::int64_t floor_div(__int128 numerator, __int128 denominator) {
  __int128 q = numerator / denominator;
  if (numerator % denominator != 0 && numerator < 0) {
    --q;
  }
  return static_cast<std::int64_t>(q);
}

}  // namespace

void sweep_layer_style_mask_in_place(std::vector<float>& mask, int w, int h, int dx, int dy,
                                     float fade) {
  const std::int64_t ax = std::llabs(std::int64_t{dx});
  const std::int64_t ay = std::llabs(std::int64_t{dy});
  const std::int64_t reach = std::max(ax, ay);
  if (w <= 0 || h <= 0 || reach == 0 || !plane_fits(mask, w, h)) {
    return;
  }
  const bool x_major = ax >= ay;
  const std::int64_t count = x_major ? w : h;
  const std::int64_t other = x_major ? h : w;
  const std::int64_t major = x_major ? dx : dy;
  const std::int64_t minor = x_major ? dy : dx;

  // Minor offset of every step: i x minor / L rounded, halves upward.
  std::vector<std::int64_t> offsets(static_cast<std::size_t>(count));
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t o =
        floor_div(static_cast<__int128>(reach) + 2 * static_cast<__int128>(i) * minor,
                  2 * static_cast<__int128>(reach));
    offsets[static_cast<std::size_t>(i)] = o;
    lowest = std::min(lowest, o);
    highest = std::max(highest, o);
  }
  const float f = fade > 0.0f ? std::min(fade, 100.0f) / 100.0f : 0.0f;
  const auto length = static_cast<float>(reach);
  const auto width = static_cast<std::size_t>(w);

  std::vector<Sample> window;
  for (std::int64_t n = -highest; n < other - lowest; ++n) {
    window.clear();
    std::size_t head = 0;
    std::int64_t run = reach + 1;  // steps since the last covered sample, stopping at L + 1
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t along = major >= 0 ? i : count - 1 - i;
      const std::int64_t across = n + offsets[static_cast<std::size_t>(i)];
      const bool inside = across >= 0 && across < other;
      std::size_t pixel = 0;
      float v = 0.0f;
      if (inside) {
        const std::int64_t px = x_major ? along : across;
        const std::int64_t py = x_major ? across : along;
        pixel = static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px);
        v = mask[pixel];
      }
      while (window.size() > head && v >= window.back().value) {
        window.pop_back();
      }
      window.push_back({i, v});
      head = std::min(head, window.size() - 1);
      while (window[head].index < i - reach) {
        ++head;
      }
      run = v > 0.0f ? 0 : std::min(run + 1, reach + 1);
      if (inside) {
        float value = window[head].value;
        if (f > 0.0f && value > 0.0f) {
          value *= std::max(0.0f, 1.0f - f * static_cast<float>(std::min(run, reach)) / length);
        }
        mask[pixel] = value;
      }
    }
  }
}

}  // namespace kestro::render_detail
