// A reference for feathered shapes: the sharp drawing over a window that holds all of it and the
// blur's reach around it, each premultiplied 16-bit plane blurred as one plane of the window
// (mask_feather_blur, sample by sample), back to bytes (a pixel whose alpha rounds to 0 clear).
// And a shape layer moved as the editor moves one, for tests that move them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/layer.h"
#include "model/mask_feather.h"
#include "model/path_raster.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "vector/shape_raster.h"
#include "vector/shape_raster_moves.h"

namespace kestro::test {

// The premultiplied 16-bit planes (red, green, blue, alpha) of the feathered drawing of
// `content` over `window`, each blurred as one plane of the window.
inline std::array<std::vector<std::uint16_t>, 4> whole_feathered_planes(const VectorShapeContent& content,
                                                                        Rect window) {
  VectorShapeContent sharp = content;
  sharp.feather = 0.0;
  const ShapeRasterResult drawn = rasterize_vector_shape(sharp, window, nullptr, nullptr, nullptr);
  const std::size_t n = std::size_t(window.width) * std::size_t(window.height);
  std::array<std::vector<std::uint16_t>, 4> planes;
  for (auto& plane : planes) plane.assign(n, 0);
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      if (!drawn.bounds.contains(window.x + x, window.y + y)) continue;
      const std::uint8_t* p = drawn.image.pixel(window.x + x - drawn.bounds.x, window.y + y - drawn.bounds.y);
      const std::uint32_t a16 = p[3] * 257u;
      const std::size_t i = std::size_t(y) * std::size_t(window.width) + std::size_t(x);
      planes[3][i] = std::uint16_t(a16);
      for (std::size_t c = 0; c < 3; ++c) planes[c][i] = std::uint16_t((p[c] * a16 + 127) / 255);
    }
  }
  const std::array<int, 3> radii = mask_feather_box_radii(content.feather);
  for (auto& plane : planes) mask_feather_blur(plane, window.width, window.height, radii);
  return planes;
}

// The smallest rectangle of `window` where any of the blurred planes of the feathered drawing
// differs from its value at the window's corner, which lies beyond every shape.
inline Rect whole_feathered_planes_depart(const VectorShapeContent& content, Rect window) {
  const std::array<std::vector<std::uint16_t>, 4> planes = whole_feathered_planes(content, window);
  int x0 = window.width, y0 = window.height, x1 = -1, y1 = -1;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(window.width) + std::size_t(x);
      if (std::none_of(planes.begin(), planes.end(), [i](const auto& plane) { return plane[i] != plane[0]; })) {
        continue;
      }
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return {};
  return {window.x + x0, window.y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The feathered drawing of `content` over `window` as its pixels over all of it; its colour
// beyond is the window's corner pixel, which lies beyond every shape.
inline PathRaster whole_feathered_drawing(const VectorShapeContent& content, Rect window) {
  const std::array<std::vector<std::uint16_t>, 4> planes = whole_feathered_planes(content, window);
  PixelBuffer pixels(window.width, window.height, PixelFormat::rgba8());
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(window.width) + std::size_t(x);
      const std::uint32_t a16 = planes[3][i];
      if (a16 <= 128) continue;
      std::uint8_t* o = pixels.pixel(x, y);
      for (std::size_t c = 0; c < 3; ++c) {
        o[c] = std::uint8_t(std::min<std::uint32_t>(255, (a16 / 2 + planes[c][i] * 255u) / a16));
      }
      o[3] = std::uint8_t((a16 + 128) / 257);
    }
  }
  std::array<std::uint8_t, 4> beyond{};
  std::copy_n(pixels.pixel(0, 0), 4, beyond.begin());
  return PathRaster{window, window, std::move(pixels), beyond};
}

// The layer moved by (dx, dy) over `canvas` as the editor moves it: its path and its held
// pixels go along, then its drawing.
inline void move_shape_layer(Layer& layer, int dx, int dy, Rect canvas) {
  const VectorShapeContent before = *layer.vector_shape();
  VectorShapeContent moved = before;
  translate_vector_shape_content(moved, dx, dy);
  store_path_coordinates(moved.path, canvas.width, canvas.height);
  layer.set_vector_shape_translated(moved);
  const Rect b = layer.bounds();
  layer.set_bounds({b.x + dx, b.y + dy, b.width, b.height});
  move_vector_shape_raster(layer, before, dx, dy, canvas, nullptr);
}

}  // namespace kestro::test
