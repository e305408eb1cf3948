// What the filter renderers share: the entry check, the frame of a step that paints a new
// image, the millionth-based phase mapper, the extension of visible colours into transparent
// pixels, and cropping, embedding in a canvas and trimming of rendered images.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro {

// Throws std::invalid_argument(message) unless the source is RGBA8 of the bounds' size and
// the renderer's parameters are in range; the bounds' position may be anything.
void check_render_input(const PixelBuffer& source, Rect bounds, bool parameters_in_range,
                        const char* message);

// The frame of a renderer's step that paints a new image: an empty image comes back as it is,
// its progress finished at once (1 of 1, `stage`); else paint(out) fills a new RGBA8 buffer of
// the image's size, which comes back at the image's bounds.
template <typename Paint>
FilterRenderResult render_into_new_buffer(const FilterRenderResult& image, FilterProgressStage stage,
                                          const FilterProgress* progress, Paint paint) {
  if (image.pixels.empty()) {
    report_filter_progress(progress, 1, 1, stage);
    return image;
  }
  PixelBuffer out(image.bounds.width, image.bounds.height, PixelFormat::rgba8());
  paint(out);
  return {std::move(out), image.bounds};
}

// A listener that maps one phase's reports into phase `phase` of `phase_count` of `parent`,
// 1,000,000 units a phase (fewer when that many phases would pass the int range). Make one
// only when `parent` listens.
FilterProgress phase_progress(const FilterProgress* parent, int phase, int phase_count);

// A phase mapper of `parent` when it listens, else nothing; get() is what a phase reports to.
class RendererPhase {
 public:
  RendererPhase(const FilterProgress* parent, int phase, int phase_count);
  const FilterProgress* get() const { return mapper_ ? &*mapper_ : nullptr; }

 private:
  std::optional<FilterProgress> mapper_;
};

// (done x 1,000,000 / total clamped to 0..1,000,000, 1,000,000, stage), computed in 64 bits.
void report_millionths(const FilterProgress* progress, std::int64_t done, std::int64_t total,
                       FilterProgressStage stage);

struct TransparentColorExtension {
  // The image is empty or has no pixel with alpha other than 0.
  bool no_visible_pixels = false;
  // Per pixel, row-major, the index of the nearest pixel with alpha other than 0 (a visible
  // pixel maps to itself). Empty when nothing is visible or nothing is transparent.
  std::vector<std::uint32_t> nearest_visible;
};

// For every transparent pixel of an RGBA8 image, the nearest visible pixel by Euclidean
// distance (ties: the right-hand one within a row, then the lower row), so that window
// filters never mix in the undefined colour of transparent pixels. Reports stage 0 in
// millionths over 2 x height + width steps. Throws std::overflow_error "Filter
// color-extension buffer overflow" past 2^32 - 1 pixels and FilterCancelled.
TransparentColorExtension extend_transparent_colors(const FilterRenderResult& image,
                                                    const FilterProgress* progress);

// The start of a window filter that gives back an image without visible pixels as it is: the
// extension of the image's colours as phase 0 of `phase_count`; nothing, with the progress
// finished at once (1 of 1 rows), when the image is empty or has no visible pixel.
std::optional<TransparentColorExtension> visible_color_extension(const FilterRenderResult& image,
                                                                 const FilterProgress* progress, int phase_count);

// One channel of an RGBA8 image as width x height bytes, as window filters sample it: a
// transparent pixel's colour channels come from its nearest visible pixel when the extension
// holds one; alpha (channel 3) is always the pixel's own.
std::vector<std::uint8_t> extended_channel_plane(const PixelBuffer& pixels,
                                                 const TransparentColorExtension& extension,
                                                 int channel);

// The document-space rectangle `crop` of an RGBA8 source placed at `source_bounds`, as a new
// buffer. The crop must lie inside the source's bounds.
PixelBuffer crop_buffer(const PixelBuffer& source, Rect source_bounds, Rect crop);

// The RGBA8 source placed at `source_bounds` over a transparent canvas: the same storage when
// the bounds are the canvas, else a new buffer holding what lies inside the canvas. Throws
// std::invalid_argument "Smart Filter canvas bounds are empty" for a canvas without pixels.
FilterRenderResult embed_in_filter_canvas(const PixelBuffer& source, Rect source_bounds,
                                          Rect canvas);

// The image cut to the bounding box of its pixels with alpha other than 0; unchanged when
// that box is the whole image or there is none.
FilterRenderResult trim_transparent_result(FilterRenderResult image);

}  // namespace kestro
