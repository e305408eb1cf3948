// Where a text layer stands, and its first baseline, from its text keys.
#include "psd/text/text_place.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/coordinate_range.h"
#include "model/layer_flags.h"
#include "psd/text/text_fields.h"
#include "psd/text/text_layer_metadata.h"
#include "vector/shape_place.h"

namespace kestro::psd {

namespace {

constexpr double kPlaceGrid = 1048576.0;
// Where a text's origin may lie at most, on either axis: a place is held in 32 bits (a
// layer's corner in a file, a place a command names), and an origin beyond them stands for
// no place a text could have been given.
constexpr double kMaxTextOrigin = 2147483648.0;

std::int32_t saturated(double v) {
  return static_cast<std::int32_t>(round_to_int32(v));
}

// A place held to 2^-20 of a pixel. A file keeps a text's origin moved onto its baseline, and
// moving it back on reading can change a place's last bits, which at a half pixel would turn
// its rounding and at the end of the range would carry it past: the document and the file it
// saved hold it alike.
double on_place_grid(double v) {
  return std::fabs(v) < 4294967296.0 ? std::round(v * kPlaceGrid) / kPlaceGrid : v;
}

bool within_range(double v) {
  const double held = on_place_grid(v);
  return held >= -kMaxCoordinate && held <= kMaxCoordinate;
}

bool place_within_range(const std::array<double, 2>& place) {
  return within_range(place[0]) && within_range(place[1]);
}

// Whether a layer of the tree, or of a group in it, is a text beyond the range.
bool holds_text_beyond_range(const std::vector<Layer>& layers) {
  for (const Layer& layer : layers) {
    const std::optional<std::array<double, 2>> place = place_of_text_without_pixels(layer);
    if ((place && !place_within_range(*place)) || holds_text_beyond_range(layer.children())) return true;
  }
  return false;
}

}  // namespace

std::array<double, 2> text_box_corner(const Layer& layer) {
  if (const auto text = layer_metadata_value(layer, "kestro.psd.text.bounds")) {
    if (const auto b = parse_text_bounds_metadata(*text);
        b && b->right > b->left && b->bottom > b->top && std::isfinite(b->right - b->left) &&
        std::isfinite(b->bottom - b->top)) {
      return {b->left, b->top};
    }
  }
  if (layer_metadata_value(layer, "kestro.text.flow") == "box" ||
      layer_metadata_value(layer, "kestro.text.orientation") == "vertical") {
    return {0.0, 0.0};
  }
  const auto baseline = layer_metadata_value(layer, "kestro.text.first_baseline");
  const std::optional<double> b = baseline ? parse_double(*baseline) : std::nullopt;
  return {0.0, b ? -*b : 0.0};
}

std::optional<std::array<double, 2>> place_of_text_without_pixels(const Layer& layer) {
  if (!layer_is_text(layer) || !layer.pixels().empty()) return std::nullopt;
  const auto text = layer_metadata_value(layer, "kestro.text.transform");
  const std::optional<AffineTransform> t = text ? parse_layer_affine_transform(*text) : std::nullopt;
  if (!t) return std::nullopt;
  const auto [a, b, c, d, tx, ty] = *t;
  const auto [left, top] = text_box_corner(layer);
  const double x = a * left + c * top + tx;
  const double y = b * left + d * top + ty;
  // A corner too far out for the transform to map stands for the origin.
  if (!std::isfinite(x) || !std::isfinite(y)) return std::array<double, 2>{tx, ty};
  return std::array<double, 2>{x, y};
}

std::array<std::int32_t, 2> layer_place(const Layer& layer) {
  if (const auto place = place_of_text_without_pixels(layer)) {
    return {saturated(on_place_grid((*place)[0])), saturated(on_place_grid((*place)[1]))};
  }
  if (const std::optional<Rect> shape = vector_shape_place(layer)) return {shape->x, shape->y};
  return {layer.bounds().x, layer.bounds().y};
}

bool text_transform_usable(const AffineTransform& transform) {
  for (const double v : transform) {
    if (!std::isfinite(v)) return false;
  }
  if (!(std::abs(transform[4]) < kMaxTextOrigin) || !(std::abs(transform[5]) < kMaxTextOrigin)) {
    return false;
  }
  const double determinant = transform[0] * transform[3] - transform[1] * transform[2];
  return std::isfinite(determinant) && determinant != 0.0;
}

bool hold_text_within_range(Layer& layer) {
  const std::optional<std::array<double, 2>> place = place_of_text_without_pixels(layer);
  if (!place || place_within_range(*place)) return false;
  const double x = std::clamp((*place)[0], -kMaxCoordinate, kMaxCoordinate);
  const double y = std::clamp((*place)[1], -kMaxCoordinate, kMaxCoordinate);
  // The translation that maps the corner of the text's box to the nearest place.
  const AffineTransform t =
      *parse_layer_affine_transform(std::as_const(layer).metadata().at("kestro.text.transform"));
  const auto [left, top] = text_box_corner(layer);
  AffineTransform moved = t;
  moved[4] = x - (t[0] * left + t[2] * top);
  moved[5] = y - (t[1] * left + t[3] * top);
  LayerMetadata& metadata = layer.metadata();
  metadata["kestro.text.transform"] = serialize_layer_affine_transform(moved);
  const std::optional<std::array<double, 2>> now = place_of_text_without_pixels(layer);
  if (!now || !(std::abs((*now)[0] - x) <= 0.5) || !(std::abs((*now)[1] - y) <= 0.5) ||
      !place_within_range(*now) || !text_transform_usable(moved)) {
    // Too far out to be moved back exactly, or only by an origin no text can stand by: the
    // text starts afresh at the nearest place, unturned, its box's corner at its origin.
    metadata["kestro.text.transform"] = serialize_layer_affine_transform({1, 0, 0, 1, x, y});
    metadata.erase("kestro.psd.text.bounds");
    metadata["kestro.text.first_baseline"] = "0.000000";
  }
  return true;
}

std::size_t hold_texts_within_range(std::vector<Layer>& layers) {
  std::size_t moved = 0;
  for (Layer& layer : layers) {
    if (hold_text_within_range(layer)) ++moved;
    // Only a group that holds such a text is touched: the others keep their revisions.
    if (holds_text_beyond_range(std::as_const(layer).children())) {
      moved += hold_texts_within_range(layer.children());
    }
  }
  return moved;
}

double text_first_baseline(const Layer& layer) {
  if (const auto text = layer_metadata_value(layer, "kestro.text.first_baseline")) {
    if (const std::optional<double> value = parse_double(*text)) return *value;
  }
  const auto size = layer_metadata_value(layer, "kestro.text.size");
  return size ? parse_double(*size).value_or(36.0) : 36.0;
}

}  // namespace kestro::psd
