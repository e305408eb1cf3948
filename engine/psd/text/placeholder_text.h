// Placeholder text rasters drawn with a tiny built-in bitmap font, and the alpha measures of
// text rasters: visibility, visible box, that box in text space, and a font-size guess.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "psd/codec/descriptor_writer.h"

namespace kestro KESTRO_API {
namespace psd {

// An RGBA8 raster of at least the given size (and at least 14 x min(bytes, 64) + 8 by 28)
// with the text's capitals, digits and ". , : / ! ? -" in black 10 x 14 glyphs, 12 pixels
// apart and 18 pixels between lines; lines wrap at the right edge and stop at the bottom.
PixelBuffer render_placeholder_text(std::string_view text, int min_width, int min_height);
// The width and height of the raster render_placeholder_text gives for these arguments.
std::array<int, 2> placeholder_text_size(std::string_view text, int min_width, int min_height);
// The largest raster render_placeholder_text gives when asked for no size, whatever the text.
inline constexpr int kPlaceholderTextMaxWidth = 14 * 64 + 8;
inline constexpr int kPlaceholderTextHeight = 28;

// 8-bit buffers only: with alpha, whether any alpha byte is not 0; without, whether any
// byte is.
bool has_visible_alpha(const PixelBuffer& pixels);
// The box of the pixels whose alpha is not 0 (the whole buffer without alpha), in buffer
// coordinates; nothing for non-8-bit buffers, fewer than 3 channels or no visible pixel.
std::optional<Rect> visible_pixel_local_bounds(const PixelBuffer& pixels);
// The box `visible` (in the layer's pixel coordinates) mapped into text space through the
// inverse of the text transform (xx, xy, yx, yy, tx, ty); nothing for a singular transform.
std::optional<PsdTextBoundsD> visible_text_local_bounds_from_layer_pixels(
    const Layer& layer, const Rect& visible, const std::array<double, 6>& transform);
// A font size from the heights of the rows of ink (alpha above 7): 1.35 x the median line
// height, 8..220; 48 when nothing is found or the buffer is not 8-bit RGBA.
int estimate_text_size_from_alpha(const PixelBuffer& pixels);

}  // namespace psd
}  // namespace kestro
