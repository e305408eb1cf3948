// The pixel writers and the alpha channel added before erasing.
#include "tools/pixel_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "color/clamp.h"
#include "tools/palette_lut.h"

namespace kestro {
namespace {

// Byte comparison of at most four bytes, inlined (a library memcmp call per pixel costs more
// than the write).
bool same_bytes(const std::uint8_t* a, const std::uint8_t* b, int count) {
  bool same = true;
  for (int i = 0; i < count; ++i) same = same && a[i] == b[i];
  return same;
}

bool usable(const PaletteSnapContext* context) {
  return context != nullptr && context->lut != nullptr && !context->lut->palette.empty();
}

}  // namespace

bool write_pixel_blend(std::uint8_t* pixel, std::uint16_t channels, const EditOptions& options,
                       bool erase, float coverage) {
  if (!(coverage > 0.0f)) return false;
  const float c = std::min(coverage, 1.0f);
  const int compared = std::min<int>(channels, 4);
  std::array<std::uint8_t, 4> saved{};
  std::memcpy(saved.data(), pixel, std::size_t(compared));
  const bool has_alpha = channels >= 4;
  const bool preserve = options.preserve_transparency;
  if (has_alpha && preserve && pixel[3] == 0) return false;
  // The colour's alpha is the strength: a colour of alpha 0 (opacity 0) writes nothing.
  const EditColor colour = options.color;
  const float s = c * float(colour.a) / 255.0f;
  if (!(s > 0.0f)) return false;
  const std::uint8_t rgb[3] = {colour.r, colour.g, colour.b};

  if (erase) {
    if (has_alpha) {
      if (preserve) return false;
      pixel[3] = clamp_byte((1.0f - s) * float(pixel[3]));
    } else {
      const EditColor second = options.secondary_color;
      const std::uint8_t back[3] = {second.r, second.g, second.b};
      for (int i = 0; i < 3; ++i) pixel[i] = clamp_byte(float(back[i]) * s + float(pixel[i]) * (1.0f - s));
    }
  } else if (!has_alpha || preserve) {
    if (s >= 0.999f) {
      std::memcpy(pixel, rgb, 3);
    } else {
      for (int i = 0; i < 3; ++i) pixel[i] = clamp_byte(float(rgb[i]) * s + float(pixel[i]) * (1.0f - s));
    }
  } else if (s >= 1.0f || pixel[3] == 0) {
    // Any strength over nothing, or full strength over anything: the colour itself (at full
    // strength the blend below gives exactly the colour and alpha 255 too).
    std::memcpy(pixel, rgb, 3);
    pixel[3] = std::max<std::uint8_t>(clamp_byte(s * 255.0f), 1);
  } else {
    const float d = float(pixel[3]) / 255.0f;
    const float o = d * (1.0f - s) + s;
    if (!(o > 0.0f)) return false;
    for (int i = 0; i < 3; ++i) {
      pixel[i] = clamp_byte((float(rgb[i]) * s + float(pixel[i]) * d * (1.0f - s)) / o);
    }
    pixel[3] = clamp_byte(o * 255.0f);
  }
  return !same_bytes(saved.data(), pixel, compared);
}

bool write_pixel(std::uint8_t* pixel, std::uint16_t channels, const EditOptions& options,
                 bool erase, float coverage) {
  const PaletteSnapContext* context = options.palette_snap;
  if (!usable(context)) return write_pixel_blend(pixel, channels, options, erase, coverage);
  if (!(coverage > 0.0f) || context->coverage_threshold > coverage) return false;
  const int compared = std::min<int>(channels, 4);
  std::array<std::uint8_t, 4> saved{};
  std::memcpy(saved.data(), pixel, std::size_t(compared));
  // Snapped painting has hard edges: what passes the threshold is written in full.
  write_pixel_blend(pixel, channels, options, erase, 1.0f);
  if (same_bytes(saved.data(), pixel, compared)) return false;
  snap_pixel_to_palette(pixel, channels, *context);
  return !same_bytes(saved.data(), pixel, compared);
}

void ensure_alpha_for_erase(Layer& layer) {
  const PixelBuffer& old = std::as_const(layer).pixels();
  // Callers pass editable layers (three channels or more); anything else is left alone.
  if (old.format().channels != 3) return;
  const Rect bounds = layer.bounds();
  PixelBuffer rgba(old.width(), old.height(), PixelFormat::rgba8());
  std::uint8_t* to = rgba.data().data();
  const std::size_t step = old.format().channels;
  for (int y = 0; y < old.height() && old.byte_size() != 0; ++y) {
    const std::uint8_t* from = old.row(y).data();
    for (int x = 0; x < old.width(); ++x, from += step, to += 4) {
      std::memcpy(to, from, 3);
      to[3] = 255;
    }
  }
  layer.set_pixels(std::move(rgba));
  layer.set_bounds(bounds);
}

}  // namespace kestro
