// The flood fill: the matching region by scanline spans (or a global scan), then the
// weighted writes.
#include "tools/flood_fill.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "tools/color_tolerance.h"
#include "tools/connected_region.h"
#include "tools/detail/brush_walk.h"
#include "tools/detail/fill_feather.h"
#include "tools/editable_layer.h"
#include "tools/pixel_writer.h"

namespace kestro {
namespace {

// Only kInRegion pixels are painted; kRejected tells a pixel that failed its test from one that
// was not reached.
enum : std::uint8_t { kUnvisited = 0, kInRegion = 1, kRejected = 2 };

// Finds the region without writing any pixel: the constructor keeps the seed colour, one of the
// two fill methods marks the mask and grows the area, and flood_fill then reads both. The mask is
// indexed by buffer coordinates, while the area is in document coordinates. The options are held
// by reference and the rows by pointer, so both must stay valid throughout the search.
class RegionFinder {
 public:
  RegionFinder(const PixelBuffer& pixels, Rect bounds, const EditOptions& options,
               const std::uint8_t* seed)
      : bounds_(bounds),
        options_(options),
        width_(pixels.width()),
        height_(pixels.height()),
        channels_(pixels.format().channels),
        mask_(std::size_t(width_) * std::size_t(height_), kUnvisited),
        rows_(std::size_t(height_)),
        compared_(std::size_t(std::min(channels_, 4))),
        selection_free_(!options.selection_coverage && !options.selection_mask &&
                        !options.selection_bounds) {
    std::memcpy(seed_.data(), seed, std::size_t(std::min<int>(channels_, 4)));
    for (int y = 0; y < height_; ++y) rows_[std::size_t(y)] = pixels.row(y).data();
  }

  // The 4-connected region around buffer pixel (x, y).
  void fill_contiguous(int x, int y) {
    // The walk is given the mask and both marks, so it takes accepts, which leaves the mask alone;
    // fill_global goes through test, which sets the mark itself.
    mark_connected_region(width_, height_, x, y, mask_.data(), kInRegion, kRejected,
                          [this](int px, int py) { return accepts(px, py); });
  }

  void fill_global() {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) test(x, y);
    }
  }

  bool in_region(int x, int y) const { return mask_at(x, y) == kInRegion; }
  const render_detail::ChangedArea& area() const { return area_; }
  void tick() {
    // The count carries on from the search into the writing loop: after 4000 tested pixels, the
    // 96th pixel written brings the call.
    if (++steps_ % 4096 == 0 && options_.row_done) options_.row_done();
  }

 private:
  std::uint8_t& mask_at(int x, int y) { return mask_[std::size_t(y) * std::size_t(width_) + x]; }
  std::uint8_t mask_at(int x, int y) const { return mask_[std::size_t(y) * std::size_t(width_) + x]; }

  // Tests an unvisited pixel once and marks it; true when it joins the region.
  bool test(int x, int y) {
    const bool accepted = accepts(x, y);
    mask_at(x, y) = accepted ? kInRegion : kRejected;
    return accepted;
  }

  // Whether the pixel joins the region; counts the step and grows the area when it does.
  bool accepts(int x, int y) {
    tick();
    const int dx = bounds_.x + x, dy = bounds_.y + y;
    const std::uint8_t* p = rows_[std::size_t(y)] + std::size_t(x) * channels_;
    // The colour is compared first, so the selection hooks run only for matching pixels, and not
    // at all when no selection is set.
    bool accepted = matches(p) && (selection_free_ || selection_weight(options_, dx, dy) > 0.0f);
    // Under preserve_transparency a pixel of zero alpha stays out even if its colour matches, so
    // it also blocks the path of a contiguous fill.
    if (accepted && options_.preserve_transparency && channels_ >= 4 && p[3] == 0) accepted = false;
    if (accepted) area_.add(dx, dy);
    return accepted;
  }

  bool matches(const std::uint8_t* p) const {
    // Below 1 the bytes must be equal, alpha included when there are four channels: a seed of 10,
    // 20, 30, 255 rejects 10, 20, 30, 254.
    if (options_.tolerance < 1) {
      bool same = true;
      for (std::size_t i = 0; i < compared_; ++i) same = same && p[i] == seed_[i];
      return same;
    }
    return color_within_tolerance(p, seed_.data(), std::uint16_t(channels_), options_.tolerance);
  }

  Rect bounds_;
  const EditOptions& options_;
  // These must stay declared before mask_, rows_ and compared_, whose initialisers read them;
  // members are initialised in declaration order.
  int width_, height_, channels_;
  std::array<std::uint8_t, 4> seed_{};
  std::vector<std::uint8_t> mask_;
  // The first byte of each row: an edited layer's rows need not lie one after another.
  std::vector<const std::uint8_t*> rows_;
  std::size_t compared_;
  bool selection_free_;
  render_detail::ChangedArea area_;
  std::uint64_t steps_ = 0;
};

}  // namespace

Rect flood_fill(Document& document, std::uint64_t layer_id, int x, int y,
                const EditOptions& options) {
  Layer* layer = editable_layer(document, layer_id);
  if (layer == nullptr || !canvas_rect(document).contains(x, y)) return {};
  if (!(selection_weight(options, x, y) > 0.0f)) return {};
  const Rect bounds = layer->bounds();
  const PixelBuffer& pixels = std::as_const(*layer).pixels();
  // The differences are taken in 64 bits and range-checked before narrowing, since a layer placed
  // far off the canvas could overflow an int here.
  const std::int64_t bx = std::int64_t{x} - bounds.x, by = std::int64_t{y} - bounds.y;
  if (bx < 0 || by < 0 || bx >= pixels.width() || by >= pixels.height()) return {};
  const int channels = pixels.format().channels;
  const std::uint8_t* seed = pixels.pixel(int(bx), int(by));
  if (options.preserve_transparency && channels >= 4 && seed[3] == 0) return {};

  RegionFinder region(pixels, bounds, options, seed);
  if (options.contiguous) {
    region.fill_contiguous(int(bx), int(by));
  } else {
    region.fill_global();
  }
  const Rect fill_bounds = region.area().rect();
  if (fill_bounds.empty()) return {};

  // The region is passed on so that the feather also follows the edge of the matched colour, not
  // just the selection's. The feather grid can extend beyond the buffer, and in_region checks no
  // range, so the offsets are tested first.
  const render_detail::FillFeather feather =
      render_detail::fill_feather(options, fill_bounds, [&](int dx, int dy) {
        const std::int64_t ix = std::int64_t{dx} - bounds.x, iy = std::int64_t{dy} - bounds.y;
        return ix >= 0 && iy >= 0 && ix < pixels.width() && iy < pixels.height() &&
               region.in_region(int(ix), int(iy));
      });

  // Writing begins only once the region and the feather are complete, because painted pixels would
  // no longer compare with the seed as they did before.
  PixelBuffer& target = layer->pixels();
  render_detail::ChangedArea changed;
  for (int dy = fill_bounds.y; dy < fill_bounds.y + fill_bounds.height; ++dy) {
    std::uint8_t* row = target.row(dy - bounds.y).data();
    for (int dx = fill_bounds.x; dx < fill_bounds.x + fill_bounds.width; ++dx) {
      // The rectangle around the region also holds pixels that did not match. The indices are in
      // range, because the area was grown from buffer pixels alone.
      if (!region.in_region(dx - bounds.x, dy - bounds.y)) continue;
      region.tick();
      const float w = feather.limit(selection_weight(options, dx, dy), dx, dy);
      if (!(w > 0.0f)) continue;
      if (write_pixel(row + std::size_t(dx - bounds.x) * channels, std::uint16_t(channels), options,
                      false, w)) {
        changed.add(dx, dy);
      }
    }
  }
  return changed.rect();
}

}  // namespace kestro
