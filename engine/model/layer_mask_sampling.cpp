// Per-pixel sampling of vector and raster masks, and coverage planes through them.
#include "model/layer_mask_sampling.h"

#include <algorithm>
#include <span>
#include <cstdint>
#include <cstring>
#include <limits>

#include "model/layer_vector_mask.h"
#include "model/mask_feather.h"

namespace kestro {
namespace {

// The gray8 sample at (x, y) relative to the buffer, or nothing outside it (or past its
// stored bytes).
std::optional<std::uint8_t> gray_at(const PixelBuffer& buffer, std::int64_t x, std::int64_t y) {
  // The range test comes before the row cast to int, so the cast cannot change the value.
  if (x < 0 || y < 0 || x >= buffer.width() || y >= buffer.height()) return std::nullopt;
  if (buffer.byte_size() == 0) return std::nullopt;
  return buffer.row(static_cast<int>(y))[std::size_t(x)];
}

// The alpha of a pixel as 0..1, for any depth; 1 without an alpha channel.
float pixel_alpha(const std::uint8_t* pixel, const PixelFormat& format) {
  if (format.channels < 4) return 1.0f;
  switch (format.depth) {
    case BitDepth::u8:
      return float(pixel[3]) / 255.0f;
    case BitDepth::u16: {
      std::uint16_t value = 0;
      // The fourth channel starts after three 2-byte samples. Copying the bytes avoids an
      // unaligned read through a cast pointer.
      std::memcpy(&value, pixel + 6, sizeof value);
      return float(value) / 65535.0f;
    }
    case BitDepth::f32: {
      float value = 0.0f;
      std::memcpy(&value, pixel + 12, sizeof value);
      // NaN fails the comparison and becomes 0, as negative values do; values above 1 are cut to
      // 1.
      return value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
    }
  }
  return 1.0f;
}

}  // namespace

float vector_mask_alpha_at(const Layer& layer, int x, int y) {
  const LayerVectorMask* mask = layer.vector_mask().get();
  if (mask == nullptr || mask->disabled) return 1.0f;
  // Beyond the area the raster was drawn for, the mask hides (an empty path shows), whatever
  // the raster holds there; in it, the raster where it has pixels and its fill elsewhere.
  float v = (mask->path.empty() && !mask->invert) ? 1.0f : 0.0f;
  const bool in_area = mask->raster.area.contains(x, y);
  if (in_area) v = float(mask->raster.beyond[0]) / 255.0f;
  const Rect& area = mask->raster.bounds;
  // With an empty area no drawn region is known, so the raster's own bounds alone decide whether
  // its pixels count.
  if ((in_area || mask->raster.area.empty()) && !area.empty() && !mask->raster.pixels.empty() &&
      mask->raster.pixels.format() == PixelFormat::gray8() && area.contains(x, y)) {
    const std::optional<std::uint8_t> coverage =
        gray_at(mask->raster.pixels, std::int64_t{x} - area.x, std::int64_t{y} - area.y);
    if (coverage) v = float(*coverage) / 255.0f;
  }
  const float d = float(mask->density) / 255.0f;
  // Density limits how far the mask can hide: at 51, d is 0.2 and a v of 0 still gives 0.8.
  return d * v + (1.0f - d);
}

float layer_mask_alpha_at(const Layer& layer, int x, int y) {
  const std::optional<LayerMask>& mask = layer.mask();
  // Both branches include the vector mask, since the overload with a rectangle multiplies it in
  // itself.
  if (mask && !mask->disabled) return layer_mask_alpha_at(layer, x, y, mask->bounds);
  return vector_mask_alpha_at(layer, x, y);
}

float layer_mask_alpha_at(const Layer& layer, int x, int y, Rect mask_rect) {
  const float v = vector_mask_alpha_at(layer, x, y);
  const std::optional<LayerMask>& mask = layer.mask();
  if (!mask || mask->disabled) return v;

  // This value stays for positions outside the mask pixels and for buffers that are empty or not
  // gray8.
  std::uint8_t m = mask->default_color;
  if (!mask->pixels.empty() && mask->pixels.format() == PixelFormat::gray8()) {
    const std::shared_ptr<const FeatheredLayerMask> feathered = feathered_layer_mask(layer);
    std::int64_t left = mask_rect.x;
    std::int64_t top = mask_rect.y;
    std::int64_t width = mask_rect.width;
    std::int64_t height = mask_rect.height;
    const PixelBuffer* pixels = &mask->pixels;
    if (feathered) {
      // The feathered buffer's origin is relative to the mask rectangle, so it moves along when
      // the caller places the mask elsewhere. Its size replaces the rectangle's because it can
      // differ. With the rectangle at x 100 and a feathered x of -8, left is 92, and document x 95
      // reads column 3.
      left += feathered->x;
      top += feathered->y;
      width = feathered->pixels.width();
      height = feathered->pixels.height();
      pixels = &feathered->pixels;
    }
    const std::int64_t rx = std::int64_t{x} - left;
    const std::int64_t ry = std::int64_t{y} - top;
    if (rx >= 0 && ry >= 0 && rx < width && ry < height) {
      m = gray_at(*pixels, rx, ry).value_or(mask->default_color);
    }
  }
  // Full density makes d equal to 1, so the general formula below reduces to this product.
  if (mask->density == 255) return v * float(m) / 255.0f;
  const float d = float(mask->density) / 255.0f;
  return v * (float(m) / 255.0f * d + (1.0f - d));
}

bool layer_vector_mask_hides_effects(const Layer& layer) {
  const LayerVectorMask* mask = layer.vector_mask().get();
  return mask != nullptr && !mask->disabled && mask->hides_effects;
}

std::vector<float> layer_alpha_mask(const PixelBuffer& pixels, const Layer& layer, Rect bounds,
                                    Rect area, int offset_x, int offset_y,
                                    std::optional<Rect> mask_rect) {
  if (area.empty()) return {};
  // Both factors are widened before multiplying: 50000 by 50000 does not fit in a 32-bit int.
  std::vector<float> coverage(std::size_t(area.width) * std::size_t(area.height), 0.0f);
  if (pixels.empty()) return coverage;

  // Work in 64 bits; only positions whose document coordinates are 32-bit values exist.
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  // The place is where the pixels' top-left corner falls in area coordinates, which are document
  // coordinates minus the offset.
  const std::int64_t place_x = std::int64_t{bounds.x} - offset_x;
  const std::int64_t place_y = std::int64_t{bounds.y} - offset_y;
  // The loops cover the overlap of the area, the placed pixels and the valid document range, with
  // exclusive ends. For bounds.x 10, offset 4, pixels 5 wide and an area from 0 to 20, place_x is
  // 6 and x runs from 6 to 10. Without overlap the end is not above the start, the loops do not
  // run and the plane stays 0.
  const std::int64_t x0 = std::max({std::int64_t{area.x}, place_x, kMin - offset_x});
  const std::int64_t y0 = std::max({std::int64_t{area.y}, place_y, kMin - offset_y});
  const std::int64_t x1 = std::min({std::int64_t{area.x} + area.width, place_x + pixels.width(),
                                    kMax + 1 - offset_x});
  const std::int64_t y1 = std::min({std::int64_t{area.y} + area.height, place_y + pixels.height(),
                                    kMax + 1 - offset_y});

  const PixelFormat format = pixels.format();
  const std::size_t pixel_bytes = bytes_per_pixel(format);
  // The byte size test keeps row() from being called on a buffer that has dimensions but no stored
  // bytes.
  for (std::int64_t py = y0; py < y1 && pixels.byte_size() != 0; ++py) {
    float* out = coverage.data() + std::size_t(py - area.y) * std::size_t(area.width);
    const std::uint8_t* row = pixels.row(static_cast<int>(py - place_y)).data();
    for (std::int64_t px = x0; px < x1; ++px) {
      const std::uint64_t offset = std::uint64_t(px - place_x) * pixel_bytes;
      // The clamped range guarantees that both sums fit in an int, so these casts are exact.
      const int doc_x = static_cast<int>(px + offset_x);
      const int doc_y = static_cast<int>(py + offset_y);
      // Without a given rectangle the raster mask is sampled at its own bounds.
      const float mask = mask_rect ? layer_mask_alpha_at(layer, doc_x, doc_y, *mask_rect)
                                   : layer_mask_alpha_at(layer, doc_x, doc_y);
      out[px - area.x] = mask * pixel_alpha(row + offset, format);
    }
  }
  return coverage;
}

std::vector<float> layer_alpha_mask(const Layer& layer, Rect bounds, Rect area, int offset_x,
                                    int offset_y, std::optional<Rect> mask_rect) {
  return layer_alpha_mask(layer.pixels(), layer, bounds, area, offset_x, offset_y, mask_rect);
}

}  // namespace kestro
