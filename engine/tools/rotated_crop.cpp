// The rotated crop: a rectangle turned about its centre becomes the new canvas, every layer,
// mask and channel resampled into the turned frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "color/clamp.h"
#include "model/layer_mask.h"
#include "tools/crop.h"
#include "tools/detail/canvas_layers.h"
#include "tools/detail/layer_metadata_transforms.h"
#include "tools/editable_layer.h"
#include "tools/layer_data_transforms.h"
#include "tools/layer_growth.h"

namespace kestro {
namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

struct RotatedCropMap {
  double cos = 1.0;
  double sin = 0.0;
  double center_x = 0.0;
  double center_y = 0.0;
  double half_width = 0.0;
  double half_height = 0.0;
  // Document point to new-canvas point: x' = c (x - cx) + s (y - cy) + hw,
  // y' = -s (x - cx) + c (y - cy) + hh.
  std::array<double, 6> document_to_crop{};
};

RotatedCropMap rotated_crop_map(Rect rect, double angle_degrees) {
  RotatedCropMap m;
  m.cos = std::cos(angle_degrees * kRadiansPerDegree);
  m.sin = std::sin(angle_degrees * kRadiansPerDegree);
  m.half_width = rect.width * 0.5;
  m.half_height = rect.height * 0.5;
  m.center_x = rect.x + m.half_width;
  m.center_y = rect.y + m.half_height;
  const double c = m.cos;
  const double s = m.sin;
  m.document_to_crop = {c,
                        -s,
                        s,
                        c,
                        m.half_width - c * m.center_x - s * m.center_y,
                        m.half_height + s * m.center_x - c * m.center_y};
  return m;
}

// A mapped corner lying within rounding noise of a whole pixel counts as that pixel, so that
// quarter and half turns (whose sine or cosine is not exactly 0 in floating point) do not
// grow every layer by a transparent pixel on each side.
double snapped(double v) {
  const double whole = std::round(v);
  return std::fabs(v - whole) < 1e-6 ? whole : v;
}

std::int32_t to_int32(double v) {
  return std::int32_t(std::clamp(v, double(std::numeric_limits<std::int32_t>::min()),
                                 double(std::numeric_limits<std::int32_t>::max())));
}

// The integer rectangle of the new canvas covering r after mapping (r is not normalised).
Rect rotated_crop_bounds(Rect r, const RotatedCropMap& map) {
  // An empty rectangle covers nothing wherever it turns to (its corners, one point, would
  // round out to a pixel).
  if (r.empty()) return {};
  const std::array<double, 6>& m = map.document_to_crop;
  const double left = r.x;
  const double top = r.y;
  const double right = double(r.x) + r.width;
  const double bottom = double(r.y) + r.height;
  const std::array<std::array<double, 2>, 4> corners = {
      {{left, top}, {right, top}, {left, bottom}, {right, bottom}}};
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = min_x;
  double max_x = -min_x;
  double max_y = -min_x;
  for (const auto& [x, y] : corners) {
    const double mx = snapped(m[0] * x + m[2] * y + m[4]);
    const double my = snapped(m[1] * x + m[3] * y + m[5]);
    min_x = std::min(min_x, mx);
    min_y = std::min(min_y, my);
    max_x = std::max(max_x, mx);
    max_y = std::max(max_y, my);
  }
  const double x0 = std::floor(min_x);
  const double y0 = std::floor(min_y);
  const auto side = [](double v) { return v > 0 ? to_int32(v) : 0; };
  return {to_int32(x0), to_int32(y0), side(std::ceil(max_x) - x0), side(std::ceil(max_y) - y0)};
}

// Where pixels over `bounds` land on the new canvas: cut to the crop, or, when `whole`, whole
// wherever they turn to (cut to the crop as well only when they would turn past the 32-bit
// range).
Rect turned_bounds(Rect bounds, Rect crop, const RotatedCropMap& map, bool whole) {
  const Rect turned = rotated_crop_bounds(bounds, map);
  const bool fits = turned.x > std::numeric_limits<std::int32_t>::min() &&
                    turned.y > std::numeric_limits<std::int32_t>::min() &&
                    std::int64_t{turned.x} + turned.width < std::numeric_limits<std::int32_t>::max() &&
                    std::int64_t{turned.y} + turned.height < std::numeric_limits<std::int32_t>::max();
  if (fits && whole) return turned;
  return intersect_rect(turned, crop);
}

// Where target pixels sample the source: the source position of target pixel (i, j) is
// (row_x + column_x[i], row_y + column_y[i]) for the row's two terms, summed in the order
// of the inverse map so that every rotation gives the same positions.
struct SamplePlan {
  std::vector<double> column_cos;  // (u - hw) c
  std::vector<double> column_sin;  // (u - hw) s
  const RotatedCropMap* map;
  Rect source_rect;
  Rect target_rect;
};

// Calls visit(target pixel, qx, qy) for every target pixel whose centre maps inside the
// source, (qx, qy) being that position in source pixels.
template <typename Visit>
void for_each_covered_pixel(const PixelBuffer& source, PixelBuffer& target, const SamplePlan& plan,
                            const Visit& visit) {
  const double sw = source.width();
  const double sh = source.height();
  const int tw = target.width();
  const std::size_t target_pixel = bytes_per_pixel(target.format());
  std::uint8_t* out = target.data().data();
  const RotatedCropMap& map = *plan.map;
  for (int j = 0; j < target.height(); ++j) {
    const double dv = double(plan.target_rect.y) + j + 0.5 - map.half_height;
    const double row_sin = dv * map.sin;
    const double row_cos = dv * map.cos;
    std::uint8_t* pixel = out + std::size_t(j) * std::size_t(tw) * target_pixel;
    for (int i = 0; i < tw; ++i, pixel += target_pixel) {
      const double qx = map.center_x + plan.column_cos[std::size_t(i)] - row_sin - plan.source_rect.x;
      const double qy = map.center_y + plan.column_sin[std::size_t(i)] + row_cos - plan.source_rect.y;
      if (qx >= 0.0 && qy >= 0.0 && qx < sw && qy < sh) visit(pixel, qx, qy);
    }
  }
}

// Bilinear sampling of 8-bit pixels with `kChannels` common channels (0: `channels`),
// the weights and the blend in double precision as the resampler has them.
template <int kChannels>
void sample_bilinear(const PixelBuffer& source, PixelBuffer& target, const SamplePlan& plan,
                     int channels, bool opaque_alpha) {
  const int count = kChannels > 0 ? kChannels : channels;
  const int sw = source.width();
  const int sh = source.height();
  const std::size_t source_pixel = bytes_per_pixel(source.format());
  const std::vector<const std::uint8_t*> rows = source.row_starts();
  for_each_covered_pixel(source, target, plan, [&](std::uint8_t* pixel, double qx, double qy) {
    // qx - 0.5 is at least -0.5 here, where truncating and flooring clamp to the same 0.
    const double px = qx - 0.5;
    const double py = qy - 0.5;
    const int x0 = std::min(int(px), sw - 1);
    const int y0 = std::min(int(py), sh - 1);
    const double fx = std::clamp(px - x0, 0.0, 1.0);
    const double fy = std::clamp(py - y0, 0.0, 1.0);
    const int x1 = std::min(x0 + 1, sw - 1);
    const int y1 = std::min(y0 + 1, sh - 1);
    const std::uint8_t* top = rows[std::size_t(y0)];
    const std::uint8_t* bottom = rows[std::size_t(y1)];
    const std::uint8_t* tl = top + std::size_t(x0) * source_pixel;
    const std::uint8_t* tr = top + std::size_t(x1) * source_pixel;
    const std::uint8_t* bl = bottom + std::size_t(x0) * source_pixel;
    const std::uint8_t* br = bottom + std::size_t(x1) * source_pixel;
    for (int c = 0; c < count; ++c) {
      const double v = (bl[c] * (1.0 - fx) + br[c] * fx) * fy + (tl[c] * (1.0 - fx) + tr[c] * fx) * (1.0 - fy);
      pixel[c] = clamp_byte(float(v));
    }
    if (opaque_alpha) pixel[3] = 255;
  });
}

// Nearest-pixel sampling for other depths: whole pixels copied.
void sample_nearest(const PixelBuffer& source, PixelBuffer& target, const SamplePlan& plan) {
  const int sw = source.width();
  const int sh = source.height();
  const std::size_t source_pixel = bytes_per_pixel(source.format());
  const std::size_t copied = std::min(source_pixel, bytes_per_pixel(target.format()));
  const std::vector<const std::uint8_t*> rows = source.row_starts();
  for_each_covered_pixel(source, target, plan, [&](std::uint8_t* pixel, double qx, double qy) {
    const int x = std::min(int(qx), sw - 1);
    const int y = std::min(int(qy), sh - 1);
    std::memcpy(pixel, rows[std::size_t(y)] + std::size_t(x) * source_pixel, copied);
  });
}

// Samples the source (whose pixel (0, 0) lies at document position source_rect.x/y) into
// the target (whose pixel (0, 0) lies at new-canvas position target_rect.x/y). Target
// pixels whose centre maps outside the source keep what they hold.
void sample_rotated_crop_pixels(const PixelBuffer& source, Rect source_rect, PixelBuffer& target,
                                Rect target_rect, const RotatedCropMap& map) {
  if (source.empty() || target.empty()) return;
  SamplePlan plan{std::vector<double>(std::size_t(target.width())),
                  std::vector<double>(std::size_t(target.width())), &map, source_rect, target_rect};
  for (int i = 0; i < target.width(); ++i) {
    const double du = double(target_rect.x) + i + 0.5 - map.half_width;
    plan.column_cos[std::size_t(i)] = du * map.cos;
    plan.column_sin[std::size_t(i)] = du * map.sin;
  }
  const PixelFormat sf = source.format();
  const PixelFormat tf = target.format();
  if (sf.depth != BitDepth::u8 || tf.depth != BitDepth::u8) {
    sample_nearest(source, target, plan);
    return;
  }
  const int channels = std::min(sf.channels, tf.channels);
  const bool opaque_alpha = tf.channels > 3 && sf.channels < 4;
  switch (channels) {
    case 1:
      sample_bilinear<1>(source, target, plan, channels, opaque_alpha);
      break;
    case 3:
      sample_bilinear<3>(source, target, plan, channels, opaque_alpha);
      break;
    case 4:
      sample_bilinear<4>(source, target, plan, channels, opaque_alpha);
      break;
    default:
      sample_bilinear<0>(source, target, plan, channels, opaque_alpha);
      break;
  }
}

// Where a pixel layer's pixels go in the rotated crop: the background layer's 8-bit pixels of
// three or more channels are rebuilt over the new canvas (fills_canvas), pixels carried whole
// turn whole, other pixels keep what the turned frame covers of them.
struct PixelPlacement {
  CroppedPixels pixels;
  bool fills_canvas = false;
};

PixelPlacement place_pixels(Rect bounds, PixelFormat format, CarriedPixels carried, Rect crop,
                            const RotatedCropMap& map, EditColor colour) {
  const bool background = carried == CarriedPixels::background;
  if (background && format.depth == BitDepth::u8 && format.channels >= 3) {
    return {{crop, canvas_resized_format(format, true, colour)}, true};
  }
  const Rect covered = turned_bounds(bounds, crop, map, carried == CarriedPixels::whole);
  if (covered.empty()) return {{{}, format}, false};
  return {{covered, canvas_resized_format(format, background, EditColor{0, 0, 0, 0})}, false};
}

void crop_layer_to_rect_rotated(Layer& layer, Rect crop, const RotatedCropMap& map,
                                EditColor colour) {
  if (layer.kind() == LayerKind::group) {
    for (Layer& child : layer.children()) crop_layer_to_rect_rotated(child, crop, map, colour);
  }
  if (const std::optional<LayerMask>& current = std::as_const(layer).mask()) {
    LayerMask mask = *current;
    const Rect r = turned_bounds(mask.bounds, crop, map, render_detail::keeps_mask_beyond_canvas(layer));
    if (r.empty() || mask.pixels.empty()) {
      mask.bounds = {};
      mask.pixels = PixelBuffer(0, 0, PixelFormat::gray8());
    } else {
      PixelBuffer pixels(r.width, r.height, PixelFormat::gray8());
      pixels.clear(mask.default_color);
      sample_rotated_crop_pixels(mask.pixels, mask.bounds, pixels, r, map);
      mask.pixels = std::move(pixels);
      mask.bounds = r;
    }
    layer.set_mask(std::move(mask));
  }
  const Rect bounds = layer.bounds();
  const bool shaped = layer.kind() == LayerKind::group || layer.kind() == LayerKind::pixel;
  Rect covered = intersect_rect(rotated_crop_bounds(bounds, map), crop);
  if (covered.empty()) covered = {};
  if (shaped || !bounds.empty()) layer.set_bounds(covered);
  if (layer.kind() != LayerKind::pixel) return;
  if (layer_pixels_drawn_again(layer)) {
    drop_pixels_drawn_again(layer);
    return;
  }

  const PixelBuffer& pixels = std::as_const(layer).pixels();
  const PixelFormat format = pixels.format();
  const PixelPlacement placement =
      place_pixels(bounds, format, carried_pixels(layer), crop, map, colour);
  const CroppedPixels& placed = placement.pixels;
  if (placement.fills_canvas) {
    PixelBuffer turned(crop.width, crop.height, placed.format);
    fill_resized_layer_background(turned, layer, colour);
    sample_rotated_crop_pixels(pixels, bounds, turned, {0, 0, 0, 0}, map);
    layer.set_pixels(std::move(turned));
    layer.set_bounds(crop);
    return;
  }
  if (placed.bounds.empty() || pixels.empty()) {
    layer.set_pixels(PixelBuffer(0, 0, format));
    layer.set_bounds({});
    return;
  }
  PixelBuffer turned(placed.bounds.width, placed.bounds.height, placed.format);
  sample_rotated_crop_pixels(pixels, bounds, turned, placed.bounds, map);
  layer.set_pixels(std::move(turned));
  layer.set_bounds(placed.bounds);
}

}  // namespace

std::array<double, 6> rotated_crop_document_map(Rect rect, double angle_degrees) {
  return rotated_crop_map(rect, angle_degrees).document_to_crop;
}

CroppedPixels rotated_crop_pixels(Rect rect, double angle_degrees, EditColor colour, Rect bounds,
                                  PixelFormat format, CarriedPixels carried) {
  const RotatedCropMap map = rotated_crop_map(rect, angle_degrees);
  return place_pixels(bounds, format, carried, {0, 0, rect.width, rect.height}, map, colour).pixels;
}

bool crop_document(Document& document, Rect rect, double angle_degrees, EditColor colour) {
  // A non-finite angle would reach cos, sin and the integer conversions below.
  if (!std::isfinite(angle_degrees)) return false;
  if (std::fabs(angle_degrees) < 0.01) return crop_document(document, rect, colour);
  if (rect.empty()) return false;
  const RotatedCropMap map = rotated_crop_map(rect, angle_degrees);
  render_detail::compose_document_text_transforms(document.layers(), map.document_to_crop);
  render_detail::compose_document_smart_object_placements(document.layers(), map.document_to_crop);
  const Rect crop{0, 0, rect.width, rect.height};
  for (Layer& layer : document.layers()) crop_layer_to_rect_rotated(layer, crop, map, colour);
  for (DocumentChannel& channel : document.channels()) {
    PixelBuffer pixels(rect.width, rect.height, PixelFormat::gray8());
    pixels.clear(channel.kind() == DocumentChannelKind::spot ? 255 : 0);
    sample_rotated_crop_pixels(channel.pixels(), {0, 0, 0, 0}, pixels, {0, 0, 0, 0}, map);
    channel.set_pixels(std::move(pixels));
  }
  document.resize_canvas(rect.width, rect.height);
  transform_document_vector_data(document, map.document_to_crop, crop, 1.0);
  return true;
}

}  // namespace kestro
