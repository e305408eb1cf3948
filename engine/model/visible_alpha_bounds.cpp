// Scanning pixels for their visible bounds, and the process-wide cache of layer results.
#include "model/visible_alpha_bounds.h"

#include <algorithm>
#include <span>
#include <cstdint>
#include <limits>

#include "model/detail/visible_alpha_bounds_cache.h"

namespace kestro {
namespace {

// Finds the rectangle of non-transparent pixels in a buffer and shifts it to where the layer is
// placed. Layer overloads go through one process-wide cache keyed by pixel revision, while bare
// buffers are scanned on every call. Only local bounds are cached, so moving a layer without
// changing its pixels reuses the stored result.
constexpr std::size_t kCacheCapacity = 4096;

VisibleAlphaBoundsCache& cache() {
  static VisibleAlphaBoundsCache instance(kCacheCapacity);
  return instance;
}

std::int32_t saturated_sum(std::int32_t a, std::int32_t b) {
  // The sum is taken in 64 bits, so it cannot overflow before the clamp: 2147483647 + 10 stays
  // 2147483647.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      std::int64_t{a} + b, std::numeric_limits<std::int32_t>::min(),
      std::numeric_limits<std::int32_t>::max()));
}

std::optional<Rect> placed(std::optional<Rect> local, Rect placement) {
  if (!local) return std::nullopt;
  local->x = saturated_sum(local->x, placement.x);
  local->y = saturated_sum(local->y, placement.y);
  return local;
}

}  // namespace

std::optional<Rect> visible_alpha_local_bounds(const PixelBuffer& pixels) {
  if (pixels.empty() || pixels.format().depth != BitDepth::u8) return std::nullopt;
  const int width = pixels.width();
  const std::size_t channels = pixels.format().channels;
  if (channels <= 3) return Rect::from_size(width, pixels.height());

  const int rows = pixels.height();
  int min_x = width;
  int max_x = -1;
  int min_y = -1;
  int max_y = -1;
  for (int y = 0; y < rows; ++y) {
    // Points at the first pixel's alpha; stepping by the channel count then lands on the alpha of
    // each later pixel, even with more than four channels.
    const std::uint8_t* alpha = pixels.row(y).data() + 3;
    int left = 0;
    while (left < width && alpha[std::size_t(left) * channels] == 0) ++left;
    // The scan from the right has no bounds check of its own. It relies on this skip: a row that
    // gets past it has a visible pixel at left, where the scan stops at the latest.
    if (left == width) continue;
    int right = width - 1;
    while (alpha[std::size_t(right) * channels] == 0) --right;
    min_x = std::min(min_x, left);
    max_x = std::max(max_x, right);
    if (min_y < 0) min_y = y;
    max_y = y;
  }
  if (min_y < 0) return std::nullopt;
  // The edges are inclusive, hence the + 1: visible columns 2 to 5 give x 2 and width 4.
  return Rect{min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
}

std::optional<Rect> visible_alpha_local_bounds(const Layer& layer) {
  const PixelBuffer& pixels = layer.pixels();
  return cache().get(layer.pixel_revision(), [&pixels] { return visible_alpha_local_bounds(pixels); });
}

std::optional<Rect> layer_visible_alpha_bounds(const PixelBuffer& pixels, Rect placement) {
  return placed(visible_alpha_local_bounds(pixels), placement);
}

std::optional<Rect> layer_visible_alpha_bounds(const Layer& layer, Rect placement) {
  return placed(visible_alpha_local_bounds(layer), placement);
}

std::optional<Rect> layer_visible_alpha_bounds(const Layer& layer, const PixelBuffer& pixels,
                                               Rect placement) {
  // Compares addresses, not contents, so an equal copy of the layer's pixels is scanned afresh.
  if (&pixels == &layer.pixels()) return layer_visible_alpha_bounds(layer, placement);
  return layer_visible_alpha_bounds(pixels, placement);
}

}  // namespace kestro
