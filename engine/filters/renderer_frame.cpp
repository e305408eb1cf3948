// The renderers' entry check, phase mapper, transparent-colour extension, crops, canvases and
// trims.
#include "filters/renderer_frame.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace kestro {

// Holds the groundwork the filter renderers share: the entry check below, progress mapping, colour
// for transparent pixels, and moving pixels between rectangles. Rectangles are in document space,
// so each copy subtracts a bounds origin to reach buffer pixels, and pixel data is taken as 4
// bytes with alpha last. A window filter first gets an extension from visible_color_extension,
// then reads its channels through extended_channel_plane, which borrows colours by the indices
// stored there. Long steps report through RendererPhase, which makes several steps look like one
// run to the caller. The entry check compares size and format only, never the position of the
// bounds.
void check_render_input(const PixelBuffer& source, Rect bounds, bool parameters_in_range,
                        const char* message) {
  if (source.format() != PixelFormat::rgba8() || source.width() != bounds.width ||
      source.height() != bounds.height || !parameters_in_range) {
    throw std::invalid_argument(message);
  }
}

// The returned listener keeps the bare parent pointer, so the parent must outlive it. Report 5 of
// 10 in phase 1 of 3 becomes 500,000 + 1,000,000 = 1,500,000 of 3,000,000. The clamps keep a
// report inside its own phase even when done passes total or total is 0, and the parent's answer
// is handed back to the reporter.
FilterProgress phase_progress(const FilterProgress* parent, int phase, int phase_count) {
  return {[parent, phase, phase_count](int done, int total, FilterProgressStage stage) {
    const std::int64_t n = std::max(phase_count, 1);
    // n x scale must stay inside the int range: 2147 phases of 1,000,000 fit, 2148 do not.
    const std::int64_t scale = phase_count < 2148 ? 1000000 : 2147483647 / n;
    const std::int64_t t = std::max(total, 1);
    const std::int64_t d = std::clamp<std::int64_t>(done, 0, t);
    const std::int64_t p = std::clamp<std::int64_t>(phase, 0, n - 1);
    const std::int64_t mapped = std::min(n * scale, scale * d / t + scale * p);
    return parent->callback(static_cast<int>(mapped), static_cast<int>(n * scale), stage);
  }};
}

// A parent that is null or has no callback leaves mapper_ empty, so get() gives null and
// phase_progress never captures a parent it could not call.
RendererPhase::RendererPhase(const FilterProgress* parent, int phase, int phase_count) {
  if (parent != nullptr && parent->callback) mapper_ = phase_progress(parent, phase, phase_count);
}

void report_millionths(const FilterProgress* progress, std::int64_t done, std::int64_t total,
                       FilterProgressStage stage) {
  if (progress == nullptr || !progress->callback) return;
  const std::int64_t t = std::max<std::int64_t>(total, 1);
  // Capping done at the total before multiplying bounds the product by total x 1,000,000, which
  // stays in 64 bits for totals up to about 9 x 10^12. The division rounds down, so 1 of 3 gives
  // 333,333.
  const std::int64_t value = std::clamp<std::int64_t>(std::min(done, t) * 1000000 / t, 0, 1000000);
  report_filter_progress(progress, static_cast<int>(value), 1000000, stage);
}

// Transparent-colour extension
// ============================

namespace {

// Marks a pixel whose row has no visible pixel. The size check in extend_transparent_colors keeps
// every real index below it.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Exact ceiling of a / b for b > 0, also for negative a.
std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
  // Division truncates towards zero, which is already the ceiling for a negative quotient: -7 / 2
  // gives -3 and stays, while 7 / 2 gives 3 and is raised to 4.
  const std::int64_t q = a / b;
  return q * b < a ? q + 1 : q;
}

}  // namespace

TransparentColorExtension extend_transparent_colors(const FilterRenderResult& image,
                                                    const FilterProgress* progress) {
  const std::int64_t w = image.pixels.width();
  const std::int64_t h = image.pixels.height();
  const FilterProgressStage stage = FilterProgressStage::rows;
  if (w * h == 0) {
    report_filter_progress(progress, 1, 1, stage);
    return {true, {}};
  }
  // Two passes over the rows and one over the columns, each step weighing the same in the
  // progress.
  const std::int64_t steps = 2 * h + w;
  const std::uint8_t* pixels = image.pixels.data().data();
  const auto alpha = [&](std::int64_t x, std::int64_t y) { return pixels[(y * w + x) * 4 + 3]; };

  bool any_transparent = false;
  bool any_visible = false;
  for (std::int64_t y = 0; y < h; ++y) {
    report_millionths(progress, y, steps, stage);
    for (std::int64_t x = 0; x < w; ++x) {
      if (alpha(x, y) == 0) {
        any_transparent = true;
      } else {
        any_visible = true;
      }
    }
  }
  // With nothing visible there is no colour to borrow, and with nothing transparent no need to, so
  // the index table is not allocated. The flag tells the two cases apart, as both return an empty
  // table.
  if (!any_visible || !any_transparent) {
    report_filter_progress(progress, 1000000, 1000000, stage);
    return {!any_visible, {}};
  }
  if (w * h > std::int64_t{kNone}) {
    throw std::overflow_error("Filter color-extension buffer overflow");
  }
  // The table serves twice: the row pass stores plain column numbers in it, and the column pass
  // replaces them with whole pixel indices.
  std::vector<std::uint32_t> nearest(static_cast<std::size_t>(w * h), kNone);

  // Per row, the column of the nearest visible pixel in that row (ties to the right).
  for (std::int64_t y = 0; y < h; ++y) {
    report_millionths(progress, h + y, steps, stage);
    std::uint32_t* row = nearest.data() + y * w;
    std::int64_t last = -1;
    for (std::int64_t x = 0; x < w; ++x) {
      if (alpha(x, y) != 0) last = x;
      if (last >= 0) row[x] = static_cast<std::uint32_t>(last);
    }
    std::int64_t next = -1;
    for (std::int64_t x = w - 1; x >= 0; --x) {
      if (alpha(x, y) != 0) next = x;
      // The >= sends ties to the right: with visible pixels in columns 2 and 6, column 4 is 2 away
      // from both and takes 6. A visible pixel meets itself in both scans and keeps its own
      // column.
      if (next >= 0 && (row[x] == kNone || x - std::int64_t{row[x]} >= next - x)) {
        row[x] = static_cast<std::uint32_t>(next);
      }
    }
  }

  // Per column, the lower envelope of the rows' parabolas (squared distances).
  std::vector<std::int64_t> f(static_cast<std::size_t>(h));
  // v holds the rows whose parabolas form the envelope, top to bottom, and z the first y at which
  // each of them wins. k counts the entries in use, at most one per row.
  std::vector<std::int64_t> v(static_cast<std::size_t>(h));
  std::vector<std::int64_t> z(static_cast<std::size_t>(h));
  for (std::int64_t x = 0; x < w; ++x) {
    report_millionths(progress, 2 * h + x, steps, stage);
    for (std::int64_t y = 0; y < h; ++y) {
      // The column is copied out before its cells are overwritten below. Other columns keep their
      // row-pass values until their own turn.
      const std::uint32_t column = nearest[y * w + x];
      f[y] = column == kNone ? -1 : std::int64_t{column};
    }
    std::int64_t k = 0;
    for (std::int64_t q = 0; q < h; ++q) {
      if (f[q] < 0) continue;
      const std::int64_t dq = x - f[q];
      while (true) {
        if (k == 0) {
          v[0] = q;
          z[0] = std::numeric_limits<std::int64_t>::min();
          k = 1;
          break;
        }
        const std::int64_t p = v[k - 1];
        const std::int64_t dp = x - f[p];
        // The cost of source row q at height y is (y - q)^2 + dq^2, and s is the first whole y
        // where q costs no more than the earlier row p. Rounding up gives ties to the lower row:
        // for p = 0 and q = 4 with equal column distances, s = 16 / 8 = 2, and row 2 takes row 4.
        const std::int64_t s = ceil_div(dq * dq + q * q - dp * dp - p * p, 2 * (q - p));
        if (s > z[k - 1]) {
          v[k] = q;
          z[k] = s;
          ++k;
          break;
        }
        // Row q already wins where p would have started, so p is nowhere the nearest and is
        // dropped before q is compared with the entry beneath.
        --k;
      }
    }
    // One visible pixel fills its whole row with a column number, so after the early return above
    // each column has at least one candidate row.
    if (k == 0) throw std::runtime_error("Filter color extension has no visible source");
    // Both y and the z values rise, so j only moves forward and the whole column is resolved in
    // one sweep.
    std::int64_t j = 0;
    for (std::int64_t y = 0; y < h; ++y) {
      while (j + 1 < k && z[j + 1] <= y) ++j;
      const std::int64_t r = v[j];
      nearest[y * w + x] = static_cast<std::uint32_t>(r * w + f[r]);
    }
  }
  report_filter_progress(progress, 1000000, 1000000, stage);
  return {false, std::move(nearest)};
}

std::optional<TransparentColorExtension> visible_color_extension(const FilterRenderResult& image,
                                                                 const FilterProgress* progress, int phase_count) {
  if (!image.pixels.empty()) {
    TransparentColorExtension extension = extend_transparent_colors(image, RendererPhase(progress, 0, phase_count).get());
    // A fully visible image also returns here, with an empty index table that makes
    // extended_channel_plane read each pixel directly.
    if (!extension.no_visible_pixels) return extension;
  }
  report_filter_progress(progress, 1, 1, FilterProgressStage::rows);
  return std::nullopt;
}

std::vector<std::uint8_t> extended_channel_plane(const PixelBuffer& pixels,
                                                 const TransparentColorExtension& extension, int channel) {
  const std::size_t count = static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(pixels.height());
  std::vector<std::uint8_t> plane(count);
  if (count == 0) return plane;
  const std::uint8_t* p = pixels.data().data();
  const bool borrow = channel < 3 && !extension.nearest_visible.empty();
  for (std::size_t i = 0; i < count; ++i) {
    // Only the colour is borrowed. Alpha stays the pixel's own, so a filter can still tell how
    // transparent the pixel was.
    const std::size_t from = borrow && p[i * 4 + 3] == 0 ? extension.nearest_visible[i] : i;
    plane[i] = p[from * 4 + static_cast<std::size_t>(channel)];
  }
  return plane;
}

// Crops, canvases and trims
// ========================

PixelBuffer crop_buffer(const PixelBuffer& source, Rect source_bounds, Rect crop) {
  PixelBuffer out(crop.width, crop.height, source.format());
  const std::size_t row_bytes = static_cast<std::size_t>(crop.width) * 4;
  for (int i = 0; i < crop.height; ++i) {
    std::memcpy(out.pixel(0, i), source.pixel(crop.x - source_bounds.x, crop.y - source_bounds.y + i), row_bytes);
  }
  return out;
}

FilterRenderResult embed_in_filter_canvas(const PixelBuffer& source, Rect source_bounds, Rect canvas) {
  if (canvas.width < 1 || canvas.height < 1) {
    throw std::invalid_argument("Smart Filter canvas bounds are empty");
  }
  if (source_bounds == canvas) return {source, source_bounds};
  PixelBuffer out(canvas.width, canvas.height, PixelFormat::rgba8());
  // Parts of the source outside the canvas are dropped. Without any overlap the result is a wholly
  // transparent canvas, not an error.
  const Rect inside = intersect_rect(source_bounds, canvas);
  if (!inside.empty()) {
    const std::size_t row_bytes = static_cast<std::size_t>(inside.width) * 4;
    for (int i = 0; i < inside.height; ++i) {
      std::memcpy(out.pixel(inside.x - canvas.x, inside.y - canvas.y + i),
                  source.pixel(inside.x - source_bounds.x, inside.y - source_bounds.y + i), row_bytes);
    }
  }
  return {std::move(out), canvas};
}

FilterRenderResult trim_transparent_result(FilterRenderResult image) {
  const int w = image.pixels.width();
  const int h = image.pixels.height();
  if (w == 0 || h == 0) return image;
  int min_x = w, min_y = h, max_x = -1, max_y = -1;
  const PixelBuffer& pixels = image.pixels;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = pixels.pixel(0, y);
    for (int x = 0; x < w; ++x) {
      if (row[static_cast<std::size_t>(x) * 4 + 3] == 0) continue;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      // Rows are visited downwards, so the latest row with a visible pixel is the maximum without
      // a comparison.
      max_y = y;
    }
  }
  if (max_x < 0 || (min_x == 0 && min_y == 0 && max_x == w - 1 && max_y == h - 1)) return image;
  // Both ends are inclusive, hence the + 1: columns 2 to 5 of an image at x = 10 give a box at x =
  // 12 of width 4.
  const Rect box{image.bounds.x + min_x, image.bounds.y + min_y, max_x - min_x + 1, max_y - min_y + 1};
  return {crop_buffer(image.pixels, image.bounds, box), box};
}

}  // namespace kestro
