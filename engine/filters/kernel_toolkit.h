// What the built-in filter kernels share: parameter readers with fallbacks, row progress and a
// visit of every pixel by rows, the final mix toward the unfiltered pixels, running another
// catalogued filter as a step, the staging of a buffer as RGBA8 for a renderer, and the Sobel
// gradient of the integer luma.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filters/filter_invocation.h"
#include "filters/filter_progress.h"
#include "filters/filter_registry.h"
#include "filters/filter_render_result.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro {

// The integer value of a parameter; the fallback when it is missing, not an integer or
// outside the int32 range.
std::int32_t filter_value(const FilterInvocation& invocation, std::string_view id,
                          std::int32_t fallback);
// A number (an integer converted); the fallback when missing, not finite, a bool or a text.
double filter_number(const FilterInvocation& invocation, std::string_view id, double fallback);
// The text of a choice; the fallback when missing or not a text.
std::string filter_option(const FilterInvocation& invocation, std::string_view id,
                          std::string_view fallback);

// Reports row + offset of total (the height when total < 1), stage 0; FilterCancelled on a
// false answer. Two loops share one range with offsets 0 and height and total 2 x height.
void report_filter_row_progress(const FilterProgress* progress, int row, int height, int offset,
                                int total);
void finish_filter_row_progress(const FilterProgress* progress, int height, int offset, int total);

// Calls pixel(p) with the first byte of every pixel, row by row, reporting (y, height) before
// each row and (height, height) at the end.
template <typename Pixel>
void each_pixel_by_rows(PixelBuffer& buffer, const FilterProgress* progress, Pixel pixel) {
  const int width = buffer.width();
  const int height = buffer.height();
  const std::size_t channels = buffer.format().channels;
  std::uint8_t* p = width > 0 && height > 0 ? buffer.data().data() : nullptr;
  for (int y = 0; y < height; ++y) {
    report_filter_row_progress(progress, y, height, 0, 0);
    for (int x = 0; x < width; ++x, p += channels) pixel(p);
  }
  finish_filter_row_progress(progress, height, 0, 0);
}

// Mixes the filtered target back toward the snapshot by amount percent (100 keeps the target,
// 0 restores the snapshot, which a format or size mismatch also does); alpha comes from the
// snapshot. Reports its rows from `offset` of `total`.
void blend_filter_with_original(PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                                const FilterProgress* progress, int offset, int total);

// Runs the catalogued filter `id` on the target in place through the registry: every parameter
// at its default except the integer overrides, the colours of the parent invocation. Throws what
// default_invocation and apply throw.
void apply_child_filter(const FilterRegistry& registry, std::string_view id, PixelBuffer& target,
                        const FilterInvocation& parent,
                        const std::vector<std::pair<std::string, std::int32_t>>& overrides,
                        const FilterProgress* progress);

// The integer luma (30 R + 59 G + 11 B) / 100 of an image's pixels, coordinates clamped to the
// image, and the 3 x 3 Sobel responses on it.
class EdgeLuminance {
 public:
  explicit EdgeLuminance(const PixelBuffer& image);
  int at(int x, int y) const;
  // gx with rows (-1 0 1), (-2 0 2), (-1 0 1); gy with rows (-1 -2 -1), (0 0 0), (1 2 1).
  std::pair<int, int> sobel(int x, int y) const;

 private:
  const std::uint8_t* bytes_;
  int width_;
  int height_;
  std::size_t channels_;
};

// The first three channels of a pixel are colour; a fourth is straight alpha.
inline bool has_alpha(const PixelBuffer& buffer) { return buffer.format().channels >= 4; }

// The buffer as RGBA8 of its size (alpha 255 without an alpha channel), and the way back:
// colour, and alpha when the target has it, from the rendered pixels.
PixelBuffer rgba_staging(const PixelBuffer& target);
void copy_rendered_pixels(PixelBuffer& target, PixelBuffer rendered);

// Runs an RGBA8 renderer on an 8-bit buffer of three or more channels: `render(staging,
// rect)` returns a FilterRenderResult of the staging buffer's size.
template <typename Render>
void stage_rgba_and_render(PixelBuffer& target, Render render) {
  const PixelBuffer staging = rgba_staging(target);
  FilterRenderResult result = render(staging, Rect::from_size(target.width(), target.height()));
  copy_rendered_pixels(target, std::move(result.pixels));
}

}  // namespace kestro
