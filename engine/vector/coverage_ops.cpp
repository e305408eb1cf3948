// Coverage buffers: a fully covered or blank raster over a rectangle, reading one pixel,
// and cropping to the non-zero pixels.
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "vector/detail/raster_edges.h"

namespace kestro::render_detail {

namespace {

// The largest raster made, 4 Gi pixels: four of the largest PSD canvases. It also keeps
// the products of coordinate differences the accumulator forms (256 width x 256 height)
// far inside 64 bits.
constexpr std::int64_t kMaxRasterArea = std::int64_t{1} << 32;

}  // namespace

CoverageBuffer blank_coverage(Rect rect) {
  if (rect.empty()) return {};
  // The width is widened to 64 bits before multiplying, so two large 32-bit sides cannot overflow.
  // The limit itself passes: 65536 x 65536 is exactly 2^32 and is still made.
  if (std::int64_t{rect.width} * rect.height > kMaxRasterArea) {
    throw std::length_error("Vector raster is too large");
  }
  CoverageBuffer buffer;
  buffer.bounds = rect;
  buffer.coverage = PixelBuffer(rect.width, rect.height, PixelFormat::gray8());
  return buffer;
}

CoverageBuffer full_coverage(Rect rect) {
  CoverageBuffer buffer = blank_coverage(rect);
  if (!buffer.coverage.empty()) buffer.coverage.clear(255);
  return buffer;
}

std::uint8_t coverage_at(const CoverageBuffer& buffer, std::int64_t x, std::int64_t y) {
  const Rect& b = buffer.bounds;
  // The far edges are summed in 64 bits because x + width of a rect near the top of the 32-bit
  // range would overflow an int. They are exclusive: with x 10 and width 5, columns 10 to 14 are
  // read and 15 gives 0.
  if (buffer.coverage.empty() || x < b.x || y < b.y || x >= std::int64_t{b.x} + b.width ||
      y >= std::int64_t{b.y} + b.height) {
    return 0;
  }
  const std::size_t offset = std::size_t(y - b.y) * std::size_t(buffer.coverage.stride_bytes()) +
                             std::size_t(x - b.x);
  return buffer.coverage.const_bytes()[offset];
}

void trim_coverage(CoverageBuffer& buffer) {
  if (buffer.bounds.empty() || buffer.coverage.empty()) {
    buffer = {};
    return;
  }
  const int width = buffer.coverage.width();
  const int height = buffer.coverage.height();
  const std::uint8_t* bytes = buffer.coverage.const_bytes().data();
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bytes + std::size_t(y) * std::size_t(width);
    int first = 0;
    while (first < width && row[first] == 0) ++first;
    if (first == width) continue;
    // This needs no bound of its own: the row has a non-zero pixel at `first`, so the scan stops
    // there at the latest.
    int last = width - 1;
    while (row[last] == 0) --last;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (bottom < 0) {
    buffer = {};
    return;
  }
  if (left == 0 && top == 0 && right == width - 1 && bottom == height - 1) return;
  const int w = right - left + 1;
  const int h = bottom - top + 1;
  PixelBuffer cropped(w, h, PixelFormat::gray8());
  std::uint8_t* out = cropped.mutable_bytes().data();
  for (int y = 0; y < h; ++y) {
    std::memcpy(out + std::size_t(y) * std::size_t(w),
                bytes + std::size_t(top + y) * std::size_t(width) + std::size_t(left), std::size_t(w));
  }
  // The offsets move the origin so each kept pixel stays at its document position. A 10 x 8 raster
  // at (100, 50) with pixels in columns 2 to 6 and rows 3 to 4 becomes 5 x 2 at (102, 53).
  buffer.bounds = {buffer.bounds.x + left, buffer.bounds.y + top, w, h};
  // `bytes` points into the old pixels, so they are replaced only after every row has been copied.
  buffer.coverage = std::move(cropped);
}

std::optional<Rect> rect_from_bounds(std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                     std::int64_t y1) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  x0 = std::clamp(x0, kMin, kMax);
  y0 = std::clamp(y0, kMin, kMax);
  x1 = std::clamp(x1, kMin, kMax);
  y1 = std::clamp(y1, kMin, kMax);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  // After clamping, a side can still be as long as 2^32 - 1, more than a Rect's width or height
  // holds. It is cut to 2^31 - 1, keeping the left or top edge and giving up the far end.
  return Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
              static_cast<std::int32_t>(std::min(x1 - x0, kMax)),
              static_cast<std::int32_t>(std::min(y1 - y0, kMax))};
}

}  // namespace kestro::render_detail
