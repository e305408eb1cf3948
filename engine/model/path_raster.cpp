// Reading, cutting and trimming the rasters drawn from paths.
#include "model/path_raster.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kestro {
namespace {

// The sums are made in 64 bits, so a rectangle near the int limit cannot wrap. Right and bottom
// edges are exclusive: with x 10 and width 5, columns 10 to 14 are inside.
bool inside(Rect r, std::int64_t x, std::int64_t y) {
  return x >= r.x && y >= r.y && x < std::int64_t{r.x} + r.width && y < std::int64_t{r.y} + r.height;
}

// Pixels of `value` side by side, compared with rows a run of them at a time.
constexpr int kRunPixels = 64;

// Compares pixels with one value by memcmp against 64 copies of it. The array has room for 4 bytes
// a pixel, so `channels` must not exceed 4; with one channel only its first 64 bytes are used.
struct ValueRun {
  ValueRun(int channels, const std::uint8_t* value) : channels(channels) {
    for (int i = 0; i < kRunPixels; ++i) std::memcpy(bytes.data() + i * channels, value, std::size_t(channels));
  }
  // The first of `count` pixels at `row` that differs from the value; `count` when none does.
  int first_other(const std::uint8_t* row, int count) const {
    int x = 0;
    // Whole runs are skipped while they match. A differing run leaves x at its start for the pixel
    // loop: with 150 pixels of which only 70 differs, run 0 to 63 matches, run 64 to 127 breaks at
    // x = 64, and the loop below returns 70.
    for (; x + kRunPixels <= count; x += kRunPixels) {
      if (std::memcmp(row + std::size_t(channels) * std::size_t(x), bytes.data(), std::size_t(channels) * kRunPixels) != 0) break;
    }
    for (; x < count; ++x) {
      if (std::memcmp(row + std::size_t(channels) * std::size_t(x), bytes.data(), std::size_t(channels)) != 0) return x;
    }
    return count;
  }
  // One past the last of `count` pixels at `row` that differs from the value; 0 when none does.
  int end_of_others(const std::uint8_t* row, int count) const {
    int end = count;
    // The same search from the right. With 150 pixels and only 70 differing, run 86 to 149
    // matches, run 22 to 85 breaks with end = 86, and the pixel loop steps down to return 71.
    for (; end >= kRunPixels; end -= kRunPixels) {
      if (std::memcmp(row + std::size_t(channels) * std::size_t(end - kRunPixels), bytes.data(),
                      std::size_t(channels) * kRunPixels) != 0) {
        break;
      }
    }
    for (; end > 0; --end) {
      if (std::memcmp(row + std::size_t(channels) * std::size_t(end - 1), bytes.data(), std::size_t(channels)) != 0) return end;
    }
    return 0;
  }
  int channels;
  std::array<std::uint8_t, 4 * kRunPixels> bytes{};
};

}  // namespace

// The format is known only from held pixels, so a raster without any counts as four channels and
// its `beyond` is read as four bytes.
int path_raster_channels(const PathRaster& raster) {
  return !raster.pixels.empty() && raster.pixels.format().channels == 1 ? 1 : 4;
}

// With four channels the fourth byte alone decides: a value of 0 there does not show, whatever its
// other three bytes hold.
bool path_raster_beyond_shows(const PathRaster& raster) {
  return path_raster_channels(raster) == 1 ? raster.beyond[0] != 0 : raster.beyond[3] != 0;
}

// `out` needs room for path_raster_channels(raster) bytes.
void path_raster_value_at(const PathRaster& raster, std::int64_t x, std::int64_t y, std::uint8_t* out) {
  const int channels = path_raster_channels(raster);
  // The area is tested before the pixels, so a held pixel outside it reads as 0. An empty area
  // means that the bounds stand in for it.
  if (!inside(raster.area.empty() ? raster.bounds : raster.area, x, y)) {
    std::memset(out, 0, std::size_t(channels));
    return;
  }
  if (!raster.pixels.empty() && inside(raster.bounds, x, y)) {
    std::memcpy(out, raster.pixels.pixel(static_cast<int>(x - raster.bounds.x), static_cast<int>(y - raster.bounds.y)),
                std::size_t(channels));
    return;
  }
  std::memcpy(out, raster.beyond.data(), std::size_t(channels));
}

Rect path_raster_held_bounds(const PathRaster& raster) {
  if (raster.pixels.empty()) return {};
  if (raster.area.empty()) return raster.bounds;
  const Rect held = intersect_rect(raster.bounds, raster.area);
  // Rectangles that do not meet give the plain empty Rect.
  return held.empty() ? Rect{} : held;
}

PixelBuffer path_raster_pixels_over(const PathRaster& raster, Rect rect) {
  if (rect.empty()) return PixelBuffer();
  const int channels = path_raster_channels(raster);
  const PixelFormat format = channels == 1 ? PixelFormat::gray8() : PixelFormat::rgba8();
  const std::size_t pixel = std::size_t(channels);
  const Rect filled = intersect_rect(raster.area.empty() ? raster.bounds : raster.area, rect);
  // Pixels held over just that rectangle, all of it within the area, are those pixels: their
  // bytes are shared, not copied.
  if (rect == raster.bounds && filled == rect && raster.pixels.format() == format &&
      raster.pixels.width() == rect.width && raster.pixels.height() == rect.height) {
    return raster.pixels;
  }
  PixelBuffer out(rect.width, rect.height, format);
  // Only `filled` is written, so pixels outside it keep what the new buffer started with. A value
  // that does not show is not written either, not even its colour bytes.
  if (!filled.empty() && path_raster_beyond_shows(raster)) {
    for (int y = filled.y; y < filled.y + filled.height; ++y) {
      std::uint8_t* row = out.row(y - rect.y).data() + pixel * std::size_t(filled.x - rect.x);
      if (channels == 1) {
        std::memset(row, raster.beyond[0], std::size_t(filled.width));
      } else {
        for (int x = 0; x < filled.width; ++x) std::memcpy(row + 4 * std::size_t(x), raster.beyond.data(), 4);
      }
    }
  }
  // Held pixels go in after the fill, since they replace the value beyond wherever both apply.
  const Rect shared = filled.empty() ? Rect{} : intersect_rect(path_raster_held_bounds(raster), filled);
  for (int y = shared.y; y < shared.y + shared.height && !shared.empty(); ++y) {
    const std::uint8_t* in = raster.pixels.row(y - raster.bounds.y).data() + pixel * std::size_t(shared.x - raster.bounds.x);
    std::memcpy(out.row(y - rect.y).data() + pixel * std::size_t(shared.x - rect.x), in, pixel * std::size_t(shared.width));
  }
  return out;
}

PixelBuffer path_raster_rows_over(const PathRaster& raster, Rect rect) {
  if (rect == raster.bounds) return path_raster_pixels_over(raster, rect);
  const Rect filled = rect.empty() ? Rect{} : intersect_rect(raster.area.empty() ? raster.bounds : raster.area, rect);
  // One repeated row can stand for the result only if the area spans the full height of `rect`.
  // For rect rows 0 to 99 and an area starting at row 10, the first ten rows would differ from the
  // rest, so the full buffer is built instead.
  if (filled.empty() || filled.y != rect.y || filled.height != rect.height || !path_raster_beyond_shows(raster)) {
    return path_raster_pixels_over(raster, rect);
  }
  const int channels = path_raster_channels(raster);
  const std::size_t pixel = std::size_t(channels);
  const Rect shared = intersect_rect(path_raster_held_bounds(raster), filled);
  // Every row: 0 outside the area, the value beyond within it.
  std::vector<std::uint8_t> row(pixel * std::size_t(rect.width), 0);
  for (int x = filled.x - rect.x; x < filled.x - rect.x + filled.width; ++x) {
    std::memcpy(row.data() + pixel * std::size_t(x), raster.beyond.data(), pixel);
  }
  const PixelFormat format = channels == 1 ? PixelFormat::gray8() : PixelFormat::rgba8();
  // The last two arguments are the range of rows that the loop below overwrites: with rect.y 0 and
  // held pixels in rows 40 to 59 they are 40 and 20.
  PixelBuffer out = PixelBuffer::repeating_row(rect.width, rect.height, format, row,
                                               shared.empty() ? 0 : shared.y - rect.y, shared.empty() ? 0 : shared.height);
  for (int y = shared.y; y < shared.y + shared.height && !shared.empty(); ++y) {
    const std::uint8_t* in = raster.pixels.row(y - raster.bounds.y).data() + pixel * std::size_t(shared.x - raster.bounds.x);
    std::memcpy(out.row(y - rect.y).data() + pixel * std::size_t(shared.x - rect.x), in, pixel * std::size_t(shared.width));
  }
  return out;
}

// Compares all bytes of a pixel with `beyond`, so a four-channel pixel that differs only in colour
// is kept even when its fourth byte is 0.
Rect path_raster_trimmed_bounds(const PathRaster& raster) {
  const Rect held = path_raster_held_bounds(raster);
  if (held.empty()) return {};
  const ValueRun run(path_raster_channels(raster), raster.beyond.data());
  const PixelBuffer& source = raster.pixels;
  // Rows first, then columns over the rows kept.
  int top = held.y;
  int bottom = held.y + held.height;
  const auto row_of = [&](int y) {
    return source.row(y - raster.bounds.y).data() + std::size_t(run.channels) * std::size_t(held.x - raster.bounds.x);
  };
  while (top < bottom && run.first_other(row_of(top), held.width) == held.width) ++top;
  while (bottom > top && run.first_other(row_of(bottom - 1), held.width) == held.width) --bottom;
  // Past this point the top row kept has a differing pixel, so the column search ends with left <
  // right.
  if (top == bottom) return {};
  int left = held.width;
  int right = 0;
  // A raster already cut to where it differs does so in its first and last columns: a pixel of
  // each row there tells, and the rows need not be searched from that side.
  const std::size_t last = std::size_t(run.channels) * std::size_t(held.width - 1);
  for (int y = top; y < bottom && (left > 0 || right < held.width); ++y) {
    const std::uint8_t* row = row_of(y);
    // For a single pixel, first_other gives 0 when it differs and 1 when it matches.
    if (left > 0 && run.first_other(row, 1) == 0) left = 0;
    if (right < held.width && run.first_other(row + last, 1) == 0) right = held.width;
  }
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* row = row_of(y);
    // Each row is searched only where it could still widen the result: left of `left` and from
    // `right` on. With width 100 and right = 30, a row whose last differing pixel is 59 gives 30
    // over the remaining 70, so right becomes 60; a row without one adds 0.
    left = std::min(left, run.first_other(row, left));
    right = std::max(right, right + run.end_of_others(row + std::size_t(run.channels) * std::size_t(right), held.width - right));
  }
  return Rect{held.x + left, top, right - left, bottom - top};
}

// Looks only at held pixels: parts of `rect` outside the bounds count as matching, and the area is
// not consulted.
bool path_raster_all_beyond(const PathRaster& raster, Rect rect) {
  const Rect part = intersect_rect(rect, raster.bounds);
  if (part.empty() || raster.pixels.empty()) return true;
  const ValueRun run(path_raster_channels(raster), raster.beyond.data());
  for (int y = part.y; y < part.y + part.height; ++y) {
    const std::uint8_t* row = raster.pixels.row(y - raster.bounds.y).data() +
                              std::size_t(run.channels) * std::size_t(part.x - raster.bounds.x);
    if (run.first_other(row, part.width) != part.width) return false;
  }
  return true;
}

// A non-empty `kept` must lie within raster.bounds, as rows are read at its offset without a
// check. `area` and `beyond` stay as they are.
PathRaster path_raster_cut(PathRaster raster, Rect kept) {
  if (kept.empty()) {
    raster.bounds = {};
    raster.pixels = PixelBuffer();
    return raster;
  }
  if (kept == raster.bounds) return raster;
  const int channels = path_raster_channels(raster);
  const PixelBuffer& source = raster.pixels;
  // The buffer can start uninitialized because the loop writes every row in full.
  PixelBuffer pixels = PixelBuffer::uninitialized(kept.width, kept.height, raster.pixels.format());
  for (int y = 0; y < kept.height; ++y) {
    const std::uint8_t* in = source.row(kept.y - raster.bounds.y + y).data() +
                             std::size_t(channels) * std::size_t(kept.x - raster.bounds.x);
    std::memcpy(pixels.row(y).data(), in, std::size_t(channels) * std::size_t(kept.width));
  }
  // Bounds and pixels change only after the loop, which reads through `source`, a reference to
  // raster.pixels, at offsets from the old bounds.
  raster.bounds = kept;
  raster.pixels = std::move(pixels);
  return raster;
}

PathRaster path_raster_trimmed(PathRaster raster) {
  // The trimmed bounds lie within the held ones, as path_raster_cut needs, and are taken before
  // the raster is moved from.
  const Rect kept = path_raster_trimmed_bounds(raster);
  return path_raster_cut(std::move(raster), kept);
}

// Overwrites bytes without blending, in the part common to both bounds and `keep`; `into` does not
// grow. Both rasters must have the same channel count, since the pixel size of `raster` is used
// for the offsets in both.
void path_raster_copy_into(const PathRaster& raster, Rect keep, PathRaster& into) {
  if (raster.pixels.empty() || into.pixels.empty()) return;
  const Rect part = intersect_rect(intersect_rect(raster.bounds, keep), into.bounds);
  if (part.empty()) return;
  const std::size_t pixel = std::size_t(path_raster_channels(raster));
  for (int y = part.y; y < part.y + part.height; ++y) {
    const std::uint8_t* in = raster.pixels.row(y - raster.bounds.y).data() + pixel * std::size_t(part.x - raster.bounds.x);
    std::memcpy(into.pixels.row(y - into.bounds.y).data() + pixel * std::size_t(part.x - into.bounds.x), in,
                pixel * std::size_t(part.width));
  }
}

}  // namespace kestro
