// Resizing the whole document: layers, masks and channels resampled, layer data scaled.
#include "tools/image_resize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "model/layer_mask.h"
#include "model/layer_vector_mask.h"
#include "model/vector_shape_content.h"
#include "tools/canvas_resize.h"
#include "tools/detail/layer_metadata_transforms.h"
#include "tools/editable_layer.h"
#include "tools/layer_data_transforms.h"
#include "tools/resample.h"

namespace kestro {
namespace {

struct Scale {
  int old_width;
  int old_height;
  int new_width;
  int new_height;
};

// Rounds half up, the same on either side of the origin, so that a rectangle moved by a whole
// number of scaled pixels before the resize lands moved by that number after it; saturates at
// the 32-bit range (far-off layers scaled up).
std::int64_t rounded(double v) {
  constexpr double kLimit = double(std::numeric_limits<std::int32_t>::max());
  return std::int64_t(std::floor(std::clamp(v, -kLimit - 1.0, kLimit) + 0.5));
}

Rect scaled_rect(Rect rect, const Scale& s) {
  return resized_rect(rect, s.old_width, s.old_height, s.new_width, s.new_height);
}

// How a feather's radius scales with the image: by the mean of the two sides' factors.
double feather_scale(const Scale& s) {
  return (double(s.new_width) / s.old_width + double(s.new_height) / s.old_height) * 0.5;
}

void resize_mask(Layer& layer, const Scale& s) {
  const std::optional<LayerMask>& current = std::as_const(layer).mask();
  if (!current) return;
  LayerMask mask = *current;
  mask.bounds = scaled_rect(mask.bounds, s);
  if (mask.feather > 0.0) mask.feather *= feather_scale(s);
  if (!mask.pixels.empty()) {
    mask.pixels = scale_pixels_prefiltered(mask.pixels, mask.bounds.width, mask.bounds.height);
  } else {
    // The pixels must match the bounds; a mask without pixels stays without.
    mask.bounds = {};
  }
  layer.set_mask(std::move(mask));
}

// A vector mask's feather (the feather of a shape's outline too) scales as a raster mask's; the
// paths are mapped, and the rasters drawn again, with the document's vector data.
void resize_vector_feathers(Layer& layer, const Scale& s) {
  if (const std::shared_ptr<const LayerVectorMask>& current = layer.vector_mask(); current && current->feather > 0.0) {
    LayerVectorMask mask = *current;
    mask.feather *= feather_scale(s);
    layer.set_vector_mask(std::move(mask));
  }
  if (const std::shared_ptr<const VectorShapeContent>& current = layer.vector_shape();
      current && current->feather > 0.0) {
    VectorShapeContent shape = *current;
    shape.feather *= feather_scale(s);
    layer.set_vector_shape(std::move(shape));
  }
}

void resize_layer_image(Layer& layer, const Scale& s) {
  resize_mask(layer, s);
  resize_vector_feathers(layer, s);
  const Rect bounds = layer.bounds();
  switch (layer.kind()) {
    case LayerKind::group:
      for (Layer& child : layer.children()) resize_layer_image(child, s);
      if (!bounds.empty()) layer.set_bounds(scaled_rect(bounds, s));
      return;
    case LayerKind::pixel: {
      if (layer_pixels_drawn_again(layer)) {
        drop_pixels_drawn_again(layer);
        return;
      }
      const Rect scaled = scaled_rect(bounds, s);
      const PixelBuffer& pixels = std::as_const(layer).pixels();
      if (pixels.empty() || scaled.empty()) {
        layer.set_pixels(PixelBuffer(0, 0, pixels.format()));
        layer.set_bounds({});
        return;
      }
      layer.set_pixels(scale_pixels_prefiltered(pixels, scaled.width, scaled.height));
      layer.set_bounds(scaled);
      return;
    }
    default:
      if (!bounds.empty()) layer.set_bounds(scaled_rect(bounds, s));
      return;
  }
}

}  // namespace

Rect resized_rect(Rect rect, int old_width, int old_height, int width, int height) {
  const Rect r = normalized_rect(rect);
  if (r.empty()) return {};
  const auto x = [&](std::int64_t v) { return rounded(double(v) * width / old_width); };
  const auto y = [&](std::int64_t v) { return rounded(double(v) * height / old_height); };
  const std::int64_t x0 = x(r.x);
  const std::int64_t y0 = y(r.y);
  const std::int64_t x1 = x(std::int64_t{r.x} + r.width);
  const std::int64_t y1 = y(std::int64_t{r.y} + r.height);
  const auto side = [](std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, 1, std::numeric_limits<std::int32_t>::max()));
  };
  return {std::int32_t(x0), std::int32_t(y0), side(x1 - x0), side(y1 - y0)};
}

void resize_image_and_layers(Document& document, int width, int height) {
  if (width < 1 || height < 1) return;
  if (document.width() < 1 || document.height() < 1) {
    resize_canvas_and_layers(document, width, height, 0, EditColor{255, 255, 255, 255}, false);
    return;
  }
  const Scale s{document.width(), document.height(), width, height};
  const double sx = double(width) / s.old_width;
  const double sy = double(height) / s.old_height;
  const std::array<double, 6> map{sx, 0.0, 0.0, sy, 0.0, 0.0};
  render_detail::compose_document_text_transforms(document.layers(), map);
  render_detail::compose_document_smart_object_placements(document.layers(), map);
  for (Layer& layer : document.layers()) resize_layer_image(layer, s);
  for (DocumentChannel& channel : document.channels()) {
    channel.set_pixels(scale_pixels_prefiltered(channel.pixels(), width, height));
  }
  document.resize_canvas(width, height);
  transform_document_vector_data(document, map, {0, 0, width, height}, (sx + sy) * 0.5);
}

}  // namespace kestro
