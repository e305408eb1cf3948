// Hit testing over the layer tree from the layers' own pixels and masks.
#include "editor/hit_testing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>

#include "color/adjustment_layer_metadata.h"
#include "model/pixel_format.h"
#include "model/shape_drawing.h"

namespace kestro {

namespace {

// The index of a format's alpha channel, or -1 when it has none.
int alpha_channel(PixelFormat format) {
  switch (format.model) {
    case ColorModel::gray:
      return format.channels >= 2 ? 1 : -1;
    case ColorModel::rgb:
      return format.channels >= 4 ? 3 : -1;
    case ColorModel::four_color:
      return format.channels >= 5 ? 4 : -1;
  }
  return -1;
}

// The layer's own alpha at document (x, y): 0 outside its buffer, 1 without an alpha
// channel.
float pixel_alpha(const Layer& layer, int x, int y) {
  if (shape_drawing_held_apart(layer)) return static_cast<float>(shape_drawing_alpha_at(layer, x, y)) / 255.0f;
  const PixelBuffer& pixels = layer.pixels();
  if (pixels.empty()) return 0.0f;
  const std::int64_t px = std::int64_t{x} - layer.bounds().x;
  const std::int64_t py = std::int64_t{y} - layer.bounds().y;
  if (px < 0 || py < 0 || px >= pixels.width() || py >= pixels.height()) return 0.0f;
  const PixelFormat format = pixels.format();
  const int channel = alpha_channel(format);
  if (channel < 0) return 1.0f;
  const std::uint8_t* pixel = pixels.pixel(static_cast<int>(px), static_cast<int>(py));
  switch (format.depth) {
    case BitDepth::u8:
      return static_cast<float>(pixel[channel]) / 255.0f;
    case BitDepth::u16: {
      std::uint16_t value = 0;
      std::memcpy(&value, pixel + channel * 2, sizeof value);
      return static_cast<float>(value) / 65535.0f;
    }
    case BitDepth::f32: {
      float value = 0.0f;
      std::memcpy(&value, pixel + channel * 4, sizeof value);
      if (!std::isfinite(value) || value < 0.0f) return 0.0f;
      return std::min(value, 1.0f);
    }
  }
  return 0.0f;
}

// The raster mask's weight at document (x, y), 1 without an enabled mask.
float mask_factor(const Layer& layer, int x, int y) {
  const std::optional<LayerMask>& mask = layer.mask();
  if (!mask || mask->disabled) return 1.0f;
  float value = mask->default_color;
  const std::int64_t mx = std::int64_t{x} - mask->bounds.x;
  const std::int64_t my = std::int64_t{y} - mask->bounds.y;
  if (mask->bounds.contains(x, y) && !mask->pixels.empty() &&
      mask->pixels.format() == PixelFormat::gray8() && mx < mask->pixels.width() &&
      my < mask->pixels.height()) {
    value = *mask->pixels.pixel(static_cast<int>(mx), static_cast<int>(my));
  }
  const float density = static_cast<float>(mask->density) / 255.0f;
  return value / 255.0f * density + (1.0f - density);
}

}  // namespace

std::pair<std::uint64_t, float> hit_layers(const std::vector<Layer>& layers, int x, int y) {
  float base = 0.0f;
  float sum = 0.0f;
  std::uint64_t result = 0;
  for (const Layer& layer : layers) {
    if (layer_is_adjustment(layer)) continue;
    float a = 0.0f;
    // What the layers clipped to this one show through: its coverage without its fill
    // opacity, which fades its own pixels alone.
    float shape = 0.0f;
    std::uint64_t id = 0;
    if (layer.visible() && layer.opacity() > 0.0f) {
      float fill = 1.0f;
      if (layer.kind() == LayerKind::group) {
        std::tie(id, a) = hit_layers(layer.children(), x, y);
      } else {
        id = layer.id();
        a = pixel_alpha(layer, x, y);
        fill = layer.fill_opacity();
      }
      shape = a * layer.opacity() * mask_factor(layer, x, y);
      a = fill * a * layer.opacity() * mask_factor(layer, x, y);
    }
    if (layer.clipped()) {
      a = a * base;
    } else {
      base = shape;
    }
    if (a > 0.0f) {
      result = id;
      sum = sum * (1.0f - a) + a;
    }
  }
  return {result, sum};
}

}  // namespace kestro
