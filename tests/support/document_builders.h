// Small documents for the compositor tests: solid and patterned layers at given bounds,
// masks, groups, and reading pixels of a flattened result.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "color/adjustment_layer_metadata.h"
#include "compositor/compositor.h"
#include "model/document.h"
#include "model/layer.h"
#include "model/layer_mask.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro::test {

// Fills every pixel with the same bytes in one run over width * height pixels, taking the rows to
// lie back to back. `channels` picks the format and is also the step per pixel, so pass 3 or 4;
// with 3 there is no alpha byte and `alpha` is ignored.
inline PixelBuffer solid_pixels(int width, int height, RgbColor color, std::uint8_t alpha = 255,
                                int channels = 4) {
  PixelBuffer pixels(width, height, channels == 4 ? PixelFormat::rgba8() : PixelFormat::rgb8());
  std::uint8_t* p = pixels.data().data();
  for (int i = 0; i < width * height; ++i, p += channels) {
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    if (channels == 4) p[3] = alpha;
  }
  return pixels;
}

// A pixel layer of one colour covering `bounds`.
inline Layer solid_layer(std::uint64_t id, Rect bounds, RgbColor color, std::uint8_t alpha = 255) {
  Layer layer(id, "L" + std::to_string(id),
              solid_pixels(bounds.width, bounds.height, color, alpha));
  // The pixel buffer has only a size; the bounds give the layer its position, with the same width
  // and height.
  layer.set_bounds(bounds);
  return layer;
}

// Takes the children by value and moves them in, keeping their order in the vector.
inline Layer group_of(std::uint64_t id, std::vector<Layer> children,
                      BlendMode mode = BlendMode::normal) {
  Layer group(id, "G" + std::to_string(id), LayerKind::group);
  for (Layer& child : children) group.add_child(std::move(child));
  group.set_blend_mode(mode);
  return group;
}

inline Layer adjustment_of(std::uint64_t id, const AdjustmentSettings& settings) {
  Layer layer(id, "A" + std::to_string(id), LayerKind::adjustment);
  configure_adjustment_layer(layer, settings);
  return layer;
}

// A raster mask of one value over `bounds`.
inline LayerMask uniform_mask(Rect bounds, std::uint8_t value, std::uint8_t default_color = 0,
                              std::uint8_t density = 255) {
  LayerMask mask;
  mask.bounds = bounds;
  mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
  mask.pixels.clear(value);
  mask.default_color = default_color;
  mask.density = density;
  return mask;
}

// Layers are added in vector order, so the first element is the first one added to an rgb8 canvas.
inline Document document_of(int width, int height, std::vector<Layer> layers) {
  Document document(width, height, PixelFormat::rgb8());
  for (Layer& layer : layers) document.add_layer(std::move(layer));
  return document;
}

// One flattened pixel: colour and coverage byte.
struct FlatPixel {
  // Ints rather than bytes, so that the stream operator prints numbers and not characters: (255,
  // 0, 0 | 128).
  int r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const FlatPixel&, const FlatPixel&) = default;
  friend std::ostream& operator<<(std::ostream& out, const FlatPixel& p) {
    return out << '(' << p.r << ", " << p.g << ", " << p.b << " | " << p.a << ')';
  }
};

struct Flattened {
  PixelBuffer rgb;
  std::vector<std::uint8_t> coverage;

  FlatPixel at(int x, int y) const {
    const std::uint8_t* p = rgb.pixel(x, y);
    // Coverage holds one byte per pixel, row by row: at width 10, pixel (3, 2) reads index 2 * 10
    // + 3 = 23. Nothing here checks x and y, so keep them inside the canvas.
    return {p[0], p[1], p[2], coverage[static_cast<std::size_t>(y) * rgb.width() + x]};
  }
};

inline Flattened flatten(const Document& document) {
  Flattened out;
  // One call yields both the colours and, through the pointer, the coverage, so they describe the
  // same flattening.
  out.rgb = Compositor().flatten_rgb8(document, &out.coverage);
  return out;
}

}  // namespace kestro::test
