// A brute-force reference for vector-mask rasters: the mask drawn as one raster spanning the
// whole canvas, pixel by pixel. The path is drawn over the canvas grown by the margin a
// mask's raster is drawn over and by the feather's blur reach (so the canvas shows what a
// canvas larger by the margin shows), inverted pixel by pixel, blurred as one plane of the
// canvas grown by the blur reach and cut to the canvas; beyond the canvas the mask hides the
// layer (an empty path not inverted shows it).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/layer_vector_mask.h"
#include "model/mask_feather.h"
#include "model/rect.h"
#include "vector/detail/raster_edges.h"
#include "vector/path_coverage.h"
#include "vector/vector_mask_raster.h"

namespace kestro::test {

struct WholeCanvasMask {
  Rect canvas;
  std::vector<std::uint8_t> coverage;  // canvas.width x canvas.height
  std::uint8_t beyond = 0;             // outside the canvas

  std::uint8_t at(int x, int y) const {
    if (!canvas.contains(x, y)) return beyond;
    return coverage[std::size_t(y - canvas.y) * std::size_t(canvas.width) + std::size_t(x - canvas.x)];
  }
  // The layer's alpha factor at (x, y) for the mask's density, as the engine computes it.
  float alpha(const LayerVectorMask& mask, int x, int y) const {
    if (mask.disabled) return 1.0f;
    const float d = float(mask.density) / 255.0f;
    return d * (float(at(x, y)) / 255.0f) + (1.0f - d);
  }
};

inline WholeCanvasMask whole_canvas_mask(const LayerVectorMask& mask, Rect canvas) {
  WholeCanvasMask out;
  out.canvas = canvas;
  out.beyond = mask.path.empty() && !mask.invert ? 255 : 0;
  out.coverage.assign(std::size_t(canvas.width) * std::size_t(canvas.height), 0);
  int b = 0;
  std::array<int, 3> radii{0, 0, 0};
  if (mask.feather > 0.05) {
    radii = mask_feather_box_radii(mask.feather);
    b = radii[0] + radii[1] + radii[2];
  }
  // Drawn whole when all the path reaches (and a pixel) lies within 2,048 pixels (and the
  // blur's reach) of the canvas.
  const int m = kVectorMaskRasterMargin + b;
  Rect drawn_over{canvas.x - m, canvas.y - m, canvas.width + 2 * m, canvas.height + 2 * m};
  const Rect reach = render_detail::subpaths_pixel_reach(mask.path, 0, mask.path.subpaths.size());
  const int whole = 2048 + b;
  if (!reach.empty() && reach.x - 1 >= canvas.x - whole && reach.y - 1 >= canvas.y - whole &&
      reach.x + reach.width + 1 <= canvas.x + canvas.width + whole &&
      reach.y + reach.height + 1 <= canvas.y + canvas.height + whole) {
    drawn_over = unite_rect(drawn_over, Rect{reach.x - 1, reach.y - 1, reach.width + 2, reach.height + 2});
  }
  const Rect wide{canvas.x - b, canvas.y - b, canvas.width + 2 * b, canvas.height + 2 * b};
  const CoverageBuffer drawn = rasterize_vector_path(mask.path, VectorRasterOptions{drawn_over});
  std::vector<std::uint16_t> plane(std::size_t(wide.width) * std::size_t(wide.height));
  for (int y = 0; y < wide.height; ++y) {
    for (int x = 0; x < wide.width; ++x) {
      int v = render_detail::coverage_at(drawn, wide.x + x, wide.y + y);
      if (mask.invert) v = 255 - v;
      plane[std::size_t(y) * std::size_t(wide.width) + std::size_t(x)] = std::uint16_t(v * 257);
    }
  }
  if (b > 0) mask_feather_blur(plane, wide.width, wide.height, radii);
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const std::uint16_t v = plane[std::size_t(y + b) * std::size_t(wide.width) + std::size_t(x + b)];
      out.coverage[std::size_t(y) * std::size_t(canvas.width) + std::size_t(x)] =
          std::uint8_t(b > 0 ? (v + 128) / 257 : v / 257);
    }
  }
  return out;
}

}  // namespace kestro::test
