// The display render: flatten, coverage into alpha, downscale, copy out.
#include "editor/display_rendering.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "compositor/compositor.h"
#include "editor/editor_failure.h"
#include "tools/resample.h"

namespace kestro {

PixelBuffer flatten_rgba8(const Document& document) {
  std::vector<std::uint8_t> coverage;
  const PixelBuffer rgb = Compositor().flatten_rgb8(document, &coverage);
  PixelBuffer rgba(rgb.width(), rgb.height(), PixelFormat::rgba8());
  const std::size_t count = static_cast<std::size_t>(rgb.width()) * rgb.height();
  if (count == 0) return rgba;
  const std::uint8_t* in = rgb.const_bytes().data();
  std::uint8_t* out = rgba.data().data();
  for (std::size_t i = 0; i < count; ++i, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = coverage.empty() ? 255 : coverage[i];
  }
  return rgba;
}

std::uint8_t* render_document(const Document& document, int max_side, int* out_width,
                              int* out_height, std::size_t* out_len) {
  if (max_side < 0 || out_width == nullptr || out_height == nullptr || out_len == nullptr) {
    fail("渲染参数无效。");
  }
  PixelBuffer rgba = flatten_rgba8(document);
  const int width = rgba.width();
  const int height = rgba.height();
  int target_width = width;
  int target_height = height;
  const int longest = std::max(width, height);
  if (max_side != 0 && max_side < longest) {
    const double scale = static_cast<double>(max_side) / longest;
    target_width = std::max(1, static_cast<int>(std::lround(width * scale)));
    target_height = std::max(1, static_cast<int>(std::lround(height * scale)));
  }
  if (target_width != width || target_height != height) {
    rgba = scale_pixels_resampled(rgba, target_width, target_height);
  }
  const std::size_t length = rgba.byte_size();
  auto* bytes = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(length, 1)));
  if (bytes == nullptr) throw std::bad_alloc();
  if (length > 0) std::memcpy(bytes, rgba.const_bytes().data(), length);
  *out_width = target_width;
  *out_height = target_height;
  *out_len = length;
  return bytes;
}

}  // namespace kestro
